// The canvas's in-place editing: the invisible topic field, the topic, arrow label and
// summary label edits, where their editors stand, and the edit viewport.

#include "mind_map_engine/widgets/mind_map_widget.h"

#include "mind_map_engine/rendering/arrow_renderer.h"
#include "mind_map_engine/rendering/render_text.h"
#include "mind_map_engine/rendering/summary_renderer.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBlock>

#include <algorithm>
#include <cmath>

namespace mind_map {

namespace {

NodePtr editedNodeIn(const NodePtr &root, const QString &id)
{
    return root ? TreeUtils::findNode(root, id) : NodePtr();
}

double editingZoom(double zoom)
{
    return std::max(std::abs(zoom), 0.01);
}

} // namespace

// --- the topic field ------------------------------------------------------------------

TopicEditField::TopicEditField(MindMapWidget *canvas) : QPlainTextEdit(canvas), m_canvas(canvas)
{
    setObjectName(QStringLiteral("mindMapTopicField"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setUndoRedoEnabled(false);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setAttribute(Qt::WA_InputMethodEnabled);
    QPalette clear = palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    clear.setColor(QPalette::Text, Qt::transparent);
    clear.setColor(QPalette::Highlight, Qt::transparent);
    clear.setColor(QPalette::HighlightedText, Qt::transparent);
    setPalette(clear);
    viewport()->setAutoFillBackground(false);
    viewport()->setCursor(Qt::IBeamCursor);
    GraphemeInputFormatter::forController(this, 500);
    connect(document(), &QTextDocument::contentsChanged, this, [this] {
        if (!m_writing) MindMapWidget::guarded("topic field change", [this] { documentChanged(); });
    });
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] {
        if (!m_writing) MindMapWidget::guarded("topic field caret", [this] { cursorMoved(); });
    });
    hide();
}

TextEditValue TopicEditField::readDocument() const
{
    const QTextCursor cursor = textCursor();
    return {toPlainText(), cursor.anchor(), cursor.position(), m_composing};
}

void TopicEditField::writeDocument(const TextEditValue &value)
{
    m_writing = true;
    setPlainText(value.text);
    const int length = static_cast<int>(value.text.size());
    QTextCursor cursor = textCursor();
    cursor.setPosition(std::clamp(value.selectionBase, 0, length));
    cursor.setPosition(std::clamp(value.selectionExtent, 0, length), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    m_composing = value.composing;
    m_value = value;
    m_writing = false;
}

void TopicEditField::setValue(const TextEditValue &value)
{
    writeDocument(value);
}

void TopicEditField::documentChanged()
{
    TextEditValue next = readDocument();
    // A plain edit (a key, a paste) ends whatever composition was on record.
    next.composing.reset();
    m_composing.reset();
    GraphemeInputFormatter *formatter = GraphemeInputFormatter::forController(this, 500);
    const TextEditValue accepted = formatter->formatEditUpdate(m_value, next);
    if (accepted != next) writeDocument(accepted);
    else m_value = next;
    m_canvas->onTopicValueChanged(m_value);
}

void TopicEditField::cursorMoved()
{
    const TextEditValue now = readDocument();
    if (now.text != m_value.text) return; // a text change reports itself
    if (now == m_value) return;
    m_value = now;
    m_canvas->scheduleEditingCaretVisibility();
    m_canvas->update();
}

bool TopicEditField::event(QEvent *event)
{
    bool handled = false;
    MindMapWidget::guarded("topic field event", [&] {
        if (event->type() == QEvent::ShortcutOverride) {
            // The page's shortcuts do not take keys from a topic being typed.
            event->accept();
            handled = true;
            return;
        }
        if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
                keyPressEvent(key);
                handled = true;
                return;
            }
        }
        handled = QPlainTextEdit::event(event);
    });
    return handled;
}

void TopicEditField::keyPressEvent(QKeyEvent *event)
{
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    switch (event->key()) {
    case Qt::Key_Escape:
        event->accept();
        m_canvas->cancelEdit();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        if (!shift) m_canvas->finishEdit();
        else if (m_wraps) textCursor().insertText(QStringLiteral("\n"));
        return;
    case Qt::Key_Tab:
        event->accept();
        if (!shift) m_canvas->finishEdit();
        return;
    case Qt::Key_Backtab:
        event->accept();
        return;
    default:
        QPlainTextEdit::keyPressEvent(event);
    }
}

