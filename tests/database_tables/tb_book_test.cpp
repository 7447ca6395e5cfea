// Book and group tables on a real writer database.

#include "tables_test_support.h"

#include "data/local/mapper/tb_book.h"
#include "data/local/mapper/tb_chapter.h"
#include "data/local/mapper/tb_chapter_conflict.h"
#include "data/local/mapper/tb_group.h"
#include "data/local/mapper/tb_volume.h"

using namespace tables;

namespace {

class BookTable : public TablesTest {
protected:
    static void createBooks(std::initializer_list<BookEntity> books)
    {
        for (BookEntity b : books) run(TBBook(dbtest::unscoped()).createBook(b));
    }
    static QStringList idsOf(const QList<BookEntityPtr> &list)
    {
        QStringList ids;
        for (const auto &b : list) ids << b->id.value();
        return ids;
    }
    static qint64 column(const QString &id, const char *name)
    {
        return row(QStringLiteral("book"), id).value(QString::fromUtf8(name)).toInt64();
    }
};

TEST_F(BookTable, FiveCountsComeFromTheLiveVolumesAndChapters)
{
    createBooks({book(QStringLiteral("empty"), QStringLiteral("空书"), {}, 1),
                 book(QStringLiteral("b"), QStringLiteral("长篇"), {}, 2)});
    TBVolume volumes(dbtest::unscoped());
    auto v1 = volume(QStringLiteral("v1"), QStringLiteral("b"));
    auto v2 = volume(QStringLiteral("v2"), QStringLiteral("b"));
    run(volumes.createVolume(v1));
    run(volumes.createVolume(v2));
    run(volumes.softDeleteVolume(QStringLiteral("v2")));

    TBChapter chapters(dbtest::unscoped());
    auto c1 = chapter(QStringLiteral("c1"), QStringLiteral("b"), QStringLiteral("v1"), 1, 0, 1000);
    auto c2 = chapter(QStringLiteral("c2"), QStringLiteral("b"), {}, 2, 0, 500);
    auto trashed = chapter(QStringLiteral("c3"), QStringLiteral("b"), {}, 3, 0, 7000);
    auto outline = chapter(QStringLiteral("o1"), QStringLiteral("b"), {}, 1, 1, 300);
    for (auto *c : {&c1, &c2, &trashed, &outline}) run(chapters.createChapter(*c));
    run(chapters.softDeleteChapter(QStringLiteral("c3")));
    auto copy = chapter(QStringLiteral("c1"), QStringLiteral("b"), QStringLiteral("v1"), 1, 0, 9999);
    run(TBChapterConflict(dbtest::unscoped()).createChapter(copy)); // conflict copies are not counted

    const auto list = run(TBBook(dbtest::unscoped()).findBookList());
    ASSERT_EQ(idsOf(list), (QStringList{"empty", "b"}));
    const auto &empty = *list[0];
    EXPECT_EQ(empty.volumeCount + empty.chapterCount + empty.outlineCount + empty.chapterWordCount
                  + empty.outlineWordCount,
              0);
    const auto &b = *list[1];
    EXPECT_EQ(b.volumeCount, 1);
    EXPECT_EQ(b.chapterCount, 2);
    EXPECT_EQ(b.outlineCount, 1);
    EXPECT_EQ(b.chapterWordCount, 1500);
    EXPECT_EQ(b.outlineWordCount, 300);

    // A single read gives the same counts.
    const auto one = run(TBBook(dbtest::unscoped()).findBook(QStringLiteral("b"), false));
    ASSERT_TRUE(one);
    EXPECT_EQ(one->toJson().dump(), b.toJson().dump());
}

TEST_F(BookTable, TopLevelListWithAndWithoutOrphanedGroups)
{
    GroupEntity live = group(QStringLiteral("g"));
    GroupEntity erased = group(QStringLiteral("gone"));
    run(TBGroup(dbtest::unscoped()).createGroup(live));
    run(TBGroup(dbtest::unscoped()).createGroup(erased));
    exec(QStringLiteral("UPDATE book_group SET expunged=1 WHERE id='gone'"));
    createBooks({book(QStringLiteral("top"), QStringLiteral("a"), {}, 1),
                 book(QStringLiteral("inLive"), QStringLiteral("b"), QStringLiteral("g"), 2),
                 book(QStringLiteral("inErased"), QStringLiteral("c"), QStringLiteral("gone"), 3),
                 book(QStringLiteral("inMissing"), QStringLiteral("d"), QStringLiteral("never"), 4)});

    BookListFilter top;
    top.groupId = QString();
    EXPECT_EQ(idsOf(run(TBBook(dbtest::unscoped()).findBookList(top))), (QStringList{"top"}));
    top.includeOrphanedGroups = true;
    EXPECT_EQ(idsOf(run(TBBook(dbtest::unscoped()).findBookList(top))), (QStringList{"top", "inErased", "inMissing"}));
    BookListFilter inGroup;
    inGroup.groupId = QStringLiteral("g");
    inGroup.includeOrphanedGroups = true; // only matters for the top level
    EXPECT_EQ(idsOf(run(TBBook(dbtest::unscoped()).findBookList(inGroup))), (QStringList{"inLive"}));
}

TEST_F(BookTable, UnchangedUpdateIsSkipped)
{
    createBooks({book(QStringLiteral("b"))});
    time->advance(5000);
    auto stored = run(TBBook(dbtest::unscoped()).findBook(QStringLiteral("b"), false));
    ASSERT_TRUE(stored);
    exec(QStringLiteral("UPDATE book SET dirty=0"));
    stored->dirty = 0;
    EXPECT_EQ(run(TBBook(dbtest::unscoped()).updateBook(*stored)), 0);
    EXPECT_EQ(stored->dirty, 0);
    EXPECT_EQ(column(QStringLiteral("b"), "dirty"), 0);
    EXPECT_EQ(column(QStringLiteral("b"), "updatedAt"), kStartMs);

    // A userId of the record does not make it different: the table has no such column.
    stored->userId = 42;
    EXPECT_EQ(run(TBBook(dbtest::unscoped()).updateBook(*stored)), 0);

    stored->name = QStringLiteral("新书名");
    EXPECT_NE(run(TBBook(dbtest::unscoped()).updateBook(*stored)), 0);
    EXPECT_EQ(stored->dirty, 1);
    EXPECT_EQ(stored->updatedAt, now());
    EXPECT_EQ(column(QStringLiteral("b"), "dirty"), 1);
    EXPECT_EQ(column(QStringLiteral("b"), "updatedAt"), now());
    EXPECT_EQ(column(QStringLiteral("b"), "createdAt"), kStartMs);
}

TEST_F(BookTable, QuickInputPhrases)
{
    createBooks({book(QStringLiteral("b"))});
    TBBook mapper(dbtest::unscoped());
    struct Case {
        const char *stored;
        QStringList phrases;
    };
    const Case cases[] = {{"", {}}, {"   ", {}}, {"甲;;乙", {"甲", "", "乙"}}, {" 甲 ;乙", {" 甲 ", "乙"}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored);
        exec(QStringLiteral("UPDATE book SET quickInput=? WHERE id='b'"), core::sqlArgs(c.stored));
        EXPECT_EQ(run(mapper.findBookQuickInputList(QStringLiteral("b"))), c.phrases);
    }
    EXPECT_TRUE(run(mapper.findBookQuickInputList(QStringLiteral("missing"))).isEmpty());

    time->advance(10);
    EXPECT_EQ(run(mapper.updateBookQuickInputList(QStringLiteral("b"), {"你好", "再见"})), 1);
    EXPECT_EQ(row(QStringLiteral("book"), QStringLiteral("b")).value(QStringLiteral("quickInput")).toString(),
              QStringLiteral("你好;再见"));
    EXPECT_EQ(column(QStringLiteral("b"), "updatedAt"), now());
    run(mapper.updateBookQuickInputList(QStringLiteral("b"), {}));
    EXPECT_EQ(row(QStringLiteral("book"), QStringLiteral("b")).value(QStringLiteral("quickInput")).toString(),
              QString());
    EXPECT_EQ(run(mapper.updateBookRecentChapterId(QStringLiteral("b"), QStringLiteral("c9"))), 1);
    EXPECT_EQ(run(mapper.updateMindMapMarkerJson(QStringLiteral("b"), QStringLiteral("{\"m\":1}"))), 1);
    const auto stored = run(mapper.findBook(QStringLiteral("b"), false));
    EXPECT_EQ(stored->recentChapterId, QStringLiteral("c9"));
    EXPECT_EQ(stored->mindMapMarkerJson, QStringLiteral("{\"m\":1}"));
    EXPECT_EQ(run(mapper.updateBookRecentChapterId(QStringLiteral("missing"), QStringLiteral("c9"))), 0);
}

TEST_F(BookTable, TrashLeavesTheGroupAndRestoreLandsOnTheTopLevel)
{
    createBooks({book(QStringLiteral("b"), QStringLiteral("书"), QStringLiteral("g"))});
    time->advance(100);
    run(TBBook(dbtest::unscoped()).softDeleteBook(QStringLiteral("b")));
    auto r = row(QStringLiteral("book"), QStringLiteral("b"));
    EXPECT_EQ(r.value(QStringLiteral("groupId")).toString(), QString());
    EXPECT_EQ(r.value(QStringLiteral("deletedAt")).toInt64(), now());

    exec(QStringLiteral("UPDATE book SET groupId='g', dirty=0"));
    time->advance(100);
    run(TBBook(dbtest::unscoped()).restoreBook(QStringLiteral("b")));
    r = row(QStringLiteral("book"), QStringLiteral("b"));
    EXPECT_EQ(r.value(QStringLiteral("groupId")).toString(), QString());
    EXPECT_EQ(r.value(QStringLiteral("deletedAt")).toInt64(), 0);
    EXPECT_EQ(r.value(QStringLiteral("dirty")).toInt64(), 1);
    EXPECT_EQ(r.value(QStringLiteral("updatedAt")).toInt64(), now());

    time->advance(100);
    run(TBBook(dbtest::unscoped()).hardDeleteBook(QStringLiteral("b"), false));
    EXPECT_EQ(column(QStringLiteral("b"), "expunged"), 1);
    EXPECT_EQ(column(QStringLiteral("b"), "deletedAt"), now());
    EXPECT_EQ(run(TBBook(dbtest::unscoped()).hardDeleteBook(QStringLiteral("b"), true)), 1);
    EXPECT_TRUE(row(QStringLiteral("book"), QStringLiteral("b")).columns().isEmpty());
}

TEST_F(BookTable, HighestSortValues)
{
    EXPECT_EQ(run(TBGroup(dbtest::unscoped()).getZeroGroupBookAndGroupSort()), 0);
    EXPECT_EQ(run(TBBook(dbtest::unscoped()).getBookMaxSort(QStringLiteral("g"))), 0);
    createBooks({book(QStringLiteral("a"), QStringLiteral("a"), {}, 3),
                 book(QStringLiteral("t"), QStringLiteral("t"), {}, 8),
                 book(QStringLiteral("in"), QStringLiteral("in"), QStringLiteral("g"), 20),
                 book(QStringLiteral("in2"), QStringLiteral("in2"), QStringLiteral("g"), 4)});
    run(TBBook(dbtest::unscoped()).softDeleteBook(QStringLiteral("t"))); // trashed books still count
    EXPECT_EQ(run(TBGroup(dbtest::unscoped()).getZeroGroupBookAndGroupSort()), 8);
    auto g = group(QStringLiteral("g"), QStringLiteral("g"), 11);
    run(TBGroup(dbtest::unscoped()).createGroup(g));
    run(TBGroup(dbtest::unscoped()).hardDeleteGroup(QStringLiteral("other"), false));
    EXPECT_EQ(run(TBGroup(dbtest::unscoped()).getZeroGroupBookAndGroupSort()), 11);
    EXPECT_EQ(run(TBBook(dbtest::unscoped()).getBookMaxSort(QStringLiteral("g"))), 20);
    // A stored value that is not a number reads as 0 rather than failing.
    exec(QStringLiteral("UPDATE book SET sort='abc' WHERE groupId='g'"));
    EXPECT_EQ(run(TBBook(dbtest::unscoped()).getBookMaxSort(QStringLiteral("g"))), 0);
}

TEST_F(BookTable, ActiveSyncParentsAreAskedInSlices)
{
    // 1,201 distinct ids plus blanks and repeats: slices of 500, 500 and 201. Books
    // exist at both ends of every slice.
    QStringList ids;
    for (int i = 0; i < 1201; ++i) ids << QStringLiteral("id%1").arg(i);
    QStringList asked = ids;
    asked << QStringLiteral("  ") << QString() << QStringLiteral("id0") << QStringLiteral("id1200");
    const QList<int> present = {0, 499, 500, 999, 1000, 1200};
    for (int i : present) {
        auto b = book(ids[i]);
        b.usn = i % 2 ? 7 : 0;
        run(TBBook(dbtest::unscoped()).createBook(b, i % 2 == 0)); // even: clean and never synced
    }
    auto erased = book(QStringLiteral("id3"));
    run(TBBook(dbtest::unscoped()).createBook(erased));
    run(TBBook(dbtest::unscoped()).hardDeleteBook(QStringLiteral("id3"), false));
    auto trashed = book(QStringLiteral("id4"));
    run(TBBook(dbtest::unscoped()).createBook(trashed));
    run(TBBook(dbtest::unscoped()).softDeleteBook(QStringLiteral("id4")));

    const auto parents = run(TBBook(dbtest::unscoped()).findActiveSyncParents(asked));
    EXPECT_EQ(parents.size(), present.size() + 1);
    for (int i : present) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(parents.contains(ids[i]));
        EXPECT_EQ(parents.value(ids[i]), (SyncParentState{i % 2 == 1, i % 2 == 1}));
    }
    EXPECT_FALSE(parents.contains(QStringLiteral("id3")));
    EXPECT_TRUE(parents.contains(QStringLiteral("id4")));
    EXPECT_TRUE(run(TBBook(dbtest::unscoped()).findActiveSyncParents({})).isEmpty());
}

