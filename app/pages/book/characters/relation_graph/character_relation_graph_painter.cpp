/*
 * Turns a finished graph layout into pixels and into a list of accessible buttons, both in canvas
 * coordinates. Painting goes in three passes, relation lines, then label boxes, then character
 * boxes, so that later passes cover the ends of earlier ones. Texts are measured and laid out on
 * first use into a shared cache, which the paint passes read by running index, so the pass that
 * fills the cache and those that read it must walk the layout in the same order. The semantics
 * list carries copies of the callbacks, and the accessible children wrap its entries in interfaces
 * registered with Qt and bound to a host widget.
 */
#include "pages/book/characters/relation_graph/character_relation_graph_painter.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <cmath>

namespace {

// Replaces the colour's alpha rather than scaling it, so a half-transparent input also ends up at
// exactly `opacity`.
QColor graphWithOpacity(QColor color, double opacity)
{
    color.setAlphaF(float(opacity));
    return color;
}

// The glyphs of a measured text, placed as a single left-aligned line centred in a box of
// the text's height would be.
QStaticText graphStaticText(const CharacterGraphText &text, const QFont &font)
{
    QStaticText glyphs(text.text);
    // Names and labels are user text: as plain text, something like "<b>" shows literally instead
    // of being read as markup.
    glyphs.setTextFormat(Qt::PlainText);
    glyphs.setPerformanceHint(QStaticText::AggressiveCaching);
    // The layout is prepared for this font, so drawing must set the same one, otherwise Qt lays
    // the glyphs out again.
    glyphs.prepare(QTransform(), font);
    return glyphs;
}

void graphDrawText(QPainter &painter, const CharacterGraphText &text, const QStaticText &glyphs, QPointF topLeft,
                   const QFont &font, const QFontMetricsF &metrics, const QColor &color)
{
    painter.setFont(font);
    painter.setPen(color);
    // Centres the font's real line in the measured height, which is only a nominal one. With
    // height 15.6, leading 0, ascent 15 and descent 4, the line is 19 high and starts 1.7 above
    // `topLeft`.
    const double lineHeight = metrics.leading() + metrics.ascent() + metrics.descent();
    painter.drawStaticText(QPointF(topLeft.x(), topLeft.y() + (text.height - lineHeight) / 2 + metrics.leading()), glyphs);
}

} // namespace

CharacterRelationGraphPainter::CharacterRelationGraphPainter(Params params) : m_params(std::move(params))
{
    // The other methods dereference the layout and call the measurer without checking, so neither
    // may stay empty after construction.
    if (!m_params.layout) m_params.layout = CharacterRelationGraphLayout::empty();
    if (!m_params.measure) m_params.measure = characterGraphMeasureText;
}

QColor CharacterRelationGraphPainter::tintOf(const QString &highlightColor, const QColor &fallback)
{
    QString rest = highlightColor;
    const qsizetype hash = rest.indexOf(QLatin1Char('#'));
    if (hash >= 0) rest.remove(hash, 1);
    // Sixteen hex digits are the most that fit into the 64-bit value parsed below.
    if (rest.isEmpty() || rest.size() > 16) return fallback;
    for (QChar c : rest) {
        // The ASCII test must come first, as `isxdigit` is undefined for values beyond an unsigned
        // char. Checking each character also rejects signs, spaces and a "0x" prefix, which the
        // number parser would accept.
        if (c.unicode() > 0x7f || !isxdigit(c.unicode())) return fallback;
    }
    bool ok = false;
    // Example: "#80336699" parses to 0x80336699, the mask leaves 0x336699, and the result is that
    // colour at full opacity.
    const quint64 value = rest.toULongLong(&ok, 16);
    if (!ok) return fallback;
    // Only red, green and blue count: every use sets its own opacity.
    return QColor::fromRgb(QRgb(value & 0xFFFFFF) | 0xFF000000u);
}

// Layouts are compared by pointer, which suffices because they never change: fresh records arrive
// as a new layout. The callbacks are left out since they affect no pixel.
bool CharacterRelationGraphPainter::shouldRepaint(const CharacterRelationGraphPainter &old) const
{
    const Params &a = m_params, &b = old.m_params;
    return a.layout != b.layout || a.backgroundColor != b.backgroundColor || a.nameColor != b.nameColor
           || a.lineColor != b.lineColor || a.accentColor != b.accentColor || a.focusCharacterId != b.focusCharacterId
           || a.textScale != b.textScale || a.fontFamily != b.fontFamily || a.interactive != b.interactive;
}

