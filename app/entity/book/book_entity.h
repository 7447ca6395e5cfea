#pragma once

// A book on the bookshelf, with its catalogue once it was read with one.

#include "entity/book/chapter_entity.h"
#include "entity/book/volume_entity.h"

#include <QList>

#include <variant>

// A top-level entry of a book's catalogue: a volume or a chapter outside volumes.
using BookCatalogueItem = std::variant<VolumeEntityPtr, ChapterEntityPtr>;

struct BookEntity {
    static constexpr const char *jsonTypeName = "BookEntity";

    // Read only by fromJson, from rows that join the content-visibility data.
    bool visibilityHidden = false;
    QString visibilitySyncError;
    bool groupVisibilityHidden = false;

    core::Required<QString> id;
    qint64 userId = 0;
    QString groupId;          // empty: on the top level of the bookshelf
    QString recentChapterId;
    QString cover;            // custom cover, relative to the data directory
    QString coverPreset;      // "book_cover_01" … "book_cover_10"
    QString mindMapMarkerJson;
    core::Required<QString> name;
    QString author;
    QString tag;              // the introduction
    QString quickInput;       // phrases joined by semicolons
    qint64 sort = 0;
    qint64 usn = 0;
    qint64 dirty = 0;
    qint64 expunged = 0;
    qint64 createdAt = 0;
    qint64 updatedAt = 0;
    qint64 deletedAt = 0;
    // Computed by the book queries, not columns.
    qint64 volumeCount = 0;
    qint64 chapterCount = 0;
    qint64 outlineCount = 0;
    qint64 chapterWordCount = 0;
    qint64 outlineWordCount = 0;

    // In memory only.
    bool isSelected = false;
    QList<ChapterEntityPtr> chapterList; // chapters outside any volume
    QList<VolumeEntityPtr> volumeList;
    QList<ChapterEntityPtr> outlineList;

    bool isDirty() const { return dirty == 1; }
    bool isExpunged() const { return expunged == 1; }
    bool isSynced() const { return usn != 0; }
    QString visibilityLabel() const;

    // The volumes, then the chapters outside volumes (outlines are not included).
    QList<BookCatalogueItem> itemList() const;
    // The chapter or outline with that id from the in-memory lists, or null.
    ChapterEntityPtr getChapterEntity(const QString &chapterId) const;
    // Removes every entry with that id from the chapter, outline and volume lists.
    void removeChapter(const QString &chapterId);

    static const core::JsonFields<BookEntity> &jsonFields();
    // Also reads the visibility keys; throws when "visibilitySyncError" holds
    // something other than text.
    static BookEntity fromJson(const core::Json &map);
    core::Json toJson() const;
};

using BookEntityPtr = std::shared_ptr<BookEntity>;
