/*
 * Turns raw character and relation records into the one batch that the graph draws. The build step
 * drops unusable records, sorts the remaining characters into cast order and from then on works
 * with cast positions and relation indices, copying records only into the result. It collects the
 * relations of each character, strings them into one scope order, either around the focus or
 * breadth first over the whole cast, then cuts that order into batches and picks one. As long as
 * ids are unique, the order of the input lists does not influence the outcome.
 */
#include "pages/book/characters/relation_graph/character_relation_graph_projection.h"

#include <QHash>

#include <algorithm>
#include <vector>

bool CharacterRelationGraphProjection::isValidCharacter(const BookCharacterEntity &character)
{
    return !character.id.isEmpty() && !character.isDeleted() && character.expunged != 1;
}

bool CharacterRelationGraphProjection::castOrderLess(const BookCharacterEntity &a, const BookCharacterEntity &b)
{
    if (a.sort != b.sort) return a.sort < b.sort;
    if (a.createdAt != b.createdAt) return a.createdAt < b.createdAt;
    // Different ids never tie, so the unstable std::sort in build still gives one fixed order.
    return a.id < b.id;
}

CharacterRelationGraphProjection CharacterRelationGraphProjection::build(
    const QList<BookCharacterEntity> &characters, const QList<BookCharacterRelationEntity> &relations,
    const QString &focusCharacterId, int batchIndex, int maxCharacters, int maxRelations)
{
    // With these floors a single relation and its two ends always fit into a batch, so the cut
    // further down never has to exceed a limit.
    maxCharacters = std::max(maxCharacters, 2);
    maxRelations = std::max(maxRelations, 1);

    // Valid characters by id (a later record with the same id replaces an earlier one),
    // in cast order. The records stay where they are; the work is done on indices.
    QHash<QString, int> characterSlot;
    characterSlot.reserve(characters.size());
    std::vector<int> cast; // indices into `characters`
    cast.reserve(characters.size());
    for (int i = 0; i < characters.size(); ++i) {
        const BookCharacterEntity &character = characters[i];
        if (!isValidCharacter(character)) continue;
        const auto found = characterSlot.constFind(character.id);
        if (found != characterSlot.cend()) {
            // Swapping the index in place is enough because the sort comes later. An invalid later
            // duplicate was skipped above, so it does not displace an earlier valid record.
            cast[*found] = i;
        } else {
            characterSlot.insert(character.id, int(cast.size()));
            cast.push_back(i);
        }
    }
    std::sort(cast.begin(), cast.end(), [&](int a, int b) { return castOrderLess(characters[a], characters[b]); });
    const int castSize = int(cast.size());
    // The slots in characterSlot date from before the sort, so the final positions need a map of
    // their own.
    QHash<QString, int> castPosition;
    castPosition.reserve(castSize);
    for (int i = 0; i < castSize; ++i) castPosition.insert(characters[cast[i]].id, i);

    // Valid relations by id: a second record with the same id takes the first one's place.
    std::vector<int> valid; // indices into `relations`
    std::vector<int> endA, endB; // cast positions of both ends
    QHash<QString, int> relationSlot;
    valid.reserve(relations.size());
    endA.reserve(relations.size());
    endB.reserve(relations.size());
    relationSlot.reserve(relations.size());
    for (int i = 0; i < relations.size(); ++i) {
        const BookCharacterRelationEntity &relation = relations[i];
        if (relation.id.isEmpty() || relation.isDeleted() || relation.expunged == 1) continue;
        // Without self-relations the two ends always differ, which lets the code below find the
        // other end by comparing one end with the current character.
        if (relation.characterAId == relation.characterBId) continue;
        const auto a = castPosition.constFind(relation.characterAId);
        const auto b = castPosition.constFind(relation.characterBId);
        // Both ends must be in the cast; a relation to a deleted or unknown character is dropped
        // here.
        if (a == castPosition.cend() || b == castPosition.cend()) continue;
        const auto found = relationSlot.constFind(relation.id);
        if (found != relationSlot.cend()) {
            valid[*found] = i;
            endA[*found] = *a;
            endB[*found] = *b;
        } else {
            relationSlot.insert(relation.id, int(valid.size()));
            valid.push_back(i);
            endA.push_back(*a);
            endB.push_back(*b);
        }
    }
    const int relationCount = int(valid.size());
    const auto relationAt = [&](int r) -> const BookCharacterRelationEntity & { return relations[valid[r]]; };

    // Each character's relations in neighbour order (the other end's cast position, then
    // the relation id), as one flat list with an offset per character.
    std::vector<int> offsets(castSize + 1, 0);
    // Counts go one place to the right so that the running sum turns them into start offsets. For
    // three characters with relations 0-1 and 0-2 the counts are 0, 2, 1, 1 and the offsets 0, 2,
    // 3, 4: character 0 owns entries 0 and 1, character 1 entry 2, character 2 entry 3.
    for (int r = 0; r < relationCount; ++r) {
        ++offsets[endA[r] + 1];
        ++offsets[endB[r] + 1];
    }
    for (int c = 0; c < castSize; ++c) offsets[c + 1] += offsets[c];
    std::vector<int> own(offsets.back());
    {
        // A copy of the start offsets serves as write cursors, because offsets itself must stay
        // intact for the lookups that follow.
        std::vector<int> fill(offsets.begin(), offsets.end() - 1);
        for (int r = 0; r < relationCount; ++r) {
            own[fill[endA[r]]++] = r;
            own[fill[endB[r]]++] = r;
        }
    }
    for (int c = 0; c < castSize; ++c) {
        std::sort(own.begin() + offsets[c], own.begin() + offsets[c + 1], [&](int x, int y) {
            const int ox = endA[x] == c ? endB[x] : endA[x];
            const int oy = endA[y] == c ? endB[y] : endA[y];
            if (ox != oy) return ox < oy;
            return relationAt(x).id < relationAt(y).id;
        });
    }
    const auto hasRelations = [&](int c) { return offsets[c + 1] > offsets[c]; };

    CharacterRelationGraphProjection result;
    // An empty or unknown focus id gives -1, which selects the whole graph from here on.
    const int focus = castPosition.value(focusCharacterId, -1);
    if (focus >= 0) result.focusCharacterId = characters[cast[focus]].id;

    for (int c = 0; c < castSize; ++c) {
        // Judged over all valid relations, so the list is the same with or without a focus.
        if (!hasRelations(c)) result.unrelatedCharacters.append(characters[cast[c]]);
    }

    // Scope relations in scope order.
    std::vector<int> scope;
    if (focus >= 0) {
        scope.assign(own.begin() + offsets[focus], own.begin() + offsets[focus + 1]);
    } else {
        std::vector<char> visited(castSize, 0);
        // Each relation sits in the lists of both its ends, so it must be marked when first met or
        // it would enter the scope twice.
        std::vector<char> taken(relationCount, 0);
        std::vector<int> queue;
        queue.reserve(castSize);
        scope.reserve(relationCount);
        // Starting in cast order puts the connected groups one after another. With relations 0-3,
        // 1-3 and 2-4 the walk from 0 yields 0-3 and 1-3, and 2-4 follows from start 2.
        for (int start = 0; start < castSize; ++start) {
            if (visited[start] || !hasRelations(start)) continue;
            visited[start] = 1;
            queue.clear();
            queue.push_back(start);
            for (size_t head = 0; head < queue.size(); ++head) {
                const int c = queue[head];
                for (int k = offsets[c]; k < offsets[c + 1]; ++k) {
                    const int r = own[k];
                    if (!taken[r]) {
                        taken[r] = 1;
                        scope.push_back(r);
                    }
                    const int other = endA[r] == c ? endB[r] : endA[r];
                    if (!visited[other]) {
                        visited[other] = 1;
                        queue.push_back(other);
                    }
                }
            }
        }
    }

    // Scope characters, and the batches: contiguous runs of the scope. A character's
    // stamp says which batch (counted from 1) it last joined, so membership of the
    // current batch needs no set.
    std::vector<int> stamp(castSize, 0);
    int scopeCharacters = 0;
    const auto markScope = [&](int c) {
        if (stamp[c] == 0) {
            stamp[c] = -1;
            ++scopeCharacters;
        }
    };
    // A focus without relations still counts as one scope character.
    if (focus >= 0) markScope(focus);
    for (int r : scope) {
        markScope(endA[r]);
        markScope(endB[r]);
    }
    result.scopeCharacterCount = scopeCharacters;
    result.scopeRelationCount = int(scope.size());
    result.scopeRelations.reserve(scope.size());
    for (int r : scope) result.scopeRelations.append(relationAt(r));

    // The marks of -1 from the scope count must go before the array is reused for batch numbers.
    std::fill(stamp.begin(), stamp.end(), 0);
    std::vector<int> batchStarts{0};
    int batch = 1, batchCharacters = 0, batchRelations = 0;
    const auto join = [&](int c) {
        if (stamp[c] != batch) {
            stamp[c] = batch;
            ++batchCharacters;
        }
    };
    if (focus >= 0) join(focus);
    for (size_t k = 0; k < scope.size(); ++k) {
        const int a = endA[scope[k]], b = endB[scope[k]];
        // The number of characters the batch would have with this relation added. The ends differ,
        // so a newcomer is not counted twice.
        const int trial = batchCharacters + (stamp[a] == batch ? 0 : 1) + (stamp[b] == batch ? 0 : 1);
        // The check for a non-empty batch keeps empty batches out. With a limit of 3 characters
        // and relations 0-1, 0-2 and 1-3, the third would make 4 characters, so it opens a new
        // batch, and character 1 appears in both.
        if (batchRelations > 0 && (trial > maxCharacters || batchRelations >= maxRelations)) {
            batchStarts.push_back(int(k));
            ++batch;
            batchCharacters = 0;
            batchRelations = 0;
            // The focus belongs to every batch and uses up one place of its character limit.
            if (focus >= 0) join(focus);
        }
        join(a);
        join(b);
        ++batchRelations;
    }
    // The closing entry gives every batch an end. An empty scope yields starts 0 and 0, which is
    // one empty batch, so the clamp below always has a valid range.
    batchStarts.push_back(int(scope.size()));

    result.batchCount = int(batchStarts.size()) - 1;
    result.batchIndex = std::clamp(batchIndex, 0, result.batchCount - 1);
    const int from = batchStarts[result.batchIndex], to = batchStarts[result.batchIndex + 1];
    std::vector<char> shown(castSize, 0);
    // Keeps a focus without relations visible.
    if (focus >= 0) shown[focus] = 1;
    for (int k = from; k < to; ++k) {
        shown[endA[scope[k]]] = 1;
        shown[endB[scope[k]]] = 1;
    }
    for (int c = 0; c < castSize; ++c) {
        if (shown[c]) result.characters.append(characters[cast[c]]);
    }
    result.relations.reserve(to - from);
    for (int k = from; k < to; ++k) result.relations.append(relationAt(scope[k]));
    return result;
}
