/*
 * Turns characters and relations into a finished picture geometry: one box per character, one
 * routed line per relation, and labels along the lines. build merges the records and ranks
 * characters by how many others they are linked to. It then places boxes either afresh or around
 * their previous positions, and only afterwards routes lines and places labels, since both depend
 * on final boxes. Placement avoids randomness and hash order, so the same input gives the same
 * picture. The finished layout is shared as a constant; hit testing and bounds read it, and new
 * records are swapped in on a copy.
 */
#include "pages/book/characters/relation_graph/character_relation_graph_layout.h"

#include "pages/book/characters/relation_graph/character_relation_graph_routing.h"

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

// ---- text --------------------------------------------------------------------------

QFont characterGraphFont(double textScale, const QString &fontFamily, bool label)
{
    QFont font(fontFamily.isEmpty() ? QStringLiteral("Noto Sans CJK SC") : fontFamily);
    // Rounded to whole pixels: a name at scale 1.25 is 13 × 1.25 = 16.25, so 16. The floor of 1
    // matters because QFont rejects a pixel size of zero or less.
    font.setPixelSize(std::max(1, int(std::lround((label ? 11 : 13) * textScale))));
    font.setWeight(label ? QFont::Normal : QFont::Medium);
    return font;
}

// Elides the text to maxWidth and returns what is left with its size. Results are remembered per
// font, so repeated calls cost a hash lookup.
CharacterGraphText characterGraphMeasureText(const QString &text, double textScale, const QString &fontFamily,
                                             double maxWidth, bool label)
{
    // Font metrics are not free to make; a layout measures up to 320 texts in a few fonts.
    // One set per thread: a worker draws the view's picture while the UI thread lays out.
    struct GraphMetricsCache {
        // The family as requested, possibly empty, not the fallback characterGraphFont picks.
        QString family;
        double scale = -1;
        bool label = false;
        std::optional<QFontMetricsF> metrics;
        int pixelSize = 0;
        // Texts measured in this font at a width: labels repeat ("师父" on many lines), and
        // a box is measured by the layout and again by the painter.
        QHash<std::pair<QString, double>, CharacterGraphText> measured;
    };
    // Names and labels have a slot each, so alternating between them does not throw the metrics
    // away. Alternating between two scales or families of the same kind does.
    thread_local GraphMetricsCache caches[2];
    GraphMetricsCache &cache = caches[label ? 1 : 0];
    if (!cache.metrics || cache.family != fontFamily || cache.scale != textScale) {
        const QFont font = characterGraphFont(textScale, fontFamily, label);
        cache.family = fontFamily;
        cache.scale = textScale;
        cache.metrics.emplace(font);
        cache.pixelSize = font.pixelSize();
        // The key holds only text and width, so results from the old font would otherwise be
        // returned for the new one.
        cache.measured.clear();
    }
    // A negative width counts as zero, and is also stored under the zero key.
    const double room = std::max(0.0, maxWidth);
    const std::pair<QString, double> key(text, room);
    if (const auto found = cache.measured.constFind(key); found != cache.measured.constEnd()) return *found;
    CharacterGraphText result;
    result.text = cache.metrics->elidedText(text, Qt::ElideRight, room);
    // Even an elided text can be wider than a very small room; the cap keeps the width within what
    // the caller allowed.
    result.width = std::min(cache.metrics->horizontalAdvance(result.text), room);
    // Line height follows from the pixel size, not from the font's own ascent and descent: 13 px
    // gives 15.6.
    result.height = cache.pixelSize * 1.2;
    // Bounds memory by dropping everything at once; the cost is measuring again, never a wrong
    // result.
    if (cache.measured.size() >= 4096) cache.measured.clear();
    cache.measured.insert(key, result);
    return result;
}

QString characterGraphName(const BookCharacterEntity &character)
{
    const QString name = BookCharacterEntity::trimmedName(character.name);
    return name.isEmpty() ? QStringLiteral("未命名角色") : name;
}

