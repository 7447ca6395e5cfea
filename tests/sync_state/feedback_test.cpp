// What the user sees of sync failures: the failure dialog with its retry, the
// logged-out prompt, the storage notice, and the host of the floating card with its
// input barrier. Real widgets on the offscreen platform, virtual time.

#include "sync_state_support.h"
#include "uikit/ui_fixture.h"

#include "data/local/local_data_progress.h"
#include "data/sync/sync_enums.h"
#include "event/app_events.h"
#include "core/router.h"
#include "main/root_app.h"
#include "widget/dialog/standard_dialog_frame.h"
#include "widget/overflow_tooltip_text.h"
#include "widget/sync/sync_feedback_actions.h"
#include "widget/sync/sync_feedback_host.h"
#include "widget/sync/sync_progress_floating_widget.h"
#include "widget/sync/sync_storage_dialog.h"

#include <QAbstractButton>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Each test drives the shared engine through the same steps: `login` sets the account, `fail`
// notes an error state, a show call opens a dialog, and `frame` with `button` and `click` act on
// it. No real sync is needed, because the starter installed in SetUp only records what was
// requested. Nothing on screen moves until virtual time is advanced, so a check that follows an
// opening or closing step needs an `advance` first.
class Feedback : public uitest::UiFixture {
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        AccountSessionSource::install(neighbours->account);
        SyncUtil::installNeighbours(neighbours);
        SyncFeedbackActions::install();
        // Stands in for the real sync run: the trigger is only noted, so a test can tell whether a
        // retry was requested, how often and from which source.
        engine().setRunStarter([this](SyncTriggerSource trigger) { runs << trigger; });
    }
    void TearDown() override
    {
        // The base class tears down first, while the account source is still installed; the source
        // is withdrawn only afterwards.
        UiFixture::TearDown();
        AccountSessionSource::install(nullptr);
    }

    SyncUtil &engine() { return SyncUtil::instance(); }
    // The event carries the generation read after the account has changed, so the order of the
    // first two lines matters. `advance(0)` then runs what is already due without moving the
    // clock. Calling this for the user who is already logged in still makes a login and an event,
    // which the retry test relies on.
    void login(qint64 userId)
    {
        neighbours->account->login(userId, QStringLiteral("token-%1").arg(userId));
        eventBus.fire(AccountSessionChangedEvent(neighbours->sessionGeneration()));
        advance(0);
    }
    // Hands an error state straight to the engine instead of firing it on the event bus. The retry
    // and interaction flags are derived from the kind by the same SyncEnums functions the
    // application has, so a test chooses only the kind and the message.
    void fail(SyncErrorKind kind, const QString &message = QStringLiteral("网络暂时不稳定，云同步未完成，请稍后重试"))
    {
        SyncStateUpdateDetails more;
        more.errorKind = kind;
        more.canRetry = SyncEnums::canRetry(kind);
        more.requiresInteraction = SyncEnums::requiresInteraction(kind);
        engine()._noteFiredEvent(SyncStateUpdateEvent(message, SyncStatus::error, more));
    }

    // The open dialog with that tag (untagged: the topmost), as its frame.
    StandardDialogFrame *frame(const QString &tag = {}) const
    {
        // The last entry of the dialog list counts as the topmost. With an empty list a default
        // handle is used, and the result is then nullptr. nullptr also comes back when the open
        // dialog's content is not a StandardDialogFrame, so tests that need to know that nothing
        // is open look at `dialogs()` instead.
        const DialogHandle h = tag.isEmpty() ? (DialogLayer::dialogs().isEmpty() ? DialogHandle()
                                                                                 : DialogLayer::dialogs().last())
                                             : DialogLayer::find(tag);
        return h.isOpen() ? dynamic_cast<StandardDialogFrame *>(h.content()) : nullptr;
    }
    // Gives an empty string for a missing frame or a title widget of another type, so the
    // comparison in the test fails instead of the process crashing.
    static QString titleOf(StandardDialogFrame *f)
    {
        auto *title = f ? dynamic_cast<OverflowTooltipText *>(f->titleWidget()) : nullptr;
        return title ? title->text() : QString();
    }
    // The paragraph is stored as the lines it was wrapped into. Joining them without a separator
    // makes the comparison independent of the dialog's width; this works for the Chinese messages
    // here, which have no spaces at the breaks.
    static QString contentOf(StandardDialogFrame *f)
    {
        auto *message = f ? f->findChild<ParagraphWidget *>(QStringLiteral("alertMessage")) : nullptr;
        return message ? message->shownLines().join(QString()) : QString();
    }
    static QAbstractButton *button(StandardDialogFrame *f, const char *name)
    {
        return f ? f->findChild<QAbstractButton *>(QString::fromLatin1(name)) : nullptr;
    }
    // The assertion leaves only this helper, not the calling test: a missing button is recorded as
    // a failure and the test goes on. The 300 ms afterwards let a dialog that the click closes
    // disappear before the next check.
    void click(QAbstractButton *b)
    {
        ASSERT_NE(b, nullptr);
        QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
        advance(300);
    }
    // The theme becomes part of the file name, so the two rounds of a test do not overwrite each
    // other: "failure_retry" in dark mode is saved as sync_failure_retry_dark.png.
    void shoot(const QString &name)
    {
        const QString dir = QStringLiteral(SORV_SHOTS_DIR);
        ASSERT_TRUE(QDir().mkpath(dir));
        const QString suffix = ThemeUtil::isDarkMode() ? QStringLiteral("dark") : QStringLiteral("light");
        EXPECT_TRUE(window->grab().toImage().save(dir + QStringLiteral("/sync_%1_%2.png").arg(name, suffix)));
    }
    // Puts `next` in place of the page (the old one goes).
    void replacePage(QWidget *next)
    {
        // The old page has to be read before `setPage` replaces it. The comparison below keeps a
        // page that is set again from being deleted while it is in use.
        QWidget *old = host->page();
        host->setPage(next);
        if (old != next) delete old;
        page = next;
        advance(0);
    }
    // Waits for the dismissal and then lets 300 ms pass, so that the next case starts with an
    // empty dialog layer.
    void closeAll()
    {
        settle(DialogLayer::dismissAll(false));
        advance(300);
    }

    std::shared_ptr<synctest::TestNeighbours> neighbours = std::make_shared<synctest::TestNeighbours>();
    // Triggers of the requested runs, in order. Tests clear it right before the step they check,
    // so earlier requests do not count.
    QList<SyncTriggerSource> runs;
};

