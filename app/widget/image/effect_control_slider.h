#pragma once

// The sliders of the crop dialogs: `ValueSlider`, a horizontal track with a round thumb
// over a floating-point range, and `EffectControlSlider`, a labelled row of one.
// While dragging, the thumb follows and `onChanged` reports; on release `onChangeEnd`
// reports the final value once.

#include <QWidget>

#include <functional>

class ValueSlider : public QWidget {
public:
    struct Params {
        double value = 0;
        double minimum = 0;
        double maximum = 1;
        std::function<void(double)> onChanged{};
        std::function<void(double)> onChangeEnd{};
    };
    explicit ValueSlider(Params params, QWidget *parent = nullptr);

    double value() const { return m_value; }
    // Moves the thumb without reporting.
    void setValue(double value);
    bool isDragging() const { return m_dragging; }
    // The thumb's centre for a value (for checks and pointer positions).
    QPointF thumbCentre(double value) const;

    QSize sizeHint() const override { return {160, 24}; }

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseMoveEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;

private:
    double valueAt(double x) const;
    void dragTo(double x);

    Params m_params;
    double m_value = 0;
    bool m_dragging = false;
};

class EffectControlSlider : public QWidget {
public:
    struct Params {
        QString label;
        double initialValue = 0;
        double minimum = -1;
        double maximum = 1;
        std::function<void(double)> onChanged{};
        std::function<void(double)> onChangeEnd{};
    };
    explicit EffectControlSlider(Params params, QWidget *parent = nullptr);

    QString label() const { return m_params.label; }
    double value() const;
    ValueSlider *slider() const { return m_slider; }
    // Back to the initial value (without reporting).
    void resetSliderValue();

private:
    Params m_params;
    ValueSlider *m_slider = nullptr;
};