// ---- records -----------------------------------------------------------------------

CharacterRelationGraphLayout::Shared CharacterRelationGraphLayout::empty()
{
    // One instance for the whole process, so "nothing to show" is a valid layout and not a null
    // pointer.
    static const Shared emptyLayout = std::make_shared<const CharacterRelationGraphLayout>();
    return emptyLayout;
}

// Must run again whenever nodes are added, removed or reordered, because lookups by id return
// positions in that list. Replacing a record under the same id leaves the index valid.
void CharacterRelationGraphLayout::indexNodes()
{
    m_nodeIndex.clear();
    for (int i = 0; i < nodes.size(); ++i) m_nodeIndex.insert(nodes[i].character.id, i);
}

const CharacterGraphNode *CharacterRelationGraphLayout::node(const QString &characterId) const
{
    const int i = nodeIndex(characterId);
    // The pointer leads into this layout's own list, so it lives no longer than the layout.
    return i < 0 ? nullptr : &nodes[i];
}

QSizeF CharacterRelationGraphLayout::boxSize(const BookCharacterEntity &character, double textScale,
                                             const QString &fontFamily, const CharacterGraphTextMeasurer &measure)
{
    const CharacterGraphText text = measure(characterGraphName(character), textScale, fontFamily, kNameMaxWidth, false);
    // Padding first, then a minimum: a text 100 wide gives 128, one 30 wide gives 58 and is raised
    // to 72. A name at scale 1 is 15.6 + 20 = 35.6 high, raised to 42.
    return QSizeF(std::max(text.width + 28, 72.0), std::max(text.height + 20, 42.0));
}