bool CharacterRelationGraphPainter::shouldRebuildSemantics(const CharacterRelationGraphPainter &old) const
{
    // `std::function` objects cannot be compared, so the owner and the mere presence of each
    // callback stand in for them. Whoever swaps a callback under the same owner gets false here,
    // and nodes made earlier keep their copy of the old one.
    return shouldRepaint(old) || m_params.callbackOwner != old.m_params.callbackOwner
           || bool(m_params.onActivateCharacter) != bool(old.m_params.onActivateCharacter)
           || bool(m_params.onActivateRelation) != bool(old.m_params.onActivateRelation);
}

void CharacterRelationGraphPainter::paint(QPainter &painter) const
{
    const Params &p = m_params;
    const CharacterRelationGraphLayout &layout = *p.layout;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);

    QPen linePen(graphWithOpacity(p.lineColor, p.interactive ? 0.68 : 0.32), 1.25);
    linePen.setCapStyle(Qt::RoundCap);
    linePen.setJoinStyle(Qt::RoundJoin);

    // Lines with an arrowhead at both characters.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(linePen);
    for (const CharacterGraphRelation &relation : layout.relations) {
        // Both edges hold the same route in opposite directions, so the line is drawn once. This
        // size check also covers the second edge, whose last two points are read below.
        const QList<QPointF> &path = relation.edges[0].path;
        if (path.size() < 2) continue;
        QPainterPath line(path.front());
        for (int i = 1; i < path.size(); ++i) line.lineTo(path[i]);
        painter.drawPath(line);
        for (const CharacterGraphEdge &edge : relation.edges) {
            // Each edge ends at the character it points to, so going through both edges puts an
            // arrowhead at either end.
            const QPointF end = edge.path.back();
            const QPointF d = end - edge.path[edge.path.size() - 2];
            const double length = std::hypot(d.x(), d.y());
            // A last segment this short gives no reliable direction, and a zero length would
            // divide by zero.
            if (length < 1) continue;
            const QPointF u = d / length;
            const QPointF perpendicular(-u.y(), u.x());
            // For a line reaching (100, 50) from the left, `u` is (1, 0) and `base` is (93, 50),
            // so the two strokes run back to (93, 53) and (93, 47).
            const QPointF base = end - u * 7;
            painter.drawLine(end, base + perpendicular * 3);
            painter.drawLine(end, base - perpendicular * 3);
        }
    }

    // Label boxes with their leaders, texts and direction marks.
    const Texts &texts = this->texts();
    const QFont labelFont = characterGraphFont(p.textScale, p.fontFamily, true);
    const QFontMetricsF labelMetrics(labelFont);
    // Advances only for edges that have a label box, the same condition `texts()` uses to fill the
    // list. If the two differ, labels land in the wrong boxes or the index runs past the end.
    qsizetype labelIndex = 0;
    const QColor labelColor = p.interactive ? p.lineColor : graphWithOpacity(p.lineColor, 0.45);
    for (const CharacterGraphRelation &relation : layout.relations) {
        for (const CharacterGraphEdge &edge : relation.edges) {
            if (!edge.labelRect) continue;
            const QRectF box = *edge.labelRect;
            painter.setPen(linePen);
            // The leader aims at the box centre and is drawn before the fill, which then hides the
            // part inside the box.
            painter.drawLine(*edge.labelAnchor, box.center());
            painter.setPen(Qt::NoPen);
            painter.setBrush(p.backgroundColor);
            painter.drawRoundedRect(box, 3, 3);
            painter.setBrush(Qt::NoBrush);
            const Text &label = texts.labels.at(labelIndex++);
            const CharacterGraphText &text = label.measured;
            graphDrawText(painter, text, label.glyphs, QPointF(box.left() + 4, box.center().y() - text.height / 2),
                          labelFont, labelMetrics, labelColor);
            const QPointF dir = *edge.labelDirection;
            // The direction mark is centred 9 left of the box edge. With the edge at 100, y at 20
            // and direction (1, 0), the shaft runs from (87, 20) to the tip (95, 20), with barbs
            // back to (90, 22.5) and (90, 17.5).
            const double x = box.right() - 9, y = box.center().y();
            const QPointF tip(x + 4 * dir.x(), y + 4 * dir.y());
            painter.setPen(linePen);
            painter.drawLine(QPointF(x - 4 * dir.x(), y - 4 * dir.y()), tip);
            painter.drawLine(tip, QPointF(x - dir.x() - 2.5 * dir.y(), y - dir.y() + 2.5 * dir.x()));
            painter.drawLine(tip, QPointF(x - dir.x() + 2.5 * dir.y(), y - dir.y() - 2.5 * dir.x()));
        }
    }

    // Character boxes on top, a later one covering an earlier one.
    const QFont nameFont = characterGraphFont(p.textScale, p.fontFamily, false);
    const QFontMetricsF nameMetrics(nameFont);
    const QColor nameColor = p.interactive ? p.nameColor : graphWithOpacity(p.nameColor, 0.4);
    qsizetype nameIndex = 0;
    for (const CharacterGraphNode &node : layout.nodes) {
        // The empty check keeps "no focus" from matching a character whose id is empty.
        const bool focused = !p.focusCharacterId.isEmpty() && node.character.id == p.focusCharacterId;
        const QColor tint = tintOf(node.character.highlightColor, p.lineColor);
        painter.setPen(Qt::NoPen);
        // The tint alone, at 0.035 or 0.1 opacity, would leave the lines underneath visible, so
        // the background goes first.
        painter.setBrush(p.backgroundColor);
        painter.drawRoundedRect(node.rect, 8, 8);
        painter.setBrush(graphWithOpacity(tint, focused ? 0.1 : 0.035));
        painter.drawRoundedRect(node.rect, 8, 8);
        // A non-interactive picture takes precedence over focus: a focused box keeps its accent
        // colour and 1.8 border but fades to 0.28.
        const double borderOpacity = !p.interactive ? 0.28 : focused ? 0.9 : 0.58;
        QPen border(graphWithOpacity(focused ? p.accentColor : tint, borderOpacity), focused ? 1.8 : 1.0);
        painter.setPen(border);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(node.rect, 8, 8);
        const Text &name = texts.names.at(nameIndex++);
        const CharacterGraphText &text = name.measured;
        const QPointF centre = node.rect.center();
        graphDrawText(painter, text, name.glyphs, QPointF(centre.x() - text.width / 2, centre.y() - text.height / 2),
                      nameFont, nameMetrics, nameColor);
    }
    painter.restore();
}

