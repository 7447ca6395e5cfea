#pragma once

// The rooms tab of the main page ("拼字房间"): the top bar (title, status line, the
// secondary actions 记录/规则/设置/刷新/更多 and the main actions 创建房间/搜索房间/自由匹配/
// 主理等级) over the content: the login hint, the user's unfinished room alone, "暂无
// 拼字房", or the grid of open rooms. Built once and kept alive; it reloads whenever its
// tab is shown. Its state lives in SpellingPageLogic. What lies below the top bar is built
// when the page is first shown.

#include "pages/spelling/spelling_page_logic.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class AccountRefreshScope;
class EmptyDataPlaceholder;
class QAbstractButton;
class QLabel;
class QScrollArea;
class QStackedWidget;
class RoomGridLayout;
class SpellingRoomCard;

class SpellingPage : public QWidget {
public:
    // `screens`: what the flows open; unset entries get the application's dialogs.
    explicit SpellingPage(SpellingPageLogic::Screens screens = {}, QWidget *parent = nullptr);
    ~SpellingPage() override;

    SpellingPageLogic &logic() const { return *m_logic; }

    // ---- introspection (tests) ----
    SpellingPageLogic::Content shownContent() const { return m_shown; }
    QLabel *statusLabel() const { return m_status; }
    QAbstractButton *actionButton(const QString &label) const;
    RoomGridLayout *gridLayout() const { return m_gridLayout; }
    QScrollArea *gridArea() const { return m_gridArea; }
    SpellingRoomCard *activeCard() const { return m_activeCard; }
    QList<SpellingRoomCard *> cards() const;
    QString placeholderText() const;
    // The reload of a failed list (shown with Content::failed).
    QAbstractButton *reloadButton() const { return m_reload; }

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    SpellingPageLogic::Screens withDefaults(SpellingPageLogic::Screens screens);
    QWidget *buildTopBar();
    void buildContent();
    void bindScope();
    void apply();
    void applyTopBar();
    void rebuildGrid();
    void rebuildActiveCard();
    // The screen the content stack shows for `content`.
    QWidget *screenFor(SpellingPageLogic::Content content) const;
    void updateCompact();

    std::shared_ptr<SpellingPageLogic> m_logic;
    QPointer<AccountRefreshScope> m_scope;
    bool m_compact = false;
    SpellingPageLogic::Content m_shown = SpellingPageLogic::Content::loggedOut;

    QLabel *m_title = nullptr;
    QLabel *m_status = nullptr;
    QList<QAbstractButton *> m_secondary;
    QList<QAbstractButton *> m_main;
    QStackedWidget *m_content = nullptr;
    EmptyDataPlaceholder *m_loggedOut = nullptr;
    EmptyDataPlaceholder *m_empty = nullptr;
    QWidget *m_failed = nullptr;
    QLabel *m_failedMessage = nullptr;
    QAbstractButton *m_reload = nullptr;
    QScrollArea *m_activeArea = nullptr;
    QWidget *m_activeHolder = nullptr;
    SpellingRoomCard *m_activeCard = nullptr;
    QScrollArea *m_gridArea = nullptr;
    QWidget *m_gridHolder = nullptr;
    RoomGridLayout *m_gridLayout = nullptr;
};
