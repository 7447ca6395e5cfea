// Chapter backups on a real database file: when a version is written, the limit kept
// in the same transaction, the rest after a failure, and saves whose pane moved on.

#include "replay_test_support.h"

#include "data/chapter_history/backup_preferences.h"
#include "data/chapter_history/chapter_history_backup.h"
#include "data/chapter_history/replay_preferences.h"
#include "data/local/mapper/tb_chapter_history.h"
#include "entity/book/chapter_entity.h"
#include "logging/log_test_support.h"
#include "utils/argument_error.h"
#include "utils/string_util.h"

using namespace replaytest;

namespace {

class BackupTest : public DatabaseFixture {
protected:
    void SetUp() override
    {
        DatabaseFixture::SetUp();
        show(QStringLiteral("c1"), QStringLiteral("第一章"), QStringLiteral("天地玄黄"));
        backup = ChapterHistoryBackup::create([this]() -> std::optional<ChapterEntity> {
            ++sourceCalls;
            if (onSourceCall) onSourceCall(sourceCalls);
            return shown;
        });
    }

    void show(const QString &id, const QString &title, const QString &content)
    {
        ChapterEntity chapter;
        chapter.id = id;
        chapter.bookId = QStringLiteral("b1");
        chapter.title = title;
        chapter.content = content;
        chapter.wordCount = StringUtil::getTextContentCount(content);
        shown = chapter;
    }

    void edit(const QString &content)
    {
        shown->content = content;
        shown->wordCount = StringUtil::getTextContentCount(content);
    }

    void settle() { run(backup->flush()); }

    static QList<HistoryEntity> versions(const QString &chapterId = QStringLiteral("c1"))
    {
        QList<HistoryEntity> out;
        const TBChapterHistory history(WriterSession::capture());
        for (const HistoryEntity &page : run(history.findHistoryPage(chapterId, 10000)))
            out << *run(history.findHistory(chapterId, page.id));
        return out;
    }

    std::optional<ChapterEntity> shown;
    int sourceCalls = 0;
    std::function<void(int)> onSourceCall;
    std::shared_ptr<ChapterHistoryBackup> backup;
};

} // namespace

TEST_F(BackupTest, AnEmptyChapterIsNeverBackedUp)
{
    edit(QStringLiteral(" \n\u3000"));
    backup->ensureInitialBackup();
    backup->saveIfChanged();
    EXPECT_FALSE(backup->isRunning());
    shown.reset();
    backup->saveIfChanged();
    settle();
    EXPECT_TRUE(versions().isEmpty());
}

TEST_F(BackupTest, TheTimerWritesOnlyWhenTitleTextOrCountDiffer)
{
    backup->saveIfChanged();
    settle();
    ASSERT_EQ(versions().size(), 1);

    backup->saveIfChanged(); // unchanged
    settle();
    EXPECT_EQ(versions().size(), 1);

    shown->title = QStringLiteral("第一章 改");
    backup->saveIfChanged();
    settle();
    const auto stored = versions();
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored.first().title, QStringLiteral("第一章 改"));
    EXPECT_EQ(stored.first().content, QStringLiteral("天地玄黄"));
    EXPECT_EQ(stored.first().wordCount, 4);
    EXPECT_EQ(stored.first().createdAt, vt->nowMs());
}

TEST_F(BackupTest, TheFirstEditOfAChapterWithoutVersionsWritesOneAndLaterEditsNone)
{
    backup->ensureInitialBackup();
    edit(QStringLiteral("天地玄黄宇"));
    backup->ensureInitialBackup(); // collapses into the running pass
    settle();
    ASSERT_EQ(versions().size(), 1);
    EXPECT_TRUE(backup->hasBackup());

    edit(QStringLiteral("天地玄黄宇宙"));
    backup->ensureInitialBackup();
    EXPECT_FALSE(backup->isRunning()); // known to have one: no database work at all
    EXPECT_EQ(versions().size(), 1);

    // Another chapter starts over; a chapter that has versions already gets none.
    run(TBChapterHistory(WriterSession::capture()).createHistory(HistoryEntity{0, "c2", "旧", "旧文", 2, 0, 0}));
    show(QStringLiteral("c2"), QStringLiteral("第二章"), QStringLiteral("洪荒"));
    backup->ensureInitialBackup();
    settle();
    EXPECT_TRUE(backup->hasBackup());
    EXPECT_EQ(versions(QStringLiteral("c2")).size(), 1);
    show(QStringLiteral("c3"), QStringLiteral("第三章"), QStringLiteral("日月"));
    backup->ensureInitialBackup();
    settle();
    EXPECT_EQ(versions(QStringLiteral("c3")).size(), 1);
}

