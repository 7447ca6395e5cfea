/*
 * Builds the archive text of one book in two stages, a database read and a worker encoding. encode
 * and encodeFromDatabase differ in how they reach a transaction; both then run _readPayload, which
 * awaits the character, foreshadow and mind map loaders in turn and hands their results to
 * _createArchiveData, and both pass the payload to _encodeInWorker. The loaders replace database
 * ids by positions in the BookEntity's lists, and _createArchiveData writes those same lists, so
 * both must see the same book in the same order. A replaceable shared instance is kept in one slot
 * behind installed and install.
 */
#include "data/book_io/book_archive_exporter.h"

#include "core/singletons.h"
#include "core/sqlite/sqlite_database.h"
#include "core/worker_task.h"
#include "data/local/mapper/tb_book_character.h"
#include "data/local/mapper/tb_book_foreshadow.h"
#include "data/local/mapper/tb_book_mind_map.h"
#include "data/local/writer_db.h"
#include "utils/book_cover_util.h"
#include "utils/book_io/book_archive_codec.h"
#include "utils/book_io/book_file_name_util.h"
#include "utils/business_text.h"
#include "utils/log_util.h"
#include "utils/mind_map/mind_map_document_util.h"

#include <limits>
#include <utility>

namespace {

// The slot is a function-local static, so it is constructed on first use and does not depend on
// the order in which globals of different source files are initialised.
std::shared_ptr<BookArchiveExporter> &installedArchiveExporterSlot()
{
    static std::shared_ptr<BookArchiveExporter> exporter;
    return exporter;
}

// Initialising this constant is what registers the callback; its value is not read here. Running
// the callback empties the slot, and the next installed() then builds a default exporter again.
const bool kInstalledArchiveExporterReset = core::registerSingletonReset([] { installedArchiveExporterSlot().reset(); });

// A mapper on the same transaction (or session) as `db`.
template<typename Mapper>
Mapper archiveMapperOn(const TBBase &db)
{
    // The transaction has to be asked for first: a mapper made from the session alone would not be
    // tied to the transaction that encode opened, and the sections could then come from different
    // states of the database.
    if (db.transaction()) return Mapper(*db.transaction());
    return Mapper(db.session());
}

// Copies the values but not the chapter's id. Inside an archive a chapter is known by its place in
// its list, which is what _chapterReferences encodes.
BookArchiveChapterData archiveChapterOf(const ChapterEntity &chapter)
{
    BookArchiveChapterData data;
    data.title = chapter.title.value();
    data.content = chapter.content;
    data.type = chapter.type;
    data.sort = chapter.sort;
    return data;
}

// Keeps the order and skips nothing. Dropping or reordering an entry here would make references
// such as "c3" point at another chapter.
QList<BookArchiveChapterData> archiveChaptersOf(const QList<ChapterEntityPtr> &chapters)
{
    QList<BookArchiveChapterData> list;
    list.reserve(chapters.size());
    for (const ChapterEntityPtr &c : chapters) list.append(archiveChapterOf(*c));
    return list;
}

// The stored title trimmed, or the name a damaged map goes by without one.
QString damagedMindMapName(const BookMindMapEntity &map)
{
    const QString trimmed = BookFileNameUtil::trim(map.title);
    return trimmed.isEmpty() ? QStringLiteral("未命名脑图") : trimmed;
}

// Cheap checks come first, so the document is parsed only for a map whose other fields pass. The
// title must have something left after trimming, yet the limit of 100 is measured on the untrimmed
// title, the one that is exported. The sort must fit 0 to 2147483647.
bool isExportableMindMap(const BookMindMapEntity &map)
{
    return !BookFileNameUtil::trim(map.title).isEmpty() && BusinessText::length(map.title) <= 100 && map.sort >= 0
           && map.sort <= std::numeric_limits<qint32>::max() && MindMapDocumentUtil::isValidDocument(map.documentJson);
}

// The document with every binding's database id turned into its reference, and the
// bindings to targets that are not exported (in the trash, gone) removed. None when
// the document cannot be read.
std::optional<QString> mindMapDocumentForArchive(const QString &documentJson,
                                                 const QHash<QString, QString> &references)
{
    return MindMapDocumentUtil::toArchiveJson(documentJson, references);
}

} // namespace

// Creates the default exporter on the first call or after the slot was emptied. The caller gets
// shared ownership, so an exporter in use outlives a later install.
std::shared_ptr<BookArchiveExporter> BookArchiveExporter::installed()
{
    std::shared_ptr<BookArchiveExporter> &slot = installedArchiveExporterSlot();
    if (!slot) slot = std::make_shared<BookArchiveExporter>();
    return slot;
}