void TopicEditField::inputMethodEvent(QInputMethodEvent *event)
{
    m_writing = true;
    QTextCursor cursor = textCursor();
    const bool writes = !event->commitString().isEmpty() || !event->preeditString().isEmpty();
    if (m_composing) {
        cursor.setPosition(std::min<int>(m_composing->start, document()->characterCount() - 1));
        cursor.setPosition(std::min<int>(m_composing->end, document()->characterCount() - 1), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    } else if (cursor.hasSelection() && writes) {
        cursor.removeSelectedText();
    }
    if (event->replacementLength() > 0 || event->replacementStart() != 0) {
        const int length = document()->characterCount() - 1;
        const int start = std::clamp(cursor.position() + event->replacementStart(), 0, length);
        cursor.setPosition(start);
        cursor.setPosition(std::min(start + event->replacementLength(), length), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    cursor.insertText(event->commitString());
    const int at = cursor.position();
    std::optional<TextRange> composing;
    int caret = at;
    const QString preedit = event->preeditString();
    if (!preedit.isEmpty()) {
        cursor.insertText(preedit);
        composing = TextRange{at, at + static_cast<int>(preedit.size())};
        caret = composing->end;
        for (const QInputMethodEvent::Attribute &attribute : event->attributes())
            if (attribute.type == QInputMethodEvent::Cursor)
                caret = std::clamp(at + attribute.start, at, composing->end);
    }
    cursor.setPosition(caret);
    setTextCursor(cursor);
    m_composing = composing;
    m_writing = false;
    event->accept();

    TextEditValue next = readDocument();
    GraphemeInputFormatter *formatter = GraphemeInputFormatter::forController(this, 500);
    const TextEditValue accepted = formatter->formatEditUpdate(m_value, next);
    if (accepted != next) writeDocument(accepted);
    else m_value = next;
    m_canvas->onTopicValueChanged(m_value);
}

QVariant TopicEditField::inputMethodQuery(Qt::InputMethodQuery query) const
{
    if (query == Qt::ImCursorRectangle) {
        if (const auto caret = m_canvas->editingCaretScreenRect())
            return caret->translated(-QPointF(pos())).toAlignedRect();
    }
    return QPlainTextEdit::inputMethodQuery(query);
}

void TopicEditField::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    setFocus(Qt::MouseFocusReason);
    QTextCursor cursor = textCursor();
    const int position = m_canvas->topicPositionAt(event->position());
    cursor.setPosition(position, event->modifiers() & Qt::ShiftModifier ? QTextCursor::KeepAnchor
                                                                         : QTextCursor::MoveAnchor);
    setTextCursor(cursor);
    event->accept();
}

void TopicEditField::mouseMoveEvent(QMouseEvent *event)
{
    if (event->buttons() & Qt::LeftButton) {
        QTextCursor cursor = textCursor();
        cursor.setPosition(m_canvas->topicPositionAt(event->position()), QTextCursor::KeepAnchor);
        setTextCursor(cursor);
    }
    event->accept();
}

void TopicEditField::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
}

void TopicEditField::mouseDoubleClickEvent(QMouseEvent *event)
{
    QTextCursor cursor = textCursor();
    cursor.setPosition(m_canvas->topicPositionAt(event->position()));
    cursor.select(QTextCursor::WordUnderCursor);
    setTextCursor(cursor);
    event->accept();
}

void TopicEditField::focusOutEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusOutEvent(event);
    // Another window or a popup taking the keyboard for a while is not leaving the field.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason) return;
    m_canvas->onEditFocusLost();
}

void TopicEditField::paintEvent(QPaintEvent *)
{
    // The canvas paints the topic, its selection, composition and caret.
}

// --- in-place editing -------------------------------------------------------------------

