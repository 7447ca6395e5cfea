#pragma once

// The one view that draws 奎洛: it asks the art caches for the composed animation and
// plays it by the animation's rule (once, in a loop, or the drag's own rule), says when a
// one-shot animation ended, and shows the still picture while nothing is loaded or when
// loading failed. Poster frames stand in for motion when the art is still, the
// animation is "dead" or the platform asks for reduced motion.

#include <QWidget>

#include <functional>
#include <memory>

class LottieComposition;
class PetArtPlayback;
class PetProgressController;
struct LottieDocument;

struct PetArtInputs {
    QString animation = QStringLiteral("idle");
    int animationVersion = 0; // a new value restarts the same animation
    QString head;
    QString chest;
    bool active = true; // may move
    bool still = false; // poster frame instead of playing
    bool held = false;  // the pointer holds the pet (drag)
    std::function<void()> onComplete;
    double size = 80; // side of the square, logical pixels
};

class PetArt : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFramesPerSecond = 24;
    // The drag's held stretch and its timings.
    static constexpr double kHeldFrom = 1.0 / 6.0;
    static constexpr double kHeldTo = 2.0 / 3.0;
    static constexpr qint64 kHeldPeriodMs = 1750;
    static constexpr qint64 kHeldApproachMs = 300;
    static constexpr qint64 kReleaseWholeMs = 3500;

    explicit PetArt(PetArtInputs inputs, QWidget *parent = nullptr);
    ~PetArt() override;

    const PetArtInputs &inputs() const { return m_inputs; }
    void setInputs(PetArtInputs inputs);

    // What is drawn now (tests, measurements).
    double progress() const;
    bool hasComposition() const;
    bool reducedMotion() const { return m_reducedMotion; }
    const PetProgressController &controller() const { return *m_controller; }

    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void startLoad();
    void play();
    void complete();
    void applyComposition();
    void updateStill();
    void readMotion();
    double shownProgress() const;

    PetArtInputs m_inputs;
    std::unique_ptr<PetProgressController> m_controller;
    std::shared_ptr<PetArtPlayback> m_playback;
    std::shared_ptr<const LottieDocument> m_drawn;
    std::unique_ptr<LottieComposition> m_renderer;
    QImage m_still;
    QString m_stillName;
    bool m_started = false;
    bool m_reducedMotion = false;
    bool m_completed = false;
    // The progress the last paint showed: the controller ticks faster than the art's
    // frame rate, and a tick that lands on the same frame repaints nothing.
    double m_paintedProgress = -1;
    quint64 m_motionListener = 0;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