TEST_F(BookTable, AcknowledgementKeepsARowThatChangedDuringTheUpload)
{
    createBooks({book(QStringLiteral("b"), QStringLiteral("原名")),
                 book(QStringLiteral("e"), QStringLiteral("要删的"))});
    exec(QStringLiteral("UPDATE book SET usn=5"));
    const auto pushed = *run(TBBook(dbtest::unscoped()).findBook(QStringLiteral("b"), false));

    // The author renames the book while the push is on its way.
    time->advance(100);
    auto edited = pushed;
    edited.name = QStringLiteral("上传中改名");
    run(TBBook(dbtest::unscoped()).updateBook(edited));
    run(TBBook(dbtest::unscoped()).acknowledgeSync(pushed, 9));
    EXPECT_EQ(column(QStringLiteral("b"), "usn"), 9);
    EXPECT_EQ(column(QStringLiteral("b"), "dirty"), 1);

    // Pushed again unchanged: now it is clean. A lower acknowledged usn never lowers it.
    auto again = *run(TBBook(dbtest::unscoped()).findBook(QStringLiteral("b"), false));
    again.userId = 77; // filled in by the sync engine; not a column
    run(TBBook(dbtest::unscoped()).acknowledgeSync(again, 3));
    EXPECT_EQ(column(QStringLiteral("b"), "usn"), 9);
    EXPECT_EQ(column(QStringLiteral("b"), "dirty"), 0);

    // An erasure that reached the service unchanged removes the row.
    run(TBBook(dbtest::unscoped()).hardDeleteBook(QStringLiteral("e"), false));
    const auto erased = *run(TBBook(dbtest::unscoped()).findBook(QStringLiteral("e"), false));
    run(TBBook(dbtest::unscoped()).acknowledgeSync(erased, 12));
    EXPECT_TRUE(row(QStringLiteral("book"), QStringLiteral("e")).columns().isEmpty());
    // Nothing to do for a row that is gone.
    run(TBBook(dbtest::unscoped()).acknowledgeSync(erased, 13));
}

