#pragma once

// Which characters and relations of a book the relation graph shows: the valid records,
// the scope (the whole cast, or one focused character with its direct relations), the
// order they come in, and the cut of that scope into batches small enough to lay out.
// A pure function of its inputs: no database, no events, no state between calls.

#include "entity/character/book_character_entity.h"
#include "entity/character/book_character_relation_entity.h"

#include <QList>
#include <QString>

struct CharacterRelationGraphProjection {
    static constexpr int kDefaultMaxCharacters = 40;
    static constexpr int kDefaultMaxRelations = 140;

    QList<BookCharacterEntity> characters; // the shown batch, in cast order
    QList<BookCharacterRelationEntity> relations; // the shown batch, in scope order
    QList<BookCharacterRelationEntity> scopeRelations; // every batch together, in scope order
    QList<BookCharacterEntity> unrelatedCharacters; // valid characters without a valid relation
    QString focusCharacterId; // the effective focus; empty for the whole graph
    int batchIndex = 0; // the effective batch
    int batchCount = 1;
    int scopeCharacterCount = 0;
    int scopeRelationCount = 0;

    // `focusCharacterId` may be empty or name no valid character (the whole graph is
    // shown then); `batchIndex` may be any integer (it is clamped). Limits below 2
    // characters or 1 relation are raised to those floors.
    static CharacterRelationGraphProjection build(const QList<BookCharacterEntity> &characters,
                                                  const QList<BookCharacterRelationEntity> &relations,
                                                  const QString &focusCharacterId, int batchIndex,
                                                  int maxCharacters = kDefaultMaxCharacters,
                                                  int maxRelations = kDefaultMaxRelations);

    // Whether a record takes part in the graph at all.
    static bool isValidCharacter(const BookCharacterEntity &character);
    // Cast order: sort, then creation time, then id in code-unit order.
    static bool castOrderLess(const BookCharacterEntity &a, const BookCharacterEntity &b);
};