const QString kFailureTag = QString::fromLatin1(SyncFeedbackActions::kFailureTag);
const QString kStorageTag = QString::fromLatin1(SyncStorageDialog::kTag);

} // namespace

TEST_F(Feedback, TheFailureDialogOffersARetryOnlyWhereItHelps)
{
    login(1);
    struct Row {
        SyncErrorKind kind;
        bool retry; // "重试同步" with "稍后处理"; otherwise "我知道了" alone
    };
    // The storage kind is left out because it opens a different dialog, which the next test
    // covers. The rows share one login, and each one closes its dialog by confirming, so the next
    // row opens a new one.
    const Row rows[] = {
        {SyncErrorKind::network, true},        {SyncErrorKind::server, true},
        {SyncErrorKind::security, true},       {SyncErrorKind::unknown, true},
        {SyncErrorKind::localData, true},      {SyncErrorKind::authentication, false},
        {SyncErrorKind::device, false},        {SyncErrorKind::conflict, false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(SyncEnums::text(r.kind).toStdString());
        fail(r.kind, QStringLiteral("云同步未完成，请稍后重试"));
        SyncFeedbackActions::showFailure();
        advance(300);
        StandardDialogFrame *f = frame(kFailureTag);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(titleOf(f), QStringLiteral("云同步未完成"));
        EXPECT_EQ(contentOf(f), QStringLiteral("云同步未完成，请稍后重试"));
        ASSERT_NE(button(f, "alertConfirm"), nullptr);
        EXPECT_EQ(button(f, "alertConfirm")->text(), r.retry ? QStringLiteral("重试同步") : QStringLiteral("我知道了"));
        QAbstractButton *cancel = button(f, "alertCancel");
        // The cancel button must be absent, not just hidden, when no retry is offered: the lookup
        // by name would find a hidden one as well.
        EXPECT_EQ(cancel != nullptr, r.retry);
        if (cancel) EXPECT_EQ(cancel->text(), QStringLiteral("稍后处理"));

        // A click on the mask does not close it; confirming starts a retry only when offered.
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, {10, 10});
        advance(300);
        ASSERT_EQ(frame(kFailureTag), f);
        runs.clear();
        click(button(f, "alertConfirm"));
        EXPECT_EQ(frame(kFailureTag), nullptr);
        // The whole list is compared, so a retry that is started twice fails just like one that is
        // not started.
        EXPECT_EQ(runs, r.retry ? QList<SyncTriggerSource>{SyncTriggerSource::retry} : QList<SyncTriggerSource>{});
    }
}

