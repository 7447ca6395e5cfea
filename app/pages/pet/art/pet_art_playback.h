#pragma once

// The bookkeeping behind one shown pet art: what it was asked to show, the animation it
// got, where the next animation starts, and a progress that runs over time.

#include "core/clock.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

struct LottieDocument;

// What one pet art shows.
struct PetArtSelection {
    QString animation;
    int animationVersion = 0;
    QString head;
    QString chest;

    bool sameAs(const PetArtSelection &other) const
    {
        return animation == other.animation && animationVersion == other.animationVersion && head == other.head &&
               chest == other.chest;
    }
};

// A value from 0 to 1 that runs over a duration on the scheduler's time: forward once to
// the end, repeating between two bounds, or to a value in a given time. It says when it
// reached the end running forward (a move that ends at 1 counts).
class PetProgressController {
public:
    static constexpr qint64 kTickMs = 16;

    PetProgressController() = default;
    PetProgressController(const PetProgressController &) = delete;
    PetProgressController &operator=(const PetProgressController &) = delete;

    double value() const { return m_value; }
    void setValue(double value);
    qint64 durationMs() const { return m_duration; }
    void setDuration(qint64 ms) { m_duration = ms; }
    bool isRunning() const { return m_mode != Mode::idle; }

    // From the current value to 1 at the speed of the whole duration.
    void forward();
    // From the current value to `upper`, then again and again from `lower`; one pass from
    // `lower` to `upper` takes `periodMs`.
    void repeat(double lower, double upper, qint64 periodMs);
    // To `target` in `ms`; `then` runs when it gets there (not when stopped first).
    void animateTo(double target, qint64 ms, std::function<void()> then = {});
    void stop();

    std::function<void()> onChanged;
    std::function<void()> onEnd;

private:
    enum class Mode { idle, forward, repeat, move };
    void start(Mode mode);
    void tick();

    double m_value = 0;
    qint64 m_duration = 0;
    Mode m_mode = Mode::idle;
    double m_from = 0;
    double m_to = 1;
    double m_lower = 0;
    double m_upper = 1;
    qint64 m_spanMs = 0; // time from m_from to m_to
    qint64 m_startedAt = 0;
    std::function<void()> m_then;
    core::TimerHandle m_timer;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

// One pet art's loads: a newer load, or disposal, makes an older one change nothing.
class PetArtPlayback : public std::enable_shared_from_this<PetArtPlayback> {
public:
    using Composition = std::shared_ptr<const LottieDocument>;
    using Loader = std::function<QCoro::Task<Composition>(PetArtSelection selection)>;

    static std::shared_ptr<PetArtPlayback> create() { return std::shared_ptr<PetArtPlayback>(new PetArtPlayback); }

    const std::optional<PetArtSelection> &selection() const { return m_selection; }
    const Composition &composition() const { return m_composition; }
    double progress() const { return m_progress; }
    bool loading() const { return m_loading; }
    quint64 generation() const { return m_generation; }
    bool disposed() const { return m_disposed; }

    // True when this load still owns the playback at its end; a failed loader leaves no
    // composition.
    QCoro::Task<bool> load(PetArtSelection selection, Loader loader, double currentProgress);
    void dispose();

private:
    PetArtPlayback() = default;

    std::optional<PetArtSelection> m_selection;
    Composition m_composition;
    double m_progress = 0;
    bool m_loading = false;
    quint64 m_generation = 0;
    bool m_disposed = false;
};
