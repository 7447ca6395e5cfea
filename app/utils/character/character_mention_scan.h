#pragma once

// The pure steps of the mention scan: matching one chapter's text against the names of
// a book's characters and hashing what was matched. They take and give plain values
// only (no database, no settings, no shared state), so the scan runs them on a worker
// thread.

#include "utils/character/character_highlight_index.h"

#include <QList>
#include <QString>
#include <QStringList>

// One mention: UTF-16 offset and length, and the text as written in the chapter.
struct CharacterMentionPosition {
    int offset = 0;
    int length = 0;
    QString text;
    bool operator==(const CharacterMentionPosition &) const = default;
};

struct CharacterMentionPayload {
    QString content;
    CharacterNameList characters; // id → enabled mention names, in list order
};

// The stored form of one character's mentions in one chapter.
struct CharacterMentionRow {
    QString characterId;
    qint64 mentionCount = 0;
    QString positionsJson; // "[]" without mentions
    bool operator==(const CharacterMentionRow &) const = default;
};

struct CharacterChapterScanResult {
    QString contentHash; // mentionContentHash of the matcher and the content
    QList<CharacterMentionRow> rows;
};

class CharacterMentionScan {
public:
    // One entry per character id in payload order (a repeated id keeps its first place
    // and takes the later names), each with its mentions in text order.
    static QList<QPair<QString, QList<CharacterMentionPosition>>> scanMentions(const CharacterMentionPayload &payload);
    // The rows to store for the chapter and the hash that says what they were made from.
    static CharacterChapterScanResult scanChapterPayload(const CharacterMentionPayload &payload);

    // [{"offset":…,"length":…,"text":"…"}…], compact, non-ASCII unescaped.
    static QString positionsJson(const QList<CharacterMentionPosition> &positions);
    // SHA-256 of the UTF-8 bytes, 64 lower-case hex digits.
    static QString sha256Hex(const QString &text);
    // The hash of who is matched by which names: the characters sorted by id, encoded as
    // compact [{"id":…,"names":[…]}…].
    static QString matcherHash(const CharacterNameList &characters);
    // What a stored row's contentHash holds: the chapter's text together with the
    // matcher it was scanned with, so rows written under other names never count as
    // current.
    static QString mentionContentHash(const QString &matcherHash, const QString &content);
};
