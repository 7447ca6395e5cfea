#pragma once

// The payload of a book archive: one book with its outlines, chapters and volumes, its
// characters, foreshadows and mind maps. Nothing here carries a database id: records
// point at each other by position ("o3", "c0", "v1c2") or by references of their own
// ("g0", "c5"), so an archive imports as a new book.
//
// toJson writes every field under its own name in the order declared here. fromJson is
// the only reader of an archive's JSON: it is strict where a wrong value would lose or
// bend data (a chapter type, a reference) and raises FormatError with a Chinese message
// at the first fault; it never returns half a record.

#include "core/json/json.h"

#include <QList>
#include <QString>
#include <QStringList>

struct BookArchiveChapterData {
    QString title;
    QString content;
    qint64 type = 0; // 0 a chapter, 1 to 6 the outline kinds
    qint64 sort = 0;

    bool operator==(const BookArchiveChapterData &) const = default;
    static BookArchiveChapterData fromJson(const core::Json &value);
    core::Json toJson() const;
};

struct BookArchiveVolumeData {
    QString title;
    qint64 sort = 0;
    QList<BookArchiveChapterData> chapters;

    bool operator==(const BookArchiveVolumeData &) const = default;
    static BookArchiveVolumeData fromJson(const core::Json &value);
    core::Json toJson() const;
};

struct BookArchiveCharacterGroupData {
    QString ref;
    QString name;
    qint64 sort = 0;

    bool operator==(const BookArchiveCharacterGroupData &) const = default;
    core::Json toJson() const;
};

struct BookArchiveCharacterItemData {
    QString ref;
    QString groupRef; // empty: no group
    QString name;
    QList<core::Json> aliases;    // objects as the character record stores them
    QString summary;
    QStringList tags;
    QList<core::Json> attributes; // objects as the character record stores them
    qint64 outlineIndex = -1;     // position in the root's outlines; -1: none
    QString highlightColor;
    qint64 sort = 0;

    bool operator==(const BookArchiveCharacterItemData &) const = default;
    core::Json toJson() const;
};

struct BookArchiveCharacterRelationData {
    QString characterARef;
    QString characterBRef;
    QString aToBLabel;
    QString bToALabel;
    QString description;
    QString color;

    bool operator==(const BookArchiveCharacterRelationData &) const = default;
    core::Json toJson() const;
};

struct BookArchiveCharacterData {
    qint64 schemaVersion = 1;
    QList<BookArchiveCharacterGroupData> groups;
    QList<BookArchiveCharacterItemData> characters;
    QList<BookArchiveCharacterRelationData> relations;

    bool operator==(const BookArchiveCharacterData &) const = default;
    // Also checks the references: unique non-empty group and character refs, known
    // group refs, outline indexes from -1 up, relations between two different known
    // characters.
    static BookArchiveCharacterData fromJson(const core::Json &value);
    core::Json toJson() const;
};

struct BookArchiveForeshadowItemData {
    QString title;
    QString note;
    qint64 status = 0; // 0, 1 or 2 as the foreshadow record counts them
    QString plantChapterRef;
    QString plantText;
    qint64 plantOffsetHint = -1;
    QString plantPrefix;
    QString plantSuffix;
    QString payoffChapterRef;
    QString payoffText;
    qint64 payoffOffsetHint = -1;
    QString payoffPrefix;
    QString payoffSuffix;
    qint64 completedAt = 0;

    bool operator==(const BookArchiveForeshadowItemData &) const = default;
    core::Json toJson() const;
};

struct BookArchiveForeshadowData {
    qint64 schemaVersion = 1;
    QList<BookArchiveForeshadowItemData> items;

    bool operator==(const BookArchiveForeshadowData &) const = default;
    // Missing or null: an empty section.
    static BookArchiveForeshadowData fromJson(const core::Json *value);
    core::Json toJson() const;
};

struct BookArchiveMindMapItemData {
    QString title;
    QString documentJson; // node bindings hold "targetRef" instead of a database id
    qint64 sort = 0;

    bool operator==(const BookArchiveMindMapItemData &) const = default;
    core::Json toJson() const;
};

struct BookArchiveMindMapData {
    qint64 schemaVersion = 1;
    QList<BookArchiveMindMapItemData> items;

    bool operator==(const BookArchiveMindMapData &) const = default;
    // Missing or null: an empty section.
    static BookArchiveMindMapData fromJson(const core::Json *value);
    core::Json toJson() const;
};

struct BookArchiveData {
    qint64 schemaVersion = 1;
    QString coverPreset;
    QString name;
    QString author;
    QString tag; // the introduction
    QString quickInput;
    QString mindMapMarkerJson;
    QList<BookArchiveChapterData> outlines;
    QList<BookArchiveChapterData> chapters; // outside any volume
    QList<BookArchiveVolumeData> volumes;
    BookArchiveCharacterData characterData;
    BookArchiveForeshadowData foreshadowData;
    BookArchiveMindMapData mindMapData;

    bool operator==(const BookArchiveData &) const = default;
    static BookArchiveData fromJson(const core::Json &value);
    core::Json toJson() const;
};
