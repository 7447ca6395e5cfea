/*
 * Builds the input widget for one form field and checks its answer. The field type picks one of
 * three shapes: wrapping option chips, a multi-line box with an optional counter, or a single line
 * that filters characters for numbers and phones. User edits from all three end in `changed`,
 * which clears the shown error and passes the value to the owner's callback. `value` reads the
 * answer back from the control or the stored selection, and `validate` runs it through the static
 * rules and puts the message under the input. Enabling or disabling fades the whole widget and
 * rewires the chips.
 */
#include "pages/youth/registration/youth_activity_field_input.h"

#include "pages/learning/learning_style.h"
#include "pages/youth/kit/youth_layout.h"
#include "utils/business_text.h"
#include "utils/business_text_input_formatter.h"
#include "utils/motion_preferences.h"
#include "utils/theme_util.h"
#include "widget/accessible_info.h"
#include "widget/centered_single_line_text_field.h"
#include "widget/input_filter_validator.h"
#include "widget/plain_text_label.h"
#include "widget/ui_animation.h"

#include <QAccessible>
#include <QFontMetrics>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTextBlock>
#include <QVBoxLayout>

namespace {

constexpr int kChipGap = 8;

// Keeps an edit only when every character of the new text is one `allowed` accepts.
TextInputFilter youthCharacterFilter(QRegularExpression allowed)
{
    // The pattern is tested on one character at a time, so it has to be an anchored
    // single-character class. One refused character rejects the whole edit: pasting "12a" into a
    // number field gives back the text from before the paste.
    return [allowed](const QString &before, const QString &after) {
        for (const QChar c : after)
            if (!allowed.match(QString(c)).hasMatch()) return before;
        return after;
    };
}

bool youthValueEmpty(const QVariant &value)
{
    if (!value.isValid() || value.isNull()) return true;
    // Lists are judged by their item count before the text test, because a QStringList with two or
    // more items converts to an empty string and would look unanswered.
    if (value.typeId() == QMetaType::QStringList) return value.toStringList().isEmpty();
    if (value.typeId() == QMetaType::QVariantList) return value.toList().isEmpty();
    return value.toString().isEmpty();
}

bool youthIsText(const QVariant &value)
{
    // Numbers and other scalar values count as text too; callers read them through `toString`.
    return value.isValid() && !value.isNull() && value.typeId() != QMetaType::QStringList &&
           value.typeId() != QMetaType::QVariantList;
}

} // namespace

// ---- Chips ------------------------------------------------------------------------------

// The chips in rows that wrap, 8 apart both ways.
class YouthFieldChipWrap : public QWidget {
public:
    using QWidget::QWidget;
    QList<YouthFieldChip *> chips;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return place(width, false); }
    QSize sizeHint() const override
    {
        // This widget may have no useful width of its own before the first layout, so the parent's
        // width is used, or 480 until the parent has one.
        const int w = parentWidget() && parentWidget()->width() > 0 ? parentWidget()->width() : 480;
        return {w, place(w, false)};
    }
    // A minimum width of 0 lets the form shrink the field, while the height keeps room for every
    // row at the current width.
    QSize minimumSizeHint() const override { return {0, place(width() > 0 ? width() : 480, false)}; }

protected:
    void resizeEvent(QResizeEvent *) override { place(width(), true); }

private:
    // Measures and lays out with the same walk, so the reported height always matches the rows;
    // `apply` decides whether chips are moved. With width 200 and chips 90, 90 and 60 wide, the
    // second ends at 188 and stays, the third would end at 256 and starts a row at y = 40, giving
    // a height of 72.
    int place(int width, bool apply) const
    {
        int x = 0, y = 0, rowHeight = 0;
        for (YouthFieldChip *chip : chips) {
            const QSize size = chip->sizeHint();
            // A chip wider than the row is cut to the row's width and elides its text when
            // painted.
            const int w = std::min(size.width(), std::max(width, 1));
            // The `x > 0` test keeps the first chip of a row from wrapping, which would otherwise
            // leave an empty row above an overlong chip.
            if (x > 0 && x + w > width) {
                x = 0;
                y += rowHeight + kChipGap;
                rowHeight = 0;
            }
            if (apply) chip->setGeometry(x, y, w, size.height());
            x += w + kChipGap;
            rowHeight = std::max(rowHeight, size.height());
        }
        return chips.isEmpty() ? 0 : y + rowHeight;
    }
};

