// A long chapter's typing goes to its edit journal instead of rewriting the row on every
// save: the row is written on a pause, after many entries and on a flush, and a crash
// image of the database file taken at any save gives the text back when it is opened.

#include "saving_fixture.h"

#include "core/sqlite/sqlite_connection.h"
#include "data/local/mapper/tb_chapter_edit_journal.h"
#include "data/local/writer_db.h"
#include "test_env.h"

#include <QFile>

using namespace editorpage;
using editorsaving::ThrottledSavingTest;

namespace {

class EditJournalTest : public ThrottledSavingTest {
protected:
    void SetUp() override
    {
        // Every text counts as long here: the journal's rules do not depend on the length.
        EditorBodyTabLogic::setJournalMinUnitsForTesting(1);
        ThrottledSavingTest::SetUp();
    }
    void TearDown() override
    {
        ThrottledSavingTest::TearDown();
        EditorBodyTabLogic::setJournalMinUnitsForTesting(-1);
    }

    qint64 journalRows()
    {
        const auto rows = run(TBBase(session()).rawQuery(
            QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(TBChapterEditJournal::kTable))));
        return rows.empty() ? -1 : rows[0].value(0).toInt64();
    }

    // The database file as a crash would leave it now (the file and its log), opened the
    // way the program opens it: the title and text of chapter c1.
    std::pair<QString, QString> afterCrash()
    {
        const QString from = WriterDB::databasePath(0);
        const QString to = testenv::testRoot() + QStringLiteral("/crash-%1.db").arg(++m_crashes);
        for (const char *suffix : {"", "-wal"}) {
            QFile::remove(to + QLatin1String(suffix));
            if (QFile::exists(from + QLatin1String(suffix))) {
                EXPECT_TRUE(QFile::copy(from + QLatin1String(suffix), to + QLatin1String(suffix)));
            }
        }
        auto file = core::SqliteConnection::open(to);
        TBChapterEditJournal::replayAll(*file, 1);
        const auto rows = file->query(QStringLiteral("SELECT title, content FROM book_chapter WHERE id='c1'"));
        EXPECT_EQ(file->query(QStringLiteral("SELECT 1 FROM %1").arg(QLatin1String(TBChapterEditJournal::kTable)))
                      .size(),
                  0u);
        return rows.empty() ? std::pair<QString, QString>{}
                            : std::pair{rows[0].value(0).toString(), rows[0].value(1).toString()};
    }

    int m_crashes = 0;
};

struct JournalEdit {
    const char *name;
    std::function<void(RichTextEditingController &body, RichTextEditingController &title)> edit;
};

TEST_F(EditJournalTest, TypingIsJournalledAndACrashAtAnySaveGivesTheTextBack)
{
    const JournalEdit edits[] = {
        {"typed at the end", [](auto &body, auto &) { body.setText(body.text() + QStringLiteral("夜色")); }},
        {"typed in the middle", [](auto &body, auto &) { body.setText(QString(body.text()).insert(1, QStringLiteral("沉"))); }},
        {"deleted", [](auto &body, auto &) { body.setText(QString(body.text()).remove(0, 1)); }},
        {"an emoji", [](auto &body, auto &) { body.setText(body.text() + QStringLiteral("😀")); }},
        {"the emoji changed", [](auto &body, auto &) { body.setText(body.text().chopped(2) + QStringLiteral("😁")); }},
        {"the title", [](auto &, auto &title) { title.setText(QStringLiteral("第一章 夜")); }},
        {"a paragraph", [](auto &body, auto &) { body.setText(body.text() + QStringLiteral("\n\u3000\u3000新的一段。")); }},
    };
    const QString base = stored();
    const qint64 before = writes();
    for (const JournalEdit &e : edits) {
        SCOPED_TRACE(e.name);
        e.edit(tab()->bodyController(), tab()->titleController());
        pump();
        advance(600);
        settle();
        const auto [title, content] = afterCrash();
        EXPECT_EQ(content, field());
        EXPECT_EQ(title, tab()->titleController().text());
    }
    // The row itself was never written while the author typed.
    EXPECT_EQ(writes(), before);
    EXPECT_EQ(stored(), base);
    EXPECT_EQ(journalRows(), tab()->journalEntries());
    EXPECT_GT(journalRows(), 0);
    EXPECT_TRUE(tab()->hasUnsavedText());
}

