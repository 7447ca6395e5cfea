/*
 * Decides, for each update, whether the layout is rebuilt, refreshed or kept, and which transform
 * shows it. Inputs are reduced to comparable string lists, checked against the current state or a
 * remembered view, and the chosen layout is stored before the transform is worked out. The
 * transform comes from the first case that applies: fit request, focus request, remembered view,
 * continuity with the previous layout, or a default framing. Old layout, viewport and transform
 * are therefore read before they are overwritten.
 */
#include "pages/book/characters/relation_graph/character_relation_graph_view_state.h"

#include <algorithm>
#include <cmath>

namespace {

bool graphLayoutSharesCharacter(const CharacterRelationGraphLayout::Shared &layout,
                                const QList<BookCharacterEntity> &characters)
{
    if (!layout) return false;
    for (const BookCharacterEntity &c : characters) {
        if (layout->nodeIndex(c.id) >= 0) return true;
    }
    return false;
}

QTransform graphShifted(const QTransform &t, QPointF shift)
{
    // The translation is applied after scaling, so the shift is in viewport units and does not
    // depend on the zoom.
    return QTransform(t.m11(), t.m12(), t.m21(), t.m22(), t.dx() + shift.x(), t.dy() + shift.y());
}

bool graphPositive(QSizeF size) { return size.width() > 0 && size.height() > 0; }

} // namespace

QTransform CharacterRelationGraphViewState::centeredMatrix(QPointF centre, QSizeF viewport, double s)
{
    // For centre (100, 50), scale 2 and a 400 by 300 viewport the offsets are 0 and 50, which puts
    // the centre at (200, 150).
    return QTransform(s, 0, 0, s, viewport.width() / 2 - centre.x() * s, viewport.height() / 2 - centre.y() * s);
}

double CharacterRelationGraphViewState::largestScale(const QTransform &t)
{
    return std::max(std::hypot(t.m11(), t.m12()), std::hypot(t.m21(), t.m22()));
}

QStringList CharacterRelationGraphViewState::snapshotKeys() const
{
    QStringList keys;
    for (const auto &entry : m_snapshots) keys.append(entry.first);
    return keys;
}

void CharacterRelationGraphViewState::rememberView()
{
    // Nothing is worth remembering before the first complete update. This reads the current
    // members, so update must call it before replacing them.
    if (!m_hasViewKey || !m_layout || !m_hasInputs) return;
    // Removing the old entry first keeps one snapshot per key and moves the key to the newest end;
    // the oldest entries are dropped from the front.
    m_snapshots.erase(std::remove_if(m_snapshots.begin(), m_snapshots.end(),
                                     [&](const auto &entry) { return entry.first == m_viewKey; }),
                      m_snapshots.end());
    m_snapshots.append({m_viewKey, ViewSnapshot{m_layout, m_structure, m_textScale, m_fontFamily, m_transform, m_viewport}});
    while (m_snapshots.size() > kMaxSnapshots) m_snapshots.removeFirst();
}

