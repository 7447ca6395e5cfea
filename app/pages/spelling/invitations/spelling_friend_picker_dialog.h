#pragma once

// "邀请好友": the owner's mutual friends page by page, searchable by nickname, with who
// can be invited now; up to `limit` are chosen and "完成" hands them back in the order
// chosen. Closing any other way hands back nothing.

#include "entity/circle/circle_author_entity.h"
#include "widget/dialog_layer/dialog_layer.h"

#include <QList>
#include <QMap>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QListView;
class QStandardItemModel;
class SpellingFriendPickerLogic;
class SpellingFriendPickerRow;

class SpellingFriendPickerDialog {
public:
    static constexpr const char *kTag = "spellingFriendPickerDialog";
    static constexpr int kWidth = 510;
    static constexpr int kRowHeight = 64;
    static constexpr int kLoadingRowHeight = 46;

    static DialogHandle show(QList<CircleAuthorEntity> selected, int limit,
                             std::function<void(std::optional<QList<CircleAuthorEntity>>)> done);
};

class SpellingFriendPickerView : public QWidget {
public:
    SpellingFriendPickerView(std::shared_ptr<SpellingFriendPickerLogic> logic, std::function<void()> finish,
                             QWidget *parent = nullptr);
    ~SpellingFriendPickerView() override;

    SpellingFriendPickerLogic &logic() const { return *m_logic; }
    QLineEdit *searchField() const { return m_search; }
    QListView *list() const { return m_list; }
    QLabel *footer() const { return m_footer; }
    // The spinner in place of an empty list while the first page loads.
    QWidget *waitingIndicator() const { return m_waiting; }
    // Whether the spinner row follows the friends (a further page loads).
    bool showsLoadingRow() const { return m_loadingRow; }
    // How many friend rows hold a widget (those in view and a few around them).
    int rowWidgetCount() const;
    // Clicks the row (a row that cannot be chosen does nothing).
    void clickRow(int row);
    void apply();

private:
    void rebuildRows();
    void placeRowWidgets();

    std::shared_ptr<SpellingFriendPickerLogic> m_logic;
    std::function<void()> m_finish;
    QLineEdit *m_search = nullptr;
    QListView *m_list = nullptr;
    QStandardItemModel *m_model = nullptr;
    QLabel *m_empty = nullptr;
    QWidget *m_waiting = nullptr;
    QLabel *m_footer = nullptr;
    // The rows that hold a widget now, by row.
    QMap<int, SpellingFriendPickerRow *> m_rowWidgets;
    int m_shownRows = -1;
    quint64 m_shownGeneration = 0;
    bool m_loadingRow = false;
};
