#pragma once

// A main window with a dialog layer on the offscreen platform, on virtual time, the
// settings store open and the fake service as the API server. The service's sockets
// run on the real event loop: waits for replies spin it while virtual time stands.

#include "await.h"
#include "test_env.h"
#include "virtual_time.h"

#include "fake_service/fake_service.h"

#include "core/async.h"
#include "data/http/http_settings.h"
#include "utils/hive_util.h"
#include "utils/package_util.h"
#include "utils/theme_util.h"
#include "widget/dialog_layer/app_hud.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/hud_util.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace decortest {

// Text from the service that a label would take for markup: a picture from a file of
// this machine and a bold tag.
inline QString markupBait()
{
    return QStringLiteral("<img src=\"/etc/hostname\"><b>粗体</b>");
}

// Every label under `root` that shows the bait shows it as plain text; false when no
// label shows it at all (the text went missing).
inline bool showsBaitAsPlainText(QWidget *root)
{
    int shown = 0;
    for (QLabel *label : root->findChildren<QLabel *>()) {
        if (!label->text().contains(QStringLiteral("<img"))) continue;
        ++shown;
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
    }
    return shown > 0;
}

class DecorFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        vt = testenv::VirtualTime::install();
        testenv::await(HiveUtil::init());
        testenv::await(PackageUtil::instance().init());
        service = std::make_unique<fake::Service>();
        testenv::await(HiveUtil().setString(QString::fromLatin1(HttpSettings::kApiBaseUrlKey), service->baseUrl()));
        window = std::make_unique<QWidget>();
        window->resize(1150, 800);
        host = new DialogLayerHost(window.get());
        page = new QWidget;
        host->setPage(page);
        window->show();
        QApplication::setActiveWindow(window.get());
        HUDUtil::init();
    }

    void TearDown() override
    {
        window.reset();
        vt->runPending();
        service.reset();
    }

    void advance(qint64 ms)
    {
        vt->advance(ms);
        QCoreApplication::sendPostedEvents();
    }

    // Spins the event loop (sockets) and runs due virtual work until `predicate` holds.
    bool until(const std::function<bool()> &predicate)
    {
        return testenv::waitUntil([&] {
            advance(0);
            return predicate();
        });
    }

    // The text of the toast on screen ("" for none).
    static QString toastText()
    {
        auto *t = dynamic_cast<AppHudToast *>(DialogLayer::currentToast().content());
        return t ? t->message() : QString();
    }

    // Runs a task to its end on virtual time (fades, toasts) and the real event loop.
    template<typename T>
    void settle(QCoro::Task<T> &&task)
    {
        auto done = std::make_shared<bool>(false);
        auto runner = [](QCoro::Task<T> t, std::shared_ptr<bool> flag) -> QCoro::Task<> {
            co_await std::move(t);
            *flag = true;
        };
        core::spawnDetached(runner(std::move(task), done), QStringLiteral("decor test"));
        for (int i = 0; i < 400 && !*done; ++i) {
            testenv::waitUntil([&] { return *done; }, 5);
            advance(50);
        }
        ASSERT_TRUE(*done) << "the task did not finish";
    }

    // Renders the window into build/shots/<name>_<light|dark>.png.
    void shoot(const QString &name)
    {
        const QString dir = QStringLiteral(SORV_SHOTS_DIR);
        ASSERT_TRUE(QDir().mkpath(dir));
        const QString suffix = ThemeUtil::isDarkMode() ? QStringLiteral("dark") : QStringLiteral("light");
        EXPECT_TRUE(window->grab().toImage().save(dir + QStringLiteral("/%1_%2.png").arg(name, suffix)));
    }

    // Switches to the given appearance.
    void setDark(bool dark)
    {
        if (ThemeUtil::isDarkMode() != dark) settle(ThemeUtil::switchThemeMode());
        ThemeUtil::applyTheme();
    }

    std::shared_ptr<testenv::VirtualTime> vt;
    std::unique_ptr<fake::Service> service;
    std::unique_ptr<QWidget> window;
    DialogLayerHost *host = nullptr;
    QWidget *page = nullptr;
};

} // namespace decortest