void MindMapWidget::beginEdit(const QString &nodeId, bool emitEvent)
{
    if (!m_controller) return;
    if (!editedNodeIn(m_controller->data().nodeData, nodeId)) return;
    m_controller->beginNodeTopicEdit(nodeId);
    if (m_summaryEditId) cancelSummaryEdit();
    if (m_arrowEditId) cancelArrowEdit();
    const NodePtr node = editedNodeIn(m_controller->data().nodeData, nodeId);
    if (!node) return;
    m_editingNodeId = nodeId;
    m_preEditTopic = node->topic;
    int depth = findNodeDepth(renderRoot(), nodeId);
    if (depth < 0) depth = findNodeDepth(m_controller->data().nodeData, nodeId);
    m_editingDepth = std::max(depth, 0);
    const int length = static_cast<int>(node->topic.size());
    m_topicField->setValue({node->topic, length, length, std::nullopt});
    m_topicField->show();
    calculateLayout();
    rebuild();
    if (emitEvent) m_controller->emitEvent({MindMapEvent::Kind::beginEdit, nodeId, {}, {}});
    schedulePostFrame([this, nodeId] {
        if (m_editingNodeId != nodeId) return;
        m_topicField->setFocus(Qt::OtherFocusReason);
        prepareEditingViewport();
    });
}

void MindMapWidget::onTopicValueChanged(const TextEditValue &value)
{
    if (!m_editingNodeId || !m_controller) return;
    m_controller->previewNodeTopicEdit(*m_editingNodeId, value.text, value.isComposing());
    scheduleEditingCaretVisibility();
    rebuild();
}

void MindMapWidget::finishEdit()
{
    if (!m_editingNodeId || !m_controller) return;
    const QString text = m_topicField->value().text.trimmed();
    const QString preEdit = m_preEditTopic;
    if (text.isEmpty() || text == preEdit) {
        cancelEdit();
        return;
    }
    const QString id = *m_editingNodeId;
    m_controller->commitNodeTopicEdit(id, preEdit, text);
    m_editingNodeId.reset();
    m_preEditTopic.clear();
    m_editingDepth = 0;
    m_topicField->hide();
    calculateLayout();
    rebuild();
    m_controller->emitEvent({MindMapEvent::Kind::finishEdit, id, {}, {}});
    giveFocusBackAfterFrame();
}

void MindMapWidget::cancelEdit()
{
    if (!m_editingNodeId || !m_controller) return;
    const QString id = *m_editingNodeId;
    m_controller->cancelNodeTopicEdit(id);
    m_editingNodeId.reset();
    m_preEditTopic.clear();
    m_editingDepth = 0;
    m_topicField->hide();
    calculateLayout();
    rebuild();
    giveFocusBackAfterFrame();
}

void MindMapWidget::giveFocusBackAfterFrame()
{
    schedulePostFrame([this] {
        if (!isAnyEditActive()) setFocus(Qt::OtherFocusReason);
    });
}

// While the canvas is locked an edit that loses the focus stays open: finishing it would
// be an edit.
void MindMapWidget::onEditFocusLost()
{
    const auto id = m_editingNodeId;
    if (!id || m_inputLocked) return;
    schedulePostFrame([this, id] {
        if (m_editingNodeId == id && !m_topicField->hasFocus() && !m_inputLocked) finishEdit();
    });
}

void MindMapWidget::onArrowEditFocusLost()
{
    const auto id = m_arrowEditId;
    if (!id || m_inputLocked) return;
    schedulePostFrame([this, id] {
        if (m_arrowEditId == id && !m_arrowField->hasFocus() && !m_inputLocked) finishArrowEdit();
    });
}

void MindMapWidget::onSummaryEditFocusLost()
{
    const auto id = m_summaryEditId;
    if (!id || m_inputLocked) return;
    schedulePostFrame([this, id] {
        if (m_summaryEditId == id && !m_summaryField->hasFocus() && !m_inputLocked) finishSummaryEdit();
    });
}

