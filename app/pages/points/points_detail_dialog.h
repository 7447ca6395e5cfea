#pragma once

// "积分明细": every change of the user's points, newest pages loaded as the list nears
// its end (pages of 20), under month headers; "继续滚动加载" ends the list while pages
// remain. Each opening is a new dialog of its own, without a tag.

#include "entity/points/points_log_entity.h"
#include "widget/dialog/standard_dialog_frame.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

class QListView;

class PointsLogLogic : public std::enable_shared_from_this<PointsLogLogic> {
public:
    static constexpr int kPageSize = 20;
    static constexpr int kLoadAheadPx = 120;

    struct Item {
        enum class Kind { month, line, more };
        Kind kind = Kind::line;
        QString month;
        PointsLogEntity line{};
    };

    static std::shared_ptr<PointsLogLogic> create() { return std::shared_ptr<PointsLogLogic>(new PointsLogLogic); }

    std::function<void()> onChanged;
    std::function<void(QString)> toast;

    QCoro::Task<> loadLogs(bool refresh = false);
    // The list scrolled to `offset` of at most `maxOffset`: the next page when near the end.
    void onScroll(int offset, int maxOffset);
    void close() { m_closed = true; onChanged = nullptr; }

    const QList<PointsLogEntity> &lines() const { return m_lines; }
    int currentPage() const { return m_currentPage; }
    int totalPages() const { return m_totalPages; }
    bool isLoading() const { return m_loading; }
    bool hasMore() const { return m_currentPage < m_totalPages; }
    QList<Item> items() const { return displayItems(m_lines, hasMore()); }

    static QList<Item> displayItems(const QList<PointsLogEntity> &lines, bool hasMore);
    // "yyyy年MM月", or "未知时间".
    static QString monthLabel(const std::optional<QString> &createdAt);
    // "MM月dd日 HH:mm:ss"; the text itself when unreadable; "-" when absent.
    static QString timeText(const std::optional<QString> &createdAt);
    // "+N" for a gain, else N.
    static QString changeText(const std::optional<qint64> &changeValue);

private:
    PointsLogLogic() = default;
    void changed();

    QList<PointsLogEntity> m_lines;
    int m_currentPage = 1;
    int m_totalPages = 1;
    bool m_loading = false;
    bool m_closed = false;
};

class PointsLogModel : public QAbstractListModel {
public:
    explicit PointsLogModel(std::shared_ptr<PointsLogLogic> logic, QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    const PointsLogLogic::Item &item(int row) const { return m_items.at(row); }
    void reset();

private:
    std::shared_ptr<PointsLogLogic> m_logic;
    QList<PointsLogLogic::Item> m_items;
};

class PointsDetailDialog {
public:
    static constexpr int kMaxWidth = 460;
    static void show();
};

class PointsDetailContent : public DialogCard {
public:
    explicit PointsDetailContent(QWidget *parent = nullptr);
    ~PointsDetailContent() override;
    const std::shared_ptr<PointsLogLogic> &logic() const { return m_logic; }
    QListView *list() const { return m_list; }
    PointsLogModel *model() const { return m_model; }

private:
    void apply();

    std::shared_ptr<PointsLogLogic> m_logic;
    PointsLogModel *m_model = nullptr;
    QListView *m_list = nullptr;
    QWidget *m_spinner = nullptr;
    QWidget *m_empty = nullptr;
};