TEST_F(BookTable, AcknowledgedErasureThatChangedStays)
{
    createBooks({book(QStringLiteral("e"))});
    run(TBBook(dbtest::unscoped()).hardDeleteBook(QStringLiteral("e"), false));
    const auto pushed = *run(TBBook(dbtest::unscoped()).findBook(QStringLiteral("e"), false));
    time->advance(10);
    exec(QStringLiteral("UPDATE book SET updatedAt=? WHERE id='e'"), core::sqlArgs(now()));
    run(TBBook(dbtest::unscoped()).acknowledgeSync(pushed, 4));
    EXPECT_EQ(column(QStringLiteral("e"), "usn"), 4);
    EXPECT_EQ(column(QStringLiteral("e"), "dirty"), 1);
}

TEST_F(BookTable, ApplyingPulledBooks)
{
    TBBook mapper(dbtest::unscoped());
    // An erasure of a book that is not here does nothing.
    auto gone = book(QStringLiteral("gone"));
    gone.expunged = 1;
    run(mapper.applySyncBook(gone));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM book")), 0);

    // A new book is stored clean with the service's times.
    auto pulled = book(QStringLiteral("p"), QStringLiteral("云端"));
    pulled.usn = 10;
    pulled.createdAt = 100;
    pulled.updatedAt = 200;
    run(mapper.applySyncBook(pulled));
    EXPECT_EQ(column(QStringLiteral("p"), "dirty"), 0);
    EXPECT_EQ(column(QStringLiteral("p"), "updatedAt"), 200);

    // A clean local book takes the pulled content.
    pulled.name = QStringLiteral("云端改名");
    pulled.usn = 11;
    run(mapper.applySyncBook(pulled));
    EXPECT_EQ(run(mapper.findBook(QStringLiteral("p"), false))->name, QStringLiteral("云端改名"));
    EXPECT_EQ(column(QStringLiteral("p"), "dirty"), 0);

    // A dirty local book keeps its content; only its usn moves, and only up.
    run(mapper.updateBookRecentChapterId(QStringLiteral("p"), QStringLiteral("local")));
    pulled.name = QStringLiteral("又改名");
    pulled.usn = 15;
    run(mapper.applySyncBook(pulled));
    pulled.usn = 12;
    run(mapper.applySyncBook(pulled));
    const auto local = run(mapper.findBook(QStringLiteral("p"), false));
    EXPECT_EQ(local->name, QStringLiteral("云端改名"));
    EXPECT_EQ(local->usn, 15);
    EXPECT_EQ(local->dirty, 1);

    // A pulled erasure removes the local row.
    pulled.expunged = 1;
    run(mapper.applySyncBook(pulled));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM book")), 0);
}

