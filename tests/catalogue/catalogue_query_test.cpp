// The catalogue's read of a book on a real writer database: one list query split per
// volume, answered from the covering index, and the sync checks' partial indexes.

#include "database_tables/tables_test_support.h"

#include "data/local/mapper/tb_book.h"
#include "data/local/mapper/tb_chapter.h"
#include "data/local/mapper/tb_volume.h"
#include "data/local/writer_extra_indexes.h"

using namespace tables;

namespace {

// Seeds books, volumes and chapters through the table mappers, then checks what findBook returns
// when it is asked for the catalogue. One test compares its grouped lists with a reference built
// from one query per list, reducing both to strings of ids. Another reads SQLite's query plans to
// see that the extra indexes are chosen. The last compares field values with those that the JSON
// reader makes from the same rows. Expected values are mostly computed from a second read path,
// with a few literal results to anchor them.
class CatalogueQuery : public TablesTest {
protected:
    // Prefixing the statement makes SQLite describe its plan without running it. The detail column
    // of each plan row becomes one line of text, so callers can search for an index name.
    static QString planOf(const QString &sql, core::SqlArgs args = {})
    {
        QStringList details;
        for (const auto &r : query(QStringLiteral("EXPLAIN QUERY PLAN ") + sql, std::move(args)))
            details << r.value(QStringLiteral("detail")).toString();
        return details.join(QLatin1Char('\n'));
    }

    // The per-list reads the catalogue made before it read everything in one query.
    static BookEntity cataloguePerList(const QString &bookId, const BookFindOptions &options)
    {
        BookEntity out;
        TBChapter chapters(dbtest::unscoped());
        // The book and the two state filters are shared by the three kinds of chapter list; each
        // list copies this base and adds its own conditions.
        ChapterListFilter base;
        base.bookId = bookId;
        base.isDeleted = options.isDeleted;
        base.isExpunged = options.isExpunged;
        ChapterListFilter loose = base;
        loose.volumeId = QStringLiteral("");
        loose.isOutline = false;
        out.chapterList = run(chapters.findChapterList(loose));
        VolumeListFilter volumeFilter;
        volumeFilter.bookId = bookId;
        volumeFilter.isDeleted = options.isDeleted;
        volumeFilter.isExpunged = options.isExpunged;
        out.volumeList = run(TBVolume(dbtest::unscoped()).findVolumeList(volumeFilter));
        // The list holds pointers, so assigning through v fills the volume already stored in out,
        // and the order of volumes stays as findVolumeList gave it.
        for (const auto &v : out.volumeList) {
            ChapterListFilter inVolume = base;
            inVolume.volumeId = v->id.value();
            inVolume.isOutline = false;
            v->chapterList = run(chapters.findChapterList(inVolume));
        }
        // No volumeId is set here, so outlines are gathered from the whole book: o2 lies in v1 and
        // still belongs to this list.
        ChapterListFilter outlines = base;
        outlines.isOutline = true;
        out.outlineList = run(chapters.findChapterList(outlines));
        return out;
    }

