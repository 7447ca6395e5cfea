/*
 * Builds character and relation records with chosen ids and turns results back into id lists and
 * rectangles that tests can compare. The records feed the projection, the layout or the view
 * state. fixedGraphText is the measuring function given to the layout, directly by buildGraphFixed
 * or through the view state's constructor.
 */
#pragma once

// Records and a fixed text measurer for the relation graph tests: every code unit is 12
// wide at scale 1 and the line height is the pixel size × 1.2, so box sizes do not
// depend on the fonts installed.

#include "pages/book/characters/relation_graph/character_relation_graph_layout.h"

#include <QStringList>

namespace relationgraph {

inline CharacterGraphText fixedGraphText(const QString &text, double textScale, const QString &, double maxWidth,
                                         bool label)
{
    const double unit = 12 * textScale;
    CharacterGraphText out;
    out.text = text;
    if (text.size() * unit > maxWidth) {
        // One unit is kept for the ellipsis: six units at scale 1 in a width of 40 give 3 - 1 = 2
        // units plus the ellipsis, 36 wide. At scale 1, under 24 only the ellipsis is left, and
        // under 12 it is wider than maxWidth.
        const qsizetype fits = std::max<qsizetype>(0, qsizetype(maxWidth / unit) - 1);
        out.text = text.left(fits) + QStringLiteral("…");
    }
    out.width = out.text.size() * unit;
    out.height = (label ? 11 : 13) * textScale * 1.2;
    return out;
}

inline BookCharacterEntity graphCharacter(const QString &id, const QString &name = QStringLiteral("甲"), qint64 sort = 0,
                                     qint64 createdAt = 0)
{
    BookCharacterEntity c;
    c.id = id;
    c.bookId = QStringLiteral("book");
    c.name = name;
    c.sort = sort;
    c.createdAt = createdAt;
    return c;
}

inline BookCharacterRelationEntity graphRelation(const QString &id, const QString &a, const QString &b,
                                            const QString &aToB = {}, const QString &bToA = {})
{
    BookCharacterRelationEntity r;
    r.id = id;
    r.bookId = QStringLiteral("book");
    r.characterAId = a;
    r.characterBId = b;
    r.aToBLabel = aToB;
    r.bToALabel = bToA;
    return r;
}

// Keeps order and duplicates, so comparing the result with a list of ids checks the sequence too.
template <typename Record> QStringList graphIdsOf(const QList<Record> &records)
{
    QStringList ids;
    for (const Record &r : records) ids.append(r.id);
    return ids;
}

inline CharacterRelationGraphLayout::Shared buildGraphFixed(const QList<BookCharacterEntity> &characters,
                                                       const QList<BookCharacterRelationEntity> &relations,
                                                       const QHash<QString, QRectF> &previous = {},
                                                       QSizeF minimum = {})
{
    return CharacterRelationGraphLayout::build(characters, relations, 1, {}, minimum, previous, fixedGraphText);
}

// Keyed by id, so two layouts compare equal whatever order their nodes are in.
inline QHash<QString, QRectF> graphRectsOf(const CharacterRelationGraphLayout &layout)
{
    QHash<QString, QRectF> rects;
    for (const CharacterGraphNode &node : layout.nodes) rects.insert(node.character.id, node.rect);
    return rects;
}

} // namespace relationgraph
