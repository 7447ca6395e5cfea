/*
 * Turns prepared import data into the rows of one new book. A worker prepares the data first, and
 * only data that passed reaches the transaction, where the shelf position and a free name are read
 * before a single job on the database connection inserts the rows. The rows go in by dependency:
 * the book, its outlines, its volumes and chapters, then the optional sections, which turn archive
 * references into ids through hashes. A FormatError thrown by a step leaves the job and fails the
 * transaction as a whole.
 */
#include "data/book_io/book_import_writer.h"

#include "core/async.h"
#include "core/clock.h"
#include "core/sqlite/sqlite_connection.h"
#include "core/worker_task.h"
#include "data/local/mapper/tb_book.h"
#include "data/local/mapper/tb_book_character.h"
#include "data/local/mapper/tb_book_foreshadow.h"
#include "data/local/mapper/tb_book_mind_map.h"
#include "data/local/mapper/tb_chapter.h"
#include "data/local/mapper/tb_group.h"
#include "data/local/mapper/tb_volume.h"
#include "data/local/tb_base.h"
#include "utils/book_io/book_archive_codec.h"
#include "utils/book_io/book_archive_import_validator.h"
#include "utils/book_io/book_import_normalizer.h"
#include "utils/format_error.h"
#include "utils/id_util.h"
#include "utils/log_util.h"
#include "utils/mind_map/mind_map_document_util.h"
#include "utils/string_util.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <QTextBoundaryFinder>

#include <algorithm>

#include <optional>

// State shared by the steps of one write. The connection is borrowed, so a context must not
// outlive the job that runs on it. The single `now` gives every row of an import the same creation
// and change time.
struct BookImportWriteContext {
    BookImportWriteContext(core::SqliteConnection &c, QString id, qint64 time)
        : connection(c), bookId(std::move(id)), now(time)
    {
    }

    core::SqliteConnection &connection;
    QString bookId;
    qint64 now = 0;

    // Kept here because several places insert such rows: outlines, loose chapters and the chapters
    // of volumes all go through chapterInsert. The other steps prepare their own statement
    // locally.
    std::optional<core::SqliteStatement> chapterInsert;
    std::optional<core::SqliteStatement> volumeInsert;

    // A statement prepared on first use and kept for the rest of the write.
    core::SqliteStatement &prepared(std::optional<core::SqliteStatement> &slot, const QString &sql)
    {
        // `sql` counts on the first call only, so a slot must stay with one SQL text; a different
        // text passed later would still run the first statement.
        if (!slot) slot.emplace(connection.prepare(sql));
        return *slot;
    }

    // What every mapper's create does to a local record: dirty, created and changed now.
    template<typename Entity>
    void stamp(Entity &entity) const
    {
        entity.dirty = 1;
        entity.createdAt = now;
        entity.updatedAt = now;
    }
};

namespace {

// Runs one job on the database thread inside the transaction it was made on.
class BookImportRowsMapper : public TBBase {
public:
    using TBBase::TBBase;

    // A plain function that returns a task, so its parameter is gone once it returns; moving `job`
    // into the lambda keeps it alive for the database thread.
    QCoro::Task<void> onConnection(std::function<void(core::SqliteConnection &)> job) const
    {
        return _withDatabase([job = std::move(job)](core::SqliteExecutor &db) { return db.withConnection(job); });
    }
};

// What the write needs once the preparation passed; handed to the database thread.
struct BookImportWriteJob {
    // Filled by the preparation, then given its group, sort and final name by save; the row steps
    // read it through a const reference.
    BookImportData data;
    qint64 now = 0;
};

// An empty volumeId stands for a row outside any volume. The record keeps its id, because
// characters, foreshadows and mind maps refer to chapters and outlines by it.
void insertImportedChapter(BookImportWriteContext &context, const ChapterEntity &source, const QString &volumeId)
{
    ChapterEntity row = source; // the prepared records stay as they are
    row.bookId = context.bookId;
    row.volumeId = volumeId;
    // Counted afresh over the whole content, so a count carried by the imported record has no
    // effect on the stored row.
    row.wordCount = StringUtil::getTextContentCountInRange(row.content, 0, row.content.size());
    context.stamp(row);
    context.prepared(context.chapterInsert, TBChapter::_insertStatement()).update(TBChapter::_values(row));
}

// The document with every binding's "targetRef" turned into the "targetId" it names,
// and the bindings that name nothing removed.
QString importedMindMapDocument(const QString &documentJson, const QHash<QString, QString> &ids)
{
    const QString damaged = QStringLiteral("脑图归档内容无效");
    // Nesting is checked before fromArchiveJson sees the document, so one that is too deep is
    // refused without being converted. Either refusal throws, which undoes the whole import and
    // not just this mind map.
    if (BookArchiveCodec::_firstTooDeepJson(documentJson.toUtf8(), BookArchiveCodec::kMaxJsonNesting) >= 0)
        throw FormatError(damaged);
    std::optional<QString> restored = MindMapDocumentUtil::fromArchiveJson(documentJson, ids);
    if (!restored) throw FormatError(damaged);
    return *restored;
}

void writeImportedBookOn(core::SqliteConnection &connection, const BookImportWriteJob &job)
{
    const BookImportData &data = job.data;
    BookImportWriteContext context(connection, data.book.id.value(), job.now);
    // A copy, because the job is const here and stamp changes the record.
    BookEntity book = data.book;
    context.stamp(book);
    connection.prepare(TBBook::_insertStatement()).update(TBBook::_values(book));
    // Outlines and chapters precede the optional sections, whose rows carry the ids of the rows
    // inserted here.
    BookImportWriter::_saveOutlines(context, book);
    BookImportWriter::_saveChapters(context, book);
    if (data.characterData) BookImportWriter::_saveCharacters(context, book, *data.characterData);
    if (data.foreshadowData) BookImportWriter::_saveForeshadows(context, book, *data.foreshadowData);
    if (data.mindMapData) BookImportWriter::_saveMindMaps(context, book, *data.mindMapData);
}

} // namespace