    // Gives one string for loose chapters, one per volume in list order and one for outlines, such
    // as "v1:c,a,b". Equal shapes mean the same members in the same order; other fields are not
    // compared.
    static QStringList shape(const BookEntity &b)
    {
        QStringList out{QStringLiteral("loose:") + idsOf(b.chapterList).join(QLatin1Char(','))};
        for (const auto &v : b.volumeList)
            out << v->id.value() + QLatin1Char(':') + idsOf(v->chapterList).join(QLatin1Char(','));
        out << QStringLiteral("outlines:") + idsOf(b.outlineList).join(QLatin1Char(','));
        return out;
    }
};

TEST_F(CatalogueQuery, OneQueryGivesTheSameListsInTheSameOrderAsOneQueryPerList)
{
    auto b = book(QStringLiteral("b"));
    run(TBBook(dbtest::unscoped()).createBook(b));
    TBVolume volumes(dbtest::unscoped());
    // The sorts run against creation order: v2 has sort 1 and must come before v1 with sort 2.
    for (auto v : {volume(QStringLiteral("v1"), QStringLiteral("b"), 2), volume(QStringLiteral("v2"), QStringLiteral("b"), 1),
                   volume(QStringLiteral("vt"), QStringLiteral("b"), 3)})
        run(volumes.createVolume(v));
    // The volume is trashed before chapters are added, so t is created afterwards under a volume
    // that is already in the trash.
    run(volumes.softDeleteVolume(QStringLiteral("vt")));
    TBChapter chapters(dbtest::unscoped());
    struct Row {
        const char *id;
        const char *volumeId;
        qint64 sort;
        qint64 type;
    };
    // Equal sorts keep their stored order; outlines may carry a volume; a chapter of a
    // trashed volume and one of a volume that no longer exists belong to no list when
    // only live volumes are read.
    const Row rows[] = {{"l2", "", 2, 0},  {"l1", "", 1, 0},   {"a", "v1", 5, 0},    {"b", "v1", 5, 0},
                        {"c", "v1", 4, 0}, {"d", "v2", 1, 0},  {"t", "vt", 1, 0},    {"gone", "vx", 1, 0},
                        {"o1", "", 3, 1},  {"o2", "v1", 2, 5}, {"trash", "v2", 0, 0}, {"x", "", 0, 0}};
    // Insertion order matters for ties: a and b both have sort 5 in v1, and a is stored first, so
    // the list reads c, a, b. Types 1 and 5 both count as outlines.
    for (const Row &r : rows) {
        // Only x goes to another book. Its sort of 0 would put it ahead of l1 if the read forgot
        // to filter by book.
        auto c = chapter(QString::fromUtf8(r.id), QString::fromUtf8(r.id) == QStringLiteral("x") ? QStringLiteral("other")
                                                                                               : QStringLiteral("b"),
                         QString::fromUtf8(r.volumeId), r.sort, r.type);
        run(chapters.createChapter(c));
    }
    // With sort 0 this chapter would head v2 if deleted rows leaked into the live read, giving
    // "v2:trash,d" instead of "v2:d".
    run(chapters.softDeleteChapter(QStringLiteral("trash")));
    // A row written by an older release without a type belongs to no list either.
    exec(QStringLiteral("INSERT INTO book_chapter(id,bookId,volumeId,title,content,type,sort,deletedAt,expunged) "
                        "VALUES('untyped','b','','无类型','',NULL,0,0,0)"));

    struct Case {
        const char *name;
        // An empty optional leaves that state unfiltered, while false keeps only rows that are not
        // in it.
        std::optional<bool> isDeleted;
        std::optional<bool> isExpunged;
        bool containsContent;
    };
    for (const Case &c : {Case{"live", false, false, false}, Case{"everything", std::nullopt, std::nullopt, true},
                          Case{"not erased", std::nullopt, false, false}}) {
        SCOPED_TRACE(c.name);
        BookFindOptions options;
        options.isDeleted = c.isDeleted;
        options.isExpunged = c.isExpunged;
        options.containsContent = c.containsContent;
        const auto found = run(TBBook(dbtest::unscoped()).findBook(QStringLiteral("b"), true, options));
        ASSERT_TRUE(found);
        EXPECT_EQ(shape(*found), shape(cataloguePerList(QStringLiteral("b"), options)));
        // The loose list starts with l1, whose sort of 1 is below that of l2, so the expected body
        // text is the one made for l1.
        if (c.containsContent && !found->chapterList.isEmpty())
            EXPECT_EQ(found->chapterList.front()->content, QStringLiteral("正文 l1"));
        if (!c.containsContent && !found->chapterList.isEmpty())
            EXPECT_TRUE(found->chapterList.front()->content.isEmpty());
    }
    const auto live = run(TBBook(dbtest::unscoped()).findBook(QStringLiteral("b"), true,
                                                              BookFindOptions{.isDeleted = false, .isExpunged = false}));
    // A literal result catches an error that both read paths share. Loose chapters sort 1, 2;
    // outlines sort 2, 3, hence o2 before o1. The untyped row has sort 0 and is neither deleted
    // nor expunged, so its NULL type alone keeps it out of the loose list.
    EXPECT_EQ(shape(*live), (QStringList{"loose:l1,l2", "v2:d", "v1:c,a,b", "outlines:o2,o1"}));
}

TEST_F(CatalogueQuery, ListQueriesAndSyncChecksUseTheExtraIndexes)
{
    // The rowid term in the ordering keeps equal sorts in stored order. The chapter body is not
    // selected, since an index covers a query only if it holds every column the query reads.
    const QString catalogue = planOf(
        QStringLiteral("SELECT id,bookId,volumeId,title,lastInputPosition,wordCount,type,sort,usn,conflict,dirty,"
                       "expunged,createdAt,updatedAt,deletedAt FROM book_chapter WHERE bookId = ? AND deletedAt = ? "
                       "AND expunged = ? ORDER BY sort, rowid"),
        core::sqlArgs(QStringLiteral("b"), 0, 0));
    // The word COVERING is part of the check: a plan that used the same index but went back to the
    // table for a column would read "USING INDEX" and fail.
    EXPECT_TRUE(catalogue.contains(QStringLiteral("USING COVERING INDEX ") + WriterExtraIndexes::kChapterCatalogueIndex))
        << catalogue.toStdString();

    // SQLite can use a partial index only when the WHERE clause implies the index's own condition,
    // so the form of this comparison matters as much as the column.
    const QString dirty = planOf(QStringLiteral("SELECT EXISTS(SELECT 1 FROM book_chapter WHERE dirty=1)"));
    EXPECT_TRUE(dirty.contains(QString::fromLatin1(WriterExtraIndexes::kChapterDirtyIndex))) << dirty.toStdString();
    const QString conflict = planOf(QStringLiteral("SELECT EXISTS(SELECT 1 FROM book_chapter WHERE conflict=1)"));
    EXPECT_TRUE(conflict.contains(QString::fromLatin1(WriterExtraIndexes::kChapterConflictIndex)))
        << conflict.toStdString();

    // Created IF NOT EXISTS: running the step again on an open file changes nothing.
    const qint64 before = scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type='index'"));
    for (const QString &statement : WriterExtraIndexes::statements()) exec(statement);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type='index'")), before);
    // The extra indexes are kept apart from schema versioning: running their statements leaves
    // user_version at the schema's own number.
    EXPECT_EQ(scalar(QStringLiteral("PRAGMA user_version")), WriterDB::kSchemaVersion);
}

// Every field a catalogue record reads, "<unset>" for a required one left unread.
QStringList catalogueFields(const ChapterEntity &c)
{
    // Testing isSet first lets a field that was never read show up as a difference between two
    // lists of strings.
    auto required = [](const core::Required<QString> &v) { return v.isSet() ? v.value() : QStringLiteral("<unset>"); };
    QStringList out{required(c.id), required(c.bookId), c.volumeId, required(c.title), c.content};
    for (qint64 n : {c.userId, c.lastInputPosition, c.wordCount, c.type, c.sort, c.usn, c.conflict, c.dirty, c.expunged,
                     c.createdAt, c.updatedAt, c.deletedAt})
        out << QString::number(n);
    return out;
}

TEST_F(CatalogueQuery, TheCatalogueReadGivesTheSameRecordsAsTheRecordsReader)
{
    auto b = book(QStringLiteral("b"));
    run(TBBook(dbtest::unscoped()).createBook(b));
    auto v1 = volume(QStringLiteral("v1"), QStringLiteral("b"), 1);
    run(TBVolume(dbtest::unscoped()).createVolume(v1));
    TBChapter chapters(dbtest::unscoped());
    // The four chapters cover each kind of list: two in a volume, one loose and one outline.
    for (auto c : {chapter(QStringLiteral("c1"), QStringLiteral("b"), QStringLiteral("v1"), 1, 0),
                   chapter(QStringLiteral("c2"), QStringLiteral("b"), QStringLiteral("v1"), 2, 0),
                   chapter(QStringLiteral("l1"), QStringLiteral("b"), QString(), 1, 0),
                   chapter(QStringLiteral("o1"), QStringLiteral("b"), QString(), 1, 4)})
        run(chapters.createChapter(c));
    // The numbers differ from one another, so a value read from the wrong one of these columns
    // shows up in the comparison.
    exec(QStringLiteral("UPDATE book_chapter SET wordCount=321, lastInputPosition=7, usn=9, conflict=1 WHERE id='c1'"));
    // Values of another type than their column, as an older release may have left them:
    // the records' reader decides what they become.
    exec(QStringLiteral("UPDATE book_chapter SET wordCount='12', usn=2.5 WHERE id='c2'"));
    // Both readers must treat a NULL title alike, whether it ends as unset or as some text.
    exec(QStringLiteral("UPDATE book_chapter SET title=NULL WHERE id='l1'"));

    BookFindOptions live;
    live.isDeleted = false;
    live.isExpunged = false;
    const auto found = run(TBBook(dbtest::unscoped()).findBook(QStringLiteral("b"), true, live));
    ASSERT_TRUE(found);
    QList<ChapterEntityPtr> read = found->volumeList.front()->chapterList;
    read << found->chapterList << found->outlineList;
    // The count guards the loop below, which would pass without checking anything if the lists
    // came back empty.
    ASSERT_EQ(read.size(), 4);
    for (const ChapterEntityPtr &c : read) {
        SCOPED_TRACE(c->id.value().toStdString());
        const auto rows = query(QStringLiteral("SELECT id,bookId,volumeId,title,lastInputPosition,wordCount,type,sort,usn,"
                                               "conflict,dirty,expunged,createdAt,updatedAt,deletedAt FROM book_chapter "
                                               "WHERE id=?"),
                                core::sqlArgs(c->id.value()));
        // The reference record takes the generic route from row to JSON to entity, so the odd
        // values stored above go through its conversions.
        const ChapterEntity expected = ChapterEntity::fromJson(rows.front().toJson());
        EXPECT_EQ(catalogueFields(*c), catalogueFields(expected));
    }
    // The first record is c1, with sort 1 in the only volume. Literal values prove that the
    // updated numbers arrived, not merely that two readers agree.
    EXPECT_EQ(read.front()->wordCount, 321);
    EXPECT_EQ(read.front()->conflict, 1);
}

} // namespace
