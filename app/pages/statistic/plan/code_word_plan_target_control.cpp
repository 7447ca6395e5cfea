/*
 * Lets the author set one target through a text field or a slider, with a large number that counts
 * towards the value. Both inputs only report a new value through m_params.onChanged;
 * m_params.value itself changes in setValue(), which the owner is expected to call in return.
 * setValue() then restarts the count and moves the slider and the field, leaving alone whichever
 * the author is using. The slider runs on a square curve, and positionForValue() and
 * valueForPosition() convert between the two scales.
 */
#include "pages/statistic/plan/code_word_plan_target_control.h"

#include "pages/statistic/plan/code_word_plan_parts.h"
#include "utils/theme_util.h"
#include "widget/desktop_editable_text_context_menu.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

// The large number that counts from the previous value to the new one.
class PlanTargetNumber : public QWidget {
public:
    explicit PlanTargetNumber(QWidget *parent = nullptr) : QWidget(parent)
    {
        // Clicks pass through to the control beneath; the number is display only.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setShown(qint64 value)
    {
        if (m_value == value) return;
        m_value = value;
        update();
    }
    qint64 shown() const { return m_value; }
    static QFont numberFont() { return ThemeUtil::uiFont(24, QFont::DemiBold); }
    // The size does not depend on the value, so the row keeps its layout while the number counts.
    QSize sizeHint() const override
    {
        // Room for seven digits, the largest value the field takes.
        return {int(std::ceil(planTabularTextWidth(QStringLiteral("0000000"), numberFont()))) + 2,
                QFontMetrics(numberFont()).height()};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        paintPlanTabularText(p, QRectF(rect()), QString::number(m_value), numberFont(), ThemeUtil::titleColor(),
                             Qt::AlignRight | Qt::AlignVCenter);
    }

private:
    qint64 m_value = 0;
};

namespace {

// The colours are written into the style sheet as text, so the string has to be built and set
// again after a theme change.
QString planSliderStyle()
{
    const QString accent = planAccentColor().name(QColor::HexArgb);
    const QString track = ThemeUtil::containerSeparatorColor().name(QColor::HexArgb);
    const QString knob = ThemeUtil::containerColor().name(QColor::HexArgb);
    return QStringLiteral("QSlider::groove:horizontal { height: 4px; background: %2; border-radius: 2px; }"
                          "QSlider::sub-page:horizontal { background: %1; border-radius: 2px; }"
                          "QSlider::handle:horizontal { width: 14px; height: 14px; margin: -6px 0;"
                          " border-radius: 8px; background: %3; border: 2px solid %1; }")
        .arg(accent, track, knob);
}

} // namespace

CodeWordPlanTargetControl::CodeWordPlanTargetControl(Params params, QWidget *parent)
    : QWidget(parent), m_params(std::move(params)), m_count(kCountUpMs, this)
{
    // std::clamp needs ordered bounds, so max must not be below kLowerBound.
    m_params.value = std::clamp(m_params.value, kLowerBound, m_params.max);
    m_count.setCurve(QEasingCurve(QEasingCurve::OutCubic));
    // Starts with the count finished, so shownValue() gives the initial value and nothing counts
    // up on opening.
    m_count.setValue(1);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto *top = new QHBoxLayout;
    top->setSpacing(10);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    m_label = planLabel(m_params.label, ThemeUtil::uiFont(14, QFont::Medium), &ThemeUtil::titleColor);
    m_hint = planLabel(m_params.hint, ThemeUtil::uiFont(12), &ThemeUtil::subtitleColor, true);
    m_hint->setMinimumWidth(120);
    texts->addWidget(m_label);
    texts->addWidget(m_hint);
    top->addLayout(texts, 1);

    m_number = new PlanTargetNumber;
    m_number->setShown(m_params.value);
    m_count.onChanged = [this] { m_number->setShown(shownValue()); };
    top->addWidget(m_number, 0, Qt::AlignVCenter);
    top->addSpacing(6);
    top->addWidget(planLabel(QStringLiteral("精确输入"), ThemeUtil::uiFont(12), &ThemeUtil::subtitleColor), 0,
                   Qt::AlignVCenter);

    m_field = new QLineEdit;
    m_field->setObjectName(QStringLiteral("planTargetField"));
    m_field->setFixedSize(kFieldWidth, 32);
    m_field->setAlignment(Qt::AlignCenter);
    m_field->setMaxLength(kFieldMaxLength);
    // The pattern also accepts an empty text, so the field can be cleared while typing;
    // committedValue() deals with what is left on commit.
    m_field->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]{0,%1}").arg(kFieldMaxLength)), m_field));
    m_field->setInputMethodHints(Qt::ImhDigitsOnly);
    m_field->setPlaceholderText(QStringLiteral("字数"));
    m_field->setFont(ThemeUtil::uiFont(14));
    m_field->setText(QString::number(m_params.value));
    m_field->setAccessibleName(m_params.label);
    DesktopEditableTextContextMenu::install(m_field);
    m_field->installEventFilter(this);
    auto styleField = [this] {
        m_field->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid %1; border-radius: 6px; background: %2;"
                                              " color: %3; padding: 0 4px; }"
                                              "QLineEdit:focus { border-color: %4; }")
                                   .arg(ThemeUtil::containerSeparatorColor().name(QColor::HexArgb),
                                        ThemeUtil::containerColor().name(QColor::HexArgb),
                                        ThemeUtil::titleColor().name(QColor::HexArgb),
                                        planAccentColor().name(QColor::HexArgb)));
    };
    styleField();
    top->addWidget(m_field, 0, Qt::AlignVCenter);
    top->addWidget(planLabel(QStringLiteral("字"), ThemeUtil::uiFont(13), &ThemeUtil::titleColor), 0,
                   Qt::AlignVCenter);
    // Widgets created without a parent are adopted here, as the row joins the layout that belongs
    // to this control.
    column->addLayout(top);

    auto *bottom = new QHBoxLayout;
    bottom->setSpacing(10);
    bottom->addWidget(planLabel(QString::number(kLowerBound), ThemeUtil::uiFont(11), &ThemeUtil::mutedTextColor));
    m_slider = new QSlider(Qt::Horizontal);
    m_slider->setObjectName(QStringLiteral("planTargetSlider"));
    m_slider->setRange(0, kSliderResolution);
    // An arrow key moves 1% of the track. On the square curve that is a tiny change at the low end
    // and about 2% of the range at the top (1 - 0.99 * 0.99).
    m_slider->setSingleStep(kSliderResolution / 100);
    m_slider->setPageStep(kSliderResolution / 10);
    m_slider->setCursor(Qt::PointingHandCursor);
    m_slider->setAccessibleName(m_params.label);
    m_slider->setStyleSheet(planSliderStyle());
    bottom->addWidget(m_slider, 1);
    m_maxLabel = planLabel(QString::number(m_params.max), ThemeUtil::uiFont(11), &ThemeUtil::mutedTextColor);
    bottom->addWidget(m_maxLabel);
    column->addLayout(bottom);

    connect(m_slider, &QSlider::valueChanged, this, [this](int position) { sliderMoved(position); });
    // While the knob is held, setValue() does not move it. On release it settles at the place of
    // the stored value, which also takes it back if the owner did not accept the change.
    connect(m_slider, &QSlider::sliderReleased, this, [this] { placeSlider(); });
    connect(ThemeUtil::notifier(), &ThemeNotifier::themeChanged, this, [this, styleField] {
        styleField();
        m_slider->setStyleSheet(planSliderStyle());
    });
    placeSlider();
    updateAccessibleName();
}

