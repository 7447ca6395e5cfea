/*
 * Two-way sync between a QTextEdit and a controller's value, plus a highlighter that paints the
 * mention ranges. Edits and caret moves in the field become setValue calls, and the controller's
 * listener brings its changes back through applyController. Both directions share m_applying,
 * which stops a change from echoing to the side it came from. The lifetime token is tested before
 * the raw controller pointer is used, since field and controller may die in either order.
 */
#include "pages/circle/composer/circle_comment_text_binding.h"

#include "pages/circle/composer/circle_comment_text_controller.h"

#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

// Colours the mentions of the controller within each block the document asks for.
class CircleCommentMentionHighlighter : public QSyntaxHighlighter {
public:
    CircleCommentMentionHighlighter(QTextDocument *document, const CircleCommentTextController &controller)
        : QSyntaxHighlighter(document)
        , m_controller(controller)
        , m_alive(controller.lifetime())
    {
        m_format.setForeground(QColor::fromRgba(0xFF0099FF));
    }

protected:
    // Ranges count from the start of the document while setFormat counts from the start of the
    // block. For a block covering [10, 15) and a mention at [8, 12), the overlap is [10, 12), so
    // setFormat(0, 2) is called.
    void highlightBlock(const QString &text) override
    {
        if (m_alive.expired()) return;
        const int blockStart = currentBlock().position();
        const int blockEnd = blockStart + int(text.size());
        for (const CircleCommentMentionRange &range : m_controller.mentionRanges()) {
            if (range.end <= blockStart) continue;
            // Stopping here relies on the controller keeping its ranges sorted by start.
            if (range.start >= blockEnd) break;
            const int from = std::max(range.start, blockStart);
            const int to = std::min(range.end, blockEnd);
            setFormat(from - blockStart, to - from, m_format);
        }
    }

private:
    const CircleCommentTextController &m_controller;
    std::weak_ptr<const void> m_alive;
    QTextCharFormat m_format;
};

CircleCommentTextBinding *CircleCommentTextBinding::bind(QTextEdit *field, CircleCommentTextController &controller)
{
    return new CircleCommentTextBinding(field, controller);
}

CircleCommentTextBinding::CircleCommentTextBinding(QTextEdit *field, CircleCommentTextController &controller)
    : QObject(field)
    , m_field(field)
    , m_controller(&controller)
    , m_alive(controller.lifetime())
{
    field->setAcceptRichText(false);
    // On binding, the controller's text wins. A field that already holds it is left alone, because
    // setPlainText would drop its undo history.
    if (field->toPlainText() != controller.text()) {
        m_applying = true;
        field->setPlainText(controller.text());
        m_applying = false;
    }
    QTextDocument *document = field->document();
    // Connected before the highlighter makes its own connection, so the ranges have
    // followed an edit by the time the highlighter redraws the edited blocks.
    connect(document, &QTextDocument::contentsChange, this, [this](int, int removed, int added) {
        if (removed || added) takeFieldEdit();
    });
    connect(field, &QTextEdit::cursorPositionChanged, this, [this] { takeFieldSelection(); });
    m_highlighter = new CircleCommentMentionHighlighter(document, controller);
    m_listener = controller.addListener([this] { applyController(); });
}

CircleCommentTextBinding::~CircleCommentTextBinding()
{
    // The controller may be gone already, and its listeners with it, so there is nothing to remove
    // then.
    if (controllerAlive()) m_controller->removeListener(m_listener);
}

void CircleCommentTextBinding::takeFieldEdit()
{
    if (m_applying || !m_field || !controllerAlive()) return;
    const QTextCursor cursor = m_field->textCursor();
    TextEditingValue value;
    value.text = m_field->toPlainText();
    value.selectionBase = cursor.anchor();
    value.selectionExtent = cursor.position();
    // setValue notifies at once and re-enters applyController. The flag keeps that call from
    // writing the text back under the user's caret, while it still checks whether the mentions
    // changed.
    m_applying = true;
    m_controller->setValue(value);
    m_applying = false;
}

void CircleCommentTextBinding::takeFieldSelection()
{
    if (m_applying || !m_field || !controllerAlive()) return;
    const QTextCursor cursor = m_field->textCursor();
    const TextEditingValue &current = m_controller->value();
    if (current.selectionBase == cursor.anchor() && current.selectionExtent == cursor.position()) return;
    // characterCount includes the final block separator, so "ab" counts 3. When the lengths
    // differ, the caret belongs to a text the controller has not received, and pairing it with the
    // old text would store a wrong selection.
    if (m_field->document()->characterCount() - 1 != current.text.size()) return; // an edit on its way
    TextEditingValue value = current;
    value.selectionBase = cursor.anchor();
    value.selectionExtent = cursor.position();
    m_applying = true;
    m_controller->setValue(value);
    m_applying = false;
}

void CircleCommentTextBinding::applyController()
{
    if (!m_field || !controllerAlive()) return;
    // One line per mention, such as "7:@Ann". Positions are left out on purpose: a mention that
    // merely shifts needs no full redraw.
    QString signature;
    for (const CircleCommentMentionRange &range : m_controller->mentionRanges())
        signature += QString::number(range.userId) + QLatin1Char(':') + range.text + QLatin1Char('\n');
    if (!m_applying) {
        const QString now = m_field->toPlainText();
        const QString &wanted = m_controller->text();
        m_applying = true;
        if (now != wanted) {
            // Only the changed stretch is replaced, as one edit the field can undo.
            int prefix = 0;
            const int shorter = int(std::min(now.size(), wanted.size()));
            while (prefix < shorter && now.at(prefix) == wanted.at(prefix)) ++prefix;
            int oldEnd = int(now.size());
            int newEnd = int(wanted.size());
            // From "hi bob" to "hi @Ann bob" the prefix is 3 and the common tail "bob" brings
            // oldEnd to 3 and newEnd to 8, so only "@Ann " is inserted. Stopping at the prefix
            // keeps head and tail from claiming the same characters.
            while (oldEnd > prefix && newEnd > prefix && now.at(oldEnd - 1) == wanted.at(newEnd - 1)) {
                --oldEnd;
                --newEnd;
            }
            QTextCursor edit(m_field->document());
            edit.beginEditBlock();
            edit.setPosition(prefix);
            edit.setPosition(oldEnd, QTextCursor::KeepAnchor);
            edit.insertText(wanted.mid(prefix, newEnd - prefix));
            edit.endEditBlock();
        }
        const TextEditingValue &value = m_controller->value();
        // A negative selection leaves the caret where the edit put it. Otherwise the anchor is set
        // first and the extent second, which preserves a backward selection.
        if (value.selectionBase >= 0 && value.selectionExtent >= 0) {
            const int length = int(wanted.size());
            QTextCursor caret = m_field->textCursor();
            caret.setPosition(std::clamp(value.selectionBase, 0, length));
            caret.setPosition(std::clamp(value.selectionExtent, 0, length), QTextCursor::KeepAnchor);
            m_field->setTextCursor(caret);
        }
        m_applying = false;
    }
    // A mention that came or went outside the edited blocks: draw them all again.
    if (signature != m_mentionSignature) {
        m_mentionSignature = signature;
        m_highlighter->rehighlight();
    }
}