YouthFieldChip::YouthFieldChip(QString option, bool square, QWidget *parent)
    : YouthDesktopAction(YouthDesktopAction::Params{}, parent), m_option(std::move(option)), m_square(square)
{
    setFont(youth_paint::font(12.5, QFont::Medium));
}

QSize YouthFieldChip::sizeHint() const
{
    // Measured in the heavier font of the selected state, so ticking a chip neither changes its
    // width nor makes the rows wrap differently.
    const QFont bold = youth_paint::font(12.5, QFont::DemiBold);
    // Left padding 12, marker 10, gap 7 and right padding 12: a 50 pixel text gives a chip 91
    // wide. `paintEvent` uses the same numbers, so they have to change together.
    return {QFontMetrics(bold).horizontalAdvance(m_option) + 12 + 10 + 7 + 12, 32};
}

void YouthFieldChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = youth_paint::accent();
    const bool on = selected();
    // The half-pixel inset centres the 1 pixel outline on whole pixels and keeps it inside the
    // widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, 7, 7);
    if (on) p.fillPath(path, youth_paint::withAlpha(accent, youth_paint::pick(0.18, 0.11)));
    else p.fillPath(path, hovered() ? LearningStyle::hoverColor() : ThemeUtil::pageBgColor());
    p.setPen(QPen(on ? accent : ThemeUtil::containerSeparatorColor(), 1));
    p.drawPath(path);

    const QRectF marker(12, (height() - 10) / 2.0, 10, 10);
    p.setPen(QPen(on ? accent : ThemeUtil::mutedTextColor(), 1.2));
    p.setBrush(on ? accent : QColor(Qt::transparent));
    if (m_square) p.drawRoundedRect(marker, 2, 2);
    else p.drawEllipse(marker);

    const QFont textFont = youth_paint::font(12.5, on ? QFont::DemiBold : QFont::Medium);
    p.setFont(textFont);
    p.setPen(on ? accent : (isActionEnabled() ? ThemeUtil::titleColor() : ThemeUtil::disabledTextColor()));
    // The text begins at 29, right after the marker and its gap. It is elided to what remains,
    // which matters when the wrap has narrowed the chip.
    const QRect text = rect().adjusted(12 + 10 + 7, 0, -12, 0);
    p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, youth_paint::elided(m_option, textFont, text.width()));
}

// ---- Field ------------------------------------------------------------------------------

YouthActivityFieldInput::Kind YouthActivityFieldInput::kindOf(const QString &fieldType)
{
    if (fieldType == QLatin1String("multi_line")) return Kind::multiLine;
    if (fieldType == QLatin1String("radio")) return Kind::radio;
    if (fieldType == QLatin1String("checkbox")) return Kind::checkbox;
    if (fieldType == QLatin1String("number")) return Kind::number;
    if (fieldType == QLatin1String("phone")) return Kind::phone;
    // An unknown field type falls back to a plain line, so the field can still be filled in.
    return Kind::text;
}