TEST_F(BookTable, OrphanedGroupBindingsAreRepaired)
{
    auto live = group(QStringLiteral("g"));
    auto erased = group(QStringLiteral("x"));
    run(TBGroup(dbtest::unscoped()).createGroup(live));
    run(TBGroup(dbtest::unscoped()).createGroup(erased));
    exec(QStringLiteral("UPDATE book_group SET expunged=1 WHERE id='x'"));
    createBooks({book(QStringLiteral("top")), book(QStringLiteral("inLive"), QStringLiteral("b"), QStringLiteral("g")),
                 book(QStringLiteral("inErased"), QStringLiteral("c"), QStringLiteral("x")),
                 book(QStringLiteral("inMissing"), QStringLiteral("d"), QStringLiteral("m")),
                 book(QStringLiteral("nullGroup")),
                 book(QStringLiteral("erasedBook"), QStringLiteral("e"), QStringLiteral("m"))});
    exec(QStringLiteral("UPDATE book SET groupId=NULL WHERE id='nullGroup'"));
    exec(QStringLiteral("UPDATE book SET expunged=1 WHERE id='erasedBook'"));
    exec(QStringLiteral("UPDATE book SET dirty=0"));
    time->advance(50);

    EXPECT_EQ(run(TBBook(dbtest::unscoped()).repairOrphanedGroupBindings()), 3);
    for (const char *id : {"inErased", "inMissing", "nullGroup"}) {
        SCOPED_TRACE(id);
        const auto r = row(QStringLiteral("book"), QString::fromUtf8(id));
        EXPECT_EQ(r.value(QStringLiteral("groupId")).toString(), QString());
        EXPECT_FALSE(r.value(QStringLiteral("groupId")).isNull());
        EXPECT_EQ(r.value(QStringLiteral("dirty")).toInt64(), 1);
        EXPECT_EQ(r.value(QStringLiteral("updatedAt")).toInt64(), now());
    }
    EXPECT_EQ(column(QStringLiteral("inLive"), "dirty"), 0);
    EXPECT_EQ(row(QStringLiteral("book"), QStringLiteral("erasedBook")).value(QStringLiteral("groupId")).toString(),
              QStringLiteral("m"));
}