void BookImportWriter::_saveOutlines(BookImportWriteContext &context, const BookEntity &book)
{
    // Outlines go through the chapter insert without a volume. Nothing here marks them as
    // outlines, so whatever tells them apart must already be in the prepared record.
    for (const ChapterEntityPtr &outline : book.outlineList) insertImportedChapter(context, *outline, QString());
}

void BookImportWriter::_saveChapters(BookImportWriteContext &context, const BookEntity &book)
{
    // Follows the catalogue's order. A volume's own row is inserted before the chapters that carry
    // its id, and a loose chapter gets an empty volume id.
    for (const BookCatalogueItem &item : book.itemList()) {
        if (const auto *chapter = std::get_if<ChapterEntityPtr>(&item)) {
            insertImportedChapter(context, **chapter, QString());
            continue;
        }
        // Copied so that the prepared volume stays as it is; the copy keeps the id, which its
        // chapters receive below.
        VolumeEntity volume = *std::get<VolumeEntityPtr>(item);
        volume.bookId = context.bookId;
        context.stamp(volume);
        context.prepared(context.volumeInsert, TBVolume::_insertStatement()).update(TBVolume::_values(volume));
        for (const ChapterEntityPtr &chapter : volume.chapterList) insertImportedChapter(context, *chapter, volume.id);
    }
}

void BookImportWriter::_saveCharacters(BookImportWriteContext &context, const BookEntity &book,
                                       const BookArchiveCharacterData &section)
{
    // Every index is checked before this section inserts anything, which keeps the subscript
    // further down in range. With 3 outlines, 0 to 2 pass and 3 is refused; a negative index
    // passes and means that the character has no outline.
    for (const BookArchiveCharacterItemData &character : section.characters)
        if (character.outlineIndex >= book.outlineList.size()) throw FormatError(QStringLiteral("角色大纲引用超出范围"));

    // Archive reference to new id, filled as the groups are inserted, so the groups must come
    // before the characters. For a repeated reference the later group's id would replace the
    // earlier one.
    QHash<QString, QString> groupIds;
    core::SqliteStatement groupInsert = context.connection.prepare(TBBookCharacterGroup::_insertStatement());
    for (const BookArchiveCharacterGroupData &source : section.groups) {
        BookCharacterGroupEntity group;
        group.id = IDUtil::getId();
        group.bookId = context.bookId;
        group.name = source.name;
        group.sort = source.sort;
        context.stamp(group);
        groupInsert.update(TBBookCharacterGroup::_values(group));
        groupIds.insert(source.ref, group.id);
    }

    QHash<QString, QString> characterIds;
    core::SqliteStatement characterInsert = context.connection.prepare(TBBookCharacter::_insertStatement());
    for (const BookArchiveCharacterItemData &source : section.characters) {
        BookCharacterEntity character;
        character.id = IDUtil::getId();
        character.bookId = context.bookId;
        // An empty reference means no group. One that no group carries also ends as an empty id,
        // whereas an unknown character in a relation is an error.
        character.groupId = source.groupRef.isEmpty() ? QString() : groupIds.value(source.groupRef);
        character.name = source.name;
        character.setAliases(source.aliases);
        character.summary = source.summary;
        character.setTags(source.tags);
        character.setAttributes(source.attributes);
        // The index is a position in the outline list, whose records already have the ids they
        // were stored with, so no lookup table is needed.
        if (source.outlineIndex >= 0) character.outlineChapterId = book.outlineList[source.outlineIndex]->id.value();
        character.highlightColor = source.highlightColor;
        character.sort = source.sort;
        context.stamp(character);
        characterInsert.update(TBBookCharacter::_values(character));
        characterIds.insert(source.ref, character.id);
    }

    // Relations come last because both of their ends need an entry in characterIds.
    core::SqliteStatement relationInsert = context.connection.prepare(TBBookCharacterRelation::_insertStatement());
    for (const BookArchiveCharacterRelationData &source : section.relations) {
        const auto a = characterIds.constFind(source.characterARef);
        const auto b = characterIds.constFind(source.characterBRef);
        // Throwing here, instead of skipping the relation, also takes back the book, groups and
        // characters already inserted in this transaction.
        if (a == characterIds.constEnd() || b == characterIds.constEnd())
            throw FormatError(QStringLiteral("角色关系引用无效"));
        BookCharacterRelationEntity relation;
        relation.id = IDUtil::getId();
        relation.bookId = context.bookId;
        relation.characterAId = *a;
        relation.characterBId = *b;
        relation.aToBLabel = source.aToBLabel;
        relation.bToALabel = source.bToALabel;
        relation.description = source.description;
        relation.color = source.color;
        context.stamp(relation);
        relationInsert.update(TBBookCharacterRelation::_values(relation));
    }
}