YouthActivityFieldInput::YouthActivityFieldInput(Params params, QWidget *parent)
    : QWidget(parent), m_params(std::move(params)), m_kind(kindOf(m_params.field.fieldType))
{
    const QVariant &initial = m_params.initialValue;
    if (m_kind == Kind::checkbox && (initial.typeId() == QMetaType::QStringList ||
                                     initial.typeId() == QMetaType::QVariantList)) {
        // Only options the field still offers are restored, each once and in the order of the
        // stored list. With options A and B, a stored list B, X, B becomes just B.
        for (const QString &item : initial.toStringList())
            if (m_params.field.options.contains(item) && !m_selected.contains(item)) m_selected.append(item);
    } else if (m_kind == Kind::radio && youthIsText(initial)) {
        // A stored option that is no longer offered leaves the radio field unanswered instead of
        // holding a value no chip shows.
        if (m_params.field.options.contains(initial.toString())) m_radio = initial.toString();
    }

    auto *column = youthColumn(this);

    auto *labelRow = new QHBoxLayout;
    labelRow->setContentsMargins(0, 0, 0, 0);
    labelRow->setSpacing(0);
    m_label = PlainTextLabel::create(m_params.field.label, youth_paint::font(13.5, QFont::Medium),
                                     ThemeUtil::titleColor(), this);
    labelRow->addWidget(m_label);
    if (m_params.field.required)
        labelRow->addWidget(PlainTextLabel::create(QStringLiteral(" *"), youth_paint::font(13.5, QFont::Medium),
                                                   ThemeUtil::errorColor(), this));
    labelRow->addStretch(1);
    column->addLayout(labelRow);
    column->addSpacing(8);

    auto *holder = new QWidget(this);
    // Has to come after the selection is restored above, because the chips take their selected
    // state from it while being built.
    buildInput(holder);
    column->addWidget(holder);

    m_errorLabel = PlainTextLabel::create(QString(), youth_paint::font(12), ThemeUtil::errorColor(), this);
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setContentsMargins(0, 6, 0, 0);
    // Hidden until `showError` has a message, so the layout reserves no space for it.
    m_errorLabel->hide();
    column->addWidget(m_errorLabel);

    m_fade = new QGraphicsOpacityEffect(this);
    m_fade->setOpacity(m_params.enabled ? 1.0 : kDisabledOpacity);
    setGraphicsEffect(m_fade);
    m_fadeAnimation = std::make_unique<UiAnimation>(kFadeMs, this);
    m_fadeAnimation->setValue(m_params.enabled ? 1.0 : 0.0);
    // The animation runs from 0 (disabled) to 1 (enabled) and is mapped onto the opacity range: a
    // value of 0.5 gives 0.68 + 0.32 * 0.5 = 0.84.
    m_fadeAnimation->onChanged = [this] {
        m_fade->setOpacity(kDisabledOpacity + (1.0 - kDisabledOpacity) * m_fadeAnimation->value());
    };
}

// Defined here because the header only forward-declares UiAnimation, and destroying the unique_ptr
// needs the complete type.
YouthActivityFieldInput::~YouthActivityFieldInput() = default;