TEST_F(BookTable, VisibilityNarrowsListsAndFillsTheVisibilityFields)
{
    auto hiddenGroup = group(QStringLiteral("hg"));
    run(TBGroup(dbtest::unscoped()).createGroup(hiddenGroup));
    createBooks({book(QStringLiteral("shown"), QStringLiteral("a"), {}, 1),
                 book(QStringLiteral("hidden"), QStringLiteral("b"), {}, 2),
                 book(QStringLiteral("inHidden"), QStringLiteral("c"), QStringLiteral("hg"), 3),
                 book(QStringLiteral("voidSetting"), QStringLiteral("d"), {}, 4)});
    const auto hide = [](const char *type, const char *id, int expunged, const char *error) {
        exec(QStringLiteral("INSERT INTO content_visibility(targetType,targetId,hidden,expunged,syncError) "
                            "VALUES(?,?,1,?,?)"),
             core::sqlArgs(type, id, expunged, error));
    };
    hide("book", "hidden", 0, "conflict");
    hide("book_group", "hg", 0, "");
    hide("book", "voidSetting", 1, ""); // a void setting hides nothing

    BookListFilter filter;
    filter.visibility = ContentVisibilityScope(false);
    EXPECT_EQ(idsOf(run(TBBook(dbtest::unscoped()).findBookList(filter))), (QStringList{"shown", "voidSetting"}));
    filter.visibility = ContentVisibilityScope(true);
    const auto all = run(TBBook(dbtest::unscoped()).findBookList(filter));
    ASSERT_EQ(idsOf(all), (QStringList{"shown", "hidden", "inHidden", "voidSetting"}));
    EXPECT_FALSE(all[0]->visibilityHidden);
    EXPECT_TRUE(all[1]->visibilityHidden);
    EXPECT_EQ(all[1]->visibilitySyncError, QStringLiteral("conflict"));
    EXPECT_EQ(all[1]->visibilityLabel(), QStringLiteral("已隐藏"));
    EXPECT_TRUE(all[2]->groupVisibilityHidden);
    EXPECT_EQ(all[2]->visibilityLabel(), QStringLiteral("随组隐藏"));
    EXPECT_FALSE(all[3]->visibilityHidden);

    BookFindOptions narrow;
    narrow.visibility = ContentVisibilityScope(false);
    EXPECT_FALSE(run(TBBook(dbtest::unscoped()).findBook(QStringLiteral("inHidden"), false, narrow)).has_value());
    EXPECT_TRUE(run(TBBook(dbtest::unscoped()).findBook(QStringLiteral("shown"), false, narrow)).has_value());

    auto groups = run(TBGroup(dbtest::unscoped()).findGroupList({.visibility = ContentVisibilityScope(false)}));
    EXPECT_TRUE(groups.isEmpty());
    groups = run(TBGroup(dbtest::unscoped()).findGroupList({.visibility = ContentVisibilityScope(true)}));
    ASSERT_EQ(groups.size(), 1);
    EXPECT_TRUE(groups[0]->visibilityHidden);
    EXPECT_FALSE(run(TBGroup(dbtest::unscoped()).findGroup(QStringLiteral("hg"), ContentVisibilityScope(false))).has_value());
}