void BookImportWriter::_saveForeshadows(BookImportWriteContext &context, const BookEntity &book,
                                        const BookArchiveForeshadowData &section)
{
    // Built from the same prepared book that _saveChapters wrote, so the ids found here are those
    // of stored rows.
    const QHash<QString, QString> chapterIds = BookArchiveImportValidator::_chapterReferenceIds(book);
    core::SqliteStatement insert = context.connection.prepare(TBBookForeshadow::_insertStatement());
    for (const BookArchiveForeshadowItemData &source : section.items) {
        BookForeshadowEntity foreshadow;
        foreshadow.id = IDUtil::getId();
        foreshadow.bookId = context.bookId;
        foreshadow.title = source.title;
        foreshadow.note = source.note;
        foreshadow.status = source.status;
        // A reference the hash does not hold gives an empty chapter id and no error; the same goes
        // for the payoff chapter below.
        foreshadow.plantChapterId = chapterIds.value(source.plantChapterRef);
        foreshadow.plantText = source.plantText;
        foreshadow.plantOffsetHint = source.plantOffsetHint;
        foreshadow.plantPrefix = source.plantPrefix;
        foreshadow.plantSuffix = source.plantSuffix;
        foreshadow.payoffChapterId = chapterIds.value(source.payoffChapterRef);
        foreshadow.payoffText = source.payoffText;
        foreshadow.payoffOffsetHint = source.payoffOffsetHint;
        foreshadow.payoffPrefix = source.payoffPrefix;
        foreshadow.payoffSuffix = source.payoffSuffix;
        foreshadow.completedAt = source.completedAt;
        // The stored form: anchors the status does not allow are cleared.
        TBBookForeshadow::_normalizeStatusDependentFields(foreshadow);
        context.stamp(foreshadow);
        insert.update(TBBookForeshadow::_values(foreshadow));
    }
}

void BookImportWriter::_saveMindMaps(BookImportWriteContext &context, const BookEntity &book,
                                     const BookArchiveMindMapData &section)
{
    QHash<QString, QString> targetIds = BookArchiveImportValidator::_chapterReferenceIds(book);
    // A binding may name a chapter or an outline, so both tables are merged into one. If a key
    // stood in both, the outline's id would replace the chapter's.
    targetIds.insert(BookArchiveImportValidator::_outlineReferenceIds(book));
    core::SqliteStatement insert = context.connection.prepare(TBBookMindMap::_insertStatement());
    for (const BookArchiveMindMapItemData &source : section.items) {
        BookMindMapEntity map;
        map.id = IDUtil::getId();
        map.bookId = context.bookId;
        map.title = source.title;
        map.documentJson = importedMindMapDocument(source.documentJson, targetIds);
        map.sort = source.sort;
        context.stamp(map);
        insert.update(TBBookMindMap::_values(map));
    }
}

QCoro::Task<BookImportWriteResult> BookImportWriter::save(BookImportData data)
{
    // This overload is not a coroutine itself, so the session is captured at the call, before the
    // preparation starts. A database change during the preparation therefore still counts as a
    // changed session.
    return save(std::move(data), WriterSession::capture());
}