// Inverse of the curve in valueForPosition(), apart from the rounding to steps: a value a quarter
// of the way up the range sits at the middle of the track, as the root of 0.25 is 0.5.
double CodeWordPlanTargetControl::positionForValue(qint64 value, qint64 max)
{
    // An empty range would otherwise divide by zero.
    if (max <= kLowerBound) return 0;
    const qint64 clamped = std::clamp(value, kLowerBound, max);
    return std::sqrt(double(clamped - kLowerBound) / double(max - kLowerBound));
}

// Squaring the position gives small values more of the track: the middle, 0.5, stands for a
// quarter of the range. The result is rounded to whole steps counted from zero, not from
// kLowerBound: with a step of 100, 2049 becomes 2000 and 2050 becomes 2100.
qint64 CodeWordPlanTargetControl::valueForPosition(double position, qint64 max, qint64 step)
{
    const double x = std::clamp(position, 0.0, 1.0);
    const qint64 safeStep = std::max<qint64>(1, step);
    const double raw = (x * x * double(max - kLowerBound) + double(kLowerBound)) / double(safeStep);
    const qint64 stepped = qint64(std::round(raw)) * safeStep; // std::round: halves away from zero
    // Rounding can leave the range, as a value under half a step becomes 0, so the bounds are
    // applied once more.
    return std::clamp(stepped, kLowerBound, std::max(kLowerBound, max));
}