// The list must not be empty, since the first rectangle seeds the result. Rectangles of zero size
// count too, which QRectF::united would ignore; contentBounds relies on this for its path points.
QRectF characterGraphBounds(const QList<QRectF> &rects)
{
    double left = rects.front().left(), top = rects.front().top();
    double right = rects.front().right(), bottom = rects.front().bottom();
    for (const QRectF &r : rects) {
        left = std::min(left, r.left());
        top = std::min(top, r.top());
        right = std::max(right, r.right());
        bottom = std::max(bottom, r.bottom());
    }
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

// Swaps newer records into a copy and leaves this layout untouched. Geometry is not recomputed:
// boxes, paths and label texts stay as built, so a change of name or of links needs build instead.
// Records missing from the lists keep their old content, and new ones are not added.
CharacterRelationGraphLayout::Shared CharacterRelationGraphLayout::refreshEntities(
    const QList<BookCharacterEntity> &characters, const QList<BookCharacterRelationEntity> &relations) const
{
    auto fresh = std::make_shared<CharacterRelationGraphLayout>(*this);
    QHash<QString, const BookCharacterEntity *> characterById;
    // Pointers into the caller's list, used only during this call. With duplicate ids the later
    // record wins, as in build.
    for (const BookCharacterEntity &c : characters) characterById.insert(c.id, &c);
    QHash<QString, const BookCharacterRelationEntity *> relationById;
    for (const BookCharacterRelationEntity &r : relations) relationById.insert(r.id, &r);
    for (CharacterGraphNode &node : fresh->nodes) {
        if (const auto *record = characterById.value(node.character.id)) node.character = *record;
    }
    for (CharacterGraphRelation &relation : fresh->relations) {
        if (const auto *record = relationById.value(relation.relation.id)) relation.relation = *record;
    }
    return fresh;
}

QRectF CharacterRelationGraphLayout::contentBounds() const
{
    // A 1 × 1 area rather than an empty one, so the result has a usable width and height.
    if (nodes.isEmpty()) return QRectF(0, 0, 1, 1);
    QList<QRectF> parts;
    for (const CharacterGraphNode &node : nodes) parts.append(node.rect);
    for (const CharacterGraphRelation &relation : relations) {
        // The path of edge 0 is enough: build gives edge 1 the same points in reverse.
        for (const QPointF &p : relation.edges[0].path) parts.append(QRectF(p, QSizeF(0, 0)));
        for (const CharacterGraphEdge &edge : relation.edges) {
            if (edge.labelRect) parts.append(*edge.labelRect);
        }
    }
    return characterGraphBounds(parts);
}

// Finds what lies at a point in layout coordinates: boxes first, then labels, then lines, so a
// line passing near a box never takes its hit. At most one of the two fields of the hit is set.
CharacterRelationGraphLayout::Hit CharacterRelationGraphLayout::hitTest(QPointF point, double tolerance) const
{
    const auto holds = [&](const QRectF &r) {
        // Left and top edges belong to the rectangle, right and bottom do not, so a point on a
        // border shared by two boxes hits just one.
        return r.left() <= point.x() && point.x() < r.right() && r.top() <= point.y() && point.y() < r.bottom();
    };
    Hit hit;
    // Backwards, so that of two overlapping items the later one in the list wins.
    for (qsizetype i = nodes.size() - 1; i >= 0; --i) {
        if (holds(nodes[i].rect)) {
            hit.characterId = nodes[i].character.id;
            return hit;
        }
    }
    for (qsizetype i = relations.size() - 1; i >= 0; --i) {
        for (int e = 1; e >= 0; --e) {
            const auto &box = relations[i].edges[e].labelRect;
            if (box && holds(characterGraphInflate(*box, 3))) {
                hit.relation = relations[i].relation;
                return hit;
            }
        }
    }
    // Starting at the tolerance makes it a strict limit: with 8, lines at distances 5 and 3 yield
    // the one at 3, and a line at exactly 8 is no hit. On a tie the later relation stays, being
    // visited first.
    double best = tolerance;
    for (qsizetype i = relations.size() - 1; i >= 0; --i) {
        const QList<QPointF> &path = relations[i].edges[0].path;
        for (int s = 1; s < path.size(); ++s) {
            const double distance = characterGraphDistanceToSegment(point, path[s - 1], path[s]);
            if (distance < best) {
                best = distance;
                hit.relation = relations[i].relation;
            }
        }
    }
    return hit;
}

// ---- build -------------------------------------------------------------------------

namespace {

// Working data of one build. A slot is a position in `characters`; neighbours, sizes and rank are
// indexed by it.
struct GraphBuildState {
    QList<BookCharacterEntity> characters; // by id, a later record replacing an earlier one
    QHash<QString, int> slot;
    // Sets, so several relations between the same two characters count as one link.
    QList<QSet<int>> neighbours;
    QList<QSizeF> sizes;
    QList<int> order; // compareIds order of the slots
    QList<int> rank; // position of each slot in `order`
};

// The margin is 56; the small allowance keeps a box at exactly 56 from failing after its centre
// was computed and turned back into a corner. Only left and top are tested because the canvas
// grows to the right and downwards.
bool graphRectHoldsMargin(const QRectF &r) { return r.left() >= 55.999999 && r.top() >= 55.999999; }

QRectF graphBoxAround(QPointF centre, QSizeF size)
{
    return QRectF(centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height());
}

// Both boxes are grown, so the gap asked for is twice `inflate`: 30 demands 60 between them.
bool graphOverlapsAny(const QRectF &box, const QList<QRectF> &placed, double inflate)
{
    const QRectF grown = characterGraphInflate(box, inflate);
    for (const QRectF &other : placed) {
        if (characterGraphRectsOverlap(grown, characterGraphInflate(other, inflate))) return true;
    }
    return false;
}

// The cells of ring r around the origin, a from −r to r and b from −r to r within it.
template <typename Visit> void graphVisitRing(int r, Visit visit)
{
    for (int a = -r; a <= r; ++a) {
        for (int b = -r; b <= r; ++b) {
            // Keeps only the square's border: ring 0 is the origin alone, ring 1 its 8 neighbours.
            if (std::max(std::abs(a), std::abs(b)) == r) visit(a, b);
        }
    }
}

// One connected group laid out in its own coordinates: a golden-angle seed, a force
// simulation, then a snap to free grid cells.
QList<QRectF> graphLayoutComponent(const GraphBuildState &state, const QList<int> &group)
{
    // The boxes returned run parallel to `group`. They lie around the origin and may have negative
    // coordinates; graphFreshLayout shifts them.
    const int n = int(group.size());
    QList<QPointF> position(n);
    const double goldenAngle = std::numbers::pi * (3 - std::sqrt(5.0));
    for (int i = 0; i < n; ++i) {
        const double theta = i * goldenAngle;
        // The square root spreads the seeds evenly over the disc: the first sits at the origin,
        // the fifth (i = 4) at radius 280. Distinct seeds matter, as coincident points would have
        // no direction to part in.
        const double radius = std::sqrt(double(i)) * 140;
        position[i] = QPointF(radius * std::cos(theta), radius * std::sin(theta));
    }
    if (n > 1) {
        QList<QPointF> displacement(n);
        for (int iteration = 0; iteration < 90; ++iteration) {
            // Forces are summed for all pairs before anyone moves, so each pair is judged on the
            // positions of the same round.
            std::fill(displacement.begin(), displacement.end(), QPointF());
            for (int j = 0; j < n; ++j) {
                for (int k = j + 1; k < n; ++k) {
                    const QPointF delta = position[k] - position[j];
                    // Keeps the divisions below finite when two points nearly coincide.
                    const double d = std::max(std::hypot(delta.x(), delta.y()), 1.0);
                    const QPointF u = delta / d;
                    const bool linked = state.neighbours[group[j]].contains(group[k]);
                    // Positive pulls together, negative pushes apart. Linked at 290: 0.025 × 100 −
                    // 0.08 ≈ 2.42, a pull; linked at 100: −2.25 − 0.65 = −2.9, a push. Unlinked
                    // pairs only repel.
                    const double force = (linked ? 0.025 * (d - 190) : 0.0) - 6500 / (d * d);
                    displacement[j] += u * force;
                    displacement[k] -= u * force;
                }
            }
            for (int i = 0; i < n; ++i) {
                // A weak pull to the origin stops unlinked members from drifting outwards without
                // end.
                QPointF step = displacement[i] - position[i] * 0.004;
                const double length = std::hypot(step.x(), step.y());
                // Caps a move at 18 per round, so strong forces cannot throw a point far off; a
                // step of 36 is halved.
                if (length > 18) step *= 18 / length;
                position[i] += step;
            }
        }
    }

    double cw = 0, ch = 0;
    for (int id : group) {
        cw = std::max(cw, state.sizes[id].width());
        ch = std::max(ch, state.sizes[id].height());
    }
    // The cell fits the largest box plus 76, so boxes in different cells cannot touch whatever
    // their sizes. A largest box of 128 × 42 gives cells of 204 × 118.
    cw += 76;
    ch += 76;
    QSet<QPair<qint64, qint64>> taken;
    QList<QRectF> boxes(n);
    for (int i = 0; i < n; ++i) {
        const qint64 gx = std::llround(position[i].x() / cw);
        const qint64 gy = std::llround(position[i].y() / ch);
        bool done = false;
        // Searches outwards from the nearest cell. At most n − 1 cells are taken when a box is
        // placed, so a free one turns up within these rings and no entry of `boxes` stays unset.
        for (int r = 0; r <= n && !done; ++r) {
            double bestDistance = std::numeric_limits<double>::infinity();
            QPair<qint64, qint64> best;
            graphVisitRing(r, [&](int a, int b) {
                const QPair<qint64, qint64> cell(gx + a, gy + b);
                if (taken.contains(cell)) return;
                const double dx = cell.first * cw - position[i].x(), dy = cell.second * ch - position[i].y();
                const double distance = dx * dx + dy * dy;
                // On equal distance the cell visited first stays, which keeps the result
                // repeatable.
                if (distance < bestDistance) {
                    bestDistance = distance;
                    best = cell;
                }
            });
            if (bestDistance < std::numeric_limits<double>::infinity()) {
                taken.insert(best);
                boxes[i] = graphBoxAround(QPointF(best.first * cw, best.second * ch), state.sizes[group[i]]);
                done = true;
            }
        }
    }
    return boxes;
}

// Splits the characters into connected groups, lays out each alone, then sets the groups in rows
// from left to right.
void graphFreshLayout(const GraphBuildState &state, QList<CharacterGraphNode> &nodes)
{
    const int count = int(state.characters.size());
    QList<bool> visited(count, false);
    QList<QList<int>> groups;
    for (int id : state.order) {
        if (visited[id]) continue;
        visited[id] = true;
        QList<int> group{id};
        // Breadth-first walk with the group as its own queue. It goes by index because the list
        // grows inside the loop, which would invalidate iterators.
        for (int head = 0; head < group.size(); ++head) {
            QList<int> next(state.neighbours[group[head]].cbegin(), state.neighbours[group[head]].cend());
            // A QSet has no fixed order; sorting by rank makes the seeds, and with them the
            // picture, repeatable.
            std::sort(next.begin(), next.end(), [&](int a, int b) { return state.rank[a] < state.rank[b]; });
            for (int neighbour : next) {
                if (visited[neighbour]) continue;
                visited[neighbour] = true;
                group.append(neighbour);
            }
        }
        groups.append(group);
    }

    QList<QList<QRectF>> boxes;
    QList<QRectF> unions;
    double area = 0;
    for (const QList<int> &group : groups) {
        boxes.append(graphLayoutComponent(state, group));
        unions.append(characterGraphBounds(boxes.back()));
        area += (unions.back().width() + 100) * (unions.back().height() + 100);
    }
    // Aims at a block slightly wider than high: a padded area of 1,000,000 gives rows of 1150.
    const double rowWidth = std::max(std::sqrt(area) * 1.15, 420.0);
    double x = 56, y = 56, rowHeight = 0;
    for (int g = 0; g < groups.size(); ++g) {
        const QRectF bounds = unions[g];
        // The first group of a row stays even if it is wider than the row; otherwise it would
        // leave an empty row above.
        if (x > 56 && x + bounds.width() > rowWidth) {
            y += rowHeight + 100;
            x = 56;
            rowHeight = 0;
        }
        // Brings the group's top left corner to the row position, so no box starts left of or
        // above 56.
        const QPointF shift = QPointF(x, y) - bounds.topLeft();
        for (int i = 0; i < groups[g].size(); ++i) {
            nodes.append({state.characters[groups[g][i]], boxes[g][i].translated(shift)});
        }
        rowHeight = std::max(rowHeight, bounds.height());
        x += bounds.width() + 100;
    }
}

// Characters keep their previous boxes where those still fit; the others are placed on
// the free grid position nearest their old centre, their placed neighbours or the rest.
void graphReuseLayout(const GraphBuildState &state, const QHash<QString, QRectF> &previousRects,
                      QList<CharacterGraphNode> &nodes)
{
    QList<QRectF> placed;
    QList<int> kept;
    QList<int> pending;
    QHash<int, QRectF> box;
    // Best connected first, so when two old places now collide the character with more links keeps
    // its own.
    for (int id : state.order) {
        const auto previous = previousRects.constFind(state.characters[id].id);
        if (previous == previousRects.cend()) {
            pending.append(id);
            continue;
        }
        // The old centre with the current size: a longer name widens the box in place, and may
        // push a character into `pending`.
        const QRectF candidate = graphBoxAround(previous->center(), state.sizes[id]);
        if (graphRectHoldsMargin(candidate) && !graphOverlapsAny(candidate, placed, 30)) {
            placed.append(candidate);
            kept.append(id);
            box.insert(id, candidate);
        } else {
            pending.append(id);
        }
    }

    double maxWidth = 0, maxHeight = 0;
    for (const QSizeF &size : state.sizes) {
        maxWidth = std::max(maxWidth, size.width());
        maxHeight = std::max(maxHeight, size.height());
    }
    // The step exceeds the 60 gap demanded between boxes, so neighbouring grid positions do not
    // block each other.
    const double stepX = maxWidth + 76, stepY = maxHeight + 76;
    const int count = int(state.characters.size());
    QList<int> placedIds;
    for (int id : pending) {
        QPointF target;
        const auto previous = previousRects.constFind(state.characters[id].id);
        if (previous != previousRects.cend()) {
            target = previous->center();
        } else {
            QPointF sum;
            int known = 0;
            // `box` also holds characters placed earlier in this loop, so a newcomer can settle
            // beside another newcomer.
            for (int neighbour : state.neighbours[id]) {
                const auto at = box.constFind(neighbour);
                if (at == box.cend()) continue;
                sum += at->center();
                ++known;
            }
            if (known > 0) {
                // The mean of the neighbours' centres: (100, 100) and (300, 100) give (200, 100).
                // Ring 0 tries that very spot before moving outwards.
                target = sum / known;
            } else if (!placed.isEmpty()) {
                target = characterGraphBounds(placed).center();
            } else {
                target = QPointF(stepX, stepY);
            }
        }
        std::optional<QRectF> chosen;
        // A ring is scanned to its end even after a fit, so the nearest fit of that ring wins.
        for (int r = 0; r <= count + 2 && !chosen; ++r) {
            double bestDistance = std::numeric_limits<double>::infinity();
            graphVisitRing(r, [&](int a, int b) {
                const QPointF centre(target.x() + a * stepX, target.y() + b * stepY);
                const QRectF candidate = graphBoxAround(centre, state.sizes[id]);
                if (!graphRectHoldsMargin(candidate) || graphOverlapsAny(candidate, placed, 30)) return;
                const QPointF d = centre - target;
                const double distance = d.x() * d.x() + d.y() * d.y();
                if (distance < bestDistance) {
                    bestDistance = distance;
                    chosen = candidate;
                }
            });
        }
        // Last resort when every ring was crowded or outside the margin: right of everything
        // placed, which is free by construction.
        if (!chosen) {
            const QPointF corner = placed.isEmpty() ? QPointF(56, 56)
                                                    : QPointF(characterGraphBounds(placed).right() + 76, 56);
            chosen = QRectF(corner, state.sizes[id]);
        }
        placed.append(*chosen);
        box.insert(id, *chosen);
        placedIds.append(id);
    }
    for (int id : kept) nodes.append({state.characters[id], box.value(id)});
    for (int id : placedIds) nodes.append({state.characters[id], box.value(id)});
}

} // namespace

// Order matters here: merging gives the slots, links give the ranking, ranking steers placement,
// and routing and labels need the final boxes and canvas size.
CharacterRelationGraphLayout::Shared CharacterRelationGraphLayout::build(
    const QList<BookCharacterEntity> &characters, const QList<BookCharacterRelationEntity> &relations,
    double textScale, const QString &fontFamily, QSizeF minimumSize, const QHash<QString, QRectF> &previousRects,
    const CharacterGraphTextMeasurer &measure)
{
    GraphBuildState state;
    for (const BookCharacterEntity &character : characters) {
        const auto found = state.slot.constFind(character.id);
        if (found != state.slot.cend()) {
            // The later record takes over the earlier one's slot, so `slot` stays correct.
            state.characters[*found] = character;
        } else {
            state.slot.insert(character.id, int(state.characters.size()));
            state.characters.append(character);
        }
    }
    if (state.characters.isEmpty()) return empty();
    const int count = int(state.characters.size());

    QList<const BookCharacterRelationEntity *> kept;
    for (const BookCharacterRelationEntity &relation : relations) {
        // A relation of a character with itself cannot be drawn; the projection drops them too.
        if (relation.characterAId == relation.characterBId) continue;
        // Both ends must be present. QHash::value would return 0 for an unknown id below and tie
        // the relation to the first character.
        if (state.slot.contains(relation.characterAId) && state.slot.contains(relation.characterBId)) {
            kept.append(&relation);
        }
    }
    // Makes routing and label placement independent of the order in which relations arrive.
    std::stable_sort(kept.begin(), kept.end(), [](const auto *a, const auto *b) { return a->id < b->id; });

    state.neighbours.resize(count);
    for (const BookCharacterRelationEntity *relation : kept) {
        const int a = state.slot.value(relation->characterAId), b = state.slot.value(relation->characterBId);
        state.neighbours[a].insert(b);
        state.neighbours[b].insert(a);
    }
    state.order.resize(count);
    for (int i = 0; i < count; ++i) state.order[i] = i;
    // Most distinct neighbours first, then by id. As ids are unique after merging, no two slots
    // compare equal and the order is fully determined.
    std::sort(state.order.begin(), state.order.end(), [&](int a, int b) {
        if (state.neighbours[a].size() != state.neighbours[b].size()) {
            return state.neighbours[a].size() > state.neighbours[b].size();
        }
        return state.characters[a].id < state.characters[b].id;
    });
    state.rank.resize(count);
    for (int i = 0; i < count; ++i) state.rank[state.order[i]] = i;
    state.sizes.reserve(count);
    for (const BookCharacterEntity &character : state.characters) {
        state.sizes.append(boxSize(character, textScale, fontFamily, measure));
    }

    auto layout = std::make_shared<CharacterRelationGraphLayout>();
    // The best connected character; without any relations, the one with the smallest id.
    layout->hubCharacterId = state.characters[state.order.front()].id;
    bool reuse = false;
    // A single character known from before is enough to keep the old arrangement; the rest are
    // fitted in around it.
    for (auto it = previousRects.cbegin(); it != previousRects.cend() && !reuse; ++it) reuse = state.slot.contains(it.key());
    if (reuse) {
        graphReuseLayout(state, previousRects, layout->nodes);
    } else {
        graphFreshLayout(state, layout->nodes);
    }
    // Needed before the loop below, which looks up both ends of each relation by id.
    layout->indexNodes();

    QList<QRectF> boxes;
    for (const CharacterGraphNode &node : layout->nodes) boxes.append(node.rect);
    const QRectF all = characterGraphBounds(boxes);
    // The minimum size can only enlarge the canvas; boxes are not moved or centred in it.
    layout->size = QSizeF(std::max(all.right() + kMargin, minimumSize.width()),
                          std::max(all.bottom() + kMargin, minimumSize.height()));

    const CharacterGraphObstacleRouter router(layout->nodes, layout->size);
    layout->relations.reserve(kept.size());
    for (const BookCharacterRelationEntity *relation : kept) {
        const int a = layout->nodeIndex(relation->characterAId), b = layout->nodeIndex(relation->characterBId);
        CharacterGraphRelation graphRelation;
        graphRelation.relation = *relation;
        graphRelation.edges[0].path = router.route(a, b);
        graphRelation.edges[0].fromId = relation->characterAId;
        graphRelation.edges[0].toId = relation->characterBId;
        graphRelation.edges[0].label = relation->aToBLabel.trimmed();
        graphRelation.edges[1].fromId = relation->characterBId;
        graphRelation.edges[1].toId = relation->characterAId;
        // Both directions share one line. contentBounds and hitTest rely on this when they read
        // only the path of edge 0.
        graphRelation.edges[1].path = graphRelation.edges[0].path;
        std::reverse(graphRelation.edges[1].path.begin(), graphRelation.edges[1].path.end());
        graphRelation.edges[1].label = relation->bToALabel.trimmed();
        layout->relations.append(std::move(graphRelation));
    }
    // Comes last because it is given the routed paths of all relations along with the boxes.
    placeCharacterGraphLabels(layout->relations, layout->nodes, textScale, fontFamily, layout->size, measure);
    return layout;
}
