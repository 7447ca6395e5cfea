/*
 * Runs account screens in a real window while time stands still unless a test moves it. Timers and
 * fades follow the virtual clock, but the fake service answers in real time, so waiting alternates
 * a short turn of the event loop with a 16 ms step of the clock. Set-up wraps the dialog layer's
 * builders to record toasts and count loading indicators. Teardown closes dialogs and lets
 * background work finish before the window, and then the base fixture, goes away.
 */
#include "account_ui_support.h"

#include "await.h"
#include "test_env.h"

#include "utils/hive_util.h"
#include "utils/pc_screen_util.h"
#include "utils/theme_util.h"
#include "widget/hud_util.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace accountui {

void AccountUiTest::SetUp()
{
    AccountTest::SetUp();
    window = std::make_unique<QWidget>();
    window->resize(1150, 800);
    host = new DialogLayerHost(window.get());
    host->resize(window->size());
    page = new QWidget;
    host->setPage(page);
    window->show();
    QApplication::setActiveWindow(window.get());
    PcScreenUtil::instance().setWindowSize(window->size());
    HUDUtil::init();
    DialogLayerDefaults defaults = DialogLayer::defaults();
    // The former builders are kept by value and called from the new ones, so toasts and loading
    // indicators still appear as usual while being recorded.
    const auto toastBuilder = defaults.toastBuilder;
    defaults.toastBuilder = [this, toastBuilder](const QString &message) {
        toasts << message;
        return toastBuilder(message);
    };
    const auto loadingBuilder = defaults.loadingBuilder;
    defaults.loadingBuilder = [this, loadingBuilder](const QString &message) {
        ++loadingShown;
        return loadingBuilder(message);
    };
    DialogLayer::setDefaults(std::move(defaults));
}

void AccountUiTest::TearDown()
{
    drive(DialogLayer::dismissAll(false));
    // A login's guest merge and the settings writes it started finish inside the test:
    // their hooks record into this fixture.
    if (account) drive(account->waitForGuestMigration());
    settle(5);
    drive(HiveUtil::flush());
    // The window takes the host with it. Timers still pending on the virtual clock run afterwards,
    // while the base fixture's clock still exists.
    window.reset();
    clock->runPending();
    AccountTest::TearDown();
}

void AccountUiTest::advance(qint64 ms)
{
    // The clock goes first: timers that fire may post events, which the next line then delivers.
    clock->advance(ms);
    QCoreApplication::sendPostedEvents();
}

namespace {
// One turn of the real event loop: at least 2 ms of real time, so a reply of the fake
// service is never outrun by the virtual clock (the client's time-outs run on it).
void accountUiRealTurn()
{
    QEventLoop loop;
    QTimer::singleShot(2, &loop, &QEventLoop::quit);
    loop.exec();
}
} // namespace

bool AccountUiTest::pumpUntil(const std::function<bool()> &done, int realTimeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the first turn, so one that already holds moves no time. The
    // limit is in real time: 5000 ms at about 2 ms a turn is up to some 2500 turns, or 40 seconds
    // of virtual time.
    while (!done()) {
        if (timer.elapsed() > realTimeoutMs) return false;
        accountUiRealTurn();
        advance(16);
    }
    return true;
}

void AccountUiTest::settle(int turns)
{
    for (int i = 0; i < turns; ++i) {
        accountUiRealTurn();
        advance(16);
    }
}

void AccountUiTest::drive(QCoro::Task<> &&task, int realTimeoutMs)
{
    // Shared with the coroutine, because after a time-out drive() returns while the task may still
    // be running and later sets the flag.
    auto done = std::make_shared<bool>(false);
    auto error = std::make_shared<std::exception_ptr>();
    auto runner = [](QCoro::Task<> t, std::shared_ptr<bool> done, std::shared_ptr<std::exception_ptr> error)
        -> QCoro::Task<> {
        try {
            co_await std::move(t);
        } catch (...) {
            *error = std::current_exception();
        }
        *done = true;
    };
    core::spawnDetached(runner(std::move(task), done, error), QStringLiteral("AccountUiTest.drive"));
    ASSERT_TRUE(pumpUntil([done] { return *done; }, realTimeoutMs)) << "the task did not finish";
    // The exception is carried out of the detached task and thrown here, so it reaches the test
    // that called drive().
    if (*error) std::rethrow_exception(*error);
}

void AccountUiTest::click(QWidget *w, std::optional<QPoint> pos)
{
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton, {}, pos.value_or(w->rect().center()));
}

void AccountUiTest::type(QWidget *w, const QString &text)
{
    // Events go straight to the widget with the character as their text, so characters without a
    // key of their own, such as a full-width space, can be typed.
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
}

void AccountUiTest::paste(QWidget *w, const QString &text)
{
    QApplication::clipboard()->setText(text);
    QTest::keyClick(w, Qt::Key_V, Qt::ControlModifier);
}

QList<fake::Request> AccountUiTest::requestsTo(const QString &path) const
{
    QList<fake::Request> found;
    for (const fake::Request &r : service->requests())
        if (r.path == path) found << r;
    return found;
}

QString AccountUiTest::bodyText(const nlohmann::ordered_json &body, const char *key)
{
    // The order of the tests matters: reading an absent key from a constant JSON object is not
    // allowed, so contains() comes first.
    return body.is_object() && body.contains(key) && body[key].is_string()
               ? QString::fromStdString(body[key].get<std::string>())
               : QString();
}

bool AccountUiTest::toastShown(const QString &message)
{
    // Searches every toast recorded since SetUp, so a message shown earlier in the test counts at
    // once.
    return pumpUntil([&] { return toasts.contains(message); }, 10000);
}

void AccountUiTest::shoot(const QString &name)
{
    advance(300);
    const QString dir = QStringLiteral(SORV_SHOTS_DIR);
    QDir().mkpath(dir);
    const QString suffix = ThemeUtil::isDarkMode() ? QStringLiteral("dark") : QStringLiteral("light");
    const QImage img = window->grab().toImage();
    EXPECT_TRUE(img.save(dir + QStringLiteral("/account_%1_%2.png").arg(name, suffix))) << name.toStdString();
}

void AccountUiTest::setDark(bool dark)
{
    // The switch toggles the mode, so it may run only when the current mode differs.
    if (ThemeUtil::isDarkMode() != dark) testenv::await(ThemeUtil::switchThemeMode());
    ThemeUtil::applyTheme();
}

} // namespace accountui
