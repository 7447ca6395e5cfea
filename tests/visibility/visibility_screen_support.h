#pragma once

// The visibility tests that need the window: the logged-in account of VisibilityTest on
// its real database file, plus a main window with the dialog layer (toasts, menus,
// confirmations) on the offscreen platform.

#include "visibility_test_support.h"

#include "utils/pc_screen_util.h"
#include "utils/theme_util.h"
#include "widget/dialog_layer/app_hud.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/hud_util.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>

#include <functional>
#include <memory>

namespace visibilitytest {

class VisibilityScreenTest : public VisibilityTest {
protected:
    void SetUp() override
    {
        VisibilityTest::SetUp();
        window = std::make_unique<QWidget>();
        window->resize(900, 600);
        host = new DialogLayerHost(window.get());
        host->setGeometry(0, 0, 900, 600);
        PcScreenUtil::instance().setWindowSize(window->size());
        window->show();
        QApplication::setActiveWindow(window.get());
        HUDUtil::init();
    }
    void TearDown() override
    {
        pump();
        window.reset();
        vt->runPending();
        VisibilityTest::TearDown();
    }

    // Lets the database threads answer, Qt deliver what it posted and virtual time run
    // its frames, until `done` holds (or, without a condition, until nothing is left).
    bool pump(const std::function<bool()> &done = {}, int limitMs = 10000)
    {
        return testenv::pumpFrames(*vt, done, limitMs);
    }
    template<typename T>
    T run(QCoro::Task<T> &&task)
    {
        return testenv::await(std::move(task));
    }

    static QString toastText()
    {
        const DialogHandle toast = DialogLayer::currentToast();
        if (auto *message = dynamic_cast<AppHudToast *>(toast.content())) return message->message();
        if (toast.content())
            if (auto *inner = toast.content()->findChild<AppHudToast *>()) return inner->message();
        return {};
    }
    // Closes every dialog and toast, so the next one is told apart.
    void clearDialogs()
    {
        run(DialogLayer::dismissAll(false));
        pump();
    }
    void settleTheme(bool dark)
    {
        if (ThemeUtil::isDarkMode() != dark) run(ThemeUtil::switchThemeMode());
        ThemeUtil::applyTheme();
        pump();
    }
    // Saves the window into build/shots/<name>.png.
    void shoot(const QString &name)
    {
        pump();
        const QString dir = QStringLiteral(SORV_SHOTS_DIR);
        QDir().mkpath(dir);
        window->grab().toImage().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

    std::unique_ptr<QWidget> window;
    DialogLayerHost *host = nullptr;
};

} // namespace visibilitytest