TEST_F(Feedback, AFullStorageOpensTheStorageNoticeOnce)
{
    login(1);
    fail(SyncErrorKind::storage, QStringLiteral("云同步空间不足，本机内容已保存，尚未上传的修改仍保留在本机"));
    SyncFeedbackActions::showFailure();
    // The second request comes before any time has passed, while the first notice is still
    // opening. The size check below shows that the two requests lead to a single dialog.
    SyncFeedbackActions::showFailure();
    advance(300);
    EXPECT_EQ(frame(kFailureTag), nullptr);
    ASSERT_NE(frame(kStorageTag), nullptr);
    EXPECT_EQ(titleOf(frame(kStorageTag)), QStringLiteral("云同步空间不足"));
    EXPECT_EQ(DialogLayer::dialogs().size(), 1);

    // It closes itself when the account changes, and is never shown to nobody.
    login(2);
    advance(300);
    EXPECT_EQ(frame(kStorageTag), nullptr);
    // Unlike `login`, this fires no session event from the test, so `show()` is checked against
    // the account's state at the moment of the call.
    neighbours->account->logout();
    SyncStorageDialog::show();
    advance(300);
    EXPECT_EQ(frame(kStorageTag), nullptr);
}

TEST_F(Feedback, NothingIsShownWithoutAFailureWhileLoggedOutOrWhileARunIsUnderWay)
{
    login(1);
    SyncFeedbackActions::showFailure();
    advance(300);
    EXPECT_TRUE(DialogLayer::dialogs().isEmpty()) << "no failure";

    fail(SyncErrorKind::network);
    // A failure is noted by now, so only the running sync can be the reason that no dialog
    // appears. Clearing the flag afterwards leaves the logout as the condition under test in the
    // last part.
    engine()._setSyncing(true);
    SyncFeedbackActions::showFailure();
    advance(300);
    EXPECT_TRUE(DialogLayer::dialogs().isEmpty()) << "a sync runs";
    engine()._setSyncing(false);

    neighbours->account->logout();
    SyncFeedbackActions::showFailure();
    advance(300);
    EXPECT_TRUE(DialogLayer::dialogs().isEmpty()) << "logged out";
}