void MindMapWidget::beginArrowEdit(const QString &arrowId)
{
    if (!m_controller) return;
    const auto arrow = m_controller->getArrow(arrowId);
    if (!arrow) return;
    m_controller->selectArrow(arrowId);
    if (m_editingNodeId) cancelEdit();
    if (m_summaryEditId) cancelSummaryEdit();
    m_arrowEditId = arrowId;
    m_arrowOriginalLabel = arrow->label;
    m_arrowPreEditLabel = arrow->label.value_or(QString());
    {
        // Opening the editor is no change of the label.
        const QSignalBlocker quiet(m_arrowField);
        m_arrowField->setText(m_arrowPreEditLabel);
    }
    m_arrowField->show();
    rebuild();
    schedulePostFrame([this, arrowId] {
        if (m_arrowEditId != arrowId) return;
        m_arrowField->setFocus(Qt::OtherFocusReason);
        m_arrowField->selectAll();
    });
}

void MindMapWidget::showLabelInTree(QLineEdit *field)
{
    if (!m_controller) return;
    const QString text = field->text().trimmed();
    if (field == m_arrowField && m_arrowEditId) {
        std::optional<ArrowData> arrow = m_controller->getArrow(*m_arrowEditId);
        if (!arrow) return;
        const std::optional<QString> label =
            field->text() == m_arrowPreEditLabel ? m_arrowOriginalLabel
                                                 : (text.isEmpty() ? std::nullopt : std::optional<QString>(text));
        if (arrow->label == label) return;
        arrow->label = label;
        m_controller->updateArrow(*m_arrowEditId, *arrow);
    } else if (field == m_summaryField && m_summaryEditId) {
        std::optional<SummaryData> summary = m_controller->getSummary(*m_summaryEditId);
        if (!summary) return;
        const std::optional<QString> label =
            field->text() == m_summaryPreEditLabel ? m_summaryOriginalLabel : std::optional<QString>(text);
        if (summary->label == label) return;
        summary->label = label;
        m_controller->updateSummary(*m_summaryEditId, *summary);
    }
}

void MindMapWidget::finishArrowEdit()
{
    if (!m_arrowEditId || !m_controller) return;
    const auto arrow = m_controller->getArrow(*m_arrowEditId);
    const QString text = m_arrowField->text().trimmed();
    if (arrow && text != m_arrowPreEditLabel) {
        ArrowData changed = *arrow;
        if (text.isEmpty()) changed.label.reset();
        else changed.label = text;
        const QString id = *m_arrowEditId;
        m_controller->updateArrow(id, changed);
    }
    endArrowEdit();
}

void MindMapWidget::cancelArrowEdit()
{
    if (!m_arrowEditId) return;
    // The label typed so far was shown in the document: the one from before comes back.
    if (m_controller) {
        if (std::optional<ArrowData> arrow = m_controller->getArrow(*m_arrowEditId);
            arrow && arrow->label != m_arrowOriginalLabel) {
            arrow->label = m_arrowOriginalLabel;
            m_controller->updateArrow(*m_arrowEditId, *arrow);
        }
    }
    endArrowEdit();
}

void MindMapWidget::endArrowEdit()
{
    if (!m_arrowEditId) return;
    m_arrowEditId.reset();
    m_arrowPreEditLabel.clear();
    m_arrowOriginalLabel.reset();
    m_arrowField->hide();
    rebuild();
    giveFocusBackAfterFrame();
}

void MindMapWidget::beginSummaryEdit(const QString &summaryId)
{
    if (!m_controller) return;
    const auto summary = m_controller->getSummary(summaryId);
    if (!summary) return;
    m_controller->selectSummary(summaryId);
    if (m_editingNodeId) cancelEdit();
    if (m_arrowEditId) cancelArrowEdit();
    m_summaryEditId = summaryId;
    m_summaryOriginalLabel = summary->label;
    m_summaryPreEditLabel = summary->label.value_or(QString());
    {
        const QSignalBlocker quiet(m_summaryField);
        m_summaryField->setText(m_summaryPreEditLabel);
    }
    m_summaryField->show();
    rebuild();
    schedulePostFrame([this, summaryId] {
        if (m_summaryEditId != summaryId) return;
        m_summaryField->setFocus(Qt::OtherFocusReason);
        m_summaryField->selectAll();
    });
}

