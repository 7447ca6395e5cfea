#pragma once

// A main window on the offscreen platform with a dialog layer host around a page, on
// virtual time.

#include "await.h"
#include "widget/hud_util.h"
#include "utils/theme_util.h"
#include "virtual_time.h"
#include "widget/dialog_layer/dialog_layer.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace uitest {

// A fixed-size card standing in for a dialog's content.
inline QWidget *card(QSize size, const QString &name = {})
{
    auto *w = new QLabel(name);
    w->setObjectName(name);
    w->setFixedSize(size);
    w->setAutoFillBackground(true);
    return w;
}

inline std::function<QWidget *(const DialogHandle &)> cardBuilder(QSize size, const QString &name = {})
{
    return [size, name](const DialogHandle &) { return card(size, name); };
}

class UiFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        vt = testenv::VirtualTime::install();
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
    }

    // Advances virtual time and lets Qt deliver what it posted (layout, deletions).
    void advance(qint64 ms)
    {
        vt->advance(ms);
        QCoreApplication::sendPostedEvents();
    }

    // Runs virtual time on until `task` has finished (fades included).
    template<typename T>
    void settle(QCoro::Task<T> &&task, qint64 limitMs = 60000);

    std::shared_ptr<testenv::VirtualTime> vt;
    std::unique_ptr<QWidget> window;
    DialogLayerHost *host = nullptr;
    QWidget *page = nullptr;
};

// Runs a task without waiting for it and reports whether it has finished.
class Tracked {
public:
    template<typename T>
    explicit Tracked(QCoro::Task<T> &&task) : m_done(std::make_shared<bool>(false))
    {
        auto runner = [](QCoro::Task<T> t, std::shared_ptr<bool> done) -> QCoro::Task<> {
            co_await std::move(t);
            *done = true;
        };
        core::spawnDetached(runner(std::move(task), m_done), QStringLiteral("test"));
    }
    bool done() const { return *m_done; }

private:
    std::shared_ptr<bool> m_done;
};

template<typename T>
void UiFixture::settle(QCoro::Task<T> &&task, qint64 limitMs)
{
    Tracked t(std::move(task));
    for (qint64 spent = 0; !t.done() && spent < limitMs; spent += 16) advance(16);
    ASSERT_TRUE(t.done()) << "task did not finish within " << limitMs << " ms of virtual time";
}

} // namespace uitest
