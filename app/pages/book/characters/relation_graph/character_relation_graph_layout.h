#pragma once

// The geometry of one batch of the relation graph: a box per character, a routed line
// per relation with a label box on each side, and the canvas size, all in one canvas
// coordinate space (logical pixels, x to the right, y downwards, from (0, 0)).
// A layout never changes once made: `build` and `refreshEntities` return new ones,
// shared as std::shared_ptr<const CharacterRelationGraphLayout> so that "the same
// layout" is a pointer comparison.

#include "entity/character/book_character_entity.h"
#include "entity/character/book_character_relation_entity.h"

#include <QHash>

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class QFont;

// A text laid out on one line at most, an overflow ending in "…".
struct CharacterGraphText {
    QString text; // as shown (elided)
    double width = 0;
    double height = 0;
};

// Measures (and elides) a name (`label` false: 13 px, weight 500) or a relation label
// (`label` true: 11 px, weight 400) at the text scale and font family, to `maxWidth`.
// One measurer serves the layout, the label placement and the painter, so tests can
// fix the metrics.
using CharacterGraphTextMeasurer = std::function<CharacterGraphText(
    const QString &text, double textScale, const QString &fontFamily, double maxWidth, bool label)>;

// The toolkit's measurement: QFontMetricsF of the family ("Noto Sans CJK SC" when
// empty) at the scaled pixel size; the height is the pixel size × 1.2.
CharacterGraphText characterGraphMeasureText(const QString &text, double textScale, const QString &fontFamily,
                                             double maxWidth, bool label);
QFont characterGraphFont(double textScale, const QString &fontFamily, bool label);

// The trimmed name, or "未命名角色" when that is empty.
QString characterGraphName(const BookCharacterEntity &character);

struct CharacterGraphNode {
    BookCharacterEntity character;
    QRectF rect;
};

// One direction of a relation.
struct CharacterGraphEdge {
    QString fromId; // the character who uses the label to address the other
    QString toId;
    QList<QPointF> path; // from the edge of `from`'s box to the edge of `to`'s; empty: no route
    QString label; // trimmed, may be empty
    std::optional<QRectF> labelRect; // the three label fields are set together, or none
    std::optional<QPointF> labelDirection;
    std::optional<QPointF> labelAnchor;
};

struct CharacterGraphRelation {
    BookCharacterRelationEntity relation;
    std::array<CharacterGraphEdge, 2> edges; // A to B (the routed path), then B to A (reversed)
};

class CharacterRelationGraphLayout {
public:
    static constexpr double kMargin = 56;
    static constexpr double kNameMaxWidth = 166;

    QSizeF size{1, 1};
    QList<CharacterGraphNode> nodes; // painting order; hit testing goes the other way
    QList<CharacterGraphRelation> relations; // by relation id
    QString hubCharacterId;

    using Shared = std::shared_ptr<const CharacterRelationGraphLayout>;

    // 1 × 1, no nodes, no relations, no hub.
    static Shared empty();

    // Lays out one batch. `minimumSize` is the size below which the canvas does not
    // shrink; `previousRects` holds the boxes characters had in the previous layout
    // (empty for a first layout).
    static Shared build(const QList<BookCharacterEntity> &characters,
                        const QList<BookCharacterRelationEntity> &relations, double textScale,
                        const QString &fontFamily, QSizeF minimumSize, const QHash<QString, QRectF> &previousRects,
                        const CharacterGraphTextMeasurer &measure = characterGraphMeasureText);

    // The same geometry with fresh records; every node id and relation id must be present.
    Shared refreshEntities(const QList<BookCharacterEntity> &characters,
                           const QList<BookCharacterRelationEntity> &relations) const;

    // The union of the node boxes, the first-edge paths and the placed label boxes;
    // (0, 0, 1, 1) without nodes.
    QRectF contentBounds() const;

    struct Hit {
        QString characterId; // empty: none
        std::optional<BookCharacterRelationEntity> relation;
        bool isEmpty() const { return characterId.isEmpty() && !relation; }
    };
    // What lies under a canvas point: a box, else a label box (inflated by 3), else the
    // nearest line closer than `tolerance`.
    Hit hitTest(QPointF point, double tolerance) const;

    int nodeIndex(const QString &characterId) const { return m_nodeIndex.value(characterId, -1); }
    const CharacterGraphNode *node(const QString &characterId) const;

    // Box size of a character: the measured name (max width 166) plus 28 × 20, at least 72 × 42.
    static QSizeF boxSize(const BookCharacterEntity &character, double textScale, const QString &fontFamily,
                          const CharacterGraphTextMeasurer &measure = characterGraphMeasureText);

    // Fills the id index after `nodes` was filled by hand (tests, the builder).
    void indexNodes();

private:
    QHash<QString, int> m_nodeIndex;
};

// The union of a non-empty list of rectangles.
QRectF characterGraphBounds(const QList<QRectF> &rects);