void MindMapWidget::finishSummaryEdit()
{
    if (!m_summaryEditId || !m_controller) return;
    const auto summary = m_controller->getSummary(*m_summaryEditId);
    const QString text = m_summaryField->text().trimmed();
    if (summary && text != m_summaryPreEditLabel) {
        SummaryData changed = *summary;
        changed.label = text;
        const QString id = *m_summaryEditId;
        m_controller->updateSummary(id, changed);
    }
    endSummaryEdit();
}

void MindMapWidget::cancelSummaryEdit()
{
    if (!m_summaryEditId) return;
    if (m_controller) {
        if (std::optional<SummaryData> summary = m_controller->getSummary(*m_summaryEditId);
            summary && summary->label != m_summaryOriginalLabel) {
            summary->label = m_summaryOriginalLabel;
            m_controller->updateSummary(*m_summaryEditId, *summary);
        }
    }
    endSummaryEdit();
}

void MindMapWidget::endSummaryEdit()
{
    if (!m_summaryEditId) return;
    m_summaryEditId.reset();
    m_summaryPreEditLabel.clear();
    m_summaryOriginalLabel.reset();
    m_summaryField->hide();
    rebuild();
    giveFocusBackAfterFrame();
}

void MindMapWidget::selectNodeFromSemantics(const QString &nodeId)
{
    if (!m_controller) return;
    m_controller->selectionManager().selectNode(nodeId);
    m_controller->deselectArrow();
    m_controller->deselectSummary();
}

void MindMapWidget::editNodeFromSemantics(const QString &nodeId)
{
    selectNodeFromSemantics(nodeId);
    beginEdit(nodeId);
}

void MindMapWidget::handleTapEmptySpace()
{
    if (m_editingNodeId) m_topicField->clearFocus();
    if (m_summaryEditId) m_summaryField->clearFocus();
    if (m_arrowEditId) m_arrowField->clearFocus();
}

// --- overlay geometry -------------------------------------------------------------------

std::optional<TopicTextFrame> MindMapWidget::editingTextFrame() const
{
    if (!m_editingNodeId || !m_controller) return std::nullopt;
    const NodePtr node = editedNodeIn(m_controller->data().nodeData, *m_editingNodeId);
    const NodeLayout *layout = m_layouts->find(*m_editingNodeId);
    if (!node || !layout) return std::nullopt;
    return NodeRenderer::topicTextFrame(*node, *layout, m_controller->data().theme, m_editingDepth);
}

std::optional<QRectF> MindMapWidget::editOverlayRect() const
{
    if (!m_editingNodeId) return std::nullopt;
    const NodeLayout *layout = m_layouts->find(*m_editingNodeId);
    if (!layout) return std::nullopt;
    return m_transform.mapRect(layout->bounds());
}

std::optional<QRectF> MindMapWidget::arrowOverlayRect() const
{
    if (!m_arrowEditId || !m_controller) return std::nullopt;
    const auto arrow = m_controller->getArrow(*m_arrowEditId);
    if (!arrow) return std::nullopt;
    const auto bounds =
        ArrowRenderer::getArrowLabelBounds(*arrow, *m_layouts, m_controller->data().theme, m_arrowField->text());
    if (!bounds) return std::nullopt;
    return m_transform.mapRect(*bounds);
}

std::optional<QRectF> MindMapWidget::summaryOverlayRect() const
{
    if (!m_summaryEditId || !m_controller) return std::nullopt;
    const auto summary = m_controller->getSummary(*m_summaryEditId);
    if (!summary) return std::nullopt;
    const auto context = SummaryRenderer::findNodeContext(renderRoot(), summary->parentNodeId);
    if (!context || context->second < 0) return std::nullopt;
    const auto bounds = SummaryRenderer::getSummaryLabelBounds(*summary, context->first, *m_layouts,
                                                               m_controller->data().theme, m_summaryField->text(),
                                                               context->second, context->second > 0);
    if (!bounds) return std::nullopt;
    return m_transform.mapRect(*bounds);
}

bool MindMapWidget::shouldWrapEditText(const QFont &font, const QString &text, double width, double caretReserve)
{
    if (text.contains(QLatin1Char('\n'))) return true;
    const double w = width - caretReserve;
    if (w <= 0) return true;
    if (RenderText(text, font).width() <= w + 0.5) return false;
    return RenderText(text, font, w).lineCount() > 1;
}

