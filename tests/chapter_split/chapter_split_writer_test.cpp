// The split written in one transaction: parts and renumbered siblings, anchors moved,
// the chapter kept as a version, and every refusal leaving every table as it was.

#include "split_fixture.h"

#include "data/chapter_split/chapter_split_save_guard.h"
#include "data/local/mapper/mapper_values.h"
#include "data/local/mapper/tb_chapter_history.h"
#include "pages/book/split/chapter_split_commit.h"
#include "utils/character/foreshadow_anchor.h"

namespace chaptersplit {
namespace {

// Headings start at offsets 6 and 18, so a cut there gives three parts. The first has no heading
// line of its own, and the last ends without a newline, which its stored content has to reproduce.
const QString kThreeParts = QStringLiteral("开头一句。\n第二节 乙\n乙的正文。\n第三节 丙\n丙的正文。");

// Adds nothing to the fixture; the separate type only gives these tests their own suite name while
// each still runs SplitTest's SetUp and TearDown.
class ChapterSplitWriterTest : public SplitTest {};

// c3 keeps its id and number 3 and becomes the first part. The two new parts take 4 and 5, so c4
// and c5 each shift by two, to 6 and 7, while c1 and c2 stay put.
TEST_F(ChapterSplitWriterTest, SplitsTheThirdOfFiveIntoThreePartsAndMovesOnlyTheSiblingsAfterIt)
{
    seedVolumeChapters({1, 2, 3, 4, 5}, 2, kThreeParts);
    const ChapterEntity chapter = *storedChapter(QStringLiteral("c3"));
    // Read before the split so that the unchanged updatedAt can show c1 was not rewritten, which
    // an unchanged sort alone would not.
    const auto before1 = *storedChapter(QStringLiteral("c1"));
    const auto document = analyse(chapter.content);
    const auto segments = cut(document, ChapterSplitEngine::headingBoundaries(*document), ChapterSplitMode::headings);
    ASSERT_EQ(segments.size(), 3);

    const ChapterSplitWriteResult result = writeSplit(chapter, document, segments);

    const QHash<QString, qint64> sorts = sortsOf(QStringLiteral("b1"));
    EXPECT_EQ(sorts.value(QStringLiteral("c1")), 1);
    EXPECT_EQ(sorts.value(QStringLiteral("c2")), 2);
    EXPECT_EQ(sorts.value(QStringLiteral("c3")), 3);
    EXPECT_EQ(sorts.value(QStringLiteral("c4")), 6);
    EXPECT_EQ(sorts.value(QStringLiteral("c5")), 7);
    // Five seeded chapters plus two new parts.
    EXPECT_EQ(sorts.size(), 7);
    // Only the parts and the two siblings after them were written.
    EXPECT_EQ(result.sorts.size(), 5);
    EXPECT_FALSE(result.sorts.contains(QStringLiteral("c1")));
    EXPECT_EQ(storedChapter(QStringLiteral("c1"))->updatedAt, before1.updatedAt);

    const ChapterEntity first = *storedChapter(QStringLiteral("c3"));
    // The title comes from the name that cut() passes to the engine, not from the stored 第3章, so
    // this also shows that the first part takes its segment's title.
    EXPECT_EQ(first.title.value(), QStringLiteral("原章"));
    EXPECT_EQ(first.content, QStringLiteral("开头一句。\n"));
    EXPECT_EQ(first.wordCount, 5);
    EXPECT_EQ(first.lastInputPosition, -1);
    EXPECT_EQ(first.dirty, 1);
    EXPECT_EQ(result.chapter.content, first.content);
    QStringList partTitles;
    for (auto it = result.sorts.cbegin(); it != result.sorts.cend(); ++it) {
        // The new ids are not known beforehand, so the parts are found by number: 3 is the
        // original chapter, 6 and 7 are moved siblings, and only 4 and 5 are left.
        if (it.value() < 4 || it.value() > 5) continue;
        const auto part = storedChapter(it.key());
        ASSERT_TRUE(part.has_value());
        EXPECT_EQ(part->id.value().size(), 32);
        EXPECT_EQ(part->volumeId, QStringLiteral("v1"));
        EXPECT_EQ(part->dirty, 1);
        // The last two values go through one two-argument arg() call, so a percent marker inside a
        // title would not be filled with the content.
        partTitles << QStringLiteral("%1:%2:%3").arg(it.value()).arg(part->title.value(), part->content);
    }
    // The map is keyed by id, so its iteration order says nothing about chapter order. The leading
    // number makes a plain string sort put part 4 before part 5.
    partTitles.sort();
    // The heading line has become the title and is gone from the body, while the newline that
    // ended each body line stays with its part.
    EXPECT_EQ(partTitles, (QStringList{QStringLiteral("4:第二节 乙:乙的正文。\n"), QStringLiteral("5:第三节 丙:丙的正文。")}));
    // The whole chapter as it was is its newest version; the book opens on it.
    const auto version = run(TBChapterHistory(session()).findLatestHistoryByChapterId(QStringLiteral("c3")));
    ASSERT_TRUE(version.has_value());
    EXPECT_EQ(version->content, kThreeParts);
    // The version still carries the old title although the chapter row now reads 原章, so it must be
    // built from the chapter as it was before the first part is written.
    EXPECT_EQ(version->title, QStringLiteral("第3章"));
    EXPECT_EQ(storedBook(QStringLiteral("b1"))->recentChapterId, QStringLiteral("c3"));
}

// Numbers close up behind the split instead of shifting by a fixed amount: c2 stays 2, the new
// part takes 3, c3 goes from 5 to 4 and c4 from 9 to 5.
TEST_F(ChapterSplitWriterTest, RenumbersGapsLeavesOutlinesAndRefusesAConflictedSiblingThatMustMove)
{
    seedVolumeChapters({1, 2, 5, 9}, 1, QStringLiteral("前半。\n后半。"));
    ChapterEntity outline = chapterRecord(QStringLiteral("o1"), QStringLiteral("b1"), QStringLiteral("大纲"),
                                          QStringLiteral("纲。"), -1, 3);
    // This type keeps the row out of the chapter numbering. It sits at 3, the very number the new
    // part receives, and must neither move nor block the split.
    outline.type = 1;
    seedChapter(outline);
    const ChapterEntity outlineBefore = *storedChapter(QStringLiteral("o1"));
    const ChapterEntity chapter = *storedChapter(QStringLiteral("c2"));
    const auto document = analyse(chapter.content);
    const auto segments = cut(document, {at(chapter.content, QStringLiteral("后半"))});

    // c3 must move from 5 to 4 while it awaits a conflict decision.
    sql(QStringLiteral("UPDATE book_chapter SET conflict=1 WHERE id='c3'"));
    // Taken after the conflict flag is set, so the comparison covers only what the refused write
    // might have left behind.
    const QString before = dump();
    EXPECT_EQ(refusalOf([&] { writeSplit(chapter, document, segments); }),
              QStringLiteral("需要调整顺序的相邻章节存在同步冲突，请先处理冲突后再拆分"));
    EXPECT_EQ(dump(), before);
    sql(QStringLiteral("UPDATE book_chapter SET conflict=0 WHERE id='c3'"));
    // c1 awaits one too, but keeps its number.
    sql(QStringLiteral("UPDATE book_chapter SET conflict=1 WHERE id='c1'"));

    // Called without refusalOf, so a refusal caused by c1's conflict would escape as an exception
    // and fail the test.
    writeSplit(chapter, document, segments);
    const QHash<QString, qint64> sorts = sortsOf(QStringLiteral("b1"));
    EXPECT_EQ(sorts.value(QStringLiteral("c1")), 1);
    EXPECT_EQ(sorts.value(QStringLiteral("c2")), 2);
    EXPECT_EQ(sorts.value(QStringLiteral("c3")), 4);
    EXPECT_EQ(sorts.value(QStringLiteral("c4")), 5);
    EXPECT_EQ(sorts.value(QStringLiteral("o1")), 3);
    EXPECT_TRUE(storedChapter(QStringLiteral("o1"))->isEqualTo(outlineBefore));
}

// Each refusal, from the checks before the first write to the last check after all of
// them, leaves every table exactly as it was.
TEST_F(ChapterSplitWriterTest, EveryRefusalLeavesEveryTableUnchanged)
{
    seedVolumeChapters({1, 2, 3}, 1, kThreeParts);
    // Chapter, document and segments are taken once, before any case alters the store, so every
    // case confirms a preview that was valid when it was made.
    const ChapterEntity chapter = *storedChapter(QStringLiteral("c2"));
    const auto document = analyse(chapter.content);
    const auto segments = cut(document, ChapterSplitEngine::headingBoundaries(*document), ChapterSplitMode::headings);
    // A foreshadow anchored on the heading line that becomes a title.
    BookForeshadowEntity onHeading;
    onHeading.id = QStringLiteral("f1");
    onHeading.bookId = QStringLiteral("b1");
    onHeading.title = QStringLiteral("旧约");
    onHeading.status = 1;
    onHeading.plantChapterId = QStringLiteral("c2");
    // The selection is offsets 7 to 9, inside the heading that starts at 6. Headings mode takes
    // that line out of the body, so no part would still contain the anchored text.
    const auto anchor = ForeshadowAnchorSnapshot::fromSelection(kThreeParts, at(kThreeParts, QStringLiteral("二节")),
                                                                at(kThreeParts, QStringLiteral("二节")) + 2);
    ASSERT_TRUE(anchor.has_value());
    onHeading.plantText = anchor->text;
    onHeading.plantOffsetHint = anchor->offset;
    onHeading.plantPrefix = anchor->prefix;
    onHeading.plantSuffix = anchor->suffix;

    // setUp brings the store into the refused state and tearDown must undo exactly that. canWrite
    // does nothing unless a case supplies its own, as the last one does.
    struct Case {
        const char *name;
        std::function<void()> setUp;
        std::function<void()> tearDown;
        QString message;
        std::function<void()> canWrite = [] {};
    };
    // Never reset, so the check throws only on the second call overall. Another case or an extra
    // run using it would have to set it back to zero first.
    int canWriteCalls = 0;
    // The first case changes content by plain SQL and leaves updatedAt alone, so the refusal
    // cannot depend on a newer timestamp.
    const QList<Case> cases = {
        {"chapter changed meanwhile",
         [&] { sql(QStringLiteral("UPDATE book_chapter SET content='别处改过。' WHERE id='c2'")); },
         [&] { sql(QStringLiteral("UPDATE book_chapter SET content='%1' WHERE id='c2'").arg(kThreeParts)); },
         QStringLiteral("章节在预览期间已发生变化，请返回后重新拆分")},
        {"chapter in conflict", [&] { sql(QStringLiteral("UPDATE book_chapter SET conflict=1 WHERE id='c2'")); },
         [&] { sql(QStringLiteral("UPDATE book_chapter SET conflict=0 WHERE id='c2'")); },
         QStringLiteral("请先处理当前章节的同步冲突")},
        {"chapter trashed", [&] { sql(QStringLiteral("UPDATE book_chapter SET deletedAt=5 WHERE id='c2'")); },
         [&] { sql(QStringLiteral("UPDATE book_chapter SET deletedAt=0 WHERE id='c2'")); },
         QStringLiteral("当前章节已删除或不支持拆分")},
        {"book trashed", [&] { sql(QStringLiteral("UPDATE book SET deletedAt=5 WHERE id='b1'")); },
         [&] { sql(QStringLiteral("UPDATE book SET deletedAt=0 WHERE id='b1'")); },
         QStringLiteral("书籍已删除，请返回后重试")},
        {"volume erased", [&] { sql(QStringLiteral("UPDATE book_volume SET expunged=1 WHERE id='v1'")); },
         [&] { sql(QStringLiteral("UPDATE book_volume SET expunged=0 WHERE id='v1'")); },
         QStringLiteral("原分卷已删除或移动，请返回后重试")},
        {"anchor on the extracted heading", [&] { run(TBBookForeshadow(session()).createForeshadow(onHeading)); },
         [&] { sql(QStringLiteral("DELETE FROM book_foreshadow")); },
         QStringLiteral("伏笔“旧约”的埋下位置无法完整保留，请调整分章点、保留标题行或先修正伏笔定位")},
        {"a sync started during the write", [] {}, [] {}, QStringLiteral("正在云同步，请等待完成后再拆分"),
         [&] {
             // The first check passes and the second throws, so the refusal arrives with the write
             // already under way, and the unchanged dump then shows that nothing done by that
             // point is kept.
             if (++canWriteCalls == 2) throw FormatError(QString::fromUtf8(ChapterSplitCommit::kSyncing));
         }},
    };
    for (const Case &c : cases) {
        c.setUp();
        const QString before = dump();
        // EXPECT rather than ASSERT, so tearDown still runs after a mismatch and the next case is
        // refused for its own reason, not for a leftover state.
        EXPECT_EQ(refusalOf([&] { writeSplit(chapter, document, segments, c.canWrite); }), c.message) << c.name;
        EXPECT_EQ(dump(), before) << c.name;
        c.tearDown();
    }
    // With everything put back the same split goes through.
    writeSplit(chapter, document, segments);
    EXPECT_EQ(storedChapter(QStringLiteral("c2"))->content, QStringLiteral("开头一句。\n"));
}

TEST_F(ChapterSplitWriterTest, RefusesSegmentsThatDoNotTileTheAnalysedText)
{
    const auto document = analyse(kThreeParts);
    const auto good = cut(document, ChapterSplitEngine::headingBoundaries(*document), ChapterSplitMode::headings);
    // Each variant starts as a copy of the valid list and breaks one thing; QList detaches on the
    // first write, so good itself stays intact.
    auto gap = good;
    // The second segment now starts one character after the first one ends, which leaves a
    // character in no part.
    gap[1].start += 1;
    auto shortEnd = good;
    shortEnd.removeLast();
    auto untitled = good;
    untitled[1].title = QStringLiteral("  ");
    auto longTitle = good;
    // One character over the limit of 40.
    longTitle[1].title = QString(41, QChar(u'名'));
    // Cuts at 6 and 12 enclose only the heading line and its newline. Once that line becomes the
    // title, the middle part has no body left.
    auto emptyBody = cut(document, {at(kThreeParts, QStringLiteral("第二节")), at(kThreeParts, QStringLiteral("乙的"))},
                         ChapterSplitMode::headings);
    auto foreignHeading = good;
    // The recorded heading no longer matches the line in the text, so removing it as a title would
    // drop text the user never saw as one.
    foreignHeading[1].heading->title = QStringLiteral("别的标题");
    struct Case {
        QList<ChapterSplitSegment> segments;
        QString content;
        QString message;
    };
    const QList<Case> cases = {
        {good, QStringLiteral("别的正文"), QStringLiteral("拆分预览无效，请重新生成")},
        {{good[0]}, kThreeParts, QStringLiteral("拆分预览无效，请重新生成")},
        {gap, kThreeParts, QStringLiteral("分章位置无效，请重新生成")},
        {shortEnd, kThreeParts, QStringLiteral("拆分预览未包含完整正文")},
        {untitled, kThreeParts, QStringLiteral("请填写章节名")},
        {longTitle, kThreeParts, QStringLiteral("章节名不能超过40字")},
        {emptyBody, kThreeParts, QStringLiteral("章节正文为空，请取消分章点或保留标题行")},
        {foreignHeading, kThreeParts, QStringLiteral("章节标题位置无效")},
    };
    for (const Case &c : cases) {
        // checkSegments works on its arguments alone, which is why this test seeds no book. A list
        // holding just the first segment is refused too, because a split needs at least two parts.
        EXPECT_EQ(refusalOf([&] { ChapterSplitWriter::checkSegments(*document, c.content, c.segments); }), c.message);
    }
}

TEST_F(ChapterSplitWriterTest, MovesForeshadowAnchorsIntoTheirParts)
{
    const QString text = QStringLiteral("一段开头。\n第二节\n他拾起青铜钥匙，放进怀里。\n第三节\n雨下了一夜。\n第四节\n"
                                        "钥匙终于归还给了老人。\n");
    seedVolumeChapters({1}, 0, text);
    const ChapterEntity chapter = *storedChapter(QStringLiteral("c1"));
    // Dereferences the snapshot without a check, so the needle must occur in the text. Offsets
    // refer to the whole chapter: 13 for the plant and 43 for the payoff.
    auto anchorAt = [&](const QString &needle) {
        const int start = at(text, needle);
        return *ForeshadowAnchorSnapshot::fromSelection(text, start, start + int(needle.size()));
    };
    BookForeshadowEntity f;
    f.id = QStringLiteral("f1");
    f.bookId = QStringLiteral("b1");
    f.title = QStringLiteral("钥匙");
    f.status = 2;
    const auto plant = anchorAt(QStringLiteral("青铜钥匙"));
    const auto payoff = anchorAt(QStringLiteral("归还给了"));
    f.plantChapterId = QStringLiteral("c1");
    f.plantText = plant.text;
    f.plantOffsetHint = plant.offset;
    f.plantPrefix = plant.prefix;
    f.plantSuffix = plant.suffix;
    f.payoffChapterId = QStringLiteral("c1");
    f.payoffText = payoff.text;
    f.payoffOffsetHint = payoff.offset;
    f.payoffPrefix = payoff.prefix;
    f.payoffSuffix = payoff.suffix;
    run(TBBookForeshadow(session()).createForeshadow(f));

    const auto document = analyse(text);
    const auto segments = cut(document, ChapterSplitEngine::headingBoundaries(*document), ChapterSplitMode::headings);
    ASSERT_EQ(segments.size(), 4);
    const ChapterSplitWriteResult result = writeSplit(chapter, document, segments);

    const auto moved = *run(TBBookForeshadow(session()).findForeshadow(QStringLiteral("f1")));
    EXPECT_EQ(moved.dirty, 1);
    // The foreshadow carries the same timestamp as the split result, so both belong to one write.
    EXPECT_EQ(moved.updatedAt, result.updatedAt);
    // The ids of the new parts are unknown here, so they are read from the moved foreshadow, and
    // result.sorts then confirms that they are parts 2 and 4.
    const auto second = storedChapter(moved.plantChapterId);
    const auto fourth = storedChapter(moved.payoffChapterId);
    ASSERT_TRUE(second && fourth);
    EXPECT_EQ(result.sorts.value(moved.plantChapterId), 2);
    EXPECT_EQ(result.sorts.value(moved.payoffChapterId), 4);
    EXPECT_EQ(second->content.mid(int(moved.plantOffsetHint), 4), QStringLiteral("青铜钥匙"));
    // The offset now counts within the part: body four starts at 39 in the old text, so 43 becomes
    // 4.
    EXPECT_EQ(fourth->content.mid(int(moved.payoffOffsetHint), 4), QStringLiteral("归还给了"));
    EXPECT_EQ(moved.plantOffsetHint, 3); // "他拾起" before it, the heading line taken out
    EXPECT_EQ(moved.plantText, QStringLiteral("青铜钥匙"));
}

TEST_F(ChapterSplitWriterTest, ThePreSplitVersionSortsFirstAfterAClockChange)
{
    seedVolumeChapters({1}, 0, QStringLiteral("前半。\n后半。"));
    // Ten days ahead in milliseconds, as if an earlier version had been saved while the clock ran
    // fast.
    const qint64 future = mapper::now() + 10LL * 24 * 3600 * 1000;
    // A single arg() call replaces both %1 markers, so createdAt and updatedAt get the same future
    // time.
    sql(QStringLiteral("INSERT INTO book_chapter_history(chapterId, title, content, wordCount, createdAt, updatedAt) "
                       "VALUES('c1', '旧', '更早的版本', 5, %1, %1)")
            .arg(future));
    const ChapterEntity chapter = *storedChapter(QStringLiteral("c1"));
    const auto document = analyse(chapter.content);
    writeSplit(chapter, document, cut(document, {at(chapter.content, QStringLiteral("后半"))}));
    const auto version = run(TBChapterHistory(session()).findLatestHistoryByChapterId(QStringLiteral("c1")));
    ASSERT_TRUE(version.has_value());
    EXPECT_EQ(version->content, QStringLiteral("前半。\n后半。"));
    // The current time would sort behind the existing version, so the new one is stamped one
    // millisecond after it and is still found as the latest.
    EXPECT_EQ(version->createdAt, future + 1);
}

TEST_F(ChapterSplitWriterTest, ASecondConfirmationWhileTheFirstIsWrittenIsRefused)
{
    seedVolumeChapters({1}, 0, QStringLiteral("前半。\n后半。"));
    const ChapterEntity chapter = *storedChapter(QStringLiteral("c1"));
    const auto document = analyse(chapter.content);
    const auto segments = cut(document, {at(chapter.content, QStringLiteral("后半"))});
    bool firstDone = false;
    QString firstFailure;
    // Captures nothing and takes its inputs by value, because a coroutine's parameters are copied
    // into its frame while captures would stay in the closure. The two pointers refer to locals of
    // the test, which must outlive the run.
    auto first = [](ChapterSplitWriter::Document d, QList<ChapterSplitSegment> s, ChapterEntity c, bool *done,
                    QString *failure) -> QCoro::Task<> {
        try {
            QCoro::Task<ChapterSplitWriteResult> running = ChapterSplitCommit::run(d, s, c);
            co_await std::move(running);
        } catch (const FormatError &e) {
            *failure = e.message();
        }
        *done = true;
    };
    core::spawnDetached(first(document, segments, chapter, &firstDone, &firstFailure), QStringLiteral("test"));
    // Runs the event loop until the first commit holds the guard; without this wait the second
    // call could get there first and be accepted.
    ASSERT_TRUE(pump([] { return ChapterSplitSaveGuard::isRunning(); }));
    EXPECT_TRUE(ChapterSplitSaveGuard::isProtected(QStringLiteral("c1")));
    // The second confirmation reaches the guard while the first one holds it.
    std::function<QCoro::Task<int>()> second = []() -> QCoro::Task<int> { co_return 1; };
    EXPECT_EQ(refusalOf([&] { run(ChapterSplitSaveGuard::run<int>({QStringLiteral("c1")}, second)); }),
              QStringLiteral("章节拆分正在保存，请勿重复提交"));
    // Lets the first commit finish before the locals it points to go away, and before checking
    // that the guard has been released.
    ASSERT_TRUE(pump([&] { return firstDone; }));
    EXPECT_TRUE(firstFailure.isEmpty()) << firstFailure.toStdString();
    EXPECT_FALSE(ChapterSplitSaveGuard::isRunning());
    EXPECT_FALSE(ChapterSplitSaveGuard::isProtected(QStringLiteral("c1")));
    // The refused second attempt did not disturb the first, whose split is stored.
    EXPECT_EQ(storedChapter(QStringLiteral("c1"))->content, QStringLiteral("前半。\n"));
}

} // namespace
} // namespace chaptersplit
