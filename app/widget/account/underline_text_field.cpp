#include "widget/account/underline_text_field.h"

#include "utils/theme_util.h"
#include "widget/desktop_editable_text_context_menu.h"
#include "widget/input_filter_validator.h"
#include "widget/ui_style.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QCoreApplication>
#include <QPointer>
#include <QProxyStyle>

namespace {

// The two looks of the account inputs that no palette or style sheet reaches: a
// cursor 2 wide and "•" for every hidden character, shown at once.
class UnderlineFieldStyle final : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override
    {
        if (metric == PM_TextCursorWidth) return UnderlineTextField::kCursorWidth;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter) return int(UnderlineTextField::kObscuringCharacter);
        if (hint == SH_LineEdit_PasswordMaskDelay) return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// One for every field, alive as long as the application: a widget does not own the
// style it is given, and a style deleted with the widget's children would still be
// reached while the widget itself is torn down.
UnderlineFieldStyle *underlineFieldStyle()
{
    static QPointer<UnderlineFieldStyle> style;
    if (!style) {
        style = new UnderlineFieldStyle;
        style->setParent(QCoreApplication::instance());
    }
    return style.data();
}

QString withoutSpaces(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (!c.isSpace()) out.append(c);
    return out;
}

} // namespace

QString UnderlineTextField::filterEdit(const QString &before, const QString &after, int maxLength, TextInputType type,
                                       bool replacedSelection)
{
    // 1. Spaces (and every other blank) never enter.
    QString text = withoutSpaces(after);
    // 2. The maximum. A full field refuses a keystroke or paste at the cursor (it would
    //    otherwise push characters off its end); anything else, a paste into an empty
    //    field or over a selection, keeps its leading part.
    if (maxLength >= 0 && text.size() > maxLength) {
        if (before.size() == maxLength && !replacedSelection)
            text = before;
        else
            text.truncate(maxLength);
    }
    // 3. Digits only for a number field, after the cut.
    if (type == TextInputType::Number) {
        QString digits;
        digits.reserve(text.size());
        for (QChar c : text)
            if (c >= u'0' && c <= u'9') digits.append(c);
        text = digits;
    }
    return text;
}

UnderlineTextField::UnderlineTextField(Params params, QWidget *parent)
    : QWidget(parent), m_params(std::move(params)), m_edit(new QLineEdit)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedHeight(kHeight);
    setFocusProxy(m_edit);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 1);
    row->setSpacing(0);
    if (m_params.leading) row->addWidget(m_params.leading);
    row->addWidget(m_edit, 1);
    if (m_params.trailing) row->addWidget(m_params.trailing);

    m_edit->setObjectName(QStringLiteral("underlineTextFieldEdit"));
    m_edit->setFrame(false);
    // Under the application's style sheet only a sheet of the field's own keeps it from
    // filling itself with the palette's base colour.
    m_edit->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0px; }"));
    m_edit->setStyle(underlineFieldStyle());
    m_edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_edit->setTextMargins(0, 0, 0, 0);
    m_edit->setContentsMargins(0, 0, 0, 0);
    m_edit->setFont(ThemeUtil::uiFont(kFontSize));
    m_edit->setPlaceholderText(m_params.hintText);
    m_edit->setText(m_params.text);
    if (m_params.keyboardType == TextInputType::Number) m_edit->setInputMethodHints(Qt::ImhDigitsOnly);
    m_edit->setEchoMode(m_params.obscureText ? QLineEdit::Password : QLineEdit::Normal);

    InputFilterValidator::install(m_edit, {[this](const QString &before, const QString &after) {
                                      return filterEdit(before, after, m_params.maxLength, m_params.keyboardType,
                                                        m_hadSelection);
                                  }});
    // The validator runs before the field reports the end of its selection, so this
    // still tells whether the edit being checked replaced a selection.
    connect(m_edit, &QLineEdit::selectionChanged, this, [this] { m_hadSelection = m_edit->hasSelectedText(); });
    DesktopEditableTextContextMenu::install(m_edit);
    setFieldEnabled(m_params.enabled);

    connect(m_edit, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (m_params.onChanged) m_params.onChanged(text);
    });
    applyColours();
    connect(ThemeUtil::notifier(), &ThemeNotifier::themeChanged, this, [this] { applyColours(); });
}

void UnderlineTextField::setText(const QString &text)
{
    if (m_edit->text() != text) m_edit->setText(text);
}

void UnderlineTextField::setObscureText(bool obscure)
{
    m_params.obscureText = obscure;
    m_edit->setEchoMode(obscure ? QLineEdit::Password : QLineEdit::Normal);
}

void UnderlineTextField::setFieldEnabled(bool enabled)
{
    m_params.enabled = enabled;
    m_edit->setEnabled(enabled);
    m_edit->setFocusPolicy(enabled ? Qt::StrongFocus : Qt::NoFocus);
    if (enabled) {
        DesktopEditableTextContextMenu::install(m_edit);
    } else {
        if (m_edit->hasFocus()) m_edit->clearFocus();
        DesktopEditableTextContextMenu::uninstall(m_edit);
    }
}

void UnderlineTextField::applyColours()
{
    QColor selection = UiStyle::accentColor();
    selection.setAlphaF(0.25f);
    CenteredSingleLineTextField::applyTextPalette(m_edit, ThemeUtil::titleColor(), ThemeUtil::placeholderColor(),
                                                  selection);
    update();
}

QSize UnderlineTextField::sizeHint() const
{
    return {280, kHeight};
}

void UnderlineTextField::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(QRect(0, height() - 1, width(), 1), ThemeUtil::containerSeparatorColor());
}
