#pragma once

// The nest drawn around the pet: from the bottom, a soft shadow, the nest's back art,
// (the lamplit book's glow), the pet, the nest's front art, (the star letter's glow). In
// the dark appearance the art is dimmed. Only the pet takes the pointer: the layers let
// every click through. The glow of the two nests that have one pulses over 6 seconds
// while animation is allowed.

#include <QRectF>
#include <QWidget>

#include <memory>

class PetProgressController;

// Paints a nest's glow for the pulse value t (0..1) over a canvas.
class NestGlow {
public:
    static void paint(QPainter &painter, const QSizeF &canvas, const QString &code, bool dark, double t);
    // Whether the code has a glow at all.
    static bool glows(const QString &code);
};

class PetNestStage : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kGlowPeriodMs = 6000;

    struct Geometry {
        bool hasNest = false;
        QRectF shadow;
        QRectF back;
        QRectF front;
    };
    // Where the layers go on a stage of side `size` for the (unresolved) code.
    static Geometry geometry(const QString &code, double size);

    // Takes `child` (the pet's art) as its own; it fills the square.
    PetNestStage(const QString &code, double size, bool animate, QWidget *child, QWidget *parent = nullptr);
    ~PetNestStage() override;

    void setCode(const QString &code);
    void setAnimate(bool animate);
    QString code() const { return m_code; }
    QWidget *child() const { return m_child; }
    bool glowRunning() const;
    double glowValue() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    class FrontLayer;
    void evaluateGlow();
    void paintFront(QPainter &painter);

    QString m_code;
    double m_size;
    bool m_animate;
    QWidget *m_child;
    FrontLayer *m_front;
    std::unique_ptr<PetProgressController> m_glow;
    quint64 m_motionListener = 0;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