void CharacterRelationGraphViewState::update(const CharacterGraphViewInputs &inputs, double textScale,
                                             const QString &fontFamily, QSizeF viewport)
{
    QList<BookCharacterEntity> characters = inputs.characters;
    QList<BookCharacterRelationEntity> relations = inputs.relations;
    // Sorting by id makes the comparison below independent of the order in which records arrive,
    // so reordering alone does not cause a rebuild.
    std::stable_sort(characters.begin(), characters.end(), [](const auto &a, const auto &b) { return a.id < b.id; });
    std::stable_sort(relations.begin(), relations.end(), [](const auto &a, const auto &b) { return a.id < b.id; });

    // Structure: what the geometry depends on. Appearance: the records themselves (the
    // load generation stands in for their identity) and the colours.
    QStringList structure, appearance;
    // The separator keeps field boundaries distinct: "ab" with "c" and "a" with "bc" would
    // otherwise join to the same text.
    const QChar sep(0x1f);
    appearance.append(QString::number(inputs.loadGeneration));
    for (const BookCharacterEntity &c : characters) {
        structure.append(QStringList{QStringLiteral("c"), c.id, c.name}.join(sep));
        appearance.append(c.id + sep + c.highlightColor);
    }
    for (const BookCharacterRelationEntity &r : relations) {
        structure.append(QStringList{QStringLiteral("r"), r.id, r.characterAId, r.characterBId, r.aToBLabel, r.bToALabel}.join(sep));
        appearance.append(r.id);
    }

    // The anchor search below compares old and new positions, so the old layout must be held past
    // the assignment to m_layout.
    const CharacterRelationGraphLayout::Shared previous = m_layout;
    const QSizeF oldViewport = m_viewport;
    QPointF oldSceneCentre;
    if (graphPositive(oldViewport)) {
        // The scene point in the middle of the old view, used later to find the node nearest to
        // it.
        oldSceneCentre = m_transform.inverted().map(QPointF(oldViewport.width() / 2, oldViewport.height() / 2));
    }

    const bool viewChanged = !m_hasViewKey || inputs.viewKey != m_viewKey;
    std::optional<ViewSnapshot> snapshot;
    if (viewChanged) {
        rememberView();
        for (qsizetype i = 0; i < m_snapshots.size(); ++i) {
            if (m_snapshots[i].first == inputs.viewKey) {
                snapshot = m_snapshots[i].second;
                // Taken out while the view is current; leaving the view stores it again with its
                // latest state.
                m_snapshots.removeAt(i);
                break;
            }
        }
    }
    const bool snapshotShares = snapshot && graphLayoutSharesCharacter(snapshot->layout, characters);
    // At this point m_focusId is still the focus of the last update. A snapshot is used if the new
    // focus is empty or unchanged, and if it still has a character in common.
    const bool usable = snapshotShares && (inputs.focusCharacterId.isEmpty() || inputs.focusCharacterId == m_focusId);

    const CharacterRelationGraphLayout::Shared base = usable ? snapshot->layout : previous;
    const bool baseKnown = usable || m_hasInputs;
    const QStringList &baseStructure = usable ? snapshot->structure : m_structure;
    const double baseScale = usable ? snapshot->textScale : m_textScale;
    const QString &baseFamily = usable ? snapshot->fontFamily : m_fontFamily;

    CharacterRelationGraphLayout::Shared next;
    const bool rebuild = !base || !baseKnown || structure != baseStructure || textScale != baseScale
                         || fontFamily != baseFamily;
    if (rebuild) {
        QHash<QString, QRectF> previousRects;
        QSizeF minimum;
        if (base) {
            // The old rectangles are passed to the new build by character id, and the old size as
            // a minimum only if some character remains.
            for (const CharacterGraphNode &node : base->nodes) previousRects.insert(node.character.id, node.rect);
            if (graphLayoutSharesCharacter(base, characters)) minimum = base->size;
        }
        next = CharacterRelationGraphLayout::build(characters, relations, textScale, fontFamily, minimum,
                                                   previousRects, m_measure);
        m_lastChange = LayoutChange::Rebuilt;
    } else if (viewChanged || appearance != m_appearance) {
        next = base->refreshEntities(characters, relations);
        m_lastChange = LayoutChange::Refreshed;
    } else {
        // Reached only with an unchanged view key, so no snapshot is involved and the previous
        // layout exists.
        next = previous;
        m_lastChange = LayoutChange::Kept;
    }

    m_layout = next;
    m_structure = structure;
    m_appearance = appearance;
    m_hasInputs = true;
    m_textScale = textScale;
    m_fontFamily = fontFamily;
    m_viewKey = inputs.viewKey;
    m_hasViewKey = true;
    m_focusId = inputs.focusCharacterId;
    m_viewport = viewport;

    // The view transform.
    const QRectF content = characterGraphInflate(next->contentBounds(), 56);
    // Never enlarges beyond 1. Content of 1600 by 900 in an 800 by 600 viewport gives the smaller
    // of 0.5 and 0.667.
    const double fit = std::clamp(std::min(viewport.width() / content.width(), viewport.height() / content.height()),
                                  0.001, 1.0);
    const double currentScale = largestScale(m_transform);
    // A request for a character that is not in this layout stays stored and is tried again on the
    // next update.
    const CharacterGraphNode *requested = m_focusRequest.isEmpty() ? nullptr : next->node(m_focusRequest);
    const bool focusPending = requested != nullptr;

    QTransform chosen = m_transform;
    if (m_fitRequested) {
        chosen = centeredMatrix(content.center(), viewport, fit);
    } else if (focusPending) {
        // Zooms in to at least 1 and at most 4: a current scale of 0.6 becomes 1, 2.5 stays, 6
        // becomes 4.
        chosen = centeredMatrix(requested->rect.center(), viewport, std::clamp(std::max(currentScale, 1.0), 1.0, 4.0));
    } else if (usable) {
        // Half the size difference keeps the same scene point in the middle: a viewport grown from
        // 800 to 1000 shifts by 100.
        chosen = graphShifted(snapshot->transform, QPointF((viewport.width() - snapshot->viewport.width()) / 2,
                                                           (viewport.height() - snapshot->viewport.height()) / 2));
    } else if (previous && !previous->nodes.isEmpty() && graphPositive(oldViewport)
               && graphLayoutSharesCharacter(previous, characters) && !(snapshot && !snapshotShares)) {
        // Without a rebuild or resize the user's current pan and zoom stay untouched.
        if (rebuild || viewport != oldViewport) {
            QPointF shift((viewport.width() - oldViewport.width()) / 2, (viewport.height() - oldViewport.height()) / 2);
            const CharacterGraphNode *anchorOld = nullptr;
            const CharacterGraphNode *focusOld = previous->node(inputs.focusCharacterId);
            // The focused character is the preferred anchor if both layouts contain it; otherwise
            // the surviving node closest to the old view centre is taken.
            if (focusOld && next->node(inputs.focusCharacterId)) {
                anchorOld = focusOld;
            } else {
                double best = std::numeric_limits<double>::infinity();
                for (const CharacterGraphNode &node : previous->nodes) {
                    if (!next->node(node.character.id)) continue;
                    const QPointF d = node.rect.center() - oldSceneCentre;
                    const double distance = d.x() * d.x() + d.y() * d.y();
                    if (distance < best) {
                        best = distance;
                        anchorOld = &node;
                    }
                }
            }
            if (anchorOld) {
                // Cancels the anchor's movement on screen. If it moved from x 100 to 160 at scale
                // 0.5, the view shifts by -30 and the node appears to stand still.
                const QPointF moved = anchorOld->rect.center() - next->node(anchorOld->character.id)->rect.center();
                shift += moved * currentScale;
            }
            // Ignores shifts up to 0.0001, which are rounding noise.
            if (shift.x() * shift.x() + shift.y() * shift.y() > 1e-8) chosen = graphShifted(m_transform, shift);
        }
    } else {
        // The default never goes below 0.85. If the content needs less than that, it cannot all be
        // shown, so the view centres on the focus or else the hub.
        const double scale = std::max(fit, 0.85);
        QPointF centre = content.center();
        if (fit < 0.85) {
            if (const CharacterGraphNode *focus = next->node(inputs.focusCharacterId)) {
                centre = focus->rect.center();
            } else if (const CharacterGraphNode *hub = next->node(next->hubCharacterId)) {
                centre = hub->rect.center();
            }
        }
        chosen = centeredMatrix(centre, viewport, scale);
    }

    // Counts up even if the transform comes out the same, but not for a mere refresh or resize.
    if (viewChanged || rebuild || m_reset || m_fitRequested || focusPending) ++m_viewerKey;
    if (chosen != m_transform) m_transform = chosen;
    // Requests apply once. A fit takes precedence, yet a focus request whose character is present
    // is used up along with it.
    m_fitRequested = false;
    m_reset = false;
    if (focusPending) m_focusRequest.clear();
}
