#pragma once

// A character card of a book.

#include "core/json/json_fields.h"

#include <QList>
#include <QString>
#include <QStringList>

struct BookCharacterEntity {
    static constexpr const char *jsonTypeName = "BookCharacterEntity";

    // "[]", shared by every record (defined out of line: no literal data per library).
    static QString emptyListJson();

    QString id;
    qint64 userId = 0; // the owner; exchanged with the service only, never stored
    QString bookId;
    QString groupId;
    QString name;
    QString aliasesJson = emptyListJson();
    QString summary;
    QString tagsJson = emptyListJson();
    QString attributesJson = emptyListJson();
    QString outlineChapterId;
    QString highlightColor;
    qint64 sort = 0;
    qint64 usn = 0;
    qint64 dirty = 0;
    qint64 expunged = 0;
    qint64 createdAt = 0;
    qint64 updatedAt = 0;
    qint64 deletedAt = 0;

    // Computed by the table's reads; never stored.
    qint64 mentionCount = 0;
    qint64 chapterCount = 0;
    qint64 characterScanStatus = 2;

    bool isSynced() const { return usn != 0; }
    bool isDeleted() const { return deletedAt != 0; }

    // The alias objects ({id, name, enableMatch}) and attribute objects ({id, name,
    // value, inputType, sort}). A text that is not a JSON array reads as an empty
    // list; elements that are not objects are left out. Setting writes compact JSON
    // with non-ASCII text unescaped.
    QList<core::Json> aliases() const;
    void setAliases(const QList<core::Json> &list);
    QList<core::Json> attributes() const;
    void setAttributes(const QList<core::Json> &list);
    // The tag texts, blank ones left out (the kept ones are not trimmed).
    QStringList tags() const;
    void setTags(const QStringList &list);

    // The names under which the character is recognised in chapter text: the trimmed
    // name, then each trimmed alias name whose enableMatch is not false, without
    // blanks or exact repeats.
    QStringList enabledMentionNames() const;

    // Trims Unicode white space from both ends, U+FEFF included (QString::trimmed
    // keeps it), so a name pasted with a byte-order mark still matches.
    static QString trimmedName(const QString &text);

    static const core::JsonFields<BookCharacterEntity> &jsonFields();
    static BookCharacterEntity fromJson(const core::Json &map);
    core::Json toJson() const;
};
