// The split dialog's controller: loading, the settings draft, points and titles, the
// overlong notice, saving and a late analysis after the dialog closed.

#include "split_fixture.h"

#include "core/worker_task.h"
#include "pages/book/split/chapter_split_logic.h"

#include <QSemaphore>

namespace chaptersplit {
namespace {

// Drives ChapterSplitLogic without widgets, from loading to saving. open() builds the controller
// over a chapter made here and waits for its analysis; the tests then change the draft, apply it
// with regenerate(), and read segments, titles, notice and error back. Draft values stay apart
// from the applied ones until regenerate() succeeds, and most checks turn on that difference.
// Saving goes through a committer given to open(), so a failure can be staged without a database.
ChapterEntity chapterWith(const QString &content, const QString &title = QStringLiteral("原章"))
{
    return chapterRecord(QStringLiteral("c1"), QStringLiteral("b1"), title, content, -1, 1);
}

class ChapterSplitLogicTest : public SplitTest {
protected:
    // The controller is disposed and let go before the base fixture tears down what it ran on. The
    // pointer is null if a test stopped before creating it.
    void TearDown() override
    {
        if (logic) logic->dispose();
        logic.reset();
        SplitTest::TearDown();
    }
    // Returns only when loaded() has finished, so callers can read the segments at once. The
    // controller is also kept in the member for TearDown() to dispose.
    std::shared_ptr<ChapterSplitLogic> open(const QString &content, ChapterSplitLogic::Committer committer = {})
    {
        logic = ChapterSplitLogic::create(chapterWith(content), std::move(committer));
        run(logic->loaded());
        return logic;
    }
    bool regenerate() { return run(logic->regenerate()); }
    std::shared_ptr<ChapterSplitLogic> logic;
};

// Numbers from 0, five characters a line while the number has one digit: lines(2) is
// "第0段。\n第1段。\n", ten characters. None of the lines is a chapter heading.
QString lines(int count)
{
    QString text;
    for (int i = 0; i < count; ++i) text += QStringLiteral("第%1段。\n").arg(i);
    return text;
}

TEST_F(ChapterSplitLogicTest, AChapterWithoutHeadingsOpensInTheManualMode)
{
    open(QStringLiteral("甲。\n乙。"));
    EXPECT_FALSE(logic->loading());
    EXPECT_EQ(logic->mode(), ChapterSplitMode::manual);
    EXPECT_EQ(logic->draftMode(), ChapterSplitMode::manual);
    EXPECT_EQ(logic->notice(), QString::fromUtf8(ChapterSplitLogic::kNoHeadingsOnLoad));
    ASSERT_EQ(logic->segments().size(), 1);
    EXPECT_EQ(logic->segments()[0].title, QStringLiteral("原章"));
    EXPECT_TRUE(logic->canEdit());
    EXPECT_FALSE(logic->canSave());
    // Offset 3 is the start of the second paragraph: 甲, the full stop and the line break take 0 to
    // 2.
    logic->addBoundary(3);
    EXPECT_TRUE(logic->canSave());
    EXPECT_EQ(logic->selectedIndex(), 1);
    // The default title follows the position in the list, while the first segment keeps the
    // chapter's own title.
    EXPECT_EQ(logic->segments()[1].title, QStringLiteral("第2章"));
}

TEST_F(ChapterSplitLogicTest, ChecksTheDraftBeforeRegenerating)
{
    open(QStringLiteral("第一章\n甲。\n第二章\n乙。"));
    ASSERT_EQ(logic->segments().size(), 2);
    // Snapshot of the applied result; a refused regenerate() must leave it exactly as it is.
    const auto segments = logic->segments();
    struct Case {
        ChapterSplitMode mode;
        QString target;
        QString start;
        QString error;
    };
    // One step outside each limit (99, 0 and 1000000), plus "1e3", which must be refused as text
    // even though it could be read as 1000. The start number is checked in the headings and manual
    // modes too.
    const QList<Case> cases = {
        {ChapterSplitMode::wordCount, QStringLiteral("99"), QStringLiteral("1"), QStringLiteral("目标字数需在100至100000之间")},
        {ChapterSplitMode::wordCount, QStringLiteral("1e3"), QStringLiteral("1"), QStringLiteral("目标字数需在100至100000之间")},
        {ChapterSplitMode::headings, QStringLiteral("2000"), QStringLiteral("0"), QStringLiteral("起始章号需在1至999999之间")},
        {ChapterSplitMode::manual, QStringLiteral("2000"), QStringLiteral("1000000"), QStringLiteral("起始章号需在1至999999之间")},
    };
    for (const Case &c : cases) {
        logic->changeMode(c.mode);
        logic->setTargetText(c.target);
        logic->setStartText(c.start);
        EXPECT_TRUE(logic->settingsChanged());
        EXPECT_FALSE(regenerate());
        EXPECT_EQ(logic->error(), c.error);
        EXPECT_EQ(logic->mode(), ChapterSplitMode::headings);
        EXPECT_EQ(logic->segments(), segments);
        EXPECT_FALSE(logic->canSave());
    }
    // Back to the applied values: no draft pending.
    logic->discardSettingsDraft();
    EXPECT_FALSE(logic->settingsChanged());
    EXPECT_FALSE(logic->error().has_value());
    // The draft is compared with the applied values by content, so typing 20001 and then going
    // back to 2000 leaves nothing pending.
    logic->setTargetText(QStringLiteral("20001"));
    EXPECT_TRUE(logic->settingsChanged());
    logic->setTargetText(QStringLiteral("2000"));
    EXPECT_FALSE(logic->settingsChanged());
    // In the headings mode a bad target does not block and is put back.
    logic->setTargetText(QStringLiteral("50"));
    logic->setStartText(QStringLiteral("7"));
    EXPECT_TRUE(regenerate());
    EXPECT_EQ(logic->targetWords(), 2000);
    EXPECT_EQ(logic->targetText(), QStringLiteral("2000"));
    EXPECT_EQ(logic->startNumber(), 7);
    EXPECT_FALSE(logic->settingsChanged());
}

TEST_F(ChapterSplitLogicTest, AddsUpToNineHundredNinetyNinePoints)
{
    // One unbroken run of 2000 characters, so points can stand at any offset and not just between
    // paragraphs.
    open(QString(2000, QChar(u'字')));
    // Points at 2, 4, up to 1996: 998 points make 999 segments. The point at 1999 is the 999th and
    // brings the count to the limit of 1000.
    for (int i = 1; i <= 998; ++i) logic->addBoundary(i * 2);
    EXPECT_EQ(logic->segments().size(), 999);
    logic->addBoundary(1999);
    EXPECT_FALSE(logic->error().has_value());
    EXPECT_EQ(logic->segments().size(), 1000);
    EXPECT_EQ(logic->segments()[logic->selectedIndex()].start, 1999);
    // 1997 is odd and so not yet a point; it is refused for the limit and not as a duplicate.
    logic->addBoundary(1997);
    EXPECT_EQ(logic->error(), QStringLiteral("单次最多拆分1000章"));
    EXPECT_EQ(logic->segments().size(), 1000);
}

TEST_F(ChapterSplitLogicTest, RenamesAndRemovesPointsKeepingTheRightTitles)
{
    open(lines(4));
    const QString text = logic->chapter().content;
    // Searches for each paragraph's label, so the points fall on paragraph starts whatever the
    // line length.
    for (int i = 1; i < 4; ++i) logic->addBoundary(int(text.indexOf(QStringLiteral("第%1段").arg(i))));
    ASSERT_EQ(logic->segments().size(), 4);
    // Moves the selection off the last added segment, so that the index checked after the removal
    // comes from the removal itself.
    logic->select(0);
    // The same title with spaces around it changes nothing.
    const auto before = logic->segments();
    logic->rename(1, QStringLiteral("  第2章 "));
    EXPECT_EQ(logic->segments(), before);
    EXPECT_TRUE(logic->titles().isEmpty());

    logic->rename(1, QStringLiteral(" 甲名 "));
    logic->rename(2, QStringLiteral("乙名"));
    EXPECT_EQ(logic->segments()[1].title, QStringLiteral("甲名"));
    // Removing the point joins segment 2 to segment 1. The title 乙名 goes with it, 甲名 stays, and
    // the last segment, untitled by hand, is renumbered from 第4章 to 第3章.
    logic->removeBoundary(2);
    EXPECT_EQ(logic->selectedIndex(), 1);
    ASSERT_EQ(logic->segments().size(), 3);
    EXPECT_EQ(logic->segments()[1].title, QStringLiteral("甲名"));
    EXPECT_EQ(logic->segments()[2].title, QStringLiteral("第3章"));
    EXPECT_EQ(logic->titles().size(), 1);
    // An emptied title blocks saving through the validation.
    logic->rename(1, QStringLiteral("   "));
    // The message counts from one: index 1 is item 2.
    EXPECT_EQ(logic->validation(), QStringLiteral("第2项：请填写章节名"));
    EXPECT_FALSE(logic->canSave());
}

TEST_F(ChapterSplitLogicTest, RenamingToTheSameTrimmedTitleDoesNotCountAsAnEdit)
{
    open(lines(2));
    logic->changeMode(ChapterSplitMode::wordCount);
    // The ten characters stay far below the target of 100, so one segment titled 第1章 results.
    logic->setTargetText(QStringLiteral("100"));
    ASSERT_TRUE(regenerate());
    EXPECT_FALSE(logic->edited());
    logic->rename(0, QStringLiteral("  第1章\u3000"));
    EXPECT_FALSE(logic->edited());
    EXPECT_TRUE(logic->titles().isEmpty());
}

TEST_F(ChapterSplitLogicTest, NoticesAnOverlongChapterOnlyAboveOneAndAHalfTargets)
{
    // With a target of 1000 the limit is 1500: a chapter of exactly 1500 passes silently and 1501
    // brings the notice. Both texts split in two, so only the length differs.
    for (const int words : {1501, 1500}) {
        open(QString(words, QChar(u'字')) + u'\n' + QString(600, QChar(u'文')));
        logic->changeMode(ChapterSplitMode::wordCount);
        logic->setTargetText(QStringLiteral("1000"));
        ASSERT_TRUE(regenerate());
        ASSERT_EQ(logic->segments().size(), 2) << words;
        EXPECT_EQ(logic->segments()[0].title, QStringLiteral("第1章"));
        EXPECT_EQ(logic->notice().has_value(), words == 1501) << words;
    }
}

TEST_F(ChapterSplitLogicTest, AFailedSaveKeepsTheSegmentsAndShowsWhy)
{
    int calls = 0;
    std::optional<QString> refusal;
    // Stands in for the database write: the first call finds no refusal and fails with a general
    // error, the second throws a FormatError.
    open(lines(3), [&](ChapterSplitLogic::Document, QList<ChapterSplitSegment>, ChapterEntity) -> QCoro::Task<void> {
        ++calls;
        if (refusal) throw FormatError(*refusal);
        throw std::runtime_error("disk I/O error");
        // Never reached, but it makes the lambda a coroutine, so the exceptions travel through the
        // task to whoever awaits it.
        co_return;
    });
    logic->addBoundary(int(logic->chapter().content.indexOf(QStringLiteral("第1段"))));
    const auto segments = logic->segments();
    EXPECT_FALSE(run(logic->save()));
    // A general error is replaced by a fixed text for the author, whereas the message of a
    // FormatError is shown as it stands.
    EXPECT_EQ(logic->error(), QStringLiteral("保存未完成，未应用拆分，请检查存储空间后重试"));
    EXPECT_FALSE(logic->saving());
    EXPECT_EQ(logic->segments(), segments);
    refusal = QStringLiteral("章节在预览期间已发生变化，请返回后重新拆分");
    EXPECT_FALSE(run(logic->save()));
    EXPECT_EQ(logic->error(), *refusal);
    // The failed first save does not block the second; both reached the committer.
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(logic->canSave());
}

TEST_F(ChapterSplitLogicTest, ALateAnalysisAfterTheDialogClosedIsIgnored)
{
    // The analysis is held in its worker until the dialog has closed: a quick one could
    // otherwise finish inside `create` and be, rightly, taken.
    auto gate = std::make_shared<QSemaphore>();
    // The probe runs for other workers too, hence the check of the name. The wait ends after 20
    // seconds at the latest, so a failing test cannot hold the worker forever.
    core::setWorkerProbe([gate](const char *what) {
        if (qstrcmp(what, "ChapterSplitLogic.analyze") == 0) gate->tryAcquire(1, 20000);
    });
    logic = ChapterSplitLogic::create(chapterWith(lines(2000)));
    int notified = 0;
    auto subscription = logic->changes().listen([&] { ++notified; });
    logic->dispose();
    // Released only after dispose(), which fixes the order under test: the result arrives when
    // nobody wants it. loaded() must still finish, or run() would wait on it.
    gate->release();
    run(logic->loaded());
    // The probe is global and has to go before other tests start workers.
    core::setWorkerProbe(nullptr);
    pump();
    EXPECT_EQ(notified, 0);
    EXPECT_FALSE(logic->document());
    EXPECT_TRUE(logic->segments().isEmpty());
    EXPECT_FALSE(logic->canEdit());
}

TEST_F(ChapterSplitLogicTest, CountsThePreviewBodyWithoutItsHeading)
{
    open(QStringLiteral("序。\n第二章 乙\n\n乙的正文。"));
    // A single heading does not select this mode on opening, so it is applied by hand.
    logic->changeMode(ChapterSplitMode::headings);
    ASSERT_TRUE(regenerate());
    ASSERT_EQ(logic->segments().size(), 2);
    const ChapterSplitSegment second = logic->segments()[1];
    ASSERT_TRUE(second.heading.has_value());
    const ChapterSplitPreviewMetrics metrics(logic->document(), second);
    // The five characters of the last line, its full stop included; neither the heading nor the
    // empty line counts.
    EXPECT_EQ(metrics.countBefore(second.end), 5);
    EXPECT_EQ(metrics.countBefore(second.heading->end), 0);
    EXPECT_EQ(metrics.firstBodyText(), second.heading->end + 1);
    // The segment's end is still a valid position, one past it is not.
    EXPECT_THROW(metrics.countBefore(second.end + 1), ArgumentError);
}

} // namespace
} // namespace chaptersplit
