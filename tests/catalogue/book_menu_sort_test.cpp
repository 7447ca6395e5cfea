// The sorting pages on a real writer database: which drags the chapter and outline
// lists take, and what the order pass writes (and leaves alone) when a drag ends.

#include "book_menu_pages_fixture.h"

#include "data/sync/sync_util.h"

namespace {

using namespace bookmenutest;

class BookMenuSortTest : public BookMenuPagesTest {
protected:
    bool reorder(BookMenuSortLogic &logic, const char *dragged, const char *target)
    {
        return logic.onReorder(keyOf(logic, QString::fromLatin1(dragged)), keyOf(logic, QString::fromLatin1(target)));
    }
    void drop(BookMenuSortLogic &logic, const char *dragged)
    {
        logic.onReorderDone(keyOf(logic, QString::fromLatin1(dragged)));
        run(logic.whenWritten());
    }
    VolumeEntityPtr heldVolume(const BookMenuSortLogic &logic, const QString &id)
    {
        for (const auto &item : logic.items())
            if (const auto *v = std::get_if<VolumeEntityPtr>(&item); v && (*v)->id.value() == id) return *v;
        return nullptr;
    }
};

TEST_F(BookMenuSortTest, ChapterDragsFollowTheCaseTable)
{
    seedVolume(QStringLiteral("v3"), QStringLiteral("b1"), QStringLiteral("第三卷"), 3);
    struct Case {
        const char *name;
        std::function<void(BookMenuSortLogic &)> prepare;
        const char *dragged;
        const char *target;
        bool taken;
        QString order;
    };
    const auto expand = [](const char *volume) {
        return [volume](BookMenuSortLogic &logic) {
            logic.switchVolumeExpandStatus(keyOf(logic, QString::fromLatin1(volume)));
        };
    };
    const QString start = QStringLiteral("v1[c1,c2,c3] v2[c4] v3[] l1");
    const std::vector<Case> cases = {
        {"collapsed volumes trade places", {}, "v1", "v2", true, QStringLiteral("v2[c4] v1[c1,c2,c3] v3[] l1")},
        {"from below, a volume goes before", {}, "v3", "v1", true, QStringLiteral("v3[] v1[c1,c2,c3] v2[c4] l1")},
        {"an expanded target is refused", expand("v2"), "v1", "v2", false, start},
        {"an expanded volume is not dragged", expand("v1"), "v1", "v2", false, start},
        {"a volume onto a chapter is refused", {}, "v1", "l1", false, start},
        {"an empty volume takes the chapter", {}, "c2", "v3", true, QStringLiteral("v1[c1,c3] v2[c4] v3[c2] l1")},
        {"a volume with chapters refuses it", {}, "c2", "v2", false, start},
        {"onto the first chapter of another volume", {}, "c3", "c4", true, QStringLiteral("v1[c1,c2] v2[c3,c4] v3[] l1")},
        {"down within a volume goes after", {}, "c1", "c3", true, QStringLiteral("v1[c2,c3,c1] v2[c4] v3[] l1")},
        {"up within a volume goes before", {}, "c3", "c1", true, QStringLiteral("v1[c3,c1,c2] v2[c4] v3[] l1")},
        {"out of a volume, after the loose chapter", {}, "c1", "l1", true, QStringLiteral("v1[c2,c3] v2[c4] v3[] l1 c1")},
        {"a loose chapter joins before the target", {}, "l1", "c2", true, QStringLiteral("v1[c1,l1,c2,c3] v2[c4] v3[]")},
        {"onto itself nothing moves", {}, "c1", "c1", false, start},
        {"an outline is not a row here", {}, "c1", "o1", false, start},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto logic = openSort();
        ASSERT_EQ(heldOrder(*logic), start);
        if (c.prepare) c.prepare(*logic);
        EXPECT_EQ(reorder(*logic, c.dragged, c.target), c.taken);
        EXPECT_EQ(heldOrder(*logic), c.order);
        logic->close();
    }

    // The empty volume opens to show the chapter it took, and the chapter names it.
    auto logic = openSort();
    ASSERT_TRUE(reorder(*logic, "c2", "v3"));
    EXPECT_TRUE(heldVolume(*logic, QStringLiteral("v3"))->isExpanded);
    EXPECT_EQ(heldVolume(*logic, QStringLiteral("v3"))->chapterList.first()->volumeId, QStringLiteral("v3"));
    // Only collapsed volumes carry a handle; the shown rows follow the expansion.
    const auto &rows = logic->rows();
    QStringList shown;
    for (const auto &row : rows)
        shown << (row.volume ? row.volume->id.value() + (row.draggable ? QStringLiteral("=") : QStringLiteral("-"))
                             : row.chapter->id.value());
    EXPECT_EQ(shown.join(QLatin1Char(' ')), QStringLiteral("v1= v2= v3- c2 l1"));

    // Keys of an earlier load match nothing once the page read the book again.
    const quint64 old = keyOf(*logic, QStringLiteral("c1"));
    run(logic->load());
    EXPECT_NE(keyOf(*logic, QStringLiteral("c1")), old);
    EXPECT_FALSE(logic->onReorder(old, keyOf(*logic, QStringLiteral("c3"))));
    EXPECT_FALSE(logic->onReorder(0, keyOf(*logic, QStringLiteral("c3"))));
    // The expansion survives the reload.
    EXPECT_TRUE(heldVolume(*logic, QStringLiteral("v3"))->isExpanded);
}

TEST_F(BookMenuSortTest, TheDropNumbersEveryListAndWritesOnlyWhatMoved)
{
    auto logic = openSort();
    settleDirtyFlags();
    // A pane saves the chapter between the page's read and the drop.
    exec(QStringLiteral("UPDATE book_chapter SET title='第3章 新名', content='刚写下的字', wordCount=5, dirty=1, "
                        "updatedAt=456 WHERE id='c3'"));
    ASSERT_TRUE(reorder(*logic, "c3", "c4"));
    drop(*logic, "c3");
    EXPECT_EQ(storedOrder(), QStringLiteral("v1:1 v2:2 l1::1 c1:v1:1 c2:v1:2 c3:v2:1 c4:v2:2 o1::1 o2::2"));
    // Only the two rows whose place changed are marked; the pane's save stays as it was.
    EXPECT_EQ(dirtyRows(), QStringList({QStringLiteral("c3"), QStringLiteral("c4")}));
    const auto c3 = storedChapter(QStringLiteral("c3"));
    EXPECT_EQ(c3->title.value(), QStringLiteral("第3章 新名"));
    EXPECT_EQ(c3->content, QStringLiteral("刚写下的字"));
    EXPECT_EQ(c3->wordCount, 5);
    EXPECT_NE(c3->updatedAt, 456);

    // Gaps and repeats in the stored numbers are closed by any drop, also one that ends
    // where it started; an unchanged order then writes nothing more.
    exec(QStringLiteral("UPDATE book_chapter SET sort=7 WHERE id IN ('c1','c2')"));
    exec(QStringLiteral("UPDATE book_volume SET sort=9 WHERE id='v2'"));
    run(logic->load());
    settleDirtyFlags();
    drop(*logic, "c1");
    EXPECT_EQ(storedOrder(), QStringLiteral("v1:1 v2:2 l1::1 c1:v1:1 c2:v1:2 c3:v2:1 c4:v2:2 o1::1 o2::2"));
    EXPECT_EQ(dirtyRows(), QStringList({QStringLiteral("v2"), QStringLiteral("c1"), QStringLiteral("c2")}));
    settleDirtyFlags();
    drop(*logic, "c1");
    EXPECT_TRUE(dirtyRows().isEmpty());

    // A chapter taken out of its volume is stored outside volumes, after the loose one.
    ASSERT_TRUE(reorder(*logic, "c1", "l1"));
    drop(*logic, "c1");
    EXPECT_EQ(storedOrder(), QStringLiteral("v1:1 v2:2 l1::1 c1::2 c2:v1:1 c3:v2:1 c4:v2:2 o1::1 o2::2"));
    // "完成" writes nothing: it leaves through the catalogue.
    settleDirtyFlags();
    logic->finish();
    EXPECT_EQ(exits, 1);
    EXPECT_TRUE(dirtyRows().isEmpty());
}

TEST_F(BookMenuSortTest, AMoveRewritesOnlyTheRowsBetweenItsTwoPlacesAndEveryRowItMoved)
{
    // A third volume of six chapters, and a second chapter outside volumes.
    seedVolume(QStringLiteral("v3"), QStringLiteral("b1"), QStringLiteral("第三卷"), 3);
    for (int i = 1; i <= 6; ++i) {
        auto d = chapterRecord(QStringLiteral("d%1").arg(i), QStringLiteral("b1"), QStringLiteral("卷三第%1章").arg(i),
                               QStringLiteral("正文%1").arg(i), -1, i);
        d.volumeId = QStringLiteral("v3");
        seedChapter(d);
    }
    seedChapter(chapterRecord(QStringLiteral("l2"), QStringLiteral("b1"), QStringLiteral("尾声"), QString(), -1, 2));
    auto logic = openSort();
    ASSERT_EQ(heldOrder(*logic), QStringLiteral("v1[c1,c2,c3] v2[c4] v3[d1,d2,d3,d4,d5,d6] l1 l2"));
    settleDirtyFlags();

    struct Case {
        const char *name;
        const char *dragged;
        const char *target;
        QString order; // v3's chapters and the loose ones by id, as stored after the drop
        QStringList written;
    };
    const std::vector<Case> cases = {
        {"down inside a volume: the two places and the rows between", "d2", "d4",
         QStringLiteral("d1:v3:1 d2:v3:4 d3:v3:2 d4:v3:3 d5:v3:5 d6:v3:6 l1::1 l2::2"),
         {QStringLiteral("d2"), QStringLiteral("d3"), QStringLiteral("d4")}},
        {"and back up", "d2", "d3", QStringLiteral("d1:v3:1 d2:v3:2 d3:v3:3 d4:v3:4 d5:v3:5 d6:v3:6 l1::1 l2::2"),
         {QStringLiteral("d2"), QStringLiteral("d3"), QStringLiteral("d4")}},
        {"into another volume: the rows after both places", "d5", "c2",
         QStringLiteral("d1:v3:1 d2:v3:2 d3:v3:3 d4:v3:4 d5:v1:2 d6:v3:5 l1::1 l2::2"),
         {QStringLiteral("c2"), QStringLiteral("c3"), QStringLiteral("d5"), QStringLiteral("d6")}},
        {"outside volumes", "l2", "l1",
         QStringLiteral("d1:v3:1 d2:v3:2 d3:v3:3 d4:v3:4 d5:v1:2 d6:v3:5 l1::2 l2::1"),
         {QStringLiteral("l1"), QStringLiteral("l2")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(reorder(*logic, c.dragged, c.target));
        drop(*logic, c.dragged);
        QStringList stored;
        for (const auto &row : run(TBBase(session()).rawQuery(QStringLiteral(
                 "SELECT id||':'||COALESCE(volumeId,'')||':'||sort FROM book_chapter "
                 "WHERE id LIKE 'd%' OR id LIKE 'l%' ORDER BY id"))))
            stored << row.value(0).toString();
        EXPECT_EQ(stored.join(QLatin1Char(' ')), c.order);
        // The rows written are marked for the next upload with a new time; every other
        // row keeps its flag and its time, so a sync sends only what moved.
        QStringList written = c.written;
        written.sort();
        EXPECT_EQ(dirtyRows(), written);
        settleDirtyFlags();
    }
    EXPECT_EQ(heldOrder(*logic), QStringLiteral("v1[c1,d5,c2,c3] v2[c4] v3[d1,d2,d3,d4,d6] l2 l1"));
    EXPECT_EQ(storedChapter(QStringLiteral("d5"))->volumeId, QStringLiteral("v1"));
    EXPECT_EQ(storedChapter(QStringLiteral("d5"))->sort, 2);
    EXPECT_EQ(storedChapter(QStringLiteral("d5"))->content, QStringLiteral("正文5"));
    EXPECT_TRUE(storedChapter(QStringLiteral("l2"))->volumeId.isEmpty());
    // The held order is stored: one more drop where it started writes nothing.
    drop(*logic, "d1");
    EXPECT_TRUE(dirtyRows().isEmpty());
}

TEST_F(BookMenuSortTest, OutlinesOfEveryKindShareOneOrder)
{
    for (int kind = 1; kind <= 6; ++kind) {
        auto o = chapterRecord(QStringLiteral("k%1").arg(kind), QStringLiteral("b1"), QStringLiteral("大纲%1").arg(kind),
                               QString(), -1, 10 + kind);
        o.type = kind;
        seedChapter(o);
    }
    // An outline that somehow names a volume loses it with the first drop.
    exec(QStringLiteral("UPDATE book_chapter SET volumeId='v1' WHERE id='k4'"));
    auto logic = openSort(BookMenuSortLogic::Kind::outlines);
    EXPECT_EQ(heldOrder(*logic), QStringLiteral("o1 o2 k1 k2 k3 k4 k5 k6"));
    EXPECT_TRUE(reorder(*logic, "o1", "k3"));
    EXPECT_TRUE(reorder(*logic, "k6", "o2"));
    // Chapters and volumes are not rows of the outline list.
    EXPECT_FALSE(reorder(*logic, "k1", "c1"));
    EXPECT_EQ(heldOrder(*logic), QStringLiteral("k6 o2 k1 k2 k3 o1 k4 k5"));
    drop(*logic, "k6");
    EXPECT_EQ(storedOrder(), QStringLiteral("v1:1 v2:2 l1::1 c1:v1:1 c2:v1:2 c3:v1:3 c4:v2:1 k6::1 o2::2 k1::3 k2::4 "
                                            "k3::5 o1::6 k4::7 k5::8"));
}

TEST_F(BookMenuSortTest, PassesRunOneAfterAnotherAndAFailedOneShowsTheStoredOrderAgain)
{
    auto logic = openSort();
    // Two drops in a row: the second waits for the first and writes the order then held.
    ASSERT_TRUE(reorder(*logic, "v1", "v2"));
    logic->onReorderDone(keyOf(*logic, QStringLiteral("v1")));
    EXPECT_TRUE(logic->isWriting());
    ASSERT_TRUE(reorder(*logic, "c4", "l1"));
    logic->onReorderDone(keyOf(*logic, QStringLiteral("c4")));
    run(logic->whenWritten());
    EXPECT_FALSE(logic->isWriting());
    EXPECT_EQ(storedOrder(), QStringLiteral("v2:1 v1:2 l1::1 c4::2 c1:v1:1 c2:v1:2 c3:v1:3 o1::1 o2::2"));

    // A pass that fails leaves the stored order whole and the page shows it again.
    const QString before = storedOrder();
    exec(QStringLiteral("CREATE TRIGGER refuse_order BEFORE UPDATE ON book_chapter WHEN NEW.id='c1' "
                        "BEGIN SELECT RAISE(ABORT, '磁盘已满'); END"));
    ASSERT_TRUE(reorder(*logic, "v1", "v2"));
    ASSERT_TRUE(reorder(*logic, "c1", "c3"));
    drop(*logic, "c1");
    EXPECT_EQ(storedOrder(), before);
    ASSERT_TRUE(settle([] { return toastText() == QString::fromUtf8(BookMenuSortLogic::kOrderFailed); }));
    ASSERT_TRUE(settle([&] { return heldOrder(*logic) == QStringLiteral("v2[] v1[c1,c2,c3] l1 c4"); }));
}

TEST_F(BookMenuSortTest, IdentityRepairsReachTheHeldRecordsUntilThePageCloses)
{
    auto logic = openSort();
    const auto repair = [](const char *from, const char *to) {
        QMap<QString, QMap<QString, QString>> byKind;
        byKind[QStringLiteral("chapter")].insert(QString::fromLatin1(from), QString::fromLatin1(to));
        return SyncIdentityRepairResult(byKind);
    };
    // The sync gave c1 a new id; the held record follows, wherever a drag put it.
    ASSERT_TRUE(reorder(*logic, "c1", "l1"));
    exec(QStringLiteral("UPDATE book_chapter SET id='c1new' WHERE id='c1'"));
    run(SyncUtil::instance()._publishIdentityRepair(repair("c1", "c1new"), WriterSession::capture()));
    EXPECT_EQ(heldOrder(*logic), QStringLiteral("v1[c2,c3] v2[c4] l1 c1new"));
    drop(*logic, "c1new");
    EXPECT_EQ(storedChapter(QStringLiteral("c1new"))->sort, 2);

    logic->close();
    run(SyncUtil::instance()._publishIdentityRepair(repair("c2", "c2new"), WriterSession::capture()));
    EXPECT_EQ(heldOrder(*logic), QStringLiteral("v1[c2,c3] v2[c4] l1 c1new"));
}

} // namespace
