/*
 * Turns flat lists of characters and relations into one page of a relation graph. `build` first
 * filters and deduplicates both lists, then replaces ids with positions in `cast` and `valid`, so
 * neither list may be reordered once those positions are taken. It chooses the relations in scope,
 * either those of the focus character or the whole graph walked breadth first, and cuts them in
 * that order into batches limited by characters and relations. The scope totals cover all batches,
 * while `characters` and `relations` hold the chosen batch alone.
 */
#include "pages/book/characters/utils/character_relation_graph_projection.h"

#include <QHash>
#include <QSet>

#include <algorithm>

bool CharacterRelationGraphProjection::isValidCharacter(const BookCharacterEntity &character)
{
    return !character.id.isEmpty() && !character.isDeleted() && character.expunged != 1;
}

// The id as last key leaves no ties between the cast's unique ids. `std::sort` is not stable, so
// without it equal records could change places and the batches with them.
bool CharacterRelationGraphProjection::castOrderLess(const BookCharacterEntity &a, const BookCharacterEntity &b)
{
    if (a.sort != b.sort) return a.sort < b.sort;
    if (a.createdAt != b.createdAt) return a.createdAt < b.createdAt;
    return a.id < b.id;
}

CharacterRelationGraphProjection CharacterRelationGraphProjection::build(
    const QList<BookCharacterEntity> &characters, const QList<BookCharacterRelationEntity> &relations,
    const QString &focusCharacterId, int batchIndex, int maxCharacters, int maxRelations)
{
    // A relation needs both its ends in a batch, so a limit below two characters or one relation
    // could never be kept.
    maxCharacters = std::max(maxCharacters, 2);
    maxRelations = std::max(maxRelations, 1);

    // Valid characters by id (a later record with the same id replaces an earlier one),
    // in cast order.
    QHash<QString, int> characterSlot;
    QList<BookCharacterEntity> cast;
    cast.reserve(characters.size());
    for (const BookCharacterEntity &character : characters) {
        // The check comes before the duplicate lookup, so a deleted record does not displace an
        // earlier valid one with the same id.
        if (!isValidCharacter(character)) continue;
        const auto found = characterSlot.constFind(character.id);
        if (found != characterSlot.cend()) {
            cast[*found] = character;
        } else {
            characterSlot.insert(character.id, int(cast.size()));
            cast.append(character);
        }
    }
    std::sort(cast.begin(), cast.end(), castOrderLess);
    // Positions are taken after the sort; `characterSlot` holds those from before it and is of no
    // use from here on.
    QHash<QString, int> castPosition;
    castPosition.reserve(cast.size());
    for (int i = 0; i < cast.size(); ++i) castPosition.insert(cast[i].id, i);

    // Valid relations by id: a second record with the same id takes the first one's place.
    QList<BookCharacterRelationEntity> valid;
    QHash<QString, int> relationSlot;
    valid.reserve(relations.size());
    for (const BookCharacterRelationEntity &relation : relations) {
        if (relation.id.isEmpty() || relation.isDeleted() || relation.expunged == 1) continue;
        // A relation of a character to itself would enter that character's list twice below.
        if (relation.characterAId == relation.characterBId) continue;
        // Both ends must be in the cast, which lets the later lookups by end id go without a
        // default.
        if (!castPosition.contains(relation.characterAId) || !castPosition.contains(relation.characterBId)) continue;
        const auto found = relationSlot.constFind(relation.id);
        if (found != relationSlot.cend()) {
            valid[*found] = relation;
        } else {
            relationSlot.insert(relation.id, int(valid.size()));
            valid.append(relation);
        }
    }

    // Each character's relations in neighbour order: the other end's cast position, then
    // the relation id.
    QList<QList<int>> ownRelations(cast.size());
    // The ends are read only now because a duplicate record may have replaced a relation with one
    // between other characters.
    QList<int> endA(valid.size()), endB(valid.size());
    for (int r = 0; r < valid.size(); ++r) {
        endA[r] = castPosition.value(valid[r].characterAId);
        endB[r] = castPosition.value(valid[r].characterBId);
        ownRelations[endA[r]].append(r);
        ownRelations[endB[r]].append(r);
    }
    for (int c = 0; c < ownRelations.size(); ++c) {
        QList<int> &list = ownRelations[c];
        std::sort(list.begin(), list.end(), [&](int x, int y) {
            // The end that is not `c`: for a relation between positions 2 and 5, the list of 2
            // sorts it by 5 and the list of 5 sorts it by 2.
            const int ox = endA[x] == c ? endB[x] : endA[x];
            const int oy = endA[y] == c ? endB[y] : endA[y];
            if (ox != oy) return ox < oy;
            return valid[x].id < valid[y].id;
        });
    }

    CharacterRelationGraphProjection result;
    // An empty, unknown or filtered-out focus id gives -1, and the whole graph is shown instead.
    const int focus = castPosition.value(focusCharacterId, -1);
    if (focus >= 0) result.focusCharacterId = cast[focus].id;

    // Taken over all valid relations, so a focus does not change this list.
    for (int c = 0; c < cast.size(); ++c) {
        if (ownRelations[c].isEmpty()) result.unrelatedCharacters.append(cast[c]);
    }

    // Scope relations in scope order.
    QList<int> scope;
    if (focus >= 0) {
        // Only relations that touch the focus are in scope; those between two of its neighbours
        // are left out.
        scope = ownRelations[focus];
    } else {
        QList<bool> visited(cast.size(), false);
        QList<bool> taken(valid.size(), false);
        QList<int> queue;
        scope.reserve(valid.size());
        // Each connected group is walked to its end before the next starts, which keeps its
        // relations together in `scope`. With relations 0-2, 1-3 and 2-3 the walk from 0 gives
        // 0-2, 2-3, 1-3.
        for (int start = 0; start < cast.size(); ++start) {
            if (visited[start] || ownRelations[start].isEmpty()) continue;
            visited[start] = true;
            queue.clear();
            queue.append(start);
            for (int head = 0; head < queue.size(); ++head) {
                const int c = queue[head];
                for (int r : ownRelations[c]) {
                    // A relation stands in the lists of both its ends, so it is met twice and must
                    // be added once.
                    if (!taken[r]) {
                        taken[r] = true;
                        scope.append(r);
                    }
                    const int other = endA[r] == c ? endB[r] : endA[r];
                    if (!visited[other]) {
                        visited[other] = true;
                        queue.append(other);
                    }
                }
            }
        }
    }

    QList<bool> inScope(cast.size(), false);
    int scopeCharacters = 0;
    const auto markScope = [&](int c) {
        if (!inScope[c]) {
            inScope[c] = true;
            ++scopeCharacters;
        }
    };
    // The focus counts even without relations; the scope then has one character and no relation.
    if (focus >= 0) markScope(focus);
    for (int r : scope) {
        markScope(endA[r]);
        markScope(endB[r]);
    }
    result.scopeCharacterCount = scopeCharacters;
    result.scopeRelationCount = int(scope.size());
    result.scopeRelations.reserve(scope.size());
    for (int r : scope) result.scopeRelations.append(valid[r]);

    // Batches. Only the chosen one is kept in full; the others are counted. A batch's
    // characters are held as a set of cast positions (insertion order does not matter:
    // the output lists them in cast order).
    struct GraphBatch {
        QSet<int> characters;
        QList<int> relations;
    };
    const auto freshBatch = [&] {
        GraphBatch batch;
        // The focus is in every batch and uses up one place: with `maxCharacters` 3, a batch has
        // room for two neighbours.
        if (focus >= 0) batch.characters.insert(focus);
        return batch;
    };
    QList<GraphBatch> batches;
    GraphBatch current = freshBatch();
    for (int r : scope) {
        const int a = endA[r], b = endB[r];
        const qsizetype trial = current.characters.size() + (current.characters.contains(a) ? 0 : 1)
                                + (current.characters.contains(b) ? 0 : 1);
        // A relation is never split from its ends, so characters may recur across batches while a
        // relation is in just one. With `maxCharacters` 3 and the scope 0-1, 1-2, 2-3, the third
        // relation would make four characters, so it opens a second batch with 2 and 3. An empty
        // batch takes its first relation without a check.
        if (!current.relations.isEmpty() && (trial > maxCharacters || current.relations.size() >= maxRelations)) {
            batches.append(std::move(current));
            current = freshBatch();
        }
        current.characters.insert(a);
        current.characters.insert(b);
        current.relations.append(r);
    }
    // An empty scope still yields one batch, holding the focus or nothing. `batchCount` is
    // therefore at least 1, which the clamp and the indexing below rely on.
    if (!current.relations.isEmpty() || batches.isEmpty()) batches.append(std::move(current));

    result.batchCount = int(batches.size());
    // An index out of range goes to the nearest batch: with 3 batches, 7 becomes 2 and -1 becomes
    // 0.
    result.batchIndex = std::clamp(batchIndex, 0, result.batchCount - 1);
    const GraphBatch &chosen = batches[result.batchIndex];
    for (int c = 0; c < cast.size(); ++c) {
        if (chosen.characters.contains(c)) result.characters.append(cast[c]);
    }
    result.relations.reserve(chosen.relations.size());
    for (int r : chosen.relations) result.relations.append(valid[r]);
    return result;
}
