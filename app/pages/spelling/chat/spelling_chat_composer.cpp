/*
 * Builds the chat's input row and decides when a text may leave it. Enter in the field and a press
 * of the button both end in send(), which hands the untrimmed text to the callback. A text change
 * runs onTextChanged(), which arms or disarms the button and refits the field's height. Clearing
 * the field after an accepted message takes the same path, so the button goes dead and the field
 * shrinks back without further code.
 */
#include "pages/spelling/chat/spelling_chat_composer.h"

#include "utils/theme_util.h"
#include "widget/desktop_dialog_action_button.h"
#include "widget/desktop_editable_text_context_menu.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>

SpellingChatComposerField::SpellingChatComposerField(QWidget *parent) : QPlainTextEdit(parent)
{
    setObjectName(QStringLiteral("spellingChatField"));
    setPlaceholderText(QStringLiteral("请输入消息"));
    setFont(ThemeUtil::uiFont(14));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setTabChangesFocus(true);
    document()->setDocumentMargin(6);
    DesktopEditableTextContextMenu::install(this);
    setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; color: %2; border-radius: 6px; }")
                      .arg(ThemeUtil::pageBgColor().name(), ThemeUtil::titleColor().name()));
}

int SpellingChatComposerField::heightForLines(int lines) const
{
    const int line = fontMetrics().lineSpacing();
    // The margin counts twice, for top and bottom. With a line spacing of 20, two lines give 40 +
    // 12 + 2 = 54, and nine lines are clamped to four: 80 + 14 = 94.
    return std::clamp(lines, 1, SpellingChatComposer::kMaxLines) * line + 2 * int(document()->documentMargin()) + 2;
}

void SpellingChatComposerField::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && !(event->modifiers() & Qt::ShiftModifier)) {
        // The focus stays in the field.
        if (onEnter) onEnter();
        // Accepted even without a handler, so a plain Enter never reaches the base class and adds
        // no line break.
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

SpellingChatComposer::SpellingChatComposer(std::function<bool(const QString &)> onSend, QWidget *parent)
    : QWidget(parent), m_onSend(std::move(onSend))
{
    setObjectName(QStringLiteral("spellingChatComposer"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 10);
    row->setSpacing(8);
    m_field = new SpellingChatComposerField;
    m_field->onEnter = [this] { send(); };
    row->addWidget(m_field, 1, Qt::AlignBottom);
    m_send = new DesktopDialogActionButton({.label = QStringLiteral("发送"), .semanticLabel = QStringLiteral("发送")});
    m_send->setObjectName(QStringLiteral("spellingChatSend"));
    row->addWidget(m_send, 0, Qt::AlignBottom);
    connect(m_field, &QPlainTextEdit::textChanged, this, [this] { onTextChanged(); });
    // The empty field has sent no textChanged yet, so the first height and button state are set by
    // hand.
    onTextChanged();
}

bool SpellingChatComposer::canSend() const
{
    return !m_field->toPlainText().trimmed().isEmpty();
}

void SpellingChatComposer::send()
{
    // Enter gets here even while the button is disarmed, hence the second check.
    if (!canSend() || !m_onSend) return;
    // The text as typed: the room controller trims it and reports refusals itself.
    if (m_onSend(m_field->toPlainText())) m_field->clear();
}

void SpellingChatComposer::onTextChanged()
{
    if (canSend()) m_send->setOnPressed([this] { send(); });
    else m_send->setOnPressed({});
    // One to four lines high, by the wrapped lines the text takes.
    int lines = 0;
    // A block is one paragraph and may wrap: a paragraph of two lines followed by an empty one
    // counts as three. The minimum of one covers blocks not laid out yet.
    for (QTextBlock block = m_field->document()->begin(); block.isValid(); block = block.next())
        lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    m_field->setFixedHeight(m_field->heightForLines(lines));
}

void SpellingChatComposer::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(QRect(0, 0, width(), 1), ThemeUtil::containerSeparatorColor());
}
