#pragma once

// The bench of the writing-statistics and idle-reminder tests: virtual time, a captured
// log, a window with a dialog layer (for the reminder and for what blocks it), a driven
// account session, and helpers for the guest's real writer database.

#include "await.h"
#include "test_env.h"
#include "log_capture.h"
#include "virtual_time.h"

#include "core/locator.h"
#include "core/sqlite/sql_value.h"
#include "data/local/account_session_source.h"
#include "data/local/tb_base.h"
#include "pages/book/statistics/editor_bottom_bar_logic.h"
#include "widget/hud_util.h"
#include "widget/dialog_layer/dialog_layer.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace editorstats {

// 2026-01-05 09:00 UTC+8.
inline constexpr qint64 kStatisticsStartMs = 1767574800000;

class StatisticsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        logs = std::make_unique<testenv::LogCapture>();
        time = testenv::VirtualTime::install(kStatisticsStartMs);
        account = std::make_shared<SimpleAccountSessionSource>();
        AccountSessionSource::install(account);
        window = std::make_unique<QWidget>();
        window->resize(1100, 720);
        host = new DialogLayerHost(window.get());
        host->resize(window->size());
        host->setPage(new QWidget);
        window->show();
        QApplication::setActiveWindow(window.get());
        HUDUtil::init();
    }
    void TearDown() override
    {
        if (Get::isRegistered<EditorBottomBarLogic>()) Get::remove<EditorBottomBarLogic>();
        testenv::await(DialogLayer::dismissAll(false));
        settle();
        window.reset();
        AccountSessionSource::install(nullptr);
        time->runPending();
        logs.reset();
    }

    // Moves virtual time, then runs what became due and was posted.
    void advance(qint64 ms)
    {
        time->advance(ms);
        settle();
    }
    void settle()
    {
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            time->runPending();
        }
    }

    // A bottom bar in the locator (as the editor page registers it), ready, whose
    // writing may count while `eligible` says so.
    std::shared_ptr<EditorBottomBarLogic> putBar(EditorBottomBarLogic::Collaborators collaborators = {})
    {
        auto bar = Get::put(std::make_shared<EditorBottomBarLogic>(std::move(collaborators)));
        bar->setSessionEligibilityCheck([this] { return eligible; });
        bar->onReady();
        return bar;
    }

    static core::SqlRows query(const QString &sql)
    {
        return testenv::await(TBBase(WriterSession::unscoped()).rawQuery(sql));
    }
    static qint64 scalar(const QString &sql)
    {
        const auto rows = query(sql);
        return rows.empty() ? 0 : rows.front().value(0).toInt64();
    }

    // A local time of the machine's zone.
    static qint64 localMs(int y, int m, int d, int h, int min, int s = 0)
    {
        return QDateTime(QDate(y, m, d), QTime(h, min, s)).toMSecsSinceEpoch();
    }

    bool eligible = true;
    std::shared_ptr<testenv::VirtualTime> time;
    std::shared_ptr<SimpleAccountSessionSource> account;
    std::unique_ptr<QWidget> window;
    DialogLayerHost *host = nullptr;
    std::unique_ptr<testenv::LogCapture> logs;
};

} // namespace editorstats
