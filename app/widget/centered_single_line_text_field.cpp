/*
 * Draws a rounded input box around a frameless, transparent QLineEdit, so the look belongs to this
 * widget and the editing to the child. The constructor sets the child up once from the parameters
 * and connects it; applyColours() runs there and again on each theme change. resizeEvent() centres
 * the child, and an event filter on it asks for a repaint on focus changes, because
 * currentBorder() depends on the child's focus.
 */
#include "widget/centered_single_line_text_field.h"

#include "utils/theme_util.h"
#include "widget/desktop_editable_text_context_menu.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

CenteredSingleLineTextField::CenteredSingleLineTextField(Params params, QWidget *parent)
    : QWidget(parent), m_params(std::move(params)), m_edit(new QLineEdit(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedHeight(m_params.height);
    setFocusProxy(m_edit);
    m_edit->setFrame(false);
    // The box is drawn here; under the application style sheet only a sheet of its own
    // keeps the field from filling itself with the palette's base colour.
    m_edit->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    m_edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_edit->setTextMargins(0, 0, 0, 0);
    m_edit->setContentsMargins(0, 0, 0, 0);
    m_edit->setAlignment(m_params.textAlign | Qt::AlignVCenter);
    m_edit->setFont(ThemeUtil::uiFont(m_params.fontSize));
    m_edit->setPlaceholderText(m_params.hintText);
    m_edit->setText(m_params.text);
    m_edit->setEnabled(m_params.enabled);
    // These hints guide input methods such as on-screen keyboards and reject nothing; limits on
    // the text come from inputFormatters.
    switch (m_params.textInputType) {
    case TextInputType::Number: m_edit->setInputMethodHints(Qt::ImhDigitsOnly); break;
    case TextInputType::Decimal: m_edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly); break;
    case TextInputType::Text: break;
    }
    if (!m_params.inputFormatters.isEmpty()) InputFilterValidator::install(m_edit, m_params.inputFormatters);
    if (m_params.enabled) DesktopEditableTextContextMenu::install(m_edit);
    else m_edit->setContextMenuPolicy(Qt::NoContextMenu);
    // Connected after setText() above, so the initial text is not reported. Later changes made by
    // code are, since textChanged does not tell them from typing.
    if (m_params.onChanged)
        connect(m_edit, &QLineEdit::textChanged, this, [this](const QString &t) { m_params.onChanged(t); });
    if (m_params.onSubmitted)
        connect(m_edit, &QLineEdit::returnPressed, this, [this] { m_params.onSubmitted(m_edit->text()); });
    m_edit->installEventFilter(this);
    applyColours();
    connect(ThemeUtil::notifier(), &ThemeNotifier::themeChanged, this, [this] { applyColours(); });
    // Runs from the event loop, once the constructor has returned; with m_edit as context the call
    // is dropped if the edit is destroyed first.
    if (m_params.autofocus) QTimer::singleShot(0, m_edit, [e = m_edit] { e->setFocus(Qt::OtherFocusReason); });
}

void CenteredSingleLineTextField::applyColours()
{
    const QColor text = m_params.textColor.isValid() ? m_params.textColor : ThemeUtil::titleColor();
    const QColor hint = m_params.hintColor.isValid() ? m_params.hintColor : ThemeUtil::placeholderColor();
    QColor selection = m_params.cursorColor.isValid() ? m_params.cursorColor : text;
    // A fifth of the colour's own opacity: alpha 1 becomes 0.2, and 0.5 becomes 0.1.
    selection.setAlphaF(selection.alphaF() * 0.2f);
    applyTextPalette(m_edit, text, hint, selection);
    update();
}

void CenteredSingleLineTextField::applyTextPalette(QLineEdit *edit, const QColor &text, const QColor &hint,
                                                   const QColor &selection)
{
    QPalette pal = edit->palette();
    // All three groups get the same colours, so text and selection look the same in an inactive
    // window or a disabled field.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(group, QPalette::Text, text);
        pal.setColor(group, QPalette::PlaceholderText, hint);
        pal.setColor(group, QPalette::Base, Qt::transparent);
        pal.setColor(group, QPalette::Window, Qt::transparent);
        pal.setColor(group, QPalette::Highlight, selection);
        pal.setColor(group, QPalette::HighlightedText, text);
    }
    edit->setPalette(pal);
}

void CenteredSingleLineTextField::setBorders(std::optional<BoxBorder> border, std::optional<BoxBorder> focusedBorder)
{
    m_params.border = border;
    m_params.focusedBorder = focusedBorder;
    update();
}

std::optional<BoxBorder> CenteredSingleLineTextField::currentBorder() const
{
    if (m_params.focusedBorder && m_edit->hasFocus()) return m_params.focusedBorder;
    return m_params.border;
}

QSize CenteredSingleLineTextField::sizeHint() const
{
    return {200, m_params.height};
}

void CenteredSingleLineTextField::resizeEvent(QResizeEvent *)
{
    const int pad = m_params.horizontalPadding;
    // One line box of fontSize × lineHeight, centred in the field's height.
    int line = int(std::ceil(m_params.fontSize * m_params.lineHeight)) + 4;
    // In a field 41 high a line of 24 leaves 17, so it grows to 25 and 8 pixels remain on each
    // side.
    if ((height() - line) % 2) ++line; // equal room above and below
    m_edit->setGeometry(pad, (height() - line) / 2, std::max(0, width() - pad * 2), line);
}

void CenteredSingleLineTextField::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto border = currentBorder();
    const double bw = border ? border->width : 0;
    // A pen is centred on its path, so the box is inset by half the border: a width of 2 moves it
    // in by 1 and the stroke stays inside the widget.
    const QRectF box = QRectF(rect()).adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2);
    QPainterPath path;
    path.addRoundedRect(box, m_params.borderRadius, m_params.borderRadius);
    p.fillPath(path, m_params.backgroundColor);
    // A QPen of width 0 still draws a one-pixel line, so zero must be skipped.
    if (border && border->width > 0) {
        p.setPen(QPen(border->color, border->width));
        p.drawPath(path);
    }
}

bool CenteredSingleLineTextField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        // Only a field with a focused border looks different with focus.
        if (m_params.focusedBorder) {
            ++m_focusRedraws;
            update();
        }
    }
    // Passing the event on lets the edit handle its focus change itself; returning true would stop
    // it.
    return QWidget::eventFilter(watched, event);
}
