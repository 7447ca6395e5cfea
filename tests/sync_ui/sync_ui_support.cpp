/*
 * Prepares the surroundings of the sync tests and gives them their hands and eyes. SetUp points
 * the stored API address at a fake service, installs the account and the engine's neighbours, and
 * replaces real runs by entries in `runs`. The tests then change the account, click and wait
 * through the helpers, which advance virtual time so that events and dialogs settle before the
 * next check. Only waitFor also lets real time pass, for replies from the socket.
 */
#include "sync_ui_support.h"

#include "test_env.h"

#include "data/http/http_settings.h"
#include "data/local/tb_base.h"
#include "utils/hive_util.h"
#include "utils/network_state_util.h"
#include "widget/overflow_tooltip_text.h"
#include "widget/sync/sync_feedback_actions.h"

#include <QDir>
#include <QTest>

namespace syncui {

namespace {

// Reports wifi once, as soon as it is started, and nothing after that, so the network state does
// not depend on the machine.
class SyncUiWifi final : public ConnectivitySource {
public:
    void start(Listener listener) override { listener({ConnectivityResult::wifi}); }
};

} // namespace

// The order matters: the service must exist before its address is stored, the store must be open
// before it is written, the source factory must be set before instance() is called, and the
// neighbours must be installed before engine() is first used.
void SyncUiTest::SetUp()
{
    UiFixture::SetUp();
    service = std::make_unique<fake::Service>();
    testenv::await(HiveUtil::init());
    testenv::await(HiveUtil().setString(QString::fromLatin1(HttpSettings::kApiBaseUrlKey), service->baseUrl()));
    NetworkStateUtil::setSourceFactory([] { return std::make_unique<SyncUiWifi>(); });
    NetworkStateUtil::instance();
    AccountSessionSource::install(neighbours->account);
    SyncUtil::installNeighbours(neighbours);
    SyncFeedbackActions::install();
    engine().setRunStarter([this](SyncTriggerSource trigger) { runs << trigger; });
}

void SyncUiTest::TearDown()
{
    UiFixture::TearDown();
    service.reset();
    AccountSessionSource::install(nullptr);
}

void SyncUiTest::login(qint64 userId)
{
    // The account changes first, so the event carries the new session's generation and its
    // listeners already find the new user.
    neighbours->account->login(userId, QStringLiteral("token-%1").arg(userId));
    eventBus.fire(AccountSessionChangedEvent(neighbours->sessionGeneration()));
    advance(0);
}

void SyncUiTest::logout()
{
    neighbours->account->logout();
    eventBus.fire(AccountSessionChangedEvent(neighbours->sessionGeneration()));
    eventBus.fire(LogoutSuccessEvent());
    advance(0);
}

void SyncUiTest::exec(const QString &sql)
{
    testenv::await(TBBase(WriterSession::capture()).rawUpdate(sql));
}

void SyncUiTest::waitFor(const std::function<bool()> &predicate, const char *what)
{
    const bool met = testenv::waitUntil(
        [&] {
            // Work queued on the virtual clock does not run by itself while real time passes, so
            // each round runs what is due before it asks again.
            vt->runPending();
            return predicate();
        },
        10000);
    ASSERT_TRUE(met) << what;
    advance(0);
}

StandardDialogFrame *SyncUiTest::frame(const QString &tag) const
{
    const DialogHandle h = tag.isEmpty()
                               ? (DialogLayer::dialogs().isEmpty() ? DialogHandle() : DialogLayer::dialogs().last())
                               : DialogLayer::find(tag);
    // Null if nothing is open or if the dialog's content is not a standard frame, so callers can
    // check for either with one comparison.
    return h.isOpen() ? dynamic_cast<StandardDialogFrame *>(h.content()) : nullptr;
}

QString SyncUiTest::titleOf(StandardDialogFrame *f)
{
    auto *title = f ? dynamic_cast<OverflowTooltipText *>(f->titleWidget()) : nullptr;
    return title ? title->text() : QString();
}

QAbstractButton *SyncUiTest::button(QWidget *f, const char *name)
{
    return f ? f->findChild<QAbstractButton *>(QString::fromLatin1(name)) : nullptr;
}

void SyncUiTest::click(QWidget *w)
{
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    advance(300);
}

void SyncUiTest::closeAll()
{
    settle(DialogLayer::dismissAll(false));
    advance(300);
}

void SyncUiTest::shoot(const QString &name, QWidget *what)
{
    const QString dir = QStringLiteral(SORV_SHOTS_DIR);
    ASSERT_TRUE(QDir().mkpath(dir));
    const QString suffix = ThemeUtil::isDarkMode() ? QStringLiteral("dark") : QStringLiteral("light");
    QWidget *target = what ? what : window.get();
    EXPECT_TRUE(target->grab().toImage().save(dir + QStringLiteral("/sync_ui_%1_%2.png").arg(name, suffix)));
}

void SyncUiTest::useDarkMode(bool dark)
{
    // switchThemeMode() toggles, so it may run only when the mode differs.
    if (ThemeUtil::isDarkMode() != dark) settle(ThemeUtil::switchThemeMode());
    ThemeUtil::applyTheme();
    advance(0);
}

} // namespace syncui