TEST_F(BackupTest, AtTheLimitANewVersionDropsTheOldestInTheSameTransaction)
{
    // 1000 stored versions, an hour old, the newest one different from the chapter.
    exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<1000) "
                        "INSERT INTO book_chapter_history(chapterId,title,content,wordCount,createdAt,updatedAt) "
                        "SELECT 'c1','第一章','旧'||i,2,?+i,?+i FROM n"),
         core::sqlArgs(vt->nowMs() - 3600000, vt->nowMs() - 3600000));
    const qint64 oldest = scalar(QStringLiteral("SELECT MIN(id) FROM book_chapter_history"));
    ASSERT_EQ(BackupPreferences::maxCount(), 1000);

    CommitCounter counter;
    backup->saveIfChanged();
    settle();
    EXPECT_EQ(counter.commits(), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM book_chapter_history WHERE chapterId='c1'")), 1000);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM book_chapter_history WHERE id=?"), core::sqlArgs(oldest)), 0);
    EXPECT_EQ(versions().first().content, QStringLiteral("天地玄黄"));

    // A lower limit trims on the next version.
    run(BackupPreferences::setMaxCount(100));
    edit(QStringLiteral("天地玄黄宇宙"));
    backup->saveIfChanged();
    settle();
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM book_chapter_history WHERE chapterId='c1'")), 100);
}

TEST_F(BackupTest, AfterAFailureFirstVersionsRestFor5SecondsButTheTimerStillSaves)
{
    logtest::ConsoleCapture console;
    setReadOnly(true);
    backup->ensureInitialBackup();
    settle();
    setReadOnly(false);
    EXPECT_TRUE(versions().isEmpty());
    EXPECT_EQ(backup->retryAfter(), vt->nowMs() + 5000);
    bool logged = false;
    for (const QString &line : logtest::ConsoleCapture::messages())
        logged = logged || line.contains(QStringLiteral("保存章节备份失败："));
    EXPECT_TRUE(logged);
    EXPECT_TRUE(toastText().isEmpty()); // never shown to the author

    advance(4999);
    backup->ensureInitialBackup();
    EXPECT_FALSE(backup->isRunning());
    EXPECT_TRUE(versions().isEmpty());
    backup->saveIfChanged(); // the 60-second tick is not held back
    settle();
    EXPECT_EQ(versions().size(), 1);
    EXPECT_FALSE(backup->retryAfter());

    // Once the 5 seconds have passed, a first-version request works again.
    show(QStringLiteral("c2"), QStringLiteral("第二章"), QStringLiteral("洪荒"));
    setReadOnly(true);
    backup->ensureInitialBackup();
    settle();
    setReadOnly(false);
    advance(5000);
    backup->ensureInitialBackup();
    settle();
    EXPECT_EQ(versions(QStringLiteral("c2")).size(), 1);
}

