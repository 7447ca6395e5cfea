#pragma once

// The chapters and outlines of the books (table book_chapter). TBChapterConflict runs
// the same operations on book_chapter_conflict, the server's copies of chapters in
// conflict; which operations follow the mapper's table is noted below.

#include "data/local/migration/writer_schema_sql.h"
#include "data/local/tb_base.h"
#include "entity/book/chapter_entity.h"

#include <QHash>
#include <QByteArrayView>
#include <QList>
#include <QStringView>

#include <memory>
#include <optional>
#include <vector>

// Whether a text equals a column's text as the file stores it (UTF-8): the text is encoded
// (eight units at a time) and the bytes compared, which costs less than decoding the
// stored text; a text SQLite would not store unit for unit (a lone surrogate) is compared
// with the stored text decoded, as every reader reads it.
bool chapterTextEqualsStored(QStringView text, QByteArrayView stored);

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
    // The row as it was before the save; none when no row has the record's id. Its text
    // is read only when it has the saved text's length (always for sameText).
    std::optional<ChapterEntity> stored;
    // Updated: the record as written (word count from its content, dirty 1, updatedAt).
    ChapterEntity written;
    // Updated: the text differs from the one the row held.
    bool contentChanged = false;
};

// The one reader of chapter rows: a record straight from the columns of the statement
// being stepped (SqliteConnection::forEachRow). The JSON form of a row would convert
// every text to UTF-8 and back, several microseconds a row and tens of milliseconds for
// a long chapter's text. A statement selects `selectList(columns)` first; columns of
// its own may follow from `columnCount(columns)` on.
//
// A row holding a value of another type than its column's (NULL, or what an older
// release wrote) is read by the records' JSON reader instead, which knows the
// coercions: a required column that is NULL stays unassigned, other NULLs keep the
// defaults.
class ChapterRowReader {
public:
    enum class Columns {
        // Every column, the text included.
        all,
        // Every column but the text: what catalogue, trash and sync lists read, all of it
        // inside the catalogue's covering index.
        withoutContent,
    };

    explicit ChapterRowReader(Columns columns) : m_columns(columns) {}

    static QString selectList(Columns columns);
    static int columnCount(Columns columns) { return columns == Columns::all ? 16 : 15; }
    Columns columns() const { return m_columns; }

    ChapterEntity read(const core::SqliteRowCursor &row);
    // The same record, shared. Records without their text are made in blocks, each
    // sharing its block's ownership: ten thousand separate allocations on the database
    // thread cost more than the query itself. (A block of texts is not made: one record
    // kept would keep its neighbours' texts.)
    ChapterEntityPtr readShared(const core::SqliteRowCursor &row);

private:
    static constexpr size_t kBlockSize = 256;

    // Whether every column holds its own type, so that `fill` may read it.
    bool isPlain(const core::SqliteRowCursor &row) const;
    void fill(const core::SqliteRowCursor &row, ChapterEntity &chapter);
    // The records' JSON reader, for rows that are not plain.
    ChapterEntity readByRecordReader(const core::SqliteRowCursor &row) const;
    // The column's text, sharing `last` when it holds the same text as the row before
    // (a volume's chapters come in runs of one book and one volume id).
    static QString sharedText(const core::SqliteRowCursor &row, int column, QByteArray &lastUtf8, QString &last);

    Columns m_columns;
    std::shared_ptr<std::vector<ChapterEntity>> m_block;
    size_t m_used = 0;
    QString m_bookId;
    QString m_volumeId;
    QByteArray m_bookIdUtf8;
    QByteArray m_volumeIdUtf8;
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
    // The insert createChapter runs on `table` (the mapper's table) and its values, in
    // column order (bulk writers that prepare the statement once).
    static QString _insertStatement(const QString &table = QStringLiteral("book_chapter"));
    static core::SqlArgs _values(const ChapterEntity &chapter);
    // The editor's save: `unchanged` when the stored row equals the record (nothing
    // written, record untouched), `missing` when no row has the record's id (logged;
    // the record is not stamped either), else `updated`.
    QCoro::Task<ChapterUpdateResult> updateChapter(ChapterEntity &chapter, ChapterUpdateOptions options = {}) const;
    QCoro::Task<bool> checkIgnoreUpdate(ChapterEntity chapter) const;
    // The editor's save of title and body: read, compared and written (as updateChapter
    // with its content writes) in one step on the database thread, so that the text of a
    // long chapter is never converted, counted or compared on the thread that awaits.
    // The word count is taken from the record's content.
    // `clearEditJournal`: the chapter's edit journal is emptied in the same step, whatever
    // the save found (the editor's full save inside its transaction).
    QCoro::Task<ChapterEditorSaveResult> saveEditorText(ChapterEntity chapter, bool clearEditJournal = false) const;

    // With its content.
    QCoro::Task<std::optional<ChapterEntity>> findChapter(QString id) const;
    // The row of `id` without its text, and whether its text is `content`: compared on
    // the database thread, by the stored size first (a long text is read back only when
    // the sizes agree). No row: none.
    struct ContentMatch {
        std::optional<ChapterEntity> row;
        bool sameContent = false;
    };
    QCoro::Task<ContentMatch> matchContent(QString id, QString content) const;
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
    struct Page {
        QList<ChapterEntityPtr> chapters;
        std::optional<PageKey> last;
    };
    // The page after `after` (the first page without one).
    QCoro::Task<Page> _findChapterPageAfter(ChapterListFilter filter, std::optional<PageKey> after) const;

    // Kept as a value (not a virtual) so that the copies the coroutines make keep it.
    const char *m_table = "book_chapter";
};
