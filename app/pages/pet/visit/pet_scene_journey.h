#pragma once

// The picture of the trip between the author's courtyard and a friend's: a little house
// with four paw marks leading to it, the paws lighting up one after another while the
// trip is under way (a 1600 ms wave) and resting at one brightness otherwise or when the
// platform asks for reduced motion. Drawn in a 220 × 136 design space, scaled to fit and
// centred; hidden from assistive technology.

#include "core/clock.h"

#include <QWidget>

#include <optional>

class PetSceneJourney : public QWidget {
public:
    static constexpr qint64 kPeriodMs = 1600;
    static constexpr double kStillAlpha = 0.2 + 0.65 * 0.65; // 0.6225

    explicit PetSceneJourney(bool moving = false, QWidget *parent = nullptr);
    ~PetSceneJourney() override;

    void setMoving(bool moving);
    bool moving() const { return m_moving; }
    // Moving and motion allowed: the paws follow the wave.
    bool animating() const;
    // The wave's position 0..1 now.
    double phase() const;

    // Opacity of paw `index` (0..3) at wave position `t`; `t` none: still.
    static double pawAlpha(int index, std::optional<double> t);
    // Draws the picture into `size` for wave position `t` (none: still).
    static void paint(QPainter &painter, const QSizeF &size, bool dark, std::optional<double> t);

    QSize sizeHint() const override { return {220, 136}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void evaluate();

    bool m_moving;
    bool m_reducedMotion = false;
    qint64 m_start = 0;
    core::TimerHandle m_ticks;
    quint64 m_motionListener = 0;
};
