/*
 * Turns the widget's inputs into a load, a run of the progress controller and painted frames. The
 * first show, or a changed selection, starts a load; when it still owns the playback at its end,
 * its duration and start progress go to the controller and play() chooses how to run. Controller
 * ticks request repaints, and paintEvent() draws the frame for the current progress. The
 * playback's generation number ties held loops and completion callbacks to the load they began
 * under, so a newer load silences them.
 */
#include "pages/pet/art/pet_art.h"

#include "core/async.h"
#include "core/clock.h"
#include "pages/pet/art/pet_art_playback.h"
#include "pages/pet/art/pet_assets.h"
#include "pages/pet/kit/pet_scene_kit.h"
#include "utils/motion_preferences.h"
#include "widget/lottie_composition.h"

#include <QHash>
#include <QPainter>
#include <QPointer>

#include <cmath>

PetArt::PetArt(PetArtInputs inputs, QWidget *parent)
    : QWidget(parent),
      m_inputs(std::move(inputs)),
      m_controller(std::make_unique<PetProgressController>()),
      m_playback(PetArtPlayback::create())
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setFocusPolicy(Qt::NoFocus);
    const int side = qMax(1, int(std::lround(m_inputs.size)));
    setFixedSize(side, side);
    m_controller->onChanged = [this] {
        // Ticks come every 16 ms but a frame lasts about 42 ms, so most ticks land on the frame
        // already painted. Before the first composition is drawn there is nothing to compare with,
        // and each change repaints.
        if (!m_drawn || shownProgress() != m_paintedProgress) update();
    };
    m_controller->onEnd = [this] {
        // A looping animation has no end to report, and a held one must wait for its release.
        if (!PetAssets::loops(m_inputs.animation) && !m_inputs.held) complete();
    };
    m_reducedMotion = MotionPreferences::disableAnimations() || MotionPreferences::accessibleNavigation();
    m_motionListener = petListenMotion(m_alive, [this] { readMotion(); });
    updateStill();
}

PetArt::~PetArt()
{
    // Unlisten first, so no motion change can call into a widget that is being torn down.
    MotionPreferences::unlisten(m_motionListener);
    // No running load applies its result and no pending end is reported.
    m_playback->dispose();
    m_controller->stop();
    m_alive.reset();
}

QSize PetArt::sizeHint() const
{
    const int side = qMax(1, int(std::lround(m_inputs.size)));
    return {side, side};
}

double PetArt::progress() const
{
    return m_controller->value();
}

bool PetArt::hasComposition() const
{
    return m_playback->composition() != nullptr;
}

void PetArt::setInputs(PetArtInputs inputs)
{
    const PetArtInputs before = std::move(m_inputs);
    m_inputs = std::move(inputs);
    // The renderer is dropped with the old size; the next paint builds one for the new square.
    if (!qFuzzyCompare(before.size, m_inputs.size)) {
        const int side = qMax(1, int(std::lround(m_inputs.size)));
        setFixedSize(side, side);
        m_renderer.reset();
    }
    if (before.animation != m_inputs.animation) updateStill();
    // Before the first show the inputs are just stored, and showEvent() loads whatever is current
    // by then.
    if (!m_started) return;
    const PetArtSelection next{m_inputs.animation, m_inputs.animationVersion, m_inputs.head, m_inputs.chest};
    if (!m_playback->selection()) {
        startLoad();
    } else if (next.sameAs(*m_playback->selection())) {
        // Same art with other flags: play() alone re-decides the motion from the current value,
        // with no reload. A new onComplete by itself restarts nothing.
        if (before.active != m_inputs.active || before.still != m_inputs.still || before.held != m_inputs.held) play();
    } else {
        startLoad();
    }
    update();
}

void PetArt::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_started) return;
    m_started = true;
    startLoad();
}

void PetArt::readMotion()
{
    const bool reduced = MotionPreferences::disableAnimations() || MotionPreferences::accessibleNavigation();
    // Either of two platform settings can change without changing their combined result;
    // restarting play() then would disturb a running animation for nothing.
    if (reduced == m_reducedMotion) return;
    m_reducedMotion = reduced;
    play();
}

