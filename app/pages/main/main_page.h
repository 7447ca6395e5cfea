#pragma once

// The screen of the route "/": the left bar (user card, the menu of the six tab pages
// and the two web pages, four small actions at the bottom) beside the tab area, which
// keeps all six pages alive and shows one. Its duties beyond the layout live in
// MainPageLogic.

#include <QWidget>

#include <functional>
#include <memory>

class AccountRefreshScope;
class BookshelfContainerPage;
class MainPageLogic;
class MainPageNeighbours;
class MainLeftBar;
class QStackedWidget;

// Where the personal reminders join the page (their owner plugs them in at start-up;
// unset, the page shows no reminders).
struct MainPageReminderParts {
    // Wraps the page's content in the reminder scope; `enabled` is false while the
    // start-up app lock is pending.
    std::function<QWidget *(QWidget *content, bool enabled)> wrapPage;
    // Tells the scope made by wrapPage that the lock state changed.
    std::function<void(QWidget *scope, bool enabled)> setPageEnabled;
    // Wraps the user card's avatar (its count badge and accessible label).
    std::function<QWidget *(QWidget *avatar)> wrapAvatar;
};

class MainPage : public QWidget {
public:
    static constexpr int kLeftBarWidth = 210;

    // A tab page's builder; the owners of the tab pages register theirs. A tab without
    // one shows that its area is not available yet.
    using TabFactory = std::function<QWidget *()>;
    static void setTabFactory(int index, TabFactory factory);
    static void setReminderParts(MainPageReminderParts parts);
    static const MainPageReminderParts &reminderParts();
    // What a click on the avatar opens while logged in (the user panel, registered at
    // start-up); `anchor` is the avatar. Unset, the click says the feature is unavailable.
    static void setUserInfoOpener(std::function<void(QWidget *anchor)> opener);

    // The process-wide flags of the page (see MainPageLogic).
    static bool isAppLockPending();
    static bool isFirstCreation();

    explicit MainPage(std::shared_ptr<MainPageNeighbours> neighbours = {}, QWidget *parent = nullptr);
    ~MainPage() override;

    MainPageLogic *logic() const { return m_logic.get(); }
    BookshelfContainerPage *bookshelf() const { return m_bookshelf; }
    QStackedWidget *tabs() const { return m_tabs; }
    AccountRefreshScope *scopeAt(int index) const;
    // The page of a tab, built now if its tab has not been shown yet.
    QWidget *tabPage(int index) const;
    MainLeftBar *leftBar() const { return m_leftBar; }

    // The window asked to close while this page's route shows.
    void requestClose();

    // The label of a menu entry (0..7).
    static QString menuLabel(int index);

private:
    void applyState();
    void openUserInfo();

    std::shared_ptr<MainPageLogic> m_logic;
    QWidget *m_scope = nullptr;
    MainLeftBar *m_leftBar = nullptr;
    QStackedWidget *m_tabs = nullptr;
    BookshelfContainerPage *m_bookshelf = nullptr;
    QList<AccountRefreshScope *> m_scopes;
    bool m_lastLockPending = false;
    bool m_reminderScoped = false;
    QString m_userKey;
};