void MindMapWidget::placeEditors()
{
    if (!m_controller) return;
    const ThemeVariables &v = m_controller->data().theme.variables();
    if (m_editingNodeId) {
        if (const auto rect = editOverlayRect(); rect && m_initialViewReady) {
            m_topicField->setGeometry(rect->toAlignedRect());
            if (const auto frame = editingTextFrame())
                m_topicField->setWraps(
                    shouldWrapEditText(frame->style.font(), m_topicField->value().text, frame->availableWidth));
        } else {
            m_topicField->setGeometry(QRect(-10, -10, 1, 1));
        }
    }
    const auto placeLabel = [&](QLineEdit *field, std::optional<QRectF> rect, QColor colour, double size) {
        if (!rect) {
            field->setGeometry(QRect(-10, -10, 1, 1));
            return;
        }
        const QRectF r = *rect;
        const double c = (m_transform.m11() + m_transform.m22()) / 2;
        field->setGeometry(r.toAlignedRect());
        field->setStyleSheet(QStringLiteral("QLineEdit { background: %1; border: 1px solid %2; border-radius: %3px; "
                                            "color: %4; font-size: %5px; font-weight: 500; padding: 0; }")
                                 .arg(argbColor(v.bgColor, 0.9).name(QColor::HexArgb),
                                      argbColor(v.mainColor, 0.3).name(QColor::HexArgb))
                                 .arg(4 * c)
                                 .arg(colour.name(QColor::HexArgb))
                                 .arg(std::max(1.0, size)));
    };
    if (m_arrowEditId)
        placeLabel(m_arrowField, arrowOverlayRect(), argbColor(v.mainColor), 12 * m_transform.m11());
    if (m_summaryEditId) {
        QColor colour = argbColor(v.color);
        if (const auto summary = m_controller->getSummary(*m_summaryEditId); summary && summary->style) {
            if (summary->style->labelColor) colour = argbColor(*summary->style->labelColor);
            else if (summary->style->stroke) colour = argbColor(*summary->style->stroke);
        }
        placeLabel(m_summaryField, summaryOverlayRect(), colour, 16 * (m_transform.m11() + m_transform.m22()) / 2);
    }
}

int MindMapWidget::topicPositionAt(QPointF fieldPoint) const
{
    const auto frame = editingTextFrame();
    const auto screen = editOverlayRect();
    const QString text = m_topicField->value().text;
    const int length = static_cast<int>(text.size());
    if (!frame || !screen) return length;
    const NodeLayout *layout = m_layouts->find(*m_editingNodeId);
    const double hs = layout->size.width() > 0 ? screen->width() / layout->size.width() : 1;
    const QFont font = frame->style.font();
    if (!shouldWrapEditText(font, text, frame->availableWidth)) {
        const double left = frame->padding.left * hs;
        const double right = std::max(0.0, frame->padding.right - 2) * hs;
        const double textWidth = std::min(RenderText(text, font).width(), frame->availableWidth);
        const double end = std::clamp(textWidth * hs + left + 2 * hs, left, std::max(left, screen->width() - right));
        if (fieldPoint.x() <= left) return 0;
        if (fieldPoint.x() >= end) return length;
    }
    const QPointF canvasPoint = m_transform.inverted().map(fieldPoint + QPointF(m_topicField->pos()));
    return RenderText(text, font, frame->wrapWidth).positionAt(canvasPoint - frame->origin);
}

// --- edit viewport ----------------------------------------------------------------------

std::optional<double> MindMapWidget::resolveEditingMaxNodeWidth() const
{
    if (!m_editingNodeId || !m_viewportSize || m_viewportSize->width() <= 0 || !m_controller) return std::nullopt;
    const double width = m_viewportSize->width();
    const double margin = std::min(width / 4, 20.0);
    const double usable = std::max(width - 2 * margin, 1.0);
    const double factor = width >= 600 ? 1.0 : 0.9;
    return usable * factor / editingZoom(m_controller->getZoom());
}

