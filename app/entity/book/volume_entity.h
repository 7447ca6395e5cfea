#pragma once

// A volume of a book. The volume table stores usn and expunged as text; the reader
// turns them back into integers.

#include "entity/book/chapter_entity.h"

#include <QList>

struct VolumeEntity {
    static constexpr const char *jsonTypeName = "VolumeEntity";

    core::Required<QString> id;
    qint64 userId = 0;
    core::Required<QString> bookId;
    core::Required<QString> title;
    qint64 sort = 0;
    qint64 usn = 0;
    qint64 dirty = 0;
    qint64 expunged = 0;
    qint64 createdAt = 0;
    qint64 updatedAt = 0;
    qint64 deletedAt = 0;

    // In memory only.
    bool isExpanded = false;
    std::optional<quint64> key;
    QList<ChapterEntityPtr> chapterList;

    bool isSynced() const { return usn != 0; }
    qint64 chapterCount() const { return chapterList.size(); }
    qint64 wordCount() const;

    static const core::JsonFields<VolumeEntity> &jsonFields();
    static VolumeEntity fromJson(const core::Json &map);
    core::Json toJson() const;
};

using VolumeEntityPtr = std::shared_ptr<VolumeEntity>;