const CharacterRelationGraphPainter::Texts &CharacterRelationGraphPainter::texts() const
{
    // The cache is never invalidated, which relies on the parameters staying as they were at
    // construction.
    if (m_texts) return *m_texts;
    // Measured (elided) and laid out once: a drag or a zoom repaints every frame.
    const Params &p = m_params;
    auto made = std::make_shared<Texts>();
    const QFont labelFont = characterGraphFont(p.textScale, p.fontFamily, true);
    for (const CharacterGraphRelation &relation : p.layout->relations) {
        for (const CharacterGraphEdge &edge : relation.edges) {
            if (!edge.labelRect) continue;
            // The 22 is the 4 left of the text plus 18 on the right for the direction mark, so the
            // text ends at least 5 short of a mark that begins 13 from the edge.
            const CharacterGraphText text = p.measure(edge.label, p.textScale, p.fontFamily, edge.labelRect->width() - 22, true);
            made->labels.append({text, graphStaticText(text, labelFont)});
        }
    }
    const QFont nameFont = characterGraphFont(p.textScale, p.fontFamily, false);
    for (const CharacterGraphNode &node : p.layout->nodes) {
        // Takes off the 28 that `boxSize` adds: a 128 wide box gives the name 100.
        const CharacterGraphText text =
            p.measure(characterGraphName(node.character), p.textScale, p.fontFamily, node.rect.width() - 28, false);
        made->names.append({text, graphStaticText(text, nameFont)});
    }
    m_texts = std::move(made);
    return *m_texts;
}

void CharacterRelationGraphPainter::adoptTexts(const CharacterRelationGraphPainter &old)
{
    const Params &a = m_params, &b = old.m_params;
    // These inputs decide the size and shape of the texts; colours and focus do not, so a painter
    // differing only in those can share the cache. If `old` has not painted yet there is nothing
    // to take, and the texts are made on first use.
    if (old.m_texts && a.layout == b.layout && a.textScale == b.textScale && a.fontFamily == b.fontFamily) {
        m_texts = old.m_texts;
    }
}

QList<CharacterGraphSemanticsNode> CharacterRelationGraphPainter::semantics() const
{
    const Params &p = m_params;
    const CharacterRelationGraphLayout &layout = *p.layout;
    QList<CharacterGraphSemanticsNode> result;
    for (const CharacterGraphNode &node : layout.nodes) {
        CharacterGraphSemanticsNode item;
        item.key = QStringLiteral("character:") + node.character.id;
        item.rect = node.rect;
        item.label = QStringLiteral("角色：") + characterGraphName(node.character);
        item.enabled = p.interactive;
        item.selected = !p.focusCharacterId.isEmpty() && node.character.id == p.focusCharacterId;
        if (p.interactive && p.onActivateCharacter) {
            // Callback and id are captured by value, so the node can outlive this painter and its
            // layout.
            item.onTap = [callback = p.onActivateCharacter, id = node.character.id] { callback(id); };
        }
        result.append(item);
    }
    const auto nameOf = [&](const QString &id) {
        const CharacterGraphNode *node = layout.node(id);
        return node ? characterGraphName(node->character) : QStringLiteral("未命名角色");
    };
    for (const CharacterGraphRelation &relation : layout.relations) {
        for (int e = 0; e < 2; ++e) {
            const CharacterGraphEdge &edge = relation.edges[e];
            if (!edge.labelRect) continue;
            CharacterGraphSemanticsNode item;
            // The edge index keeps the two directions of one relation apart.
            item.key = QStringLiteral("relation:%1:%2").arg(relation.relation.id).arg(e);
            item.rect = *edge.labelRect;
            item.label = nameOf(edge.fromId) + QStringLiteral(" 对 ") + nameOf(edge.toId) + QStringLiteral(" 的称谓：")
                         + edge.label;
            item.enabled = p.interactive;
            if (p.interactive && p.onActivateRelation) {
                item.onTap = [callback = p.onActivateRelation, record = relation.relation] { callback(record); };
            }
            result.append(item);
        }
    }
    return result;
}

