/*
 * Puts a window with a dialog layer on top of the database fixture and gives screen tests the
 * means to drive it by hand. Two kinds of progress are kept apart: virtual time, which moves only
 * when a test advances it, and database replies, which need the real event loop. click() and key()
 * deliver input and flush posted events, while waitFor() and settle() turn the loop until a
 * condition or a task is done. The base fixture must be set up first and torn down last, because
 * the window and the timers rely on its clock.
 */
#pragma once

// The plan screens on a real writer database: the plan fixture (virtual time, the guest
// database) with a main window holding the dialog layer, a driven account session, and
// screenshots into build/shots/plan_<name>_<light|dark>.png.

#include "plans_test_support.h"

#include "data/local/account_session_source.h"
#include "utils/pc_screen_util.h"
#include "utils/theme_util.h"
#include "widget/dialog_layer/app_hud.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/hud_util.h"

#include <QApplication>
#include <QDir>
#include <QTest>

#include <memory>

namespace plans {

class PlanScreensTest : public PlanTest {
protected:
    void SetUp() override
    {
        PlanTest::SetUp();
        useZone("Asia/Shanghai");
        account = dbtest::installAccount();
        PcScreenUtil::instance().setWindowSize(QSize(1150, 800));
        window = std::make_unique<QWidget>();
        window->resize(1150, 800);
        host = new DialogLayerHost(window.get());
        page = new QWidget;
        page->setAutoFillBackground(true);
        host->setPage(page);
        window->show();
        // Offscreen, no window system hands out activation, and without an active window fields
        // would not get keyboard focus.
        QApplication::setActiveWindow(window.get());
        HUDUtil::init();
    }
    void TearDown() override
    {
        // The theme outlives the window, so a test that went dark must put light back for the next
        // one, while the clock still works.
        if (ThemeUtil::isDarkMode()) useDarkMode(false);
        window.reset();
        // Runs what closing the window left pending before the base fixture goes.
        time->runPending();
        PlanTest::TearDown();
    }

    // Moves virtual time and lets Qt deliver what it posted.
    void advance(qint64 ms)
    {
        time->advance(ms);
        QCoreApplication::sendPostedEvents();
    }
    // Lets database replies arrive (real events) until `done` holds.
    void waitFor(const std::function<bool()> &done, const char *what)
    {
        const bool met = dbtest::spinUntil([&] {
            time->runPending();
            QCoreApplication::sendPostedEvents();
            return done();
        });
        // On a timeout this leaves waitFor() only, so the caller goes on.
        ASSERT_TRUE(met) << what;
        advance(300);
    }
    template<typename T>
    void settle(QCoro::Task<T> &&task)
    {
        auto finished = std::make_shared<bool>(false);
        // It captures nothing and takes task and flag as parameters, which live in the coroutine
        // frame after the lambda itself is gone.
        auto runner = [](QCoro::Task<T> t, std::shared_ptr<bool> flag) -> QCoro::Task<> {
            co_await std::move(t);
            *flag = true;
        };
        core::spawnDetached(runner(std::move(task), finished), QStringLiteral("plan screens"));
        waitFor([&] {
            // Moves the clock 16 ms a turn, so a task waiting on virtual timers can end.
            time->advance(16);
            return *finished;
        }, "the task ends");
    }

    // The content of the open dialog with `tag`, as its class.
    template<typename W>
    W *dialog(const char *tag) const
    {
        const DialogHandle handle = DialogLayer::find(QString::fromLatin1(tag));
        // Null for a closed dialog and also for content of another class.
        return handle.isOpen() ? dynamic_cast<W *>(handle.content()) : nullptr;
    }
    static QString toast()
    {
        auto *shown = dynamic_cast<AppHudToast *>(DialogLayer::currentToast().content());
        return shown ? shown->message() : QString();
    }
    void click(QWidget *w, QPoint at = {})
    {
        ASSERT_NE(w, nullptr);
        // QPoint(0, 0) counts as null, so it too means the centre.
        QTest::mouseClick(w, Qt::LeftButton, {}, at.isNull() ? w->rect().center() : at);
        advance(0);
    }
    void key(QWidget *w, int key)
    {
        ASSERT_NE(w, nullptr);
        QTest::keyClick(w, Qt::Key(key));
        advance(0);
    }
    void login() { account->login(7, QStringLiteral("token")); }
    void useDarkMode(bool dark)
    {
        // The switch toggles, so it may run only when the mode differs.
        if (ThemeUtil::isDarkMode() != dark) settle(ThemeUtil::switchThemeMode());
        ThemeUtil::applyTheme();
        advance(0);
    }
    void shoot(const QString &name, QWidget *what = nullptr)
    {
        const QString dir = QStringLiteral(SORV_SHOTS_DIR);
        ASSERT_TRUE(QDir().mkpath(dir));
        const QString suffix = ThemeUtil::isDarkMode() ? QStringLiteral("dark") : QStringLiteral("light");
        QWidget *target = what ? what : window.get();
        EXPECT_TRUE(target->grab().toImage().save(dir + QStringLiteral("/plan_%1_%2.png").arg(name, suffix)));
    }

    std::shared_ptr<SimpleAccountSessionSource> account;
    std::unique_ptr<QWidget> window;
    DialogLayerHost *host = nullptr;
    QWidget *page = nullptr;
};

} // namespace plans