// A refused preparation returns invalidData before the database is touched. After that point a
// failure returns writeFailed, with bookId and bookName already filled in, so callers must go by
// the status and not by whether an id is present.
QCoro::Task<BookImportWriteResult> BookImportWriter::save(BookImportData data, WriterSession session)
{
    BookImportWriteResult result;
    // The preparation reads every title and section of a book that may be very long:
    // it runs in a worker, on data nothing else touches meanwhile.
    auto job = std::make_shared<BookImportWriteJob>();
    std::exception_ptr refusal;
    try {
        // `data` can be captured by reference because it lives in this coroutine's frame, which
        // stays suspended at the co_await until the worker is done.
        auto prepare = [&data, job] {
            BookImportPreparation preparation = BookImportNormalizer::prepareForWrite(data);
            job->data = std::move(preparation.data);
            // Dropped inside the worker, so that releasing what is left of a long book does not
            // fall to the calling thread.
            data = BookImportData();
        };
        QCoro::Task<void> preparing = core::runInWorker(std::move(prepare));
        co_await preparing;
    } catch (...) {
        refusal = std::current_exception();
    }
    if (refusal) {
        LogUtil::e(QStringLiteral("导入书籍数据未通过写入前校验: ") + core::describeException(refusal),
                   core::exceptionTypeName(refusal), false);
        result.status = BookImportWriteStatus::invalidData;
        co_return result;
    }
    job->data.book.groupId.clear(); // the top level of the bookshelf
    job->now = core::Clock::instance().nowMs();
    result.bookId = job->data.book.id.value();
    result.bookName = job->data.book.name.value();

    // A lambda coroutine reaches its captures through the closure object, so the closure has to
    // outlive the running task; as a named local of this frame it does. The shared job also lets
    // the final name be read after the transaction.
    auto body = [job](WriterTransaction txn) -> QCoro::Task<void> {
        // Books in the trash count too: a restored book never lands on the same place.
        QCoro::Task<qint64> readSort = TBGroup(txn).getZeroGroupBookAndGroupSort();
        const qint64 topSort = co_await std::move(readSort);
        // One above the value just read: with 7 the new book gets 8.
        job->data.book.sort = topSort + 1;
        // A second copy of a book on the shelf gets a name of its own, so that the two
        // can be told apart; the names are read inside the write.
        QCoro::Task<core::SqlRows> readNames =
            TBBase(txn).rawQuery(QStringLiteral("SELECT name FROM book WHERE deletedAt=0 AND expunged=0"));
        const core::SqlRows names = co_await std::move(readNames);
        QSet<QString> taken;
        for (const core::SqlRow &row : names) taken.insert(row.value(0).toString());
        // Changed in the job itself, since the row job below stores this name and the result takes
        // it from there.
        job->data.book.name = _distinctName(job->data.book.name.value(), taken);
        QCoro::Task<void> writing =
            BookImportRowsMapper(txn).onConnection([job](core::SqliteConnection &c) { writeImportedBookOn(c, *job); });
        co_await std::move(writing);
    };
    QCoro::Task<bool> running = TBBase::runTransaction(body, {.session = session});
    const bool written = co_await std::move(running);
    result.status = written ? BookImportWriteStatus::success : BookImportWriteStatus::writeFailed;
    // After a failed write the result keeps the prepared name, without a number that was never
    // stored.
    if (written) result.bookName = job->data.book.name.value();
    co_return result;
}

QString BookImportWriter::_distinctName(const QString &name, const QSet<QString> &taken)
{
    // The comparison is exact, so names that differ in case only are both free. A free name is
    // returned unchanged; the length limit is not applied to it here.
    if (!taken.contains(name)) return name;
    // The whole of the user-perceived characters of the name, so a cut never splits one.
    QStringList characters;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, name);
    // Each piece runs from one boundary to the next, and the -1 given past the end stops the loop.
    for (qsizetype start = 0, end = finder.toNextBoundary(); end >= 0; start = end, end = finder.toNextBoundary())
        characters << name.mid(start, end - start);
    // Ends because `taken` is finite and each number gives a different candidate.
    for (qint64 n = 2;; ++n) {
        // A taken name of 40 characters keeps 37 of them before "(2)" and 36 before "(10)", while
        // one of 5 keeps all 5. The suffix is plain ASCII, so its size is also its number of
        // visible characters.
        const QString suffix = QStringLiteral("(%1)").arg(n);
        // The name keeps the book-name limit: its end makes room for the number.
        const qsizetype keep = std::max<qsizetype>(0, std::min<qsizetype>(characters.size(), kMaxNameLength - suffix.size()));
        const QString candidate = characters.mid(0, keep).join(QString()) + suffix;
        if (!taken.contains(candidate)) return candidate;
    }
}
