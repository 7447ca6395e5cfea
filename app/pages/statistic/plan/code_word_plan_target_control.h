#pragma once

// A word target chosen with a slider or typed exactly. The slider's scale is
// quadratic, so the low end, where most targets lie, gets most of its length. The
// parent owns the value: every value the author picks is reported through onChanged
// and the parent passes it back with setValue. The shown number counts from the old
// value to the new one.

#include "widget/ui_animation.h"

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QSlider;
class PlanTargetNumber;

class CodeWordPlanTargetControl : public QWidget {
public:
    // Every computation of the control starts at this lower bound.
    static constexpr qint64 kLowerBound = 100;
    static constexpr int kSliderResolution = 10000;
    static constexpr int kFieldWidth = 96;
    static constexpr int kFieldMaxLength = 7;
    static constexpr int kCountUpMs = 180;

    struct Params {
        QString label;
        QString hint;
        qint64 value = kLowerBound;
        qint64 max = 100000; // above kLowerBound
        qint64 step = 100;
        std::function<void(qint64)> onChanged{};
    };

    explicit CodeWordPlanTargetControl(Params params, QWidget *parent = nullptr);

    // The parent's value. The field shows it unless the author is typing in it.
    void setValue(qint64 value);
    qint64 value() const { return m_params.value; }
    void setLabel(const QString &label);
    void setHint(const QString &hint);
    QString label() const { return m_params.label; }
    QString hint() const { return m_params.hint; }

    // Slider position (0..1) of a value, and the value of a position, on the quadratic
    // scale between kLowerBound and `max`.
    static double positionForValue(qint64 value, qint64 max);
    static qint64 valueForPosition(double position, qint64 max, qint64 step);
    // What typed text commits to: the number clamped to [kLowerBound, max], or `current`
    // when the text is no number.
    static qint64 committedValue(const QString &text, qint64 current, qint64 max);

    // Takes the field's text as the author's value (focus loss and Enter do this).
    void commitField();
    // Moves the slider as a drag would (0..1).
    void dragSliderTo(double position);

    QLineEdit *field() const { return m_field; }
    QSlider *slider() const { return m_slider; }
    // The number shown now (counting towards the value).
    qint64 shownValue() const;
    bool isCounting() const { return m_count.isRunning(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void placeSlider();
    void sliderMoved(int position);
    void updateAccessibleName();

    Params m_params;
    QLabel *m_label = nullptr;
    QLabel *m_hint = nullptr;
    PlanTargetNumber *m_number = nullptr;
    QLineEdit *m_field = nullptr;
    QSlider *m_slider = nullptr;
    QLabel *m_maxLabel = nullptr;
    UiAnimation m_count;
    qint64 m_countFrom = 0;
    bool m_placingSlider = false;
};