// Text that is no number, such as an empty field, falls back to the current value. A number is
// kept to the bounds but not rounded to steps, so typing can set values the slider cannot.
qint64 CodeWordPlanTargetControl::committedValue(const QString &text, qint64 current, qint64 max)
{
    bool ok = false;
    const qint64 typed = text.trimmed().toLongLong(&ok);
    return std::clamp(ok ? typed : current, kLowerBound, std::max(kLowerBound, max));
}

// Example: counting from 2000 to 4000, a curved progress of 0.25 shows 2500.
qint64 CodeWordPlanTargetControl::shownValue() const
{
    const double progress = m_count.curved();
    return qint64(std::llround(double(m_countFrom) + double(m_params.value - m_countFrom) * progress));
}

void CodeWordPlanTargetControl::setValue(qint64 value)
{
    const qint64 next = std::clamp(value, kLowerBound, m_params.max);
    // A focused field is left alone so that a value coming from outside does not overwrite what is
    // being typed.
    if (!m_field->hasFocus()) m_field->setText(QString::number(next));
    if (next == m_params.value) return;
    // Counts on from the number on screen, not from the old target: if 2000 to 4000 has reached
    // 3000 when 5000 arrives, it goes on from 3000. shownValue() reads both ends, so they are set
    // before the count restarts.
    m_countFrom = m_number->shown();
    m_params.value = next;
    m_count.setValue(0);
    m_count.forward();
    if (!m_slider->isSliderDown()) placeSlider();
    updateAccessibleName();
}

void CodeWordPlanTargetControl::setLabel(const QString &label)
{
    if (m_params.label == label) return;
    m_params.label = label;
    m_label->setText(label);
    m_field->setAccessibleName(label);
    m_slider->setAccessibleName(label);
    updateAccessibleName();
}

void CodeWordPlanTargetControl::setHint(const QString &hint)
{
    if (m_params.hint == hint) return;
    m_params.hint = hint;
    m_hint->setText(hint);
}

// Writes the cleaned number back first, so the field shows what is reported even if it was empty
// or out of range.
void CodeWordPlanTargetControl::commitField()
{
    const qint64 committed = committedValue(m_field->text(), m_params.value, m_params.max);
    m_field->setText(QString::number(committed));
    // Reported also when unchanged: the parent may hold another value than the field.
    if (m_params.onChanged) m_params.onChanged(committed);
}

// Moves the slider as a drag would: the held state keeps setValue() from placing the knob again in
// the middle of the move.
void CodeWordPlanTargetControl::dragSliderTo(double position)
{
    m_slider->setSliderDown(true);
    m_slider->setValue(int(std::lround(std::clamp(position, 0.0, 1.0) * kSliderResolution)));
    m_slider->setSliderDown(false);
    placeSlider();
}

void CodeWordPlanTargetControl::placeSlider()
{
    // QSlider emits valueChanged from within setValue(). Without this flag the placement would
    // pass for an edit, and a typed 2049 could be reported back as 2000 with a step of 100.
    m_placingSlider = true;
    m_slider->setValue(int(std::lround(positionForValue(m_params.value, m_params.max) * kSliderResolution)));
    m_placingSlider = false;
}

void CodeWordPlanTargetControl::sliderMoved(int position)
{
    if (m_placingSlider) return;
    const qint64 next = valueForPosition(double(position) / kSliderResolution, m_params.max, m_params.step);
    // Movements within the same step report nothing.
    if (next == m_params.value) return;
    // setValue() skips a focused field, so the slider writes its text directly.
    m_field->setText(QString::number(next));
    if (m_params.onChanged) m_params.onChanged(next);
}

// Reads both label and value, so it has to run after either of them changes.
void CodeWordPlanTargetControl::updateAccessibleName()
{
    setAccessibleName(m_params.label + QStringLiteral("，当前") + QString::number(m_params.value) + QStringLiteral("字"));
}

bool CodeWordPlanTargetControl::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field) {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            // Enter gives up the focus, which commits; it goes no further (it is not the
            // dialog's Enter).
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                // clearFocus() sends a FocusOut that comes back through this filter and reaches
                // commitField() below.
                m_field->clearFocus();
                return true;
            }
        } else if (event->type() == QEvent::FocusOut &&
                   static_cast<QFocusEvent *>(event)->reason() != Qt::PopupFocusReason) {
            // Opening a popup such as the context menu also takes the focus, but the author is
            // still editing, so that case does not commit. The event itself goes on to the field.
            commitField();
        }
    }
    return QWidget::eventFilter(watched, event);
}