std::optional<QRectF> MindMapWidget::editingSafeViewport() const
{
    if (!m_viewportSize || m_viewportSize->width() <= 0 || m_viewportSize->height() <= 0) return std::nullopt;
    QRectF safe(QPointF(0, 0), *m_viewportSize);
    // An on-screen keyboard covers the bottom of the window.
    if (QInputMethod *input = QGuiApplication::inputMethod(); input && window()) {
        const QRectF keyboard = input->keyboardRectangle();
        if (!keyboard.isEmpty()) {
            const QPointF top = QPointF(mapFrom(window(), keyboard.topLeft().toPoint()));
            safe.setBottom(std::min(safe.bottom(), top.y()));
        }
    }
    if (safe.isEmpty()) return std::nullopt;
    const double dx = std::min(safe.width() / 4, 20.0);
    const double dy = std::min(safe.height() / 4, 16.0);
    return safe.adjusted(dx, dy, -dx, -dy);
}

std::optional<QRectF> MindMapWidget::editingCaretScreenRect() const
{
    const auto frame = editingTextFrame();
    if (!frame || !m_controller) return std::nullopt;
    const TextEditValue value = m_topicField->value();
    const int length = static_cast<int>(value.text.size());
    const int offset = std::clamp(value.selectionExtent, 0, length);
    const RenderText text(value.text, frame->style.font(), frame->wrapWidth);
    const QRectF line = text.caretLine(offset);
    const double zoom = editingZoom(m_controller->getZoom());
    const QRectF caret(frame->origin + line.topLeft(), QSizeF(1 / zoom, line.height()));
    return m_transform.mapRect(caret);
}

void MindMapWidget::prepareEditingViewport()
{
    if (!m_editingNodeId || !m_controller) return;
    if (m_controller->getZoom() < m_parameters.config.editingMinZoom)
        m_controller->setZoom(m_parameters.config.editingMinZoom, 0);
    scheduleEditingCaretVisibility();
}

void MindMapWidget::scheduleEditingCaretVisibility()
{
    if (!m_editingNodeId || m_caretPassPending) return;
    m_caretPassPending = true;
    schedulePostFrame([this] { runEditingCaretPass(); });
}

void MindMapWidget::runEditingCaretPass()
{
    m_caretPassPending = false;
    if (m_disposed || !m_editingNodeId) return;
    // The field never scrolls: the map moves instead.
    if (std::abs(m_topicField->verticalScrollBar()->value()) > 0) m_topicField->verticalScrollBar()->setValue(0);
    if (std::abs(m_topicField->horizontalScrollBar()->value()) > 0) m_topicField->horizontalScrollBar()->setValue(0);
    ensureEditingCaretVisible();
}

void MindMapWidget::ensureEditingCaretVisible()
{
    if (!m_controller) return;
    const auto safe = editingSafeViewport();
    const auto caret = editingCaretScreenRect();
    if (!safe || !caret || safe->isEmpty()) return;
    const double w = safe->width(), h = safe->height();
    const double mx = std::min(std::max(1.5 * caret->height(), 8.0), 0.15 * w);
    const double my = std::min(std::max(0.5 * caret->height(), 4.0), 0.12 * h);
    const QRectF wide = caret->adjusted(-mx, -my, mx, my);
    double dx = 0, dy = 0;
    if (wide.width() >= w) dx = safe->center().x() - wide.center().x();
    else if (wide.left() < safe->left()) dx = safe->left() + 0.3 * w - wide.left();
    else if (wide.right() > safe->right()) dx = safe->left() + 0.7 * w - wide.right();
    if (wide.height() >= h) dy = safe->center().y() - wide.center().y();
    else if (wide.top() < safe->top()) dy = safe->top() + 0.32 * h - wide.top();
    else if (wide.bottom() > safe->bottom()) dy = safe->top() + 0.68 * h - wide.bottom();
    if (dx * dx + dy * dy < 0.25) return;
    m_controller->cancelViewAnimation();
    ZoomPanManager &zoomPan = m_controller->zoomPanManager();
    zoomPan.setTranslation(zoomPan.translation() + QPointF(dx, dy));
}

} // namespace mind_map