TEST_F(BookTable, CatalogueOfOneBook)
{
    createBooks({book(QStringLiteral("b"))});
    TBVolume volumes(dbtest::unscoped());
    auto v1 = volume(QStringLiteral("v1"), QStringLiteral("b"), 2);
    auto v2 = volume(QStringLiteral("v2"), QStringLiteral("b"), 1);
    auto vt = volume(QStringLiteral("vt"), QStringLiteral("b"), 3);
    for (auto *v : {&v1, &v2, &vt}) run(volumes.createVolume(*v));
    run(volumes.softDeleteVolume(QStringLiteral("vt")));
    TBChapter chapters(dbtest::unscoped());
    auto loose = chapter(QStringLiteral("loose"), QStringLiteral("b"), {}, 1);
    auto a = chapter(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("v1"), 2);
    auto b = chapter(QStringLiteral("b1"), QStringLiteral("b"), QStringLiteral("v1"), 1);
    auto c = chapter(QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("v2"), 1);
    auto trashed = chapter(QStringLiteral("t"), QStringLiteral("b"), QStringLiteral("v2"), 2);
    auto outline = chapter(QStringLiteral("o"), QStringLiteral("b"), {}, 1, 1);
    for (auto *ch : {&loose, &a, &b, &c, &trashed, &outline}) run(chapters.createChapter(*ch));
    run(chapters.softDeleteChapter(QStringLiteral("t")));

    BookFindOptions live;
    live.isDeleted = false;
    live.containsContent = true;
    const auto found = run(TBBook(dbtest::unscoped()).findBook(QStringLiteral("b"), true, live));
    ASSERT_TRUE(found);
    EXPECT_EQ(tables::idsOf(found->chapterList), (QStringList{"loose"}));
    ASSERT_EQ(found->volumeList.size(), 2);
    EXPECT_EQ(found->volumeList[0]->id.value(), QStringLiteral("v2"));
    EXPECT_EQ(tables::idsOf(found->volumeList[0]->chapterList), (QStringList{"c"}));
    EXPECT_EQ(tables::idsOf(found->volumeList[1]->chapterList), (QStringList{"b1", "a"}));
    EXPECT_EQ(tables::idsOf(found->outlineList), (QStringList{"o"}));
    EXPECT_EQ(found->chapterList[0]->content, QStringLiteral("正文 loose"));
    EXPECT_EQ(found->getChapterEntity(QStringLiteral("a"))->sort, 2);

    // The catalogue reads through the mapper's transaction when it has one.
    std::optional<BookEntity> inTxn;
    EXPECT_TRUE(run(TBBase::runTransaction([&inTxn](WriterTransaction txn) -> QCoro::Task<void> {
        const QString id = QStringLiteral("b");
        const TBBook bound(txn);
        QCoro::Task<std::optional<BookEntity>> read = bound.findBook(id, true);
        inTxn = co_await read;
    }, {.session = dbtest::unscoped()})));
    ASSERT_TRUE(inTxn);
    EXPECT_EQ(inTxn->volumeList.size(), 3);
    EXPECT_FALSE(run(TBBook(dbtest::unscoped()).findBook(QStringLiteral("missing"), true)).has_value());
}

