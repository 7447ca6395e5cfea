/*
 * Puts toasts and a loading indicator on the dialog layer, and can hold the indicator back until
 * an operation proves slow. The controller's constructor arms a timer whose callback starts
 * runShow; the first dismiss() starts runDismiss, which lets a begun show finish before it closes
 * the indicator. Controller copies, timer and coroutines meet in one shared State, whose two
 * completers carry the end of a coroutine, or its exception, to whoever waits for it.
 */
#include "widget/hud_util.h"

#include "core/async.h"
#include "core/clock.h"
#include "widget/dialog_layer/app_hud.h"
#include "widget/dialog_layer/dialog_layer.h"

#include <optional>

struct HUDLoadingController::State {
    QString message;
    qint64 displayTimeMs = 0;
    core::TimerHandle showTimer;
    bool shown = false;
    bool dismissed = false;
    qint64 shownAtMs = 0;
    core::Completer<void> showDone;
    std::optional<core::Completer<void>> dismissDone;
};

HUDLoadingController::HUDLoadingController(const QString &message, qint64 displayTimeMs)
    : m_state(std::make_shared<State>())
{
    m_state->message = message;
    m_state->displayTimeMs = displayTimeMs;
    // The timer gets a weak pointer, as a strong one would keep the request alive after its last
    // controller copy and still bring the indicator up.
    std::weak_ptr<State> weak = m_state;
    m_state->showTimer = core::Scheduler::instance().after(kShowDelayMs, [weak] {
        auto s = weak.lock();
        if (!s || s->dismissed) return;
        s->shown = true;
        s->shownAtMs = core::Clock::instance().monotonicMs();
        core::spawnDetached(runShow(s), QStringLiteral("HUDLoadingController.show"));
    });
}

QCoro::Task<> HUDLoadingController::runShow(std::shared_ptr<State> s)
{
    try {
        co_await HUDUtil::showLoading(s->message, s->displayTimeMs);
        s->showDone.complete();
    } catch (...) {
        s->showDone.fail(std::current_exception());
        throw;
    }
}

QCoro::Task<> HUDLoadingController::runDismiss(std::shared_ptr<State> s)
{
    auto done = *s->dismissDone;
    try {
        if (s->shown) {
            // The close must not overtake a show still in progress. If that show failed, its
            // exception lands in the catch below and reaches the callers of dismiss().
            co_await s->showDone;
            const qint64 visible = core::Clock::instance().monotonicMs() - s->shownAtMs;
            // Shown at 1000 ms and dismissed at 1100 ms, it has been up for 100 ms and so waits
            // 250 ms more.
            if (visible < kMinVisibleMs) co_await core::Scheduler::instance().delay(kMinVisibleMs - visible);
            co_await HUDUtil::dismiss();
        }
        done.complete();
    } catch (...) {
        done.fail(std::current_exception());
    }
}

QCoro::Task<> HUDLoadingController::dismiss()
{
    auto s = m_state;
    if (!s->dismissDone) {
        s->dismissed = true;
        s->showTimer.cancel();
        // runDismiss reads this completer first thing, so it must exist before the spawn.
        s->dismissDone.emplace();
        core::spawnDetached(runDismiss(s), QStringLiteral("HUDLoadingController.dismiss"));
    }
    auto done = *s->dismissDone;
    co_await done;
}

bool HUDLoadingController::isShown() const { return m_state->shown; }
bool HUDLoadingController::isDismissed() const { return m_state->dismissed; }

void HUDUtil::init()
{
    DialogLayerDefaults d;
    d.custom = {Qt::AlignCenter, 200, true, true, true, std::nullopt};
    d.attach = {Qt::AlignBottom | Qt::AlignHCenter, 200, true, true, true, QColor(Qt::transparent)};
    d.toastDisplayMs = 2000;
    d.toastIntervalMs = 500;
    d.toastAnimationMs = 200;
    d.toastBuilder = [](const QString &message) -> QWidget * { return new AppHudToast(message); };
    d.loadingMaskColor = QColor(0, 0, 0, 117);
    d.loadingDisplayMs = int(kDefaultLoadingMs);
    d.loadingAnimationMs = 200;
    d.loadingBuilder = [](const QString &message) -> QWidget * { return new AppHudLoading(message); };
    DialogLayer::setDefaults(std::move(d));
}

QCoro::Task<> HUDUtil::showToast(QString message)
{
    if (DialogLayer::loading().isOpen()) co_await dismiss();
    co_await DialogLayer::showToast(message);
}

QCoro::Task<> HUDUtil::showLoading(QString msg, qint64 displayTimeMs, bool waitForFrame)
{
    // Fits the 64-bit time into int: a negative one becomes 0, a huge one the largest int instead
    // of wrapping.
    DialogLayer::showLoading(msg, int(std::clamp<qint64>(displayTimeMs, 0, std::numeric_limits<int>::max())));
    if (waitForFrame) {
        core::Completer<void> frame;
        core::Scheduler::instance().nextFrame([frame]() mutable { frame.complete(); });
        co_await frame;
    }
}

QCoro::Task<> HUDUtil::dismiss()
{
    co_await DialogLayer::dismissLoading();
}

HUDLoadingController HUDUtil::showDelayedLoading(const QString &message, qint64 displayTimeMs)
{
    return HUDLoadingController(message, displayTimeMs);
}