// The pane closes, the author switches accounts, another chapter is shown or the pane
// is reset while the save runs, at each of its steps: a save that has not passed its
// last check rolls back and leaves no version, and nothing is logged.
TEST_F(BackupTest, ASaveWhosePaneMovedOnLeavesNoVersion)
{
    // The save asks the chapter source at each of its steps; a clean save shows how
    // often. The first call is the request's, the one before last is the save's last
    // check, and the last one comes after the commit.
    auto freshBackup = [this] {
        backup = ChapterHistoryBackup::create([this]() -> std::optional<ChapterEntity> {
            ++sourceCalls;
            if (onSourceCall) onSourceCall(sourceCalls);
            return shown;
        });
        sourceCalls = 0;
    };
    show(QStringLiteral("k0"), QStringLiteral("章"), QStringLiteral("正文"));
    freshBackup();
    backup->saveIfChanged();
    settle();
    const int calls = sourceCalls;
    ASSERT_GE(calls, 5);
    ASSERT_EQ(versions(QStringLiteral("k0")).size(), 1);

    struct Case {
        const char *name;
        std::function<void()> act;
    };
    const Case cases[] = {
        {"pane closed", [this] { backup->dispose(); }},
        {"account switched", [this] { account->raiseGeneration(); }},
        {"other chapter shown", [this] { show(QStringLiteral("c9"), QStringLiteral("别章"), QStringLiteral("别")); }},
        {"pane reset", [this] { backup->reset(); }},
    };
    logtest::ConsoleCapture console;
    int chapter = 0;
    for (const Case &c : cases) {
        QList<int> moments;
        for (int call = 2; call <= calls - 2; ++call) moments << call;
        moments << calls; // after the commit: the version stays, only the result is dropped
        for (int atCall : moments) {
            SCOPED_TRACE(QStringLiteral("%1 at call %2").arg(QString::fromUtf8(c.name)).arg(atCall).toStdString());
            const QString id = QStringLiteral("k%1").arg(++chapter);
            show(id, QStringLiteral("章"), QStringLiteral("正文"));
            freshBackup();
            onSourceCall = [&, atCall](int call) {
                if (call == atCall) c.act();
            };
            backup->saveIfChanged();
            settle();
            onSourceCall = nullptr;
            EXPECT_GE(sourceCalls, atCall);
            EXPECT_EQ(versions(id).size(), atCall == calls ? 1 : 0);
            if (atCall < calls) EXPECT_FALSE(backup->hasBackup());
        }
    }
    for (const QString &line : logtest::ConsoleCapture::messages())
        EXPECT_FALSE(line.contains(QStringLiteral("保存章节备份失败"))) << line.toStdString();

    // After closing, requests are ignored.
    backup->dispose();
    backup->saveIfChanged();
    EXPECT_FALSE(backup->isRunning());
}

TEST(ChapterHistoryPreferences, LimitsOutsideTheListReadAsTheDefaultAndAreRefused)
{
    run(HiveUtil::init());
    auto account = std::make_shared<SimpleAccountSessionSource>();
    AccountSessionSource::install(account);
    const HiveUtil hive;

    EXPECT_EQ(BackupPreferences::key(), QStringLiteral("chapterHistory.0.backupLimit"));
    EXPECT_EQ(BackupPreferences::maxCount(), 1000);
    run(hive.setInt(QStringLiteral("chapterHistory.0.backupLimit"), 200));
    EXPECT_EQ(BackupPreferences::maxCount(), 1000);
    try {
        run(BackupPreferences::setMaxCount(200));
        ADD_FAILURE() << "200 was taken";
    } catch (const ArgumentError &e) {
        EXPECT_EQ(e.name(), QStringLiteral("backupLimit"));
        EXPECT_EQ(e.value(), QStringLiteral("200"));
    }
    EXPECT_EQ(hive.getInt(QStringLiteral("chapterHistory.0.backupLimit")), 200);
    run(BackupPreferences::setMaxCount(3000));
    EXPECT_EQ(BackupPreferences::maxCount(), 3000);

    EXPECT_TRUE(ReplayPreferences::enabled());
    EXPECT_EQ(ReplayPreferences::maxMiB(), 200);
    run(hive.setInt(QStringLiteral("chapterReplay.0.maxMiB"), 300));
    run(hive.setString(QStringLiteral("chapterReplay.0.enabled"), QStringLiteral("off"))); // not a flag
    EXPECT_EQ(ReplayPreferences::maxMiB(), 200);
    EXPECT_TRUE(ReplayPreferences::enabled());
    EXPECT_THROW(run(ReplayPreferences::setMaxMiB(300)), ArgumentError);
    EXPECT_EQ(hive.getInt(QStringLiteral("chapterReplay.0.maxMiB")), 300);
    run(ReplayPreferences::setMaxMiB(1024));
    run(ReplayPreferences::setEnabled(false));

    // Each account keeps its own settings.
    account->login(42, QStringLiteral("token"));
    EXPECT_EQ(BackupPreferences::maxCount(), 1000);
    EXPECT_EQ(ReplayPreferences::maxMiB(), 200);
    EXPECT_TRUE(ReplayPreferences::enabled());
    run(BackupPreferences::setMaxCount(100));
    EXPECT_EQ(hive.getInt(QStringLiteral("chapterHistory.42.backupLimit")), 100);
    account->logout();
    EXPECT_EQ(BackupPreferences::maxCount(), 3000);
    EXPECT_EQ(ReplayPreferences::maxMiB(), 1024);
    EXPECT_FALSE(ReplayPreferences::enabled());
}