TEST_F(Feedback, ARetryAfterAnAccountSwitchStartsNothing)
{
    struct Case {
        const char *name;
        std::function<void()> change;
    };
    // The third case keeps the user id and changes only the session. Comparing user ids alone
    // would let that retry through.
    const Case cases[] = {
        {"another user", [this] { login(2); }},
        {"logged out", [this] {
             neighbours->account->logout();
             eventBus.fire(AccountSessionChangedEvent(neighbours->sessionGeneration()));
             advance(0);
         }},
        {"the same user again", [this] { login(1); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        login(1);
        fail(SyncErrorKind::network);
        SyncFeedbackActions::showFailure();
        advance(300);
        StandardDialogFrame *f = frame(kFailureTag);
        ASSERT_NE(f, nullptr);
        c.change();
        runs.clear();
        // The frame found before the change is used here again, so the dialog has to stay open
        // across the account change; what is checked is that confirming it no longer starts a run.
        click(button(f, "alertConfirm"));
        EXPECT_TRUE(runs.isEmpty());
        closeAll();
    }
}

TEST_F(Feedback, TheLoggedOutPromptLeadsToTheLoginDialog)
{
    QStringList opened;
    engine().showLoginPrompt();
    advance(300);
    StandardDialogFrame *f = frame();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(titleOf(f), QStringLiteral("单机模式"));
    EXPECT_EQ(contentOf(f), QStringLiteral("您目前尚未登录，无法使用云同步功能，请先登录后再同步"));
    EXPECT_EQ(button(f, "alertCancel")->text(), QStringLiteral("取消"));
    EXPECT_EQ(button(f, "alertConfirm")->text(), QStringLiteral("登录"));

    // Start-up always sets the opener; before it is set the prompt just closes.
    click(button(f, "alertConfirm"));
    EXPECT_EQ(DialogLayer::dialogs().size(), 0);

    SyncFeedbackActions::setLoginDialogOpener([&](const QString &tag) { opened << tag; });
    engine().showLoginPrompt();
    advance(300);
    // Cancelling must close the prompt without calling the opener, which is now set.
    click(button(frame(), "alertCancel"));
    EXPECT_TRUE(opened.isEmpty());
    engine().showLoginPrompt();
    advance(300);
    click(button(frame(), "alertConfirm"));
    EXPECT_EQ(opened, QStringList{QStringLiteral("account-login")});
}

TEST_F(Feedback, TheHostFloatsTheCardAtTheTopCentreAndLetsEverythingElseThrough)
{
    auto *below = new QPushButton(QStringLiteral("新建书籍"));
    int pressed = 0;
    QObject::connect(below, &QPushButton::clicked, [&] { ++pressed; });
    auto *content = new QWidget;
    below->setParent(content);
    below->setGeometry(20, 60, 120, 32);
    auto *syncHost = new SyncFeedbackHost(content);
    replacePage(syncHost);
    EXPECT_EQ(syncHost->child(), content);
    EXPECT_EQ(content->geometry(), syncHost->rect());
    EXPECT_FALSE(syncHost->card()->isVisible()) << "nothing to show";
    QTest::mouseClick(below, Qt::LeftButton, {}, below->rect().center());
    EXPECT_EQ(pressed, 1);

    struct Case {
        int width;
        QRect card;
    };
    // The card is 360 wide with at least 24 free on each side. At 1150 it is centred at (1150 -
    // 360) / 2 = 395; at 408 the same sum gives exactly 24; at 300 the width shrinks to 300 - 2 *
    // 24 = 252.
    const Case cases[] = {
        {1150, QRect(395, 44, 360, SyncProgressFloatingWidget::kHeight)},
        {408, QRect(24, 44, 360, SyncProgressFloatingWidget::kHeight)},
        {300, QRect(24, 44, 252, SyncProgressFloatingWidget::kHeight)},
    };
    for (const Case &c : cases) {
        syncHost->resize(c.width, 600);
        EXPECT_EQ(syncHost->cardGeometry(), c.card) << c.width;
        // The card is still hidden here, so its geometry has to follow the host's size even when
        // there is nothing to show.
        EXPECT_EQ(syncHost->card()->geometry(), c.card) << c.width;
    }

    syncHost->resize(window->size());
    syncHost->setProgress(LocalDataProgress::make(QStringLiteral("正在整理本机数据"), QStringLiteral("正在写入章节 3 / 10"), 3, 10));
    EXPECT_TRUE(syncHost->card()->isVisible());
    EXPECT_EQ(syncHost->card()->titleText(), QStringLiteral("正在整理本机数据"));
    EXPECT_EQ(syncHost->card()->detailText(), QStringLiteral("正在写入章节 3 / 10"));
}

TEST_F(Feedback, TheLocalDataBarrierSwallowsInputAndKeepsTheFocus)
{
    auto *edit = new QLineEdit(page);
    edit->setGeometry(20, 120, 300, 32);
    auto *action = new QPushButton(QStringLiteral("删除"), page);
    action->setGeometry(20, 170, 120, 32);
    int pressed = 0;
    QObject::connect(action, &QPushButton::clicked, [&] { ++pressed; });
    // Qt does not show children that are added to an already visible parent, and a hidden field
    // could not take the focus.
    edit->show();
    action->show();
    edit->setFocus();
    advance(0);
    // Without this the later check for an empty field would prove nothing, as the keys might never
    // have been on their way to it.
    ASSERT_TRUE(edit->hasFocus());

    auto *overlay = SyncFeedbackHost::overLocalDataProgress(
        LocalDataProgress::make(QStringLiteral("正在准备数据库诊断包"), QStringLiteral("保存本机数据并复制快照")),
        window.get());
    overlay->setGeometry(window->rect());
    overlay->show();
    // Raising it puts the overlay above the page's widgets, which the hit test with `childAt`
    // below depends on.
    overlay->raise();
    advance(0);
    EXPECT_EQ(QApplication::focusWidget(), overlay->child());
    EXPECT_TRUE(overlay->card()->isVisible());

    const QPoint onButton = action->mapTo(window.get(), action->rect().center());
    QWidget *hit = window->childAt(onButton);
    EXPECT_EQ(hit, overlay->child());
    // The click goes to whatever the hit test found, with the point converted from window to
    // widget coordinates, as a real click at the button's place would.
    QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(window.get(), onButton));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("abc"));
    // Tab would normally move the focus on to another widget; the barrier has to hold it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(pressed, 0);
    EXPECT_TRUE(edit->text().isEmpty());
    EXPECT_EQ(QApplication::focusWidget(), overlay->child());

    delete overlay;
    QTest::mouseClick(action, Qt::LeftButton, {}, action->rect().center());
    // The same button reacts once the overlay is gone, so the zero count above was not caused by a
    // button that never worked.
    EXPECT_EQ(pressed, 1);
}