// Passing null needs no branch of its own: it leaves the slot empty, which installed() fills with
// a default exporter.
void BookArchiveExporter::install(std::shared_ptr<BookArchiveExporter> exporter)
{
    installedArchiveExporterSlot() = std::move(exporter);
}

// Positions count from zero and restart in each volume. With two loose chapters and a second
// volume of three, the last loose chapter becomes "c1" and the last chapter of that volume "v1c2".
// A chapter missing from the book's lists gets no entry, which callers read as "not exported".
QHash<QString, QString> BookArchiveExporter::_chapterReferences(const BookEntity &book)
{
    QHash<QString, QString> references;
    for (qsizetype i = 0; i < book.chapterList.size(); ++i)
        references.insert(book.chapterList[i]->id.value(), QStringLiteral("c%1").arg(i));
    for (qsizetype j = 0; j < book.volumeList.size(); ++j) {
        const QList<ChapterEntityPtr> &chapters = book.volumeList[j]->chapterList;
        for (qsizetype k = 0; k < chapters.size(); ++k)
            references.insert(chapters[k]->id.value(), QStringLiteral("v%1c%2").arg(j).arg(k));
    }
    return references;
}

QHash<QString, QString> BookArchiveExporter::_chapterAndOutlineReferences(const BookEntity &book)
{
    QHash<QString, QString> references;
    for (qsizetype i = 0; i < book.outlineList.size(); ++i)
        references.insert(book.outlineList[i]->id.value(), QStringLiteral("o%1").arg(i));
    // Merging a QHash overwrites equal keys, so if an id were in both, the chapter reference would
    // win over the outline one.
    references.insert(_chapterReferences(book));
    return references;
}

// Groups are numbered before characters and characters before relations, since each step looks up
// references made by the one before. The "c0" of a character and the "c0" of a chapter live in
// separate maps and never meet here.
QCoro::Task<BookArchiveCharacterData> BookArchiveExporter::_loadCharacterData(BookEntity book, TBBase db)
{
    const QString bookId = book.id.value();
    QCoro::Task<QList<BookCharacterGroupEntity>> readingGroups =
        archiveMapperOn<TBBookCharacterGroup>(db).findGroupList(bookId, std::nullopt, false);
    const QList<BookCharacterGroupEntity> groups = co_await readingGroups;
    QCoro::Task<QList<BookCharacterEntity>> readingCharacters =
        archiveMapperOn<TBBookCharacter>(db).findCharacterList(bookId, false, std::nullopt, false);
    const QList<BookCharacterEntity> characters = co_await readingCharacters;
    QCoro::Task<QList<BookCharacterRelationEntity>> readingRelations =
        archiveMapperOn<TBBookCharacterRelation>(db).findRelationList(bookId, std::nullopt, false, std::nullopt, false);
    const QList<BookCharacterRelationEntity> relations = co_await readingRelations;

    BookArchiveCharacterData data;
    QHash<QString, QString> groupRefs;
    for (qsizetype i = 0; i < groups.size(); ++i) {
        BookArchiveCharacterGroupData group;
        group.ref = QStringLiteral("g%1").arg(i);
        group.name = groups[i].name;
        group.sort = groups[i].sort;
        groupRefs.insert(groups[i].id, group.ref);
        data.groups.append(std::move(group));
    }
    // Characters point at an outline by plain number, not by an "o<i>" string, but both count the
    // same list: the third outline is 2 here and "o2" in a mind map.
    QHash<QString, qint64> outlineIndexes;
    for (qsizetype i = 0; i < book.outlineList.size(); ++i) outlineIndexes.insert(book.outlineList[i]->id.value(), i);
    QHash<QString, QString> characterRefs;
    for (qsizetype i = 0; i < characters.size(); ++i) {
        const BookCharacterEntity &stored = characters[i];
        BookArchiveCharacterItemData c;
        c.ref = QStringLiteral("c%1").arg(i);
        // A group id that is not among the groups read yields an empty reference, and the
        // character is still exported.
        c.groupRef = groupRefs.value(stored.groupId);
        c.name = stored.name;
        c.aliases = stored.aliases();
        c.summary = stored.summary;
        c.tags = stored.tags();
        c.attributes = stored.attributes();
        // -1 stands for no outline, whether none was set or the outline is not in the exported
        // list; 0 would wrongly mean the first one.
        c.outlineIndex = outlineIndexes.value(stored.outlineChapterId, -1);
        c.highlightColor = stored.highlightColor;
        c.sort = stored.sort;
        characterRefs.insert(stored.id, c.ref);
        data.characters.append(std::move(c));
    }
    for (const BookCharacterRelationEntity &stored : relations) {
        const QString a = characterRefs.value(stored.characterAId);
        const QString b = characterRefs.value(stored.characterBId);
        // A relation needs two different exported characters. One with a missing end, or with both
        // ends on the same character, is logged by id and left out, and the export goes on, unlike
        // the handling of a damaged mind map.
        if (a.isEmpty() || b.isEmpty() || a == b) {
            LogUtil::w(QStringLiteral("导出书籍时忽略了引用无效的角色关系: ") + stored.id);
            continue;
        }
        BookArchiveCharacterRelationData r;
        r.characterARef = a;
        r.characterBRef = b;
        r.aToBLabel = stored.aToBLabel;
        r.bToALabel = stored.bToALabel;
        r.description = stored.description;
        r.color = stored.color;
        data.relations.append(std::move(r));
    }
    co_return data;
}

