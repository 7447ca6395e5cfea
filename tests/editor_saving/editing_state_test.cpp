// What each edit leaves in the pane and in the chapter's row: the last input position,
// the title without a new word count, the same-text path, the recent chapter, versions
// every minute and the flush of what follows the text.

#include "saving_fixture.h"

#include "data/chapter_history/chapter_history_backup.h"
#include "data/chapter_history/chapter_replay_recorder.h"
#include "data/local/mapper/tb_book.h"
#include "data/local/mapper/tb_chapter_history.h"
#include "pages/book/panes/editor_body_widget.h"
#include "pages/book/editor/editor_text_field.h"
#include "utils/state_error.h"

#include <QLineEdit>
#include <QTest>

using editorsaving::ThrottledSavingTest;

namespace {

class EditingStateTest : public ThrottledSavingTest {
protected:
    void setBody(const QString &text, int base, int extent)
    {
        TextEditingValue value;
        value.text = text;
        value.selectionBase = base;
        value.selectionExtent = extent;
        tab()->bodyController().setValue(value);
    }
    void storeNow()
    {
        pump();
        advance(600);
        settle();
    }
    qint64 storedPosition() { return storedChapter(QStringLiteral("c1"))->lastInputPosition; }
    qint64 versions()
    {
        const auto rows = run(TBBase(session()).rawQuery(
            QStringLiteral("SELECT COUNT(*) FROM book_chapter_history WHERE chapterId = 'c1'")));
        return rows.empty() ? -1 : rows[0].value(0).toInt64();
    }
};

struct PositionCase {
    const char *name;
    QString text;
    int base;
    int extent;
    qint64 expected; // -2: the caret the pane had last (no valid caret in the value)
};

TEST_F(EditingStateTest, TheStoredPositionIsTheCaretOfTheLastTextChange)
{
    const PositionCase cases[] = {
        {"typed at the end", QStringLiteral("开头。夜"), 4, 4, 4},
        {"typed in the middle", QStringLiteral("开雨头。夜"), 2, 2, 2},
        {"a selection keeps its extent", QStringLiteral("开雨头。夜色"), 1, 5, 5},
        {"no valid caret: the last valid one", QStringLiteral("开雨头。夜色沉"), -1, -1, -2},
    };
    for (const PositionCase &c : cases) {
        SCOPED_TRACE(c.name);
        const int before = tab()->lastValidContentOffset();
        setBody(c.text, c.base, c.extent);
        storeNow();
        EXPECT_EQ(stored(), c.text);
        EXPECT_EQ(storedPosition(), c.expected == -2 ? before : c.expected);
        // Moving the caret afterwards changes nothing stored.
        const qint64 kept = storedPosition();
        const qint64 written = writes();
        setBody(c.text, 0, 0);
        storeNow();
        EXPECT_EQ(storedPosition(), kept);
        EXPECT_EQ(writes(), written);
    }
}

TEST_F(EditingStateTest, ATitleEditIsSavedWithTheBodysWordCount)
{
    key(u'雨');
    storeNow();
    const qint64 words = storedChapter(QStringLiteral("c1"))->wordCount;
    const qint64 position = storedPosition();
    tab()->titleController().setText(QStringLiteral("第一章 夜雨"));
    storeNow();
    const auto row = storedChapter(QStringLiteral("c1"));
    EXPECT_EQ(row->title.value(), QStringLiteral("第一章 夜雨"));
    EXPECT_EQ(row->wordCount, words);
    EXPECT_EQ(row->lastInputPosition, position);
    EXPECT_EQ(row->content, field());
}

TEST_F(EditingStateTest, TextEqualToTheRowWritesNothingAndTakesTheRowsState)
{
    // Another writer stores the very text the author is typing, with a new sync number.
    const QString typed = field() + QChar(u'雪');
    sql(QStringLiteral("UPDATE book_chapter SET content = '%1', lastInputPosition = %2, usn = 7 WHERE id = 'c1'")
            .arg(typed)
            .arg(typed.size()));
    const qint64 before = writes();
    key(u'雪');
    storeNow();
    EXPECT_EQ(writes(), before);
    ASSERT_TRUE(tab()->currentChapter().has_value());
    EXPECT_EQ(tab()->currentChapter()->usn, 7);
    EXPECT_FALSE(tab()->hasUnsavedText());
}

TEST_F(EditingStateTest, ASaveInTheActivePaneMakesItsChapterTheBooksRecentOne)
{
    sql(QStringLiteral("UPDATE book SET recentChapterId = 'c2' WHERE id = 'b1'"));
    editor()->book().recentChapterId = QStringLiteral("c2");
    key(u'风');
    storeNow();
    EXPECT_EQ(storedBook(QStringLiteral("b1"))->recentChapterId, QStringLiteral("c1"));
    EXPECT_EQ(editor()->book().recentChapterId, QStringLiteral("c1"));
}

TEST_F(EditingStateTest, TheRecentChapterIsRememberedOnlyOnceItsSaveCommitted)
{
    sql(QStringLiteral("UPDATE book SET recentChapterId = 'c2' WHERE id = 'b1'"));
    editor()->book().recentChapterId = QStringLiteral("c2");
    // The write of the book's recent chapter fails, and with it the save's transaction.
    sql(QStringLiteral("CREATE TRIGGER refuse_recent BEFORE UPDATE OF recentChapterId ON book "
                       "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    key(u'雨');
    storeNow();
    EXPECT_TRUE(tab()->hasSaveError());
    EXPECT_EQ(editor()->book().recentChapterId, QStringLiteral("c2")) << "nothing was committed";
    EXPECT_EQ(storedBook(QStringLiteral("b1"))->recentChapterId, QStringLiteral("c2"));

    // The retry commits the text and the recent chapter together.
    sql(QStringLiteral("DROP TRIGGER refuse_recent"));
    advance(EditorBodyTabLogic::kSaveRetryFirstMs + 600);
    settle();
    EXPECT_FALSE(tab()->hasSaveError());
    EXPECT_EQ(stored(), field());
    EXPECT_EQ(storedBook(QStringLiteral("b1"))->recentChapterId, QStringLiteral("c1"));
    EXPECT_EQ(editor()->book().recentChapterId, QStringLiteral("c1"));
}

TEST_F(EditingStateTest, VersionsFollowTheFirstEditAndEveryMinuteWhileTheTextChanges)
{
    EXPECT_TRUE(tab()->isHistoryTimerActive());
    key(u'一');
    storeNow();
    ASSERT_TRUE(pump([&] { return versions() == 1; }));
    key(u'二');
    const QString atTick = field();
    advance(EditorBodyTabLogic::kHistoryBackupIntervalMs);
    settle();
    ASSERT_TRUE(pump([&] { return versions() == 2; }));
    const auto latest = run(TBChapterHistory(session()).findLatestHistoryByChapterId(QStringLiteral("c1")));
    ASSERT_TRUE(latest.has_value());
    EXPECT_EQ(latest->content, atTick);
    // A minute without a change adds nothing.
    advance(EditorBodyTabLogic::kHistoryBackupIntervalMs);
    settle();
    pump();
    EXPECT_EQ(versions(), 2);
    // An emptied pane stops the tick.
    tab()->clearDeletedChapter(QStringLiteral("c1"));
    EXPECT_FALSE(tab()->isHistoryTimerActive());
}

TEST_F(EditingStateTest, AFlushWritesTheTextThenItsReplayAndVersions)
{
    key(u'三');
    run(tab()->flushPendingSave());
    EXPECT_EQ(stored(), field());
    ASSERT_NE(tab()->replayRecorder(), nullptr);
    EXPECT_EQ(tab()->replayRecorder()->queuedWrites(), 0);
    ASSERT_NE(tab()->historyBackup(), nullptr);
    EXPECT_FALSE(tab()->historyBackup()->isRunning());
    EXPECT_EQ(versions(), 1);
}

TEST_F(EditingStateTest, WhileTheChaptersConflictIsResolvedThePaneIsReadOnlyAndSavesNothing)
{
    EditorBodyWidget *view = paneView();
    ASSERT_NE(view, nullptr);
    const qint64 before = writes();
    const QString shown = field();
    holdForConflict(QStringLiteral("c1"), true);
    ASSERT_TRUE(pump([&] { return view->bodyField()->isReadOnly(); }));
    EXPECT_TRUE(view->titleField()->isReadOnly());
    EXPECT_TRUE(tab()->isConflictReadOnly());
    // Keys reach neither field; programmatic edits are refused too.
    view->bodyField()->setFocus();
    QTest::keyClicks(view->bodyField(), QStringLiteral("abc"));
    QTest::keyClicks(view->titleField(), QStringLiteral("abc"));
    tab()->insertTextAtCurrentCursor(QStringLiteral("快捷"));
    EXPECT_EQ(field(), shown);
    EXPECT_EQ(tab()->titleController().text(), QStringLiteral("第一章"));
    EXPECT_EQ(flushFailure(), QStringLiteral("正在处理章节冲突，请稍后重试"));
    // The save of every pane (what the resolution runs inside its hold) has nothing new
    // to write and goes through.
    run(manager()->saveOpenChaptersNow());
    advance(1000);
    settle();
    EXPECT_EQ(writes(), before);
    // A second resolution of the same chapter keeps it read-only until both ended.
    holdForConflict(QStringLiteral("c1"), true);
    holdForConflict(QStringLiteral("c1"), false);
    pump();
    EXPECT_TRUE(view->bodyField()->isReadOnly());
    holdForConflict(QStringLiteral("c1"), false);
    ASSERT_TRUE(pump([&] { return !view->bodyField()->isReadOnly(); }));
    EXPECT_FALSE(view->titleField()->isReadOnly());
    // The same keys reach the fields again.
    QTest::keyClicks(view->bodyField(), QStringLiteral("abc"));
    EXPECT_NE(field(), shown);
    storeNow();
    EXPECT_EQ(stored(), field());
}

TEST_F(EditingStateTest, ASaveThatFallsInsideAHoldRunsAfterItAndAReloadKeepsWhatItReplaces)
{
    // Typed just before the hold began; the save falls inside it.
    key(u'甲');
    const QString typed = field();
    const qint64 before = writes();
    holdForConflict(QStringLiteral("c1"), true);
    advance(1000);
    settle();
    EXPECT_EQ(writes(), before) << "nothing is written while the decision is made";
    EXPECT_EQ(field(), typed);
    holdForConflict(QStringLiteral("c1"), false);
    pump();
    advance(1000);
    settle();
    EXPECT_EQ(stored(), typed) << "the save waited and ran after the hold";
    EXPECT_FALSE(tab()->hasUnsavedText());

    // Typed before the next hold, then the decision is stored and the pane reloaded: the
    // typed text becomes a version before the decided text replaces it.
    key(u'乙');
    const QString second = field();
    holdForConflict(QStringLiteral("c1"), true);
    pump();
    sql(QStringLiteral("UPDATE book_chapter SET content = '决定的正文' WHERE id = 'c1'"));
    run(manager()->reloadResolvedConflictChapters({QStringLiteral("c1")}));
    EXPECT_EQ(field(), QStringLiteral("决定的正文"));
    const auto version = run(TBChapterHistory(session()).findLatestHistoryByChapterId(QStringLiteral("c1")));
    ASSERT_TRUE(version.has_value());
    EXPECT_EQ(version->content, second);
    holdForConflict(QStringLiteral("c1"), false);
    pump();
    advance(1000);
    settle();
    EXPECT_EQ(stored(), QStringLiteral("决定的正文")) << "the decision stands";
}

} // namespace