TEST_F(Feedback, EveryPageOfTheApplicationSitsInsideTheHost)
{
    QWidget mainWindow;
    appmain::RootApp::install(&mainWindow);
    auto *syncHost = dynamic_cast<SyncFeedbackHost *>(mainWindow.findChild<QWidget *>(QStringLiteral("syncFeedbackHost")));
    ASSERT_NE(syncHost, nullptr);
    // The host wraps the router itself and not a single page, so whatever the router shows lies
    // inside the host.
    EXPECT_EQ(syncHost->child(), static_cast<QWidget *>(appmain::RootApp::router()));
    EXPECT_EQ(syncHost->progress(), nullptr);
}

// Writes pictures for viewing and compares none of them; it fails only when a step or the saving
// of an image fails.
TEST_F(Feedback, Screens)
{
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // The call switches to the other mode, so it is made only when the current mode is not the
        // wanted one.
        if (ThemeUtil::isDarkMode() != dark) settle(ThemeUtil::switchThemeMode());
        ThemeUtil::applyTheme();
        // An empty page gives the dialogs a plain background and, in the second round, removes the
        // host left by the first.
        replacePage(new QWidget);

        login(1);
        fail(SyncErrorKind::network, QStringLiteral("网络暂时不稳定，云同步未完成，请稍后重试"));
        SyncFeedbackActions::showFailure();
        advance(300);
        shoot(QStringLiteral("failure_retry"));
        closeAll();

        fail(SyncErrorKind::authentication, QStringLiteral("登录已失效，请重新登录"));
        SyncFeedbackActions::showFailure();
        advance(300);
        shoot(QStringLiteral("failure_notice"));
        closeAll();

        engine().showLoginPrompt();
        advance(300);
        shoot(QStringLiteral("standalone_prompt"));
        closeAll();

        auto *text = new QLabel(QStringLiteral("书架：《长安十二时辰》《雪中悍刀行》"));
        text->setFont(ThemeUtil::uiFont(16));
        text->setAlignment(Qt::AlignCenter);
        auto *syncHost = new SyncFeedbackHost(
            text, LocalDataProgress::make(QStringLiteral("正在合并游客数据"), QStringLiteral("正在写入章节 120 / 480"), 120, 480));
        replacePage(syncHost);
        advance(300); // the card fades in
        shoot(QStringLiteral("host_card"));
    }
}