// Resolves both chapter ids against the exported chapters. An id without an entry becomes an empty
// reference, and that emptiness decides below which stored positions are still meaningful.
QCoro::Task<BookArchiveForeshadowData> BookArchiveExporter::_loadForeshadowData(BookEntity book, TBBase db)
{
    QCoro::Task<QList<BookForeshadowEntity>> reading =
        archiveMapperOn<TBBookForeshadow>(db).findForeshadowList(book.id.value(), std::nullopt, false, std::nullopt, false);
    const QList<BookForeshadowEntity> foreshadows = co_await reading;
    const QHash<QString, QString> references = _chapterReferences(book);
    BookArchiveForeshadowData data;
    for (const BookForeshadowEntity &stored : foreshadows) {
        BookArchiveForeshadowItemData f;
        f.title = stored.title;
        f.note = stored.note;
        f.plantChapterRef = references.value(stored.plantChapterId);
        f.payoffChapterRef = references.value(stored.payoffChapterId);
        // A foreshadow planted in a chapter that is not exported keeps its texts but
        // starts over: no chapter, not planted, not completed.
        const bool planted = !f.plantChapterRef.isEmpty();
        f.status = planted ? stored.status : 0;
        f.plantText = stored.plantText;
        f.plantOffsetHint = planted ? stored.plantOffsetHint : -1;
        f.plantPrefix = stored.plantPrefix;
        f.plantSuffix = stored.plantSuffix;
        f.payoffText = stored.payoffText;
        // The payoff side is judged by its own chapter, independent of `planted`: an offset is
        // worth keeping only with the chapter it counts in, and -1 marks that there is none. The
        // text, prefix and suffix are kept either way.
        f.payoffOffsetHint = f.payoffChapterRef.isEmpty() ? -1 : stored.payoffOffsetHint;
        f.payoffPrefix = stored.payoffPrefix;
        f.payoffSuffix = stored.payoffSuffix;
        f.completedAt = planted ? stored.completedAt : 0;
        data.items.append(std::move(f));
    }
    co_return data;
}

// Goes through the maps in the order read and gives up at the first that fails, so no partial
// section is ever returned.
QCoro::Task<BookArchiveMindMapData> BookArchiveExporter::_loadMindMapData(BookEntity book, TBBase db)
{
    QCoro::Task<QList<BookMindMapEntity>> reading =
        archiveMapperOn<TBBookMindMap>(db).findMindMapList(book.id.value(), false, std::nullopt, false);
    const QList<BookMindMapEntity> maps = co_await reading;
    const QHash<QString, QString> references = _chapterAndOutlineReferences(book);
    BookArchiveMindMapData data;
    for (const BookMindMapEntity &stored : maps) {
        std::optional<QString> document;
        if (isExportableMindMap(stored)) document = mindMapDocumentForArchive(stored.documentJson, references);
        // Empty for two reasons, treated alike: the map failed isExportableMindMap, or its
        // document could not be converted. A binding to a target that is not exported is no such
        // failure, as the conversion merely removes it.
        if (!document) {
            LogUtil::w(QStringLiteral("导出书籍时发现内容损坏的脑图: ") + stored.id);
            throw BookArchiveExportException(QStringLiteral("脑图《") + damagedMindMapName(stored)
                                             + QStringLiteral("》内容异常，为避免备份丢失数据，已停止导出"));
        }
        BookArchiveMindMapItemData item;
        item.title = stored.title;
        item.documentJson = std::move(*document);
        item.sort = stored.sort;
        data.items.append(std::move(item));
    }
    co_return data;
}