void PetArt::updateStill()
{
    // The previous picture stays until the new one is decoded; a missing one shows nothing.
    m_stillName = m_inputs.animation;
    m_still = PetAssets::stillImage(m_inputs.animation);
    update();
}

void PetArt::startLoad()
{
    // Stopping keeps the value, which load() receives below as the place to resume from.
    m_controller->stop();
    // Each load may report one completion of its own.
    m_completed = false;
    const PetArtSelection selection{m_inputs.animation, m_inputs.animationVersion, m_inputs.head, m_inputs.chest};
    PetArtPlayback::Loader loader = [](PetArtSelection s) {
        return PetAssets::load(s.animation, s.head, s.chest);
    };
    const std::weak_ptr<int> alive = m_alive;
    QPointer<PetArt> self(this);
    std::shared_ptr<PetArtPlayback> playback = m_playback;
    QCoro::Task<bool> loading = playback->load(selection, std::move(loader), m_controller->value());
    // The lambda takes parameters instead of captures because the coroutine outlives the temporary
    // closure: parameters are kept in the coroutine frame, captures would dangle after the first
    // suspension.
    core::spawnDetached(
        [](QCoro::Task<bool> loading, std::weak_ptr<int> alive, QPointer<PetArt> self) -> QCoro::Task<> {
            const bool owns = co_await std::move(loading);
            // The widget may be gone, or a newer load may have taken over and will apply its own
            // result.
            if (alive.expired() || self.isNull() || !owns) co_return;
            self->applyComposition();
        }(std::move(loading), alive, self),
        QStringLiteral("PetArt"));
}

void PetArt::applyComposition()
{
    // Without a composition the controller keeps its old duration and value; play() then handles
    // the failed load.
    if (m_playback->composition()) {
        m_controller->setDuration(m_playback->composition()->durationMs);
        m_controller->setValue(m_playback->progress());
    }
    update();
    play();
}

// Chooses the run from scratch each time, so it can be called after any change of flags. It stops
// the old run first, which also drops a pending held-loop callback.
void PetArt::play()
{
    m_controller->stop();
    // applyComposition() calls play() again once the load is in.
    if (m_playback->loading()) return;
    const QString &animation = m_inputs.animation;
    const bool loops = PetAssets::loops(animation);
    if (!m_playback->composition()) {
        if (!m_inputs.active) return;
        // Nothing can be played, yet a one-shot still reports its end so that whoever waits for
        // onComplete is not left waiting.
        if (!loops) complete();
        return;
    }
    const bool dead = animation == QLatin1String("dead");
    if (!m_inputs.still && !m_reducedMotion && !dead) {
        if (!m_inputs.active) return;
        const double value = m_controller->value();
        // The one-shot had already reached its end, for example before it was paused, so it is not
        // run again.
        if (value >= 1.0 && !loops && !m_inputs.held) {
            complete();
            return;
        }
        if (animation != QLatin1String("drag")) {
            if (loops) {
                m_controller->repeat(0, 1, m_controller->durationMs());
            } else {
                m_controller->forward();
            }
            return;
        }
        if (m_inputs.held) {
            const quint64 generation = m_playback->generation();
            // Runs after the approach to the held stretch. Inputs may have changed during those
            // 300 ms, so each condition for holding is checked again before the loop starts.
            auto loopHeld = [this, generation] {
                if (m_playback->generation() != generation || !isVisible() || !m_inputs.held || !m_inputs.active ||
                    m_reducedMotion) {
                    return;
                }
                m_controller->repeat(kHeldFrom, kHeldTo, kHeldPeriodMs);
            };
            // A value outside the stretch glides to its start: from 0.05 it moves to 1/6 in 300 ms
            // and then loops up to 2/3. A value already inside, such as 0.5, loops from where it
            // is.
            if (value < kHeldFrom || value > kHeldTo) {
                m_controller->animateTo(kHeldFrom, kHeldApproachMs, loopHeld);
            } else {
                m_controller->repeat(kHeldFrom, kHeldTo, kHeldPeriodMs);
            }
            return;
        }
        // Released: the rest plays at the speed of a 3.5-second whole.
        const double from = qBound(kHeldTo, value, 1.0);
        m_controller->setValue(from);
        m_controller->animateTo(1.0, qint64(std::llround((1.0 - from) * double(kReleaseWholeMs))));
        return;
    }
    const auto &composition = m_playback->composition();
    const int frames = qMax(1, composition->totalFrames);
    // The frame becomes a fraction of the whole: frame 36 of 72 gives 0.5. setValue() caps a
    // poster frame beyond the last one at 1.
    m_controller->setValue(double(PetAssets::posterFrame(animation)) / double(frames));
    // With its poster frame set, "dead" stays as it is and reports no end.
    if (!m_inputs.active || dead) return;
    if (!loops) complete();
}