void YouthActivityFieldInput::buildInput(QWidget *holder)
{
    auto *column = youthColumn(holder, {}, 4);
    const YouthActivityFieldEntity &field = m_params.field;
    const QString accessible = field.required ? field.label + QStringLiteral("，必填") : field.label;
    const QString hint = QStringLiteral("请输入") + field.label;
    const QString initialText = youthIsText(m_params.initialValue) && !isChoice() ? m_params.initialValue.toString()
                                                                                    : QString();

    if (isChoice()) {
        m_wrap = new YouthFieldChipWrap(holder);
        AccessibleInfo::setLabel(m_wrap, accessible);
        for (const QString &option : field.options) {
            auto *chip = new YouthFieldChip(option, m_kind == Kind::checkbox, m_wrap);
            m_wrap->chips.append(chip);
        }
        column->addWidget(m_wrap);
        // The chips are created with empty action parameters; this gives them their labels,
        // selected state and tap handlers.
        applyChips();
        return;
    }

    if (m_kind == Kind::multiLine) {
        m_box = new QPlainTextEdit(holder);
        m_box->setFont(youth_paint::font(13));
        m_box->setPlaceholderText(hint);
        // Tab moves on to the next control instead of typing a tab character into the answer.
        m_box->setTabChangesFocus(true);
        m_box->setAccessibleName(accessible);
        m_box->setEnabled(m_params.enabled);
        // Set before `textChanged` is connected, so filling in a stored answer is not reported
        // upward as a user edit.
        m_box->setPlainText(initialText);
        m_box->setStyleSheet(QStringLiteral("QPlainTextEdit{background:%1;color:%2;border:1px solid %3;"
                                            "border-radius:6px;padding:4px 6px;}")
                                 .arg(ThemeUtil::containerColor().name(QColor::HexArgb),
                                      ThemeUtil::titleColor().name(QColor::HexArgb),
                                      ThemeUtil::containerSeparatorColor().name(QColor::HexArgb)));
        std::optional<int> limit;
        // A missing, zero or negative maximum means no limit, and then no counter is created
        // either.
        if (field.maxLength && *field.maxLength > 0) limit = int(*field.maxLength);
        BusinessTextInputFormatter::forController(m_box, limit);
        connect(m_box, &QPlainTextEdit::textChanged, this, [this] {
            fitBox();
            updateCounter();
            changed(m_box->toPlainText());
        });
        column->addWidget(m_box);
        if (limit) {
            m_counter = PlainTextLabel::create(QString(), youth_paint::font(12), ThemeUtil::mutedTextColor(), holder);
            m_counter->setAlignment(Qt::AlignRight);
            column->addWidget(m_counter);
        }
        // The initial text was set before the connection existed, so the height and the counter
        // are brought up to date by hand.
        fitBox();
        updateCounter();
        return;
    }

    CenteredSingleLineTextField::Params line;
    line.text = initialText;
    line.hintText = hint;
    line.height = kLineHeight;
    line.fontSize = 13;
    line.backgroundColor = ThemeUtil::containerColor();
    line.border = BoxBorder{ThemeUtil::containerSeparatorColor(), 1};
    line.focusedBorder = BoxBorder{youth_paint::accent(), 1};
    line.borderRadius = 6;
    line.enabled = m_params.enabled;
    // The filter looks only at single characters, so half-typed numbers such as "-" or "1." can be
    // entered. Texts like "1.2.3" get through as well and are refused by `validationError`.
    if (m_kind == Kind::number) {
        line.textInputType = TextInputType::Decimal;
        line.inputFormatters = {youthCharacterFilter(QRegularExpression(QStringLiteral("^[-+0-9.]$")))};
    } else if (m_kind == Kind::phone) {
        line.inputFormatters = {youthCharacterFilter(QRegularExpression(QStringLiteral("^[+0-9\\s-]$")))};
    }
    line.onChanged = [this](const QString &text) { changed(text); };
    line.onSubmitted = [this](const QString &) { submitted(); };
    m_line = new CenteredSingleLineTextField(std::move(line), holder);
    m_line->lineEdit()->setAccessibleName(accessible);
    column->addWidget(m_line);
}

QList<YouthFieldChip *> YouthActivityFieldInput::chips() const
{
    return m_wrap ? m_wrap->chips : QList<YouthFieldChip *>{};
}

QWidget *YouthActivityFieldInput::focusTarget() const
{
    if (m_box) return m_box;
    if (m_line) return m_line->lineEdit();
    return nullptr;
}

void YouthActivityFieldInput::applyChips()
{
    if (!m_wrap) return;
    // Every chip is refreshed, not just the tapped one, since choosing a radio option also has to
    // unmark the previous one.
    for (YouthFieldChip *chip : m_wrap->chips) {
        const QString option = chip->option();
        YouthDesktopAction::Params action;
        action.label = m_params.field.label + QStringLiteral("，") + option;
        action.selected = m_kind == Kind::checkbox ? m_selected.contains(option) : m_radio == option;
        // The option is captured by value, and a disabled field gets no handler at all.
        if (m_params.enabled) action.onTap = [this, option] { tapOption(option); };
        chip->setActionParams(std::move(action));
    }
}

