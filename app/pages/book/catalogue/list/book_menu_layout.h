#pragma once

// The flat rows of the catalogue's chapter and outline lists and their vertical
// offsets. Every row height is fixed, so the offset of any row is known from the
// layout alone, before (or without) building the rows: that is what lets a reveal
// reach a list that has not been laid out yet.

#include "entity/book/chapter_entity.h"
#include "entity/book/volume_entity.h"

#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

struct BookEntity;

enum class BookMenuRowType { volume, chapter, createChapter, ungroupedHeader };

class BookMenuRow {
public:
    static constexpr double kRowHeight = 50;
    static constexpr double kHeaderHeight = 22;

    static QString chapterRowId(const QString &chapterId) { return QStringLiteral("chapter:") + chapterId; }
    static QString volumeRowId(const QString &volumeId) { return QStringLiteral("volume:") + volumeId; }
    static QString createChapterRowId(const QString &volumeId) { return QStringLiteral("create-chapter:") + volumeId; }
    static QString ungroupedHeaderRowId() { return QStringLiteral("ungrouped-header"); }

    static BookMenuRow chapter(ChapterEntityPtr chapter);
    static BookMenuRow volume(VolumeEntityPtr volume);
    // Without a volume the new chapter goes outside any volume.
    static BookMenuRow createChapter(VolumeEntityPtr volume);
    static BookMenuRow ungroupedHeader();

    const QString &id() const { return m_id; }
    BookMenuRowType type() const { return m_type; }
    const VolumeEntityPtr &volumeEntity() const { return m_volume; }
    const ChapterEntityPtr &chapterEntity() const { return m_chapter; }
    double height() const { return m_type == BookMenuRowType::ungroupedHeader ? kHeaderHeight : kRowHeight; }

private:
    BookMenuRow(QString id, BookMenuRowType type, VolumeEntityPtr volume, ChapterEntityPtr chapter);

    QString m_id;
    BookMenuRowType m_type;
    VolumeEntityPtr m_volume;
    ChapterEntityPtr m_chapter;
};

class BookMenuLayout {
public:
    BookMenuLayout() = default;
    explicit BookMenuLayout(std::vector<BookMenuRow> rows);

    // The chapter tab: volumes (with their chapters and create row when expanded), then
    // the chapters outside volumes; `descending` reverses volumes and chapters and puts
    // each create row at the top of its group.
    static BookMenuLayout chapters(const BookEntity &book, bool descending);
    // One row per outline, in the given (already filtered and ordered) order.
    static BookMenuLayout outlines(const QList<ChapterEntityPtr> &outlines);

    const std::vector<BookMenuRow> &rows() const { return m_rows; }
    const std::vector<double> &offsets() const { return m_offsets; }
    double contentExtent() const { return m_contentExtent; }
    int size() const { return int(m_rows.size()); }

    std::optional<int> indexOf(const QString &rowId) const;
    // The first row whose band contains `y` (the last row for y at or past the end);
    // -1 for an empty layout. A binary search over the offsets.
    int rowAt(double y) const;
    // 0 for a viewport or offset that is not a finite positive number; else clamped to
    // the scrollable range.
    double clampOffset(double offset, double viewport) const;
    // Where the list should scroll to show `rowId`: the top for none, `current` for an
    // unknown row or a bad viewport, `current` again when the row is already wholly
    // visible (unless aligned to the top), else the row at the top or centred.
    double revealOffset(bool alignTop, const std::optional<QString> &rowId, double current, double viewport) const;

private:
    std::vector<BookMenuRow> m_rows;
    QHash<QString, int> m_indexById;
    std::vector<double> m_offsets;
    double m_contentExtent = 0;
};

using BookMenuLayoutPtr = std::shared_ptr<const BookMenuLayout>;