void PetArt::complete()
{
    // An inactive widget returns before the flag is set, so the end can still be reported when it
    // becomes active again.
    if (m_completed || m_playback->loading() || !m_inputs.active) return;
    m_completed = true;
    const quint64 generation = m_playback->generation();
    std::function<void()> onComplete = m_inputs.onComplete;
    const std::weak_ptr<int> alive = m_alive;
    std::shared_ptr<PetArtPlayback> playback = m_playback;
    QPointer<PetArt> self(this);
    // Waiting for the next frame keeps the callback out of the setInputs(), tick or load that led
    // here. A widget hidden or reloaded meanwhile reports nothing.
    core::Scheduler::instance().nextFrame([self, alive, playback, generation, onComplete] {
        if (alive.expired() || self.isNull() || !self->isVisible()) return;
        if (playback->generation() != generation || !onComplete) return;
        onComplete();
    });
}

double PetArt::shownProgress() const
{
    // Snapped to the art's fixed frame rate.
    const double p = m_controller->value();
    const auto &composition = m_drawn;
    if (!composition || composition->durationMs <= 0) return p;
    const double frames = double(composition->durationMs) * kFramesPerSecond / 1000.0;
    // With 2000 ms there are 48 frames, so 0.51 becomes 24.48, then 24/48 = 0.5. The small addend
    // keeps a product that rounding left just under a whole number from falling back one frame.
    if (frames < 1) return p;
    return qMin(1.0, std::floor(p * frames + 1e-9) / frames);
}

void PetArt::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box(0, 0, width(), height());
    const auto &composition = m_playback->composition();
    if (composition) {
        const QSize canvas = composition->size.isEmpty() ? QSize(1, 1) : composition->size;
        // The smaller ratio fits the whole canvas: 200 by 100 in an 80-pixel square gives 0.4, so
        // 80 by 40, centred below.
        const double scale = qMin(box.width() / canvas.width(), box.height() / canvas.height());
        const double w = canvas.width() * scale;
        const double ratio = devicePixelRatioF();
        if (m_drawn != composition || !m_renderer) {
            m_drawn = composition;
            LottieComposition::Params params;
            params.width = w;
            params.devicePixelRatio = ratio;
            m_renderer = std::make_unique<LottieComposition>(composition, params);
        } else {
            m_renderer->resize(w, ratio);
        }
        // Must follow the update of m_drawn, whose duration sets the frame grid.
        m_paintedProgress = shownProgress();
        m_renderer->showProgress(m_paintedProgress);
        const QSizeF drawn = m_renderer->logicalSize();
        const QPointF at((box.width() - drawn.width()) / 2, (box.height() - drawn.height()) / 2);
        painter.drawImage(QRectF(at, drawn), m_renderer->image());
        return;
    }
    if (m_still.isNull()) return;
    const QSizeF fitted = QSizeF(m_still.size()).scaled(box.size(), Qt::KeepAspectRatio);
    const QPointF at((box.width() - fitted.width()) / 2, (box.height() - fitted.height()) / 2);
    painter.drawImage(QRectF(at, fitted), m_still);
}
