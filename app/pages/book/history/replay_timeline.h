#pragma once

// The timeline of the replay's playback bar: a horizontal ruler with one tick per step
// (12 px apart) under a fixed centre mark; the step under the mark is the one shown and
// later steps lie to the right. The author clicks a tick, drags the ruler (to the left
// to go forward) or turns the wheel to move through the steps; every move pauses the
// playback first (`onPause`) and asks for a step (`onSeek`). Without `onSeek`, or
// without steps, the timeline only shows the ruler and ignores input.
//
// The host gives each replay segment a timeline of its own, so the wheel's remainder
// starts at 0 for every segment.

#include <QColor>
#include <QList>
#include <QSizeF>
#include <QWidget>

#include <functional>
#include <optional>

class QPainter;

// The ruler's drawing: the ticks of the visible steps (and a step or two beyond each
// edge), labels on every 5th step (every 10th when the labels are larger than 14 px),
// and the centre mark.
struct ReplayRulerPainter {
    static constexpr double kStepWidth = 12;

    // The step shown at the centre (fractional while dragging).
    double position = 0;
    double labelFontSize = 10;
    int total = 0;
    QColor tickColor;
    QColor labelColor;
    QColor markerColor;

    struct Tick {
        int step = 0;
        double x = 0;
        bool labelled = false;
        bool operator==(const Tick &) const = default;
    };

    int labelInterval() const { return labelFontSize > 14 ? 10 : 5; }
    // The ticks drawn in a ruler `width` wide, left to right.
    QList<Tick> ticks(double width) const;
    void paint(QPainter &painter, QSizeF size) const;
    bool shouldRepaint(const ReplayRulerPainter &previous) const;
};

class ReplayTimeline : public QWidget {
public:
    struct Params {
        int position = 0;
        int total = 0;
        // None: the timeline is disabled.
        std::function<void(int)> onSeek{};
        std::function<void()> onPause{};
    };

    static constexpr int kDragSlop = 2;
    // A wheel notch without pixel deltas scrolls this far.
    static constexpr double kWheelNotchPixels = 53;
    static QString accessibleLabel();

    explicit ReplayTimeline(Params params, QWidget *parent = nullptr);

    // The host's rebuild: new position, total and operations.
    void setParams(Params params);
    const Params &params() const { return m_params; }

    bool isInteractive() const;
    std::optional<double> dragValue() const { return m_dragValue; }
    double wheelRemainder() const { return m_wheelRemainder; }
    // The ruler as it would paint now.
    ReplayRulerPainter painter() const;
    // "第 n 步，共 m 步".
    QString accessibleValue() const;
    // The assistive technology's increase and decrease: one step, without pausing.
    void increase();
    void decrease();
    // The label size after the user's text scaling.
    static double scaledLabelSize();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void seekTo(double value);
    void endDrag();
    void refreshCursor();
    void announceValue();

    Params m_params;
    std::optional<double> m_dragValue;
    double m_wheelRemainder = 0;
    bool m_pressed = false;
    bool m_dragging = false;
    double m_pressX = 0;
    double m_lastX = 0;
};