// The chapter writers store a missing volume as '' (a null text binds as empty), but the
// column allows NULL and row-for-row copies keep it; such a chapter is still a loose one.
TEST_F(BookTable, AChapterStoredWithANullVolumeStaysInTheCatalogue)
{
    createBooks({book(QStringLiteral("b"))});
    auto v1 = volume(QStringLiteral("v1"), QStringLiteral("b"), 1);
    run(TBVolume(dbtest::unscoped()).createVolume(v1));
    TBChapter chapters(dbtest::unscoped());
    auto written = chapter(QStringLiteral("written"), QStringLiteral("b"), {}, 1);
    auto copied = chapter(QStringLiteral("copied"), QStringLiteral("b"), {}, 2);
    auto inVolume = chapter(QStringLiteral("inv"), QStringLiteral("b"), QStringLiteral("v1"), 1);
    auto outline = chapter(QStringLiteral("o"), QStringLiteral("b"), {}, 1, 1);
    for (auto *ch : {&written, &copied, &inVolume, &outline}) run(chapters.createChapter(*ch));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM book_chapter WHERE volumeId IS NULL")), 0);
    exec(QStringLiteral("UPDATE book_chapter SET volumeId=NULL WHERE id IN ('copied','o')"));
    ASSERT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM book_chapter WHERE volumeId IS NULL")), 2);

    for (const bool withContent : {false, true}) {
        BookFindOptions live;
        live.isDeleted = false;
        live.containsContent = withContent;
        const auto found = run(TBBook(dbtest::unscoped()).findBook(QStringLiteral("b"), true, live));
        ASSERT_TRUE(found);
        EXPECT_EQ(tables::idsOf(found->chapterList), (QStringList{"written", "copied"})) << withContent;
        EXPECT_TRUE(found->chapterList[1]->volumeId.isEmpty());
        ASSERT_EQ(found->volumeList.size(), 1);
        EXPECT_EQ(tables::idsOf(found->volumeList[0]->chapterList), (QStringList{"inv"}));
        EXPECT_EQ(tables::idsOf(found->outlineList), (QStringList{"o"}));
        EXPECT_TRUE(found->getChapterEntity(QStringLiteral("copied")));
    }
}

class GroupTable : public TablesTest {};

TEST_F(GroupTable, ErasingAGroupMovesItsBooksToTheTopLevel)
{
    auto g = group(QStringLiteral("g"), QStringLiteral("分组"), 3);
    run(TBGroup(dbtest::unscoped()).createGroup(g));
    for (auto b : {book(QStringLiteral("b1"), QStringLiteral("a"), QStringLiteral("g")),
                   book(QStringLiteral("b2"), QStringLiteral("b"), QStringLiteral("g")),
                   book(QStringLiteral("erased"), QStringLiteral("c"), QStringLiteral("g"))})
        run(TBBook(dbtest::unscoped()).createBook(b));
    exec(QStringLiteral("UPDATE book SET expunged=1 WHERE id='erased'"));
    exec(QStringLiteral("UPDATE book SET dirty=0"));
    exec(QStringLiteral("UPDATE book_group SET dirty=0"));
    time->advance(20);

    EXPECT_EQ(run(TBGroup(dbtest::unscoped()).hardDeleteGroup(QStringLiteral("g"), false)), 1);
    const auto r = row(QStringLiteral("book_group"), QStringLiteral("g"));
    EXPECT_EQ(r.value(QStringLiteral("expunged")).toInt64(), 1);
    EXPECT_EQ(r.value(QStringLiteral("dirty")).toInt64(), 1);
    EXPECT_EQ(r.value(QStringLiteral("updatedAt")).toInt64(), now());
    for (const char *id : {"b1", "b2"}) {
        const auto b = row(QStringLiteral("book"), QString::fromUtf8(id));
        EXPECT_EQ(b.value(QStringLiteral("groupId")).toString(), QString()) << id;
        EXPECT_EQ(b.value(QStringLiteral("dirty")).toInt64(), 1) << id;
    }
    EXPECT_EQ(row(QStringLiteral("book"), QStringLiteral("erased")).value(QStringLiteral("groupId")).toString(),
              QStringLiteral("g"));
    EXPECT_EQ(run(TBGroup(dbtest::unscoped()).getTotalRow()), 1);
    EXPECT_EQ(run(TBGroup(dbtest::unscoped()).findGroupList({.isExpunged = false})).size(), 0);
}

TEST_F(GroupTable, PulledErasureMovesBooksEvenWithoutTheGroupRow)
{
    auto b = book(QStringLiteral("b"), QStringLiteral("书"), QStringLiteral("ghost"));
    run(TBBook(dbtest::unscoped()).createBook(b));
    auto pulled = group(QStringLiteral("ghost"));
    pulled.expunged = 1;
    run(TBGroup(dbtest::unscoped()).applySyncGroup(pulled));
    EXPECT_EQ(row(QStringLiteral("book"), QStringLiteral("b")).value(QStringLiteral("groupId")).toString(), QString());
}