// The backup compares with the version it wrote last while that one is still the newest
// stored; once another version is newest (written elsewhere, or the known one removed)
// it compares with the stored one.
TEST_F(BackupTest, TheNewestVersionIsComparedWhereverItWasWritten)
{
    const TBChapterHistory history(WriterSession::capture());
    struct Case {
        const char *name;
        // Run after the backup wrote its version of "天地玄黄" and the text became "天地玄黄宇".
        std::function<void()> meanwhile;
        int versionsAfter;
        QString newestContent;
    };
    const QList<Case> cases = {
        {"nothing else happened", [] {}, 2, QStringLiteral("天地玄黄宇")},
        {"a newer version elsewhere holds the shown text",
         [&] { run(history.createHistory(HistoryEntity{0, "c1", "第一章", "天地玄黄宇", 5, 0, 0})); }, 2,
         QStringLiteral("天地玄黄宇")},
        {"a newer version elsewhere holds another text",
         [&] { run(history.createHistory(HistoryEntity{0, "c1", "第一章", "别的", 2, 0, 0})); }, 3,
         QStringLiteral("天地玄黄宇")},
        {"the written version was removed and an older one holds the shown text",
         [&] {
             const qint64 newest = run(history.findLatestHistoryHead(QStringLiteral("c1")))->id;
             run(history.createHistory(HistoryEntity{0, "c1", "第一章", "天地玄黄宇", 5, 0, 0}));
             run(history.setHistoryTime(newest, vt->nowMs() + 1));
             run(history.rawDelete(QStringLiteral("DELETE FROM book_chapter_history WHERE id=?"), core::sqlArgs(newest)));
         },
         1, QStringLiteral("天地玄黄宇")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        run(history.rawDelete(QStringLiteral("DELETE FROM book_chapter_history")));
        backup->reset();
        edit(QStringLiteral("天地玄黄"));
        backup->saveIfChanged();
        settle();
        ASSERT_EQ(versions().size(), 1);
        backup->saveIfChanged(); // unchanged, compared with what it wrote
        settle();
        ASSERT_EQ(versions().size(), 1);

        edit(QStringLiteral("天地玄黄宇"));
        c.meanwhile();
        backup->saveIfChanged();
        settle();
        const auto stored = versions();
        EXPECT_EQ(stored.size(), c.versionsAfter);
        ASSERT_FALSE(stored.isEmpty());
        EXPECT_EQ(stored.first().content, c.newestContent);

        // And the next unchanged tick writes nothing, whichever way it compares.
        backup->saveIfChanged();
        settle();
        EXPECT_EQ(versions().size(), c.versionsAfter);
    }

    // A text of the same length and count that differs by one character is a new version.
    edit(QStringLiteral("天地玄皇宇"));
    backup->saveIfChanged();
    settle();
    const auto stored = versions();
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored.first().content, QStringLiteral("天地玄皇宇"));
}

// The pane names its chapter on every key: once that chapter has a version in this
// session the chapter is not asked for again; any other chapter, or a reset, is.
TEST_F(BackupTest, AChapterKnownToHaveAVersionIsNotAskedForOnEveryKey)
{
    backup->ensureInitialBackup(QStringLiteral("c1"));
    settle();
    ASSERT_EQ(versions().size(), 1);
    ASSERT_TRUE(backup->hasBackup());

    struct Step {
        const char *name;
        std::function<void()> act;
        bool asksForTheChapter;
        QString chapterId;
        int versionsOfIt;
    };
    const QList<Step> steps = {
        {"the same chapter again", [&] { backup->ensureInitialBackup(QStringLiteral("c1")); }, false, "c1", 1},
        {"without a name", [&] { backup->ensureInitialBackup(); }, true, "c1", 1},
        {"another chapter shown",
         [&] {
             show(QStringLiteral("c3"), QStringLiteral("第三章"), QStringLiteral("日月"));
             backup->ensureInitialBackup(QStringLiteral("c3"));
         },
         true, "c3", 1},
        {"that chapter again", [&] { backup->ensureInitialBackup(QStringLiteral("c3")); }, false, "c3", 1},
        {"after a reset",
         [&] {
             backup->reset();
             backup->ensureInitialBackup(QStringLiteral("c3"));
         },
         true, "c3", 1},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        const int before = sourceCalls;
        step.act();
        settle();
        EXPECT_EQ(sourceCalls > before, step.asksForTheChapter);
        EXPECT_EQ(versions(step.chapterId).size(), step.versionsOfIt);
        EXPECT_TRUE(backup->hasBackup());
    }
}
