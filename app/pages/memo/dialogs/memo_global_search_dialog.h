#pragma once

// The memo search dialog: a keyword box searching the titles and text of every memo
// note of the account it was opened in, the results page by page with the keyword
// marked, and the step from a chosen result to the note (MemoSearchTarget) that the
// memo page opens. Once that account session has ended the box and its actions are
// disabled and the result area says so.

#include "event/event_bus.h"
#include "pages/memo/search/memo_global_search_logic.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QListView;
class QPainter;
class QPushButton;
class QStackedLayout;

class MemoGlobalSearchDialog {
public:
    static constexpr const char *kTag = "memo-global-search";
    // Completes with the chosen hit, or none when the dialog closed otherwise.
    static QCoro::Task<std::optional<MemoSearchTarget>> show();
};

// One result row: title and snippet with the keyword marked (never in the stand-ins
// "无标题" and "无其他文本"), then group, count and time.
class MemoSearchResultContent {
public:
    static constexpr int kHeight = 104;
    // The ranges marked in `text`: every match of the keyword (none for an empty keyword
    // or one holding U+FFFC).
    static QList<MemoTextMatch> highlight(const QString &text, const QString &keyword);
    // "无其他文本" for a blank snippet.
    static QString snippetText(const MemoSearchResult &result);
    // The meta line's count and time: "5处", "2026-12-17 10:00".
    static QString countText(const MemoSearchResult &result);
    static QString timeText(const MemoSearchResult &result);
    static void paint(QPainter &p, const QRect &rect, const MemoSearchResult &result, const QString &keyword);
    // Draws `text` in at most `maxLines` lines, cut with "…", the matches in the accent.
    static void paintHighlighted(QPainter &p, const QRectF &box, const QString &text, const QString &keyword,
                                 const QFont &font, const QColor &color, int maxLines, double lineHeight = 1.0);
};

class MemoGlobalSearchContent : public QWidget {
public:
    MemoGlobalSearchContent(std::shared_ptr<MemoGlobalSearchLogic> logic, std::function<void(MemoSearchTarget)> onOpen,
                            std::function<void()> onClose, QWidget *parent = nullptr);
    ~MemoGlobalSearchContent() override;

    // Whether the session the dialog was opened in is still the current, ready one.
    bool canSearch() const;
    MemoGlobalSearchLogic *logic() const { return m_logic.get(); }
    QLineEdit *field() const { return m_field; }
    QPushButton *searchButton() const { return m_search; }
    QPushButton *refreshButton() const { return m_refresh; }
    QListView *resultList() const { return m_list; }
    // The message of an empty result area (empty while results show).
    QString messageText() const;
    QPushButton *messageAction() const { return m_messageAction; }
    // The text of the row after the results ("加载更多", "共 3 条备忘录", …).
    QString closingText() const;
    // Opens result `row` (a click).
    QCoro::Task<> open(int row);
    // Clicks the closing row's action, when it has one.
    void activateClosingRow();
    void rebuild();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::shared_ptr<MemoGlobalSearchLogic> m_logic;
    std::function<void(MemoSearchTarget)> m_onOpen;
    std::function<void()> m_onClose;
    EditorChangeNotifier::Subscription m_subscription;
    std::vector<EventSubscription> m_accountEvents;
    bool m_composing = false;
    QLineEdit *m_field = nullptr;
    QPushButton *m_search = nullptr;
    QPushButton *m_refresh = nullptr;
    QStackedLayout *m_area = nullptr;
    QWidget *m_messagePane = nullptr;
    QLabel *m_message = nullptr;
    QPushButton *m_messageAction = nullptr;
    std::function<void()> m_messageTap;
    QListView *m_list = nullptr;
    class Model;
    Model *m_model = nullptr;
};