void YouthActivityFieldInput::tapOption(const QString &option)
{
    if (!m_params.enabled) return;
    if (m_kind == Kind::radio) {
        // Tapping the chosen radio option again keeps it and reports it again; a radio answer can
        // be replaced but not cleared.
        m_radio = option;
        applyChips();
        changed(option);
        return;
    }
    // An option ticked again goes to the end: with A, B ticked, unticking and reticking A gives B,
    // A.
    if (m_selected.contains(option)) m_selected.removeAll(option);
    else m_selected.append(option);
    applyChips();
    changed(m_selected);
}

void YouthActivityFieldInput::changed(const QVariant &value)
{
    // A message from the last validation disappears at the first edit; the rules do not run again
    // until `validate` is called.
    if (m_error) showError(std::nullopt);
    if (m_params.onChanged) m_params.onChanged(value);
}

void YouthActivityFieldInput::submitted()
{
    if (!m_line) return;
    // The last field of the form just gives up the focus, since the chain below could lead back to
    // an earlier input.
    if (m_params.textInputAction == QLatin1String("done")) {
        m_line->lineEdit()->clearFocus();
        return;
    }
    // The next field's input in the focus chain.
    QWidget *current = m_line->lineEdit();
    // The focus chain is a ring through the window, so the walk ends when it comes back to the
    // starting line. Chips, buttons and disabled or hidden inputs are passed over.
    for (QWidget *next = current->nextInFocusChain(); next && next != current; next = next->nextInFocusChain()) {
        if ((next->focusPolicy() & Qt::TabFocus) && next->isEnabled() && next->isVisible() &&
            (qobject_cast<QLineEdit *>(next) || qobject_cast<QPlainTextEdit *>(next))) {
            next->setFocus(Qt::TabFocusReason);
            return;
        }
    }
    current->clearFocus();
}

void YouthActivityFieldInput::fitBox()
{
    if (!m_box) return;
    const QFontMetrics metrics(m_box->font());
    const int line = metrics.lineSpacing();
    const int chrome = 2 * 4 + 2 * 2 + int(m_box->document()->documentMargin() * 2);
    int lines = 0;
    // The viewport can still be very narrow before layout; the floor of 200 keeps the line
    // estimate from exploding and the division below from hitting zero.
    const int width = std::max(m_box->viewport()->width(), 200);
    for (QTextBlock block = m_box->document()->begin(); block.isValid(); block = block.next()) {
        const int advance = metrics.horizontalAdvance(block.text());
        // Estimates the wrapped lines of one paragraph from its unwrapped width: 450 pixels in a
        // 200 pixel viewport count as 3, and an empty paragraph as 1.
        lines += std::max(1, advance / width + 1);
    }
    // The box grows with its text between 4 and 8 lines; longer texts scroll inside it.
    lines = std::clamp(lines, 4, 8);
    m_box->setFixedHeight(std::max(kMinBoxHeight, lines * line + chrome));
}

void YouthActivityFieldInput::updateCounter()
{
    if (!m_counter || !m_box) return;
    // Reading `maxLength` without a check is valid because the counter exists only when a positive
    // limit was set.
    m_counter->setText(QStringLiteral("%1/%2").arg(BusinessText::length(m_box->toPlainText())).arg(*m_params.field.maxLength));
}

std::optional<QString> YouthActivityFieldInput::showError(std::optional<QString> text)
{
    // An unchanged message returns early, so validating repeatedly does not announce the same
    // error again.
    if (text == m_error) return text;
    m_error = text;
    m_errorLabel->setText(text.value_or(QString()));
    m_errorLabel->setVisible(text.has_value());
    // Raised only while an assistive technology is listening, after the label already holds the
    // new text.
    if (text && QAccessible::isActive()) {
        QAccessibleEvent event(m_errorLabel, QAccessible::Alert);
        QAccessible::updateAccessibility(&event);
    }
    updateGeometry();
    return text;
}

