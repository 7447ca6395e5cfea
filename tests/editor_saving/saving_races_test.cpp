// A save under way when the world changes: the account switches, or a sync pulls the
// chapter and reloads the pane. Nothing typed is lost and nothing reaches the wrong file.

#include "saving_fixture.h"

#include "core/sqlite/sqlite_connection.h"
#include "data/local/account_session_source.h"
#include "data/local/mapper/tb_chapter_history.h"
#include "data/local/writer_db.h"
#include "utils/state_error.h"

#include <QFile>

using editorsaving::ThrottledSavingTest;

namespace {

// The text of a chapter as one file holds it, read on a connection of its own; none
// when the file or the row is missing.
std::optional<QString> savingRaceStoredText(const QString &path, const QString &chapterId)
{
    if (!QFile::exists(path)) return std::nullopt;
    auto connection = core::SqliteConnection::open(path);
    const auto tables = connection->query(
        QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name = 'book_chapter'"));
    if (tables.empty()) return std::nullopt;
    const auto rows =
        connection->query(QStringLiteral("SELECT content FROM book_chapter WHERE id = ?"), core::sqlArgs(chapterId));
    if (rows.empty()) return std::nullopt;
    return rows[0].value(0).toString();
}

TEST_F(ThrottledSavingTest, AnAccountSwitchDuringASaveWritesIntoNeitherFile)
{
    auto account = std::make_shared<SimpleAccountSessionSource>();
    AccountSessionSource::install(account);
    const QString before = stored();
    key(u'甲');
    vt->runPending(); // the pass starts and waits for the database
    ASSERT_TRUE(tab()->isSaving());
    const QString typed = field();
    account->login(42, QStringLiteral("token-42"));
    settle();
    EXPECT_TRUE(tab()->hasSaveError());
    EXPECT_EQ(field(), typed);
    EXPECT_EQ(flushFailure(), QStringLiteral("章节保存未完成"));
    // Retries keep failing into neither file.
    advance(5000);
    settle();
    EXPECT_EQ(field(), typed);
    EXPECT_EQ(savingRaceStoredText(WriterDB::databasePath(0), QStringLiteral("c1")), before);
    EXPECT_EQ(savingRaceStoredText(WriterDB::databasePath(42), QStringLiteral("c1")), std::nullopt);
    account->logout();
}

struct SyncReloadCase {
    const char *name;
    bool bodyFocused;
};

TEST_F(ThrottledSavingTest, ASyncReloadWhileSavingKeepsTheTypedTextAndThePulledOneAsAVersion)
{
    const SyncReloadCase cases[] = {
        {"typing in the body", true},
        {"the body without focus", false},
    };
    int round = 0;
    for (const SyncReloadCase &c : cases) {
        SCOPED_TRACE(c.name);
        advance(2000);
        settle();
        if (c.bodyFocused) paneView()->bodyField()->setFocus();
        else paneView()->bodyField()->clearFocus();
        pump();
        key(u'甲');
        vt->runPending();
        ASSERT_TRUE(tab()->isSaving());
        key(u'乙'); // typed while the pass runs: carried by the trailing save
        const QString typed = field();
        // The sync writes the cloud's text into the row, then reloads the pane.
        const QString pulled = QStringLiteral("云端的第%1版。").arg(++round);
        sql(QStringLiteral("UPDATE book_chapter SET content = '%1', usn = %2 WHERE id = 'c1'").arg(pulled).arg(round));
        run(tab()->reloadChapter(false, true));
        EXPECT_EQ(field(), typed);
        advance(600);
        settle();
        EXPECT_EQ(stored(), typed);
        const auto version = run(TBChapterHistory(session()).findLatestHistoryByChapterId(QStringLiteral("c1")));
        ASSERT_TRUE(version.has_value());
        EXPECT_EQ(version->content, pulled);
    }
}

} // namespace

TEST_F(ThrottledSavingTest, ASaveWritesTheTextButNeverRollsBackWhatASyncChangedMeanwhile)
{
    // While the pane holds its copy of the row, the sync acknowledges an upload, moves the
    // chapter to another volume and marks it in conflict behind the pane's back.
    sql(QStringLiteral("UPDATE book_chapter SET usn=42, dirty=0, volumeId='v9', sort=7, conflict=1 WHERE id='c1'"));
    key(u'甲');
    ASSERT_TRUE(flushFailure().isEmpty());
    const auto row = storedChapter(QStringLiteral("c1"));
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->content, field()) << "the typed text is stored";
    EXPECT_EQ(row->dirty, 1) << "and goes up next time";
    EXPECT_EQ(row->usn, 42);
    EXPECT_EQ(row->volumeId, QStringLiteral("v9"));
    EXPECT_EQ(row->sort, 7);
    EXPECT_EQ(row->conflict, 1);
}
