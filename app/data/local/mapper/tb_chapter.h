#pragma once

// The chapters and outlines of the books (table book_chapter). TBChapterConflict runs
// the same operations on book_chapter_conflict, the server's copies of chapters in
// conflict; which operations follow the mapper's table is noted below.

#include "data/local/migration/writer_schema_sql.h"
#include "data/local/tb_base.h"
#include "entity/book/chapter_entity.h"

#include <QHash>
#include <QList>

#include <optional>

struct ChapterListFilter {
    std::optional<QString> bookId = {};
    std::optional<QString> volumeId = {}; // the empty text: chapters outside volumes, and outlines
    std::optional<bool> isOutline = {};
    std::optional<bool> isConflict = {};
    std::optional<bool> isDeleted = {};
    std::optional<bool> isDirty = {};
    std::optional<bool> isExpunged = {};
    bool containsContent = false;
};

struct ChapterCountFilter {
    std::optional<QString> volumeId = {};
    std::optional<bool> isConflict = {};
    std::optional<bool> isDirty = {};
};

struct ChapterUpdateOptions {
    // Without it the stored text stays as it is, whatever the record holds.
    bool containsContent = false;
    bool isSyncData = false;
};

// What an editor save did. Only `updated` stores the record's text (and only then is
// the record stamped); `missing` means no row has the record's id, which is no save at
// all: the caller still holds the only copy of the text and must keep it.
class ChapterUpdateResult {
public:
    enum class Kind { updated, unchanged, missing };
    ChapterUpdateResult(Kind kind) : m_kind(kind) {}

    Kind kind() const { return m_kind; }
    bool isUpdated() const { return m_kind == Kind::updated; }
    bool isUnchanged() const { return m_kind == Kind::unchanged; }
    bool isMissing() const { return m_kind == Kind::missing; }
    // True when the update was written.
    explicit operator bool() const { return isUpdated(); }
    bool operator==(const ChapterUpdateResult &) const = default;

private:
    Kind m_kind;
};

// What the editor's save found and did (TBChapter::saveEditorText).
struct ChapterEditorSaveResult {
    enum class Kind {
        // The row is missing, trashed or erased: nothing written.
        deleted,
        // Title, content and last input position equal the row's: nothing written.
        sameText,
        // The record was written.
        updated,
    };
    Kind kind = Kind::deleted;
    // The row as it was before the save; none when no row has the record's id.
    std::optional<ChapterEntity> stored;
    // Updated: the record as written (word count from its content, dirty 1, updatedAt).
    ChapterEntity written;
    // Updated: the text differs from the one the row held.
    bool contentChanged = false;
};

class TBChapter : public TBBase {
public:
    static constexpr int kPageSize = 10000;

    explicit TBChapter(WriterSession session) : TBBase(std::move(session)) {}
    explicit TBChapter(WriterTransaction transaction) : TBBase(std::move(transaction)) {}

    // The table that findChapter, findChapterList, createChapter, updateChapter and
    // deleteChapterFromDB address.
    QString tableName() const { return QString::fromUtf8(m_table); }
    QString createTableSQL() const { return writer_schema::chapterTableSQL(tableName()); }
    // Always names book_chapter: the conflict table has no index of its own.
    static QString createIndexSQL() { return QString::fromUtf8(writer_schema::kChapterIndexSQL); }

    // Records passed to create… and update… are stamped in place (dirty, times) and
    // must outlive the task.
    QCoro::Task<qint64> createChapter(ChapterEntity &chapter, bool isSyncData = false) const;
    // The editor's save: `unchanged` when the stored row equals the record (nothing
    // written, record untouched), `missing` when no row has the record's id (logged;
    // the record is not stamped either), else `updated`.
    QCoro::Task<ChapterUpdateResult> updateChapter(ChapterEntity &chapter, ChapterUpdateOptions options = {}) const;
    QCoro::Task<bool> checkIgnoreUpdate(ChapterEntity chapter) const;
    // The editor's save of title and body: read, compared and written (as updateChapter
    // with its content writes) in one step on the database thread, so that the text of a
    // long chapter is never converted, counted or compared on the thread that awaits.
    // The word count is taken from the record's content.
    QCoro::Task<ChapterEditorSaveResult> saveEditorText(ChapterEntity chapter) const;

    // With its content.
    QCoro::Task<std::optional<ChapterEntity>> findChapter(QString id) const;
    // Ordered by sort, then by row (so equal sorts keep one order); read in pages of
    // kPageSize, each page continuing behind the last row of the one before.
    QCoro::Task<QList<ChapterEntityPtr>> findChapterList(ChapterListFilter filter = {}) const;
    // One page by number, counted from 1 (LIMIT and OFFSET, in the same order).
    QCoro::Task<QList<ChapterEntityPtr>> _findChapterList(ChapterListFilter filter, int page) const;

    // The following always address book_chapter.
    // Trashed and erased rows count; 0 when there is none.
    QCoro::Task<qint64> getChapterMaxSort(QString bookId, QString volumeId, bool isOutline) const;
    // Rows in every state count.
    QCoro::Task<qint64> getTotalRow(ChapterCountFilter filter = {}) const;
    QCoro::Task<qint64> softDeleteChapter(QString id) const;
    QCoro::Task<qint64> restoreChapter(QString id) const;
    // isFromDB: the row never reached the service and is deleted at once (from the
    // mapper's table); otherwise the book_chapter row stays erased until the service has
    // the deletion.
    QCoro::Task<qint64> hardDeleteChapter(QString id, bool isFromDB) const;
    // From the mapper's table.
    QCoro::Task<qint64> deleteChapterFromDB(QString id) const;
    QCoro::Task<void> deleteBatchChapterFromDB(QStringList ids) const;

    // Dirty, not in conflict, not erased; a row without a book id matches the empty text.
    QCoro::Task<QStringList> pendingSyncChapterIds(QString bookId) const;
    QCoro::Task<QHash<QString, qint64>> pendingSyncChapterCountsByBook() const;

protected:
    TBChapter(const char *table, WriterSession session) : TBBase(std::move(session)), m_table(table) {}
    TBChapter(const char *table, WriterTransaction transaction) : TBBase(std::move(transaction)), m_table(table) {}

private:
    // Where a page of findChapterList ends: the last row's sort (as stored) and rowid.
    struct PageKey {
        core::SqlValue sort;
        qint64 rowid = 0;
    };
    // The rows of the page after `after` (the first page without one).
    QCoro::Task<core::SqlRows> _findChapterPageAfter(ChapterListFilter filter, std::optional<PageKey> after) const;

    // Kept as a value (not a virtual) so that the copies the coroutines make keep it.
    const char *m_table = "book_chapter";
};