QVariant YouthActivityFieldInput::value() const
{
    // An unticked checkbox field gives an empty list, not null, whereas an unanswered radio field
    // gives an invalid QVariant.
    if (m_kind == Kind::checkbox) return QVariant(m_selected);
    if (m_kind == Kind::radio) return m_radio ? QVariant(*m_radio) : QVariant();
    if (m_box) return m_box->toPlainText().trimmed();
    if (m_line) return m_line->text().trimmed();
    return QVariant();
}

bool YouthActivityFieldInput::isDecimalNumber(const QString &text)
{
    // Digits are required on at least one side of the point: "12." and ".5" match, "." and "+" do
    // not.
    static const QRegularExpression decimal(QStringLiteral("^[+-]?(?:[0-9]+\\.?[0-9]*|\\.[0-9]+)$"));
    return decimal.match(text).hasMatch();
}

std::optional<QString> YouthActivityFieldInput::validationError(const YouthActivityFieldEntity &field,
                                                                const QVariant &value)
{
    const Kind kind = kindOf(field.fieldType);
    const bool choice = kind == Kind::radio || kind == Kind::checkbox;
    const QString quoted = QStringLiteral("“") + field.label + QStringLiteral("”");
    // The rules run in a fixed order and the first failure wins: required, minimum length, maximum
    // length, then the phone or number format.
    if (field.required && youthValueEmpty(value))
        return (choice ? QStringLiteral("请选择") : QStringLiteral("请填写")) + quoted;
    // Lists have no further rules, and an optional field left empty passes even when it has a
    // minimum length.
    if (!youthIsText(value) || value.toString().isEmpty()) return std::nullopt;
    const QString text = value.toString();
    // Counted by the same function as the counter under the box, so the shown count and the limit
    // agree.
    const qsizetype length = BusinessText::length(text);
    if (field.minLength && length < *field.minLength)
        return quoted + QStringLiteral("至少填写 %1 个字符").arg(*field.minLength);
    if (field.maxLength && length > *field.maxLength)
        return quoted + QStringLiteral("不能超过 %1 个字符").arg(*field.maxLength);
    if (kind == Kind::phone) {
        static const QRegularExpression separators(QStringLiteral("[\\s-]"));
        static const QRegularExpression phone(QStringLiteral("^\\+?[0-9]{6,15}$"));
        QString digits = text;
        // Spaces and hyphens are ignored for the check only: "+12 345-678" is tested as
        // "+12345678", while the answer itself keeps its separators.
        digits.remove(separators);
        if (!phone.match(digits).hasMatch()) return quoted + QStringLiteral("手机号码格式不正确");
    }
    if (kind == Kind::number && !isDecimalNumber(text)) return quoted + QStringLiteral("需要填写数字");
    return std::nullopt;
}

std::optional<QString> YouthActivityFieldInput::validate()
{
    return showError(validationError(m_params.field, value()));
}

void YouthActivityFieldInput::setInputEnabled(bool enabled)
{
    // The form calls this on every state refresh; returning early keeps an unchanged field from
    // starting its fade again.
    if (enabled == m_params.enabled) return;
    m_params.enabled = enabled;
    if (m_box) m_box->setEnabled(enabled);
    if (m_line) {
        m_line->setEnabled(enabled);
        m_line->lineEdit()->setEnabled(enabled);
    }
    // The chips' tap handlers depend on `enabled`, so they have to be assigned anew after it
    // changes.
    applyChips();
    applyOpacity(true);
}

void YouthActivityFieldInput::applyOpacity(bool animate)
{
    const double target = m_params.enabled ? 1.0 : 0.0;
    if (!animate || MotionPreferences::disableAnimations()) m_fadeAnimation->setValue(target);
    else m_fadeAnimation->animateTo(target);
    // When no fade is running, the callback is called directly so that the effect surely has the
    // final opacity.
    if (m_fadeAnimation->onChanged && !m_fadeAnimation->isRunning()) m_fadeAnimation->onChanged();
}

double YouthActivityFieldInput::opacity() const
{
    return m_fade ? m_fade->opacity() : 1.0;
}
