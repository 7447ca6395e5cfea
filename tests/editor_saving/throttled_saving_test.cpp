// Typed text reaching the chapter's row: the 500 ms throttle, the save loop, database
// faults and a chapter changed elsewhere between a key and its save. A real SQLite file,
// virtual time; every write of a chapter row is counted by a trigger in the file itself.

#include "saving_fixture.h"

#include "data/local/mapper/tb_chapter_history.h"
#include "utils/state_error.h"

using namespace editorpage;
using editorsaving::ThrottledSavingTest;

namespace {

struct ThrottleCase {
    const char *name;
    QList<qint64> gapsMs; // before each key
    qint64 expectedWrites;
};

TEST_F(ThrottledSavingTest, EveryKeyIsStoredWithinHalfASecondWithOneTrailingSavePerBurst)
{
    const ThrottleCase cases[] = {
        {"one key after a quiet spell", {0}, 1},
        {"a burst inside the window: the first at once, one trailing", {0, 50, 50, 50, 50, 50}, 2},
        {"keys 600 ms apart", {0, 600, 600}, 3},
        // Saves start at 0, 500, 1000 and 1500 ms.
        {"keys 300 ms apart: one save per window", {0, 300, 300, 300, 300}, 4},
    };
    QChar next = QChar(u'甲');
    for (const ThrottleCase &c : cases) {
        SCOPED_TRACE(c.name);
        advance(2000);
        settle();
        const qint64 before = writes();
        for (qint64 gap : c.gapsMs) {
            advance(gap);
            key(next);
            next = QChar(next.unicode() + 1);
            pump();
            settle();
        }
        // Half a second after the last key the row holds the field.
        advance(500);
        settle();
        EXPECT_EQ(stored(), field());
        EXPECT_EQ(writes() - before, c.expectedWrites);
    }
}

TEST_F(ThrottledSavingTest, EachKeyIsStoredBeforeItsHalfSecondEnds)
{
    // Keys every 120 ms: at every key's 500 ms mark the row holds that key's text or later.
    QStringList shown;
    for (int i = 0; i < 12; ++i) {
        key(QChar(u'乙' + i));
        shown << field();
        pump();
        advance(120);
        settle();
        for (int k = 0; k < shown.size(); ++k) {
            if ((shown.size() - 1 - k) * 120 + 120 >= 500) {
                EXPECT_TRUE(stored().startsWith(shown[k])) << "key " << k << " at step " << i;
            }
        }
    }
}

TEST_F(ThrottledSavingTest, CaretMovesNeverSave)
{
    key(u'丙');
    advance(600);
    settle();
    const qint64 before = writes();
    for (int caret = 0; caret < 3; ++caret) {
        tab()->bodyController().setText(field(), caret);
        advance(600);
        settle();
    }
    EXPECT_EQ(writes(), before);
}

TEST_F(ThrottledSavingTest, AChangeDuringAPassGivesExactlyOneMorePass)
{
    const qint64 before = writes();
    key(u'丁');
    vt->runPending(); // the pass starts and waits for the database
    ASSERT_TRUE(tab()->isSaving());
    key(u'戊');
    for (int i = 0; i < 3; ++i) {
        QCoro::Task<> again = tab()->saveChapter();
        core::spawnDetached(std::move(again), QStringLiteral("test"));
    }
    settle();
    EXPECT_EQ(writes() - before, 2);
    EXPECT_EQ(stored(), field());
}

TEST_F(ThrottledSavingTest, AWallClockJumpBackDoesNotDelayASave)
{
    key(u'己');
    advance(600);
    settle();
    vt->setWallClock(vt->nowMs() - 3600 * 1000);
    key(u'庚');
    pump();
    settle();
    EXPECT_EQ(stored(), field());
    advance(100);
    key(u'辛');
    advance(400);
    settle();
    EXPECT_EQ(stored(), field());
}

struct FaultCase {
    const char *name;
    QString inject;
    QString clear;
};

TEST_F(ThrottledSavingTest, AFaultKeepsTheTextRefusesToMoveOnAndTheNextRetryWrites)
{
    const FaultCase cases[] = {
        // The file may not grow: a full disk.
        {"disk full", QStringLiteral("PRAGMA max_page_count = 1"), QStringLiteral("PRAGMA max_page_count = 1073741823")},
        {"read-only connection", QStringLiteral("PRAGMA query_only = 1"), QStringLiteral("PRAGMA query_only = 0")},
    };
    // Long enough that its row needs pages the file does not have yet.
    const QString longText = longChapterText(400);
    int round = 0;
    for (const FaultCase &c : cases) {
        SCOPED_TRACE(c.name);
        advance(2000);
        settle();
        sql(c.inject);
        const QString typed = longText + QString::number(++round);
        tab()->bodyController().setText(typed);
        pump();
        settle();
        EXPECT_EQ(field(), typed);
        EXPECT_NE(stored(), typed);
        EXPECT_TRUE(tab()->hasSaveError());
        EXPECT_TRUE(pump([] { return toastText() == QStringLiteral("章节保存未完成"); }));
        EXPECT_THROW(run(tab()->flushPendingSave()), StateError);
        // Loading another chapter is refused: the pane keeps its chapter and its text.
        EXPECT_ANY_THROW(run(tab()->updateEditChapterInfo(QStringLiteral("c2"))));
        EXPECT_TRUE(showsChapter(QStringLiteral("c1")));
        EXPECT_EQ(field(), typed);
        // Retries keep failing while the fault lasts; the text stays.
        advance(2000);
        settle();
        EXPECT_EQ(field(), typed);
        sql(c.clear);
        advance(4000);
        settle();
        EXPECT_EQ(stored(), typed);
        EXPECT_NO_THROW(run(tab()->flushPendingSave()));
        advance(3000); // the toast goes
    }
}

TEST_F(ThrottledSavingTest, AChapterTrashedBeforeTheSaveKeepsTheTextAsAVersion)
{
    key(u'壬');
    advance(600);
    settle();
    sql(QStringLiteral("UPDATE book_chapter SET deletedAt = 1767574800000 WHERE id = 'c1'"));
    key(u'癸');
    const QString typed = field();
    pump();
    settle();
    const auto version = run(TBChapterHistory(session()).findLatestHistoryByChapterId(QStringLiteral("c1")));
    ASSERT_TRUE(version.has_value());
    EXPECT_EQ(version->content, typed);
    EXPECT_FALSE(tab()->currentChapter().has_value());
    EXPECT_TRUE(field().isEmpty());
}

TEST_F(ThrottledSavingTest, AChapterErasedBeforeTheSaveKeepsTheTextAsANewChapter)
{
    key(u'子');
    advance(600);
    settle();
    sql(QStringLiteral("DELETE FROM book_chapter WHERE id = 'c1'"));
    key(u'丑');
    const QString typed = field();
    pump();
    settle();
    const auto rows = run(TBBase(session()).rawQuery(
        QStringLiteral("SELECT content, bookId FROM book_chapter WHERE title = ?"), core::sqlArgs(QStringLiteral("第一章（本机保留）"))));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].value(0).toString(), typed);
    EXPECT_EQ(rows[0].value(1).toString(), QStringLiteral("b1"));
    EXPECT_TRUE(field().isEmpty());
}

} // namespace

namespace {

TEST_F(ThrottledSavingTest, AMinuteOfTypingAtTenKeysASecondMakesAtMost121Passes)
{
    const qint64 before = writes();
    for (int i = 0; i < 600; ++i) {
        key(QChar(u'一' + i % 100));
        vt->runPending();
        settle();
        advance(100);
    }
    advance(500);
    settle();
    EXPECT_EQ(stored(), field());
    EXPECT_LE(writes() - before, 121);
    EXPECT_GE(writes() - before, 100);
}

} // namespace