// Joins the book's own fields with the three finished sections. It reads no database, and the
// sections are taken by value so that they can be moved in rather than copied.
BookArchiveData BookArchiveExporter::_createArchiveData(const BookEntity &book, BookArchiveCharacterData characterData,
                                                        BookArchiveForeshadowData foreshadowData,
                                                        BookArchiveMindMapData mindMapData)
{
    BookArchiveData data;
    data.coverPreset = BookCoverUtil::resolvePreset(book.coverPreset);
    data.name = book.name.value();
    data.author = book.author;
    data.tag = book.tag;
    data.quickInput = book.quickInput;
    data.mindMapMarkerJson = book.mindMapMarkerJson;
    data.outlines = archiveChaptersOf(book.outlineList);
    data.chapters = archiveChaptersOf(book.chapterList);
    data.volumes.reserve(book.volumeList.size());
    for (const VolumeEntityPtr &volume : book.volumeList) {
        BookArchiveVolumeData v;
        v.title = volume->title.value();
        v.sort = volume->sort;
        v.chapters = archiveChaptersOf(volume->chapterList);
        data.volumes.append(std::move(v));
    }
    data.characterData = std::move(characterData);
    data.foreshadowData = std::move(foreshadowData);
    data.mindMapData = std::move(mindMapData);
    return data;
}

// The loaders are awaited one after another on the same `db`, and an exception from any of them
// leaves through here before a payload exists.
QCoro::Task<BookArchiveData> BookArchiveExporter::_readPayload(BookEntity book, TBBase db)
{
    QCoro::Task<BookArchiveCharacterData> characters = _loadCharacterData(book, db);
    BookArchiveCharacterData characterData = co_await characters;
    QCoro::Task<BookArchiveForeshadowData> foreshadows = _loadForeshadowData(book, db);
    BookArchiveForeshadowData foreshadowData = co_await foreshadows;
    QCoro::Task<BookArchiveMindMapData> mindMaps = _loadMindMapData(book, db);
    BookArchiveMindMapData mindMapData = co_await mindMaps;
    co_return _createArchiveData(book, std::move(characterData), std::move(foreshadowData), std::move(mindMapData));
}

QCoro::Task<QString> BookArchiveExporter::_encodeInWorker(BookArchiveData payload, int compressionLevel)
{
    // The payload is plain values; its JSON map is made in the worker too, since
    // turning ten million characters into UTF-8 would hold the UI thread for a
    // noticeable moment. The encoder itself sees only the map.
    QString text;
    auto work = [&text, payload = std::move(payload), compressionLevel]() mutable {
        core::Json json = payload.toJson();
        // Releases the payload once its JSON exists, so that a large book is not held in both
        // forms while it is compressed.
        payload = BookArchiveData();
        // The magic line stays outside the encoded container, as readable text in front of it.
        text = QLatin1String(BookArchiveCodec::kMagicLine) + QLatin1Char('\n');
        text += _encodeBookArchive(std::move(json), compressionLevel);
    };
    // The worker writes into `text`, a local of this coroutine, so the await must finish before
    // `text` is returned.
    QCoro::Task<void> encoding = core::runInWorker(std::move(work));
    co_await encoding;
    co_return text;
}

QCoro::Task<QString> BookArchiveExporter::encode(BookEntity book, WriterSession session, int compressionLevel)
{
    // One read transaction: the three sections come from one state of the database.
    auto readInTransaction = [&book, &session](std::shared_ptr<core::SqliteTransaction> txn) {
        return _readPayload(book, TBBase(WriterTransaction{std::move(txn), session}));
    };
    // Awaits the transaction instead of returning its task, which keeps the handle `db` in this
    // coroutine's frame until the read has ended. The lambdas capture by reference, which holds
    // because encode awaits the read while they are still its locals.
    auto inDatabase = [&readInTransaction](WriterDB::Handle db) -> QCoro::Task<BookArchiveData> {
        QCoro::Task<BookArchiveData> reading = db->transaction(readInTransaction);
        co_return co_await reading;
    };
    QCoro::Task<BookArchiveData> reading = WriterDB::instance().useCurrentDatabase(inDatabase, session);
    // The transaction is over once this await returns; compression starts only afterwards and does
    // not hold the database.
    BookArchiveData payload = co_await reading;
    QCoro::Task<QString> encoding = _encodeInWorker(std::move(payload), compressionLevel);
    co_return co_await encoding;
}

// Opens the transaction on `database` directly instead of going through WriterDB. The session is
// captured here because a WriterTransaction needs one, and the encoding uses the default
// compression level.
QCoro::Task<QString> BookArchiveExporter::encodeFromDatabase(BookEntity book, std::shared_ptr<core::SqliteDatabase> database)
{
    const WriterSession session = WriterSession::capture();
    auto readInTransaction = [&book, &session](std::shared_ptr<core::SqliteTransaction> txn) {
        return _readPayload(book, TBBase(WriterTransaction{std::move(txn), session}));
    };
    QCoro::Task<BookArchiveData> reading = database->transaction(readInTransaction);
    BookArchiveData payload = co_await reading;
    QCoro::Task<QString> encoding = _encodeInWorker(std::move(payload));
    co_return co_await encoding;
}