// ---- accessibility -----------------------------------------------------------------

CharacterGraphAccessibleButton::CharacterGraphAccessibleButton(QWidget *host, CharacterGraphSemanticsNode node,
                                                               CanvasToWidget toWidget)
    : m_host(host), m_node(std::move(node)), m_toWidget(std::move(toWidget))
{
}

// The `QPointer` turns null when the widget is destroyed, so an interface still held by a client
// reports itself invalid instead of reaching a dead host.
bool CharacterGraphAccessibleButton::isValid() const { return !m_host.isNull(); }

QWindow *CharacterGraphAccessibleButton::window() const
{
    QWidget *top = m_host ? m_host->window() : nullptr;
    return top ? top->windowHandle() : nullptr;
}

QAccessibleInterface *CharacterGraphAccessibleButton::parent() const
{
    return m_host ? QAccessible::queryAccessibleInterface(m_host.data()) : nullptr;
}

QString CharacterGraphAccessibleButton::text(QAccessible::Text t) const
{
    return t == QAccessible::Name ? m_node.label : QString();
}

QRect CharacterGraphAccessibleButton::rect() const
{
    if (!m_host) return {};
    // The mapping is applied on each call, so the rectangle follows panning and zooming without a
    // rebuild.
    const QRectF local = m_toWidget ? m_toWidget(m_node.rect) : m_node.rect;
    // Rounds outwards to cover the whole box: x from 10.4 to 30.7 becomes 10 to 31, a width of 21.
    const QRect inWidget = local.toAlignedRect();
    return QRect(m_host->mapToGlobal(inWidget.topLeft()), inWidget.size());
}

QAccessible::State CharacterGraphAccessibleButton::state() const
{
    QAccessible::State s;
    s.disabled = !m_node.enabled;
    s.selectable = true;
    s.selected = m_node.selected;
    s.focusable = m_node.enabled;
    return s;
}

void *CharacterGraphAccessibleButton::interface_cast(QAccessible::InterfaceType type)
{
    // With two base classes the cast matters: the caller reads the returned pointer as the action
    // interface, whose address within the object differs from `this`.
    if (type == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface *>(this);
    return nullptr;
}

QStringList CharacterGraphAccessibleButton::actionNames() const
{
    if (!m_node.enabled || !m_node.onTap) return {};
    return {pressAction()};
}

void CharacterGraphAccessibleButton::doAction(const QString &actionName)
{
    // Repeats the conditions of `actionNames`, since a client may ask for an action that was not
    // offered.
    if (actionName == pressAction() && m_node.enabled && m_node.onTap) m_node.onTap();
}

CharacterGraphAccessibleChildren::~CharacterGraphAccessibleChildren() { clear(); }

void CharacterGraphAccessibleChildren::clear()
{
    // The list is emptied before anything is deleted, so a query arriving meanwhile through `at`
    // or `indexOf` finds no dying child.
    const QList<CharacterGraphAccessibleButton *> old = std::exchange(m_children, {});
    for (CharacterGraphAccessibleButton *child : old) {
        // Deletion goes through the toolkit by id because it owns the registered interfaces; a
        // plain `delete` would leave its cache pointing at freed memory.
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(child));
    }
}

void CharacterGraphAccessibleChildren::rebuild(QWidget *host, const QList<CharacterGraphSemanticsNode> &nodes,
                                               const CharacterGraphAccessibleButton::CanvasToWidget &toWidget)
{
    // The old children are destroyed here, so pointers and indexes obtained before a rebuild must
    // not be used after it.
    clear();
    m_children.reserve(nodes.size());
    for (const CharacterGraphSemanticsNode &node : nodes) {
        auto *child = new CharacterGraphAccessibleButton(host, node, toWidget);
        QAccessible::registerAccessibleInterface(child); // the toolkit owns it from here
        m_children.append(child);
    }
}

int CharacterGraphAccessibleChildren::indexOf(const QAccessibleInterface *child) const
{
    for (int i = 0; i < m_children.size(); ++i) {
        if (m_children[i] == child) return i;
    }
    return -1;
}
