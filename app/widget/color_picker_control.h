#pragma once

// The colour picker: a saturation-value area under a hue slider and an alpha slider, in
// portrait arrangement, with a circle showing the colour beside the sliders. The
// sliders' thumbs show the colour; there are no value labels and no hexadecimal bar of
// its own. Every change made with the pointer is reported through `onColorChanged`.

#include <QColor>
#include <QWidget>

#include <functional>

class ColorPickerControl : public QWidget {
public:
    struct Params {
        QColor color = Qt::white;
        int width = 350;
        // The area's height as a share of the width.
        double areaHeightRatio = 0.5;
        double areaRadius = 5;
        std::function<void(const QColor &)> onColorChanged{};
    };

    static constexpr int kSliderHeight = 28;
    static constexpr int kIndicator = 40;
    static constexpr int kGap = 12;
    // Room around the area and sliders for the thumbs at their ends.
    static constexpr int kInset = 10;

    explicit ColorPickerControl(Params params, QWidget *parent = nullptr);

    QColor color() const { return m_color; }
    // Moves the picker to `color` without reporting it.
    void setColor(const QColor &color);

    QRect areaRect() const;
    QRect hueRect() const;
    QRect alphaRect() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    enum class Part { None, Area, Hue, Alpha };
    void dragTo(QPointF pos);
    void report();
    QColor composed() const;

    Params m_params;
    QColor m_color;
    // HSV kept apart from the colour, so hue survives grey and black.
    double m_hue = 0, m_sat = 0, m_val = 1, m_alpha = 1;
    Part m_dragging = Part::None;
};
