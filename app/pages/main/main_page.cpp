/*
 * Builds the widgets of the main route and mirrors the state of its logic into them. Clicks in the
 * left bar go to the logic or open a dialog; the logic reports changes through `onChanged`, and
 * applyState() then rereads the state and brings bar, stack and tab scopes into line. Process-wide
 * registrations supply tab pages, reminder wrappers and the user panel. Tab factories and wrappers
 * are read while a page is constructed, so they have to be registered before that; the panel
 * opener is looked up at the click.
 */
#include "pages/main/main_page.h"

#include "core/async.h"
#include "core/singletons.h"
#include "data/account/account.h"
#include "pages/bookshelf/bookshelf_container_page.h"
#include "pages/main/logics/main_page_logic.h"
#include "pages/main/widgets/main_left_bar.h"
#include "pages/settings/settings_dialog.h"
#include "pages/statistic/page/statistic_page.h"
#include "utils/theme_util.h"
#include "widget/account/account_refresh_scope.h"
#include "widget/notice/notice_dialogs.h"

#include <QHBoxLayout>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// A registered tab's page, built when its tab is first shown: at start only the current
// tab is, and the others (the community, the rooms, learning, the youth home) would
// otherwise hold up the first frame while they sit hidden.
class MainPageTabHolder : public QWidget {
public:
    explicit MainPageTabHolder(MainPage::TabFactory factory) : m_factory(std::move(factory))
    {
        setObjectName(QStringLiteral("MainPageTabHolder"));
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    QWidget *page()
    {
        // The factory is moved out before it runs, so a call that comes back here during the build
        // gets null instead of a second page. A factory that returns null is not tried again: the
        // tab keeps an empty widget.
        if (!m_page && m_factory) {
            const MainPage::TabFactory factory = std::exchange(m_factory, {});
            m_page = factory();
            if (!m_page) m_page = new QWidget;
            layout()->addWidget(m_page);
        }
        return m_page;
    }

protected:
    void showEvent(QShowEvent *event) override
    {
        page();
        QWidget::showEvent(event);
    }

private:
    MainPage::TabFactory m_factory;
    QWidget *m_page = nullptr;
};

struct MainPageSeams {
    QHash<int, MainPage::TabFactory> tabFactories;
    MainPageReminderParts reminders;
    std::function<void(QWidget *)> userInfoOpener;
};

MainPageSeams &mainPageSeams()
{
    static MainPageSeams seams;
    // The reset assigns an empty value in place, so references handed out earlier stay valid. The
    // lambda enters this function again and must therefore run only after the statics are
    // initialised.
    static const bool registered = core::registerSingletonReset([] { mainPageSeams() = MainPageSeams{}; });
    Q_UNUSED(registered);
    return seams;
}

} // namespace

void MainPage::setTabFactory(int index, TabFactory factory)
{
    mainPageSeams().tabFactories.insert(index, std::move(factory));
}

void MainPage::setReminderParts(MainPageReminderParts parts)
{
    mainPageSeams().reminders = std::move(parts);
}

const MainPageReminderParts &MainPage::reminderParts()
{
    return mainPageSeams().reminders;
}

void MainPage::setUserInfoOpener(std::function<void(QWidget *)> opener)
{
    mainPageSeams().userInfoOpener = std::move(opener);
}

bool MainPage::isAppLockPending()
{
    return MainPageLogic::isAppLockPending();
}

bool MainPage::isFirstCreation()
{
    return MainPageLogic::isFirstCreation();
}

QString MainPage::menuLabel(int index)
{
    for (const auto &item : MainLeftBar::menuItems())
        if (item.index == index) return QString::fromUtf8(item.label);
    return QString();
}