TEST_F(EditJournalTest, TheFewSecondsBetweenTwoSentencesLeaveTheRowToTheJournal)
{
    // Each rewrite of a long row costs megabytes of the log: the breaks of a typing
    // rhythm do not, only a real pause does.
    const qint64 before = writes();
    const QString base = stored();
    for (int sentence = 0; sentence < 4; ++sentence) {
        SCOPED_TRACE(sentence);
        key(u'句');
        pump();
        advance(600);
        settle();
        advance(5000);
        settle();
        EXPECT_EQ(writes(), before);
        EXPECT_EQ(stored(), base);
        EXPECT_EQ(afterCrash().second, field()) << "the journal keeps every saved key";
    }
    advance(EditorBodyTabLogic::kJournalPauseMs);
    settle();
    EXPECT_GT(writes(), before);
    EXPECT_EQ(stored(), field());
    EXPECT_EQ(journalRows(), 0);
}

TEST_F(EditJournalTest, TheRowIsWrittenOnAPauseAfterManyEntriesAndOnAFlush)
{
    struct Case {
        const char *name;
        std::function<void()> then;
    };
    const Case cases[] = {
        {"the author pauses", [&] { advance(EditorBodyTabLogic::kJournalPauseMs + 600); }},
        {"the pane flushes", [&] { EXPECT_EQ(flushFailure(), QString()); }},
        {"the journal is full",
         [&] {
             const qint64 start = writes();
             for (int i = 0; writes() == start && i < EditorBodyTabLogic::kJournalMaxEntries + 5; ++i) {
                 key(u'字');
                 pump();
                 advance(500);
                 settle();
             }
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        advance(EditorBodyTabLogic::kJournalPauseMs + 600);
        settle();
        const qint64 before = writes();
        key(u'甲');
        pump();
        advance(600);
        settle();
        key(u'乙');
        pump();
        advance(600);
        settle();
        ASSERT_EQ(writes(), before);
        ASSERT_GT(journalRows(), 0);
        c.then();
        settle();
        advance(600);
        settle();
        EXPECT_EQ(stored(), field());
        EXPECT_EQ(journalRows(), 0);
        EXPECT_EQ(tab()->journalEntries(), 0);
        EXPECT_FALSE(tab()->hasUnsavedText());
        EXPECT_EQ(afterCrash().second, field());
    }
}

TEST_F(EditJournalTest, ARowChangedBehindThePaneIsWrittenInFull)
{
    key(u'甲');
    pump();
    advance(600);
    settle();
    ASSERT_GT(journalRows(), 0);
    // Another writer (not the editor) changes the stored text and empties nothing.
    sql(QStringLiteral("UPDATE book_chapter SET content='别处写入的正文' WHERE id='c1'"));
    const qint64 before = writes();
    key(u'乙');
    pump();
    advance(600);
    settle();
    // The chain no longer fits the row: the pane's text is written over it, as every
    // save of a short chapter does, and the journal is emptied with it.
    EXPECT_EQ(writes(), before + 1);
    EXPECT_EQ(stored(), field());
    EXPECT_EQ(journalRows(), 0);
    EXPECT_EQ(afterCrash().second, field());
}

// The entry is checked, appended and committed in one step of its own on the database
// thread. One that fails there (here the file refuses the entry) leaves no part of it
// behind; the pane writes its text into the row instead and keeps doing so for the chapter.
TEST_F(EditJournalTest, AnEntryTheFileRefusesLeavesNothingAndTheRowIsWrittenInFull)
{
    sql(QStringLiteral("CREATE TRIGGER refuse_journal BEFORE INSERT ON %1 BEGIN SELECT RAISE(ABORT, 'disk I/O error'); "
                       "END")
            .arg(QLatin1String(TBChapterEditJournal::kTable)));
    for (QChar c : {QChar(u'甲'), QChar(u'乙')}) {
        const qint64 before = writes();
        key(c);
        pump();
        advance(600);
        settle();
        EXPECT_EQ(writes(), before + 1);
        EXPECT_EQ(stored(), field());
        EXPECT_EQ(journalRows(), 0);
        EXPECT_EQ(tab()->journalEntries(), 0);
        EXPECT_FALSE(tab()->hasSaveError());
    }
    EXPECT_EQ(afterCrash().second, field());
}

} // namespace