TEST_F(GroupTable, UpdatesSyncAndAcknowledgement)
{
    TBGroup mapper(dbtest::unscoped());
    auto g = group(QStringLiteral("g"), QStringLiteral("旧名"), 1);
    run(mapper.createGroup(g));
    auto stored = *run(mapper.findGroup(QStringLiteral("g")));
    EXPECT_EQ(run(mapper.updateGroup(stored)), 0);

    // Pulled while clean: taken as it is.
    exec(QStringLiteral("UPDATE book_group SET dirty=0"));
    auto pulled = group(QStringLiteral("g"), QStringLiteral("云端名"), 2);
    pulled.usn = 30;
    run(mapper.applySyncGroup(pulled));
    stored = *run(mapper.findGroup(QStringLiteral("g")));
    EXPECT_EQ(stored.name, QStringLiteral("云端名"));
    EXPECT_EQ(stored.dirty, 0);

    // Changed while its push is under way: the acknowledgement keeps it dirty.
    const auto pushed = stored;
    stored.name = QStringLiteral("本地新名");
    EXPECT_EQ(run(mapper.updateGroup(stored)), 1);
    run(mapper.acknowledgeSync(pushed, 31));
    auto r = row(QStringLiteral("book_group"), QStringLiteral("g"));
    EXPECT_EQ(r.value(QStringLiteral("usn")).toInt64(), 31);
    EXPECT_EQ(r.value(QStringLiteral("dirty")).toInt64(), 1);

    // Pulled while dirty: only the usn rises.
    pulled.usn = 40;
    run(mapper.applySyncGroup(pulled));
    EXPECT_EQ(run(mapper.findGroup(QStringLiteral("g")))->name, QStringLiteral("本地新名"));
    EXPECT_EQ(run(mapper.findGroup(QStringLiteral("g")))->usn, 40);

    // An erasure acknowledged unchanged removes the row and frees its books.
    auto b = book(QStringLiteral("b"), QStringLiteral("书"), QStringLiteral("g"));
    run(TBBook(dbtest::unscoped()).createBook(b));
    run(mapper.hardDeleteGroup(QStringLiteral("g"), false));
    exec(QStringLiteral("UPDATE book SET groupId='g' WHERE id='b'")); // say a book came back meanwhile
    const auto erased = *run(mapper.findGroup(QStringLiteral("g")));
    run(mapper.acknowledgeSync(erased, 41));
    EXPECT_FALSE(run(mapper.findGroup(QStringLiteral("g"))).has_value());
    EXPECT_EQ(row(QStringLiteral("book"), QStringLiteral("b")).value(QStringLiteral("groupId")).toString(), QString());
}

TEST(ContentVisibilityQuery, FragmentsAcceptOnlyKnownTypesAndPlainColumns)
{
    EXPECT_EQ(ContentVisibilityQuery::ownHidden(QStringLiteral("book"), QStringLiteral("main.id")),
              QStringLiteral("EXISTS (SELECT 1 FROM content_visibility cv WHERE cv.targetType='book' AND "
                             "cv.targetId=main.id AND cv.hidden=1 AND cv.expunged=0)"));
    EXPECT_EQ(ContentVisibilityScope(true).itemCondition(QStringLiteral("memo_note"), QStringLiteral("n.id")),
              QStringLiteral("1=1"));
    EXPECT_TRUE(ContentVisibilityScope(false).bookCondition(QStringLiteral("main")).startsWith(QStringLiteral(
        "NOT (EXISTS (SELECT 1 FROM content_visibility cv WHERE cv.targetType='book'")));
    EXPECT_TRUE(ContentVisibilityQuery::bookFields().endsWith(QStringLiteral(" AS groupVisibilityHidden")));

    const QString badTypes[] = {QStringLiteral("book' OR '1'='1"), QStringLiteral("books"), QString(),
                                QStringLiteral("memo_group")};
    for (const auto &type : badTypes) {
        SCOPED_TRACE(type.toStdString());
        EXPECT_THROW(ContentVisibilityQuery::ownHidden(type, QStringLiteral("t.id")), std::invalid_argument);
        EXPECT_THROW(ContentVisibilityQuery::itemFields(type, QStringLiteral("t.id")), std::invalid_argument);
        // Refused even when the scope would not need the fragment.
        EXPECT_THROW(ContentVisibilityScope(true).itemCondition(type, QStringLiteral("t.id")), std::invalid_argument);
    }
    const QString badExpressions[] = {QStringLiteral("t.id) OR (1=1"), QStringLiteral("t.id;DROP TABLE book"),
                                      QStringLiteral("1"), QStringLiteral("a.b.c"), QString()};
    for (const auto &expression : badExpressions) {
        SCOPED_TRACE(expression.toStdString());
        EXPECT_THROW(ContentVisibilityQuery::ownHidden(QStringLiteral("book"), expression), std::invalid_argument);
        EXPECT_THROW(ContentVisibilityScope(false).bookCondition(expression), std::invalid_argument);
    }
}

} // namespace