MainPage::MainPage(std::shared_ptr<MainPageNeighbours> neighbours, QWidget *parent)
    : QWidget(parent), m_logic(std::make_shared<MainPageLogic>(std::move(neighbours)))
{
    setObjectName(QStringLiteral("MainPage"));
    // The flags first: what the page shows depends on whether the app lock is pending.
    m_logic->start();
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    const MainPageReminderParts &reminders = reminderParts();
    MainLeftBar::Actions actions;
    actions.onMenu = [this](int index) { m_logic->selectMenuEntry(index); };
    actions.onAvatar = [this] { openUserInfo(); };
    actions.onBottom = [this](MainLeftBar::BottomAction action) {
        switch (action) {
        case MainLeftBar::BottomAction::homePage:
            m_logic->neighbours().openWebAddress(MainPageLogic::homePageUrl());
            break;
        case MainLeftBar::BottomAction::help:
            FaqCenterDialog::show();
            break;
        case MainLeftBar::BottomAction::notices:
            ActivityNoticeDialog::show();
            m_logic->noticesOpened();
            break;
        case MainLeftBar::BottomAction::settings:
            SettingsDialog::show();
            break;
        }
    };
    actions.wrapAvatar = reminders.wrapAvatar;
    m_leftBar = new MainLeftBar(std::move(actions));
    row->addWidget(m_leftBar);

    // All six pages are kept alive once built; only the current one shows, and each knows
    // through its scope whether it is the active tab. A registered page of another tab is
    // built when that tab is first shown.
    m_tabs = new QStackedWidget;
    m_tabs->setObjectName(QStringLiteral("MainPageTabs"));
    // Tab number, stack position and scope position have to agree, because applyState() uses one
    // number for all of them. Each pass therefore adds exactly one scope, even for a blank tab.
    for (int index = 0; index < MainPageLogic::kTabCount; ++index) {
        QWidget *page = nullptr;
        // A registered page goes before the built-in one: when a factory supplies tab 0, no
        // BookshelfContainerPage is built and bookshelf() returns null. With tab 0 current, its
        // factory runs here, while one for tab 3 waits in a holder.
        if (const auto factory = mainPageSeams().tabFactories.value(index))
            page = index == m_logic->currentTab() ? factory() : new MainPageTabHolder(factory);
        if (!page && index == MainPageLogic::kBookshelfTab) page = m_bookshelf = new BookshelfContainerPage;
        if (!page && index == MainPageLogic::kStatisticTab) page = new StatisticPage;
        // Every tab registers its page at start-up; one left without stays blank.
        if (!page) page = new QWidget;
        auto *scope = new AccountRefreshScope(page, index == m_logic->currentTab());
        m_scopes << scope;
        m_tabs->addWidget(scope);
    }
    row->addWidget(m_tabs, 1);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The base for the comparison in applyState(). While the lock is pending the wrapper starts
    // with enabled = false; the first applyState() after the unlock sees true become false and
    // enables it.
    m_lastLockPending = MainPageLogic::isAppLockPending();
    m_scope = content;
    // wrapPage has to put `content` inside the widget it returns, since only that widget joins the
    // layout. On null the bare content is used, and m_reminderScoped stays false so that
    // setPageEnabled is not called for it.
    if (reminders.wrapPage) {
        if (QWidget *wrapped = reminders.wrapPage(content, !m_lastLockPending)) {
            m_scope = wrapped;
            m_reminderScoped = true;
        }
    }
    outer->addWidget(m_scope);

    // Set last because applyState() dereferences the bar, the stack and the scopes. The direct
    // call picks up what start() has changed so far.
    m_logic->onChanged = [this] { applyState(); };
    applyState();
}

MainPage::~MainPage()
{
    // The logic is shared, so a running task can keep it alive after the page. Closing it ends the
    // notifications that would reach the captured `this`.
    m_logic->close();
}

AccountRefreshScope *MainPage::scopeAt(int index) const
{
    return m_scopes.value(index);
}

QWidget *MainPage::tabPage(int index) const
{
    AccountRefreshScope *scope = scopeAt(index);
    if (!scope) return nullptr;
    if (auto *holder = dynamic_cast<MainPageTabHolder *>(scope->child())) return holder->page();
    return scope->child();
}

void MainPage::requestClose()
{
    core::spawnDetached(m_logic->handleWindowCloseRequest(), QStringLiteral("MainPage.windowClose"));
}

void MainPage::applyState()
{
    const int current = m_logic->currentTab();
    m_leftBar->setState(current, m_logic->noticeRedDot());
    const Account &account = Account::instance();
    // The card is rebuilt only when one of these four values differs. m_userKey starts empty, so
    // the first call rebuilds; "3/7/1/0" becoming "3/7/1/1" (VIP now active) rebuilds again, while
    // a tab switch alone does not.
    const QString userKey = QStringLiteral("%1/%2/%3/%4")
                                .arg(account.sessionGeneration())
                                .arg(account.userRevision())
                                .arg(account.isLogin())
                                .arg(account.isVipActive());
    if (userKey != m_userKey) {
        m_userKey = userKey;
        m_leftBar->rebuildUserCard();
    }
    // In a visible window this shows the new tab at once, so a holder builds its page before the
    // scope is set active below.
    m_tabs->setCurrentIndex(current);
    for (int index = 0; index < m_scopes.size(); ++index) m_scopes[index]->setActive(index == current);
    const bool lockPending = MainPageLogic::isAppLockPending();
    if (lockPending != m_lastLockPending) {
        m_lastLockPending = lockPending;
        if (m_reminderScoped && reminderParts().setPageEnabled)
            reminderParts().setPageEnabled(m_scope, !lockPending);
    }
}

void MainPage::openUserInfo()
{
    if (!Account::instance().isLogin()) {
        m_logic->neighbours().showLoginDialog();
        return;
    }
    // The user panel, registered at start-up.
    if (const auto &opener = mainPageSeams().userInfoOpener) opener(m_leftBar->avatarArea());
}
