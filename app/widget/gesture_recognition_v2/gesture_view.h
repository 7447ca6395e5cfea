#pragma once

// A 3 × 3 pad on which a pattern is drawn by joining points with the pointer. Points are
// numbered row by row from the top left (0 1 2 / 3 4 5 / 6 7 8); each point is sensitive
// in a square of 2 × hitHalfSize around its centre, a point joins a pattern at most
// once, and points passed over between two hits are not added. On release the joined
// indexes go to `onPatternComplete` and the pad clears itself.

#include <QColor>
#include <QList>
#include <QWidget>

#include <functional>

namespace gesture_recognition_v2 {

struct Point {
    double x = 0;
    double y = 0;
    bool selected = false;
    int index = -1; // -1: the point that only marks the pointer position
};

struct GestureState {
    QList<Point> points;         // the nine points in index order
    QList<Point> selectedPoints; // joined points in joining order
    double hitHalfSize = 16;
    Point pointerPoint;

    // The nine points of a pad `padSize` square.
    static GestureState forPad(double padSize);
    // The index of the point whose square holds (x, y), or -1.
    int hitTest(double x, double y) const;
    // Marks `index` joined unless it already is.
    void join(int index);
    void clear();
    QList<int> selectedIndexes() const;
};

class GestureView : public QWidget {
public:
    struct Params {
        double padSize = 400;
        QColor selectedColor;
        QColor (*idleColor)() = nullptr; // theme getter, read at each paint
        double ringStroke = 2;
        double ringRadius = 15;
        double dotRadius = 10;
        double lineStroke = 5;
        std::function<void(QList<int>)> onPatternComplete{};
    };

    explicit GestureView(Params params, QWidget *parent = nullptr);

    const GestureState &state() const { return m_state; }
    const Params &params() const { return m_params; }
    // Where the trailing line ends: the pointer clamped into the pad.
    QPointF trailingEnd() const;

    // Ends a drag without a pattern (the pointer was taken away).
    void cancel();

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void track(QPointF position);

    Params m_params;
    GestureState m_state;
    bool m_dragging = false;
};

} // namespace gesture_recognition_v2
