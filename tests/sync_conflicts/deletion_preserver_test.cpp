// Rows the cloud deleted while this machine still holds unsent work under them: the
// pull page keeps them under new ids, marked "（本机保留）", and then applies the
// deletion to nothing. Each case runs a real page transaction on the account database.

#include "conflicts_support.h"

#include "data/local/tb_base.h"
#include "data/sync/sync_deletion_preserver.h"


using conflicttest::ConflictTest;

namespace {

// Runs a page of cloud deletions through the engine's pull transaction and looks at what is left.
// The page itself deletes by the old ids without asking about pending work, so a row survives only
// if it was moved to a new id before the page ran.
class DeletionPreserver : public ConflictTest {
protected:
    // A page that applies the cloud's deletions, as the pulls do: the rows go.
    bool applyDeletions(const SyncDeletedIds &deleted)
    {
        auto page = [deleted](WriterTransaction transaction) -> QCoro::Task<void> {
            const TBBase mapper(transaction);
            // The kinds come from the preserver's own table, which also names the database table
            // of each kind. A kind absent from the map yields an empty list, so a test names only
            // the kinds it deletes.
            for (const auto &entry : SyncDeletionPreserver::preservedKinds()) {
                for (const QString &id : deleted.value(QString::fromLatin1(entry.kind))) {
                    QCoro::Task<qint64> removing = mapper.rawDelete(
                        QStringLiteral("DELETE FROM %1 WHERE id=?").arg(QString::fromLatin1(entry.table)), core::sqlArgs(id));
                    co_await removing;
                }
            }
        };
        // The deleted ids go in twice: captured by the page, which removes the rows, and as an
        // argument to the transaction, which needs them to find the rows worth keeping.
        const bool applied =
            testenv::await(enginePtr()->_runPullTransaction(page, deleted, {}, WriterSession::capture()));
        // Runs queued notifications before returning, also after a failure. That is why a test may
        // check straight away that a listener heard one result, or none at all.
        deliver();
        return applied;
    }

    // The id the live row of `table` matching `where` has now.
    QString idWhere(const QString &table, const QString &where)
    {
        // Returns the first match only, so the condition must single out one row. An empty string
        // means nothing matched.
        return text(QStringLiteral("SELECT id FROM %1 WHERE %2").arg(table, where));
    }

    // Takes the suffix from the preserver's constant, so expected names follow it if the wording
    // changes.
    static QString kept(const QString &name) { return name + QString::fromUtf8(SyncDeletionPreserver::kPreservedSuffix); }
};

} // namespace

// Covers each reason to keep a chapter alone: unsent edits, or an open conflict on a row that is
// not dirty. A chapter with neither goes with the deletion.
TEST_F(DeletionPreserver, ChaptersWithUnsentWorkSurviveAsMarkedCopies)
{
    struct Case {
        const char *id;
        int dirty;
        int conflict;
        QString title;
        bool keptCopy;
    };
    // The last title carries the suffix already. The check below applies kept to it once more, so
    // a copy of a copy is expected to end with the suffix twice.
    const Case cases[] = {
        {"clean", 0, 0, QStringLiteral("第一章"), false},
        {"dirty", 1, 0, QStringLiteral("第二章"), true},
        {"inConflict", 0, 1, QStringLiteral("第三章"), true},
        {"keptBefore", 1, 0, kept(QStringLiteral("第四章")), true},
    };
    QStringList deleted;
    for (const Case &c : cases) {
        insert(QStringLiteral("book_chapter"),
               {{"id", c.id}, {"bookId", "b1"}, {"volumeId", "v1"}, {"title", c.title}, {"content", "正文"},
                {"usn", 3}, {"dirty", c.dirty}, {"conflict", c.conflict}, {"expunged", 0}, {"updatedAt", 1000}});
        deleted << QString::fromLatin1(c.id);
    }
    listenAsView();

    ASSERT_TRUE(applyDeletions({{QStringLiteral("chapter"), deleted}}));
    // One page publishes one result holding all its replacements, not one result per chapter.
    ASSERT_EQ(heard.size(), 1);
    const SyncIdentityRepairResult::Replacements replaced = heard.front().chapterReplacements();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        const QString id = QString::fromLatin1(c.id);
        EXPECT_EQ(count(QStringLiteral("book_chapter"), QStringLiteral("id='%1'").arg(id)), 0)
            << "nothing stays under the deleted id";
        EXPECT_EQ(replaced.contains(id), c.keptCopy);
        if (!c.keptCopy) continue;
        const QString copy = replaced.value(id);
        EXPECT_EQ(text(QStringLiteral("SELECT title FROM book_chapter WHERE id='%1'").arg(copy)), kept(c.title));
        // A usn of 0 with dirty set marks the copy as work not yet uploaded; the old usn of 3
        // belonged to the deleted id.
        EXPECT_EQ(count(QStringLiteral("book_chapter"), QStringLiteral("id='%1' AND usn=0 AND dirty=1").arg(copy)), 1);
    }
    // Four chapters went in and the clean one was deleted, which leaves three copies.
    EXPECT_EQ(count(QStringLiteral("book_chapter"), QStringLiteral("1")), 3);
    // Three copies were made, yet the user is told once.
    EXPECT_EQ(toasts, QStringList{QString::fromUtf8(SyncUtil::kPreservedCopyToast)});

    // A later page of the same run keeps another copy without a second toast.
    addChapter(QStringLiteral("late"), QStringLiteral("b1"), QStringLiteral("v1"), 1);
    // The second page does publish its own result, so the count of results rises to 2 while the
    // count of toasts stays at 1.
    ASSERT_TRUE(applyDeletions({{QStringLiteral("chapter"), {QStringLiteral("late")}}}));
    EXPECT_EQ(heard.size(), 2);
    EXPECT_EQ(toasts.size(), 1);
}

// The cloud deleted a chapter this machine holds in conflict: the kept copy is plain new
// work that the next push uploads, not a conflict with a chapter that no longer exists.
TEST_F(DeletionPreserver, AKeptCopyOfAChapterInConflictLeavesTheConflict)
{
    insert(QStringLiteral("book_chapter"),
           {{"id", "c1"}, {"bookId", "b1"}, {"volumeId", "v1"}, {"title", "第一章"}, {"content", "本机改写"},
            {"usn", 3}, {"dirty", 1}, {"conflict", 1}, {"expunged", 0}, {"updatedAt", 1000}});
    // The cloud's side of the conflict sits in its own table under the same id as the local
    // chapter, so keeping the chapter has to deal with both rows.
    insert(QStringLiteral("book_chapter_conflict"),
           {{"id", "c1"}, {"bookId", "b1"}, {"volumeId", "v1"}, {"title", "第一章"}, {"content", "云端旧文"},
            {"usn", 5}, {"dirty", 0}, {"conflict", 0}, {"expunged", 0}, {"updatedAt", 900}});
    listenAsView();

    ASSERT_TRUE(applyDeletions({{QStringLiteral("chapter"), {QStringLiteral("c1")}}}));
    ASSERT_EQ(heard.size(), 1);
    const QString copy = heard.front().chapterReplacements().value(QStringLiteral("c1"));
    ASSERT_FALSE(copy.isEmpty());
    // The local text is the one that survives, and the conflict flag is cleared along with the
    // move to the new id.
    EXPECT_EQ(count(QStringLiteral("book_chapter"),
                    QStringLiteral("id='%1' AND content='本机改写' AND conflict=0 AND usn=0 AND dirty=1").arg(copy)),
              1);
    // If the cloud's side stayed behind, it would refer to an id that no chapter has any more. The
    // engine's own check below must agree that no conflict is left.
    EXPECT_EQ(count(QStringLiteral("book_chapter_conflict"), QStringLiteral("1")), 0);
    EXPECT_FALSE(testenv::await(enginePtr()->checkExistsConflictData(WriterSession::capture())));
}

// The book row is clean; the dirty chapter c1 beneath it is what keeps it. The volume and the
// clean chapter c2 must come along, because otherwise c1 would lose its surroundings. The second
// book has only a clean chapter and shows the opposite outcome.
TEST_F(DeletionPreserver, ACleanBookWithOneDirtyChapterMovesWholeAndOnlyTheBookIsRenamed)
{
    addBook(QStringLiteral("b1"), QStringLiteral("长夜"));
    addVolume(QStringLiteral("v1"), QStringLiteral("b1"));
    addChapter(QStringLiteral("c1"), QStringLiteral("b1"), QStringLiteral("v1"), 1);
    addChapter(QStringLiteral("c2"), QStringLiteral("b1"), QStringLiteral("v1"));
    addBook(QStringLiteral("b2"), QStringLiteral("旧稿"));
    addChapter(QStringLiteral("c9"), QStringLiteral("b2"), QStringLiteral(""));
    listenAsView();

    // The page also lists the volume: the book moved it first, so nothing is found
    // under its old id.
    ASSERT_TRUE(applyDeletions({{QStringLiteral("book"), {QStringLiteral("b1"), QStringLiteral("b2")}},
                                {QStringLiteral("volume"), {QStringLiteral("v1")}}}));
    // Matching every row works here because exactly one book and one volume are expected to
    // remain; the count below confirms it for books.
    const QString book = idWhere(QStringLiteral("book"), QStringLiteral("1"));
    const QString volume = idWhere(QStringLiteral("book_volume"), QStringLiteral("1"));
    ASSERT_FALSE(book.isEmpty());
    EXPECT_NE(book, QStringLiteral("b1"));
    EXPECT_EQ(count(QStringLiteral("book"), QStringLiteral("1")), 1) << "the clean book without pending rows goes";
    EXPECT_EQ(text(QStringLiteral("SELECT name FROM book")), kept(QStringLiteral("长夜")));
    EXPECT_EQ(text(QStringLiteral("SELECT title FROM book_volume")), QStringLiteral("第一卷"));
    // Both chapters point to the new book and volume and keep their plain title. The clean c2 is
    // dirty now as well, since its copy has a new id the cloud does not know.
    EXPECT_EQ(count(QStringLiteral("book_chapter"),
                    QStringLiteral("bookId='%1' AND volumeId='%2' AND dirty=1 AND title='第一章'").arg(book, volume)),
              2);
    EXPECT_EQ(count(QStringLiteral("book_chapter"), QStringLiteral("id IN ('c1','c2') OR bookId='b1'")), 0);

    ASSERT_EQ(heard.size(), 1);
    const SyncIdentityRepairResult &result = heard.front();
    // Only b1 appears in the map: b2 was deleted and not replaced, so it has no new id to report.
    EXPECT_EQ(result.bookReplacements(), (SyncIdentityRepairResult::Replacements{{"b1", book}}));
    EXPECT_EQ(result.volumeReplacements(), (SyncIdentityRepairResult::Replacements{{"v1", volume}}));
    EXPECT_EQ(result.chapterReplacements().size(), 2);
    // The engine remembers the replacement after the page, so code still holding the old id can be
    // led to the new one.
    EXPECT_EQ(engine().resolveIdentity(QStringLiteral("book"), QStringLiteral("b1")), book);
}

// A relation names two characters. The dirty one here has ch1 only in characterBId, so a search of
// characterAId alone would miss it and lose the character.
TEST_F(DeletionPreserver, ACharacterWithADirtyRelationOnItsSecondSideIsKept)
{
    for (const char *id : {"ch0", "ch1", "ch2"})
        insert(QStringLiteral("book_character"), {{"id", id}, {"bookId", "b1"}, {"name", "沈青"}, {"usn", 3},
                                                  {"dirty", 0}, {"expunged", 0}, {"updatedAt", 1000}});
    insert(QStringLiteral("book_character_relation"), {{"id", "r1"}, {"bookId", "b1"}, {"characterAId", "ch0"},
                                                       {"characterBId", "ch1"}, {"usn", 3}, {"dirty", 1},
                                                       {"expunged", 0}, {"updatedAt", 1000}});
    insert(QStringLiteral("book_character_relation"), {{"id", "r2"}, {"bookId", "b1"}, {"characterAId", "ch0"},
                                                       {"characterBId", "ch2"}, {"usn", 3}, {"dirty", 0},
                                                       {"expunged", 0}, {"updatedAt", 1000}});

    // The shared first side ch0 is not in the deletion and keeps its id, which lets the next line
    // find the copy as the only other character.
    ASSERT_TRUE(applyDeletions({{QStringLiteral("character"), {QStringLiteral("ch1"), QStringLiteral("ch2")}}}));
    const QString copy = idWhere(QStringLiteral("book_character"), QStringLiteral("id NOT IN ('ch0')"));
    ASSERT_FALSE(copy.isEmpty());
    // The two rows are ch0 and the copy of ch1. The relation of ch2 is clean, so it gives no
    // reason to keep that character.
    EXPECT_EQ(count(QStringLiteral("book_character"), QStringLiteral("1")), 2) << "ch2 had nothing pending";
    EXPECT_EQ(text(QStringLiteral("SELECT name FROM book_character WHERE id='%1'").arg(copy)), kept(QStringLiteral("沈青")));
    // The relation keeps its id r1, as it was not deleted itself, but its second side must follow
    // the character to the new id.
    EXPECT_EQ(text(QStringLiteral("SELECT characterBId FROM book_character_relation WHERE id='r1'")), copy);
}

TEST_F(DeletionPreserver, AKeptMemoNoteSendsItsLocalImagesAgain)
{
    insert(QStringLiteral("memo_note"), {{"id", "n1"}, {"title", "灵感"}, {"contentDelta", "[]"}, {"usn", 3},
                                         {"dirty", 0}, {"expunged", 0}, {"updatedAt", 1000}});
    // This dirty image is the pending work that keeps the clean note. It has a local file, so it
    // can be uploaded afresh.
    insert(QStringLiteral("memo_asset"), {{"id", "a1"}, {"noteId", "n1"}, {"qiniuKey", "k1"},
                                          {"localPath", "vrek_images/a1.png"}, {"status", 1}, {"usn", 3},
                                          {"dirty", 1}, {"expunged", 0}, {"updatedAt", 1000}});
    insert(QStringLiteral("memo_asset"), {{"id", "a2"}, {"noteId", "n1"}, {"qiniuKey", "k2"}, {"localPath", ""},
                                          {"status", 1}, {"usn", 3}, {"dirty", 0}, {"expunged", 0},
                                          {"updatedAt", 1000}});

    ASSERT_TRUE(applyDeletions({{QStringLiteral("memoNote"), {QStringLiteral("n1")}}}));
    const QString note = idWhere(QStringLiteral("memo_note"), QStringLiteral("1"));
    EXPECT_NE(note, QStringLiteral("n1"));
    EXPECT_EQ(text(QStringLiteral("SELECT title FROM memo_note")), kept(QStringLiteral("灵感")));
    // Joins key and status into one string so that both are checked at once. A cleared key with
    // status 0 reads as /0, and an untouched k2 with status 1 reads as k2/1. A missing row gives
    // an empty string, which matches neither.
    const auto asset = [&](const char *localPath) {
        return text(QStringLiteral("SELECT qiniuKey || '/' || status FROM memo_asset WHERE noteId='%1' AND localPath='%2'")
                        .arg(note, QString::fromLatin1(localPath)));
    };
    EXPECT_EQ(asset("vrek_images/a1.png"), QStringLiteral("/0")) << "uploaded again under its new id";
    // Without a local file there is nothing to upload from, so clearing the key would lose the
    // only way to the picture.
    EXPECT_EQ(asset(""), QStringLiteral("k2/1")) << "no local file: its upload stays";
    // Both images have new ids, including the clean one, because they move together with their
    // note.
    EXPECT_EQ(count(QStringLiteral("memo_asset"), QStringLiteral("id IN ('a1','a2')")), 0);
}

// A picture another device erased while this machine's unsent text of its note still
// shows it stays, under a new id the text follows; one only a note the cloud's version
// will overwrite shows goes with the deletion.
TEST_F(DeletionPreserver, APictureAnUnsentNoteStillShowsIsKept)
{
    // Builds a note text with one embedded picture. The same function makes the stored text and
    // the expected one, so the comparison below proves that the picture id is the only thing that
    // changed.
    const auto shows = [](const char *asset) {
        return QStringLiteral("[{\"insert\":\"看图\\n\"},{\"insert\":{\"image\":\"memo-image://%1\"}},"
                              "{\"insert\":\"\\n\"}]")
            .arg(QString::fromLatin1(asset));
    };
    insert(QStringLiteral("memo_note"), {{"id", "unsent"}, {"title", "本机改过"}, {"contentDelta", shows("p1")},
                                         {"usn", 3}, {"dirty", 1}, {"expunged", 0}, {"updatedAt", 1000}});
    insert(QStringLiteral("memo_note"), {{"id", "clean"}, {"title", "未改"}, {"contentDelta", shows("p2")},
                                         {"usn", 3}, {"dirty", 0}, {"expunged", 0}, {"updatedAt", 1000}});
    // Both pictures are clean and differ only in their note: p1 belongs to the unsent one, p2 to
    // the clean one. The picture's own dirty flag therefore cannot decide the outcome.
    for (const char *id : {"p1", "p2"})
        insert(QStringLiteral("memo_asset"),
               {{"id", id}, {"noteId", QString::fromLatin1(id) == QLatin1String("p1") ? "unsent" : "clean"},
                {"qiniuKey", "k"}, {"localPath", ""}, {"status", 1}, {"usn", 3}, {"dirty", 0}, {"expunged", 0},
                {"updatedAt", 1000}});

    // Only the pictures are deleted, not the notes, so the unsent note keeps its id and the copy
    // can be found through noteId.
    ASSERT_TRUE(applyDeletions({{QStringLiteral("memoAsset"), {QStringLiteral("p1"), QStringLiteral("p2")}}}));
    EXPECT_EQ(count(QStringLiteral("memo_asset"), QStringLiteral("id IN ('p1','p2')")), 0);
    const QString picture = idWhere(QStringLiteral("memo_asset"), QStringLiteral("noteId='unsent'"));
    ASSERT_FALSE(picture.isEmpty());
    // If the text still named p1, the note would show a picture that no longer exists under that
    // id.
    EXPECT_EQ(text(QStringLiteral("SELECT contentDelta FROM memo_note WHERE id='unsent'")),
              shows(picture.toLatin1().constData()));
    // The picture started out clean; its copy must be dirty so that a push sends it under the new
    // id.
    EXPECT_EQ(text(QStringLiteral("SELECT dirty FROM memo_asset WHERE id='%1'").arg(picture)), QStringLiteral("1"));
    EXPECT_EQ(count(QStringLiteral("memo_asset"), QStringLiteral("noteId='clean'")), 0);
}

// Keeping the copies and applying the deletions share one transaction. A failure while marking a
// copy must therefore undo the earlier work on that copy and also leave unrelated deletions of the
// page undone.
TEST_F(DeletionPreserver, AFailingStatementRollsThePageBack)
{
    addChapter(QStringLiteral("c1"), QStringLiteral("b1"), QStringLiteral("v1"), 1);
    addVolume(QStringLiteral("v9"), QStringLiteral("b1"));
    // Marking the copy fails, as on a full disk.
    exec(QStringLiteral("CREATE TRIGGER conflicts_mark_fails BEFORE UPDATE OF title ON book_chapter "
                        "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END"));
    listenAsView();
    testenv::LogCapture log;

    EXPECT_FALSE(applyDeletions({{QStringLiteral("chapter"), {QStringLiteral("c1")}},
                                 {QStringLiteral("volume"), {QStringLiteral("v9")}}}));
    // The chapter is back as it was inserted, with its old id, title and usn; the next count shows
    // that no half-made copy remains beside it.
    EXPECT_EQ(count(QStringLiteral("book_chapter"), QStringLiteral("id='c1' AND title='第一章' AND usn=3 AND dirty=1")), 1);
    EXPECT_EQ(count(QStringLiteral("book_chapter"), QStringLiteral("1")), 1);
    // The clean volume v9 would have gone in a successful page, so its presence shows that the
    // deletions did not take effect.
    EXPECT_EQ(count(QStringLiteral("book_volume"), QStringLiteral("id='v9'")), 1) << "the page was not applied";
    EXPECT_TRUE(log.contains(QStringLiteral("runTransaction 失败")));
    // Nobody may hear of new ids that were rolled back, or open views would switch to rows that do
    // not exist.
    EXPECT_TRUE(heard.isEmpty());
    EXPECT_TRUE(toasts.isEmpty());
}

// Asks the preserver directly whether something beneath a row is still unsent. A child counts when
// it is dirty or in conflict and not expunged. The parent rows are mostly not inserted at all, so
// the answers here rest on the child rows.
TEST_F(DeletionPreserver, PendingChildrenAreLiveRowsNotYetUploaded)
{
    addChapter(QStringLiteral("c1"), QStringLiteral("b1"), QStringLiteral("v1"), 0, 1);
    // Dirty but expunged: this chapter is already deleted locally, so it must not keep its book or
    // volume alive.
    addChapter(QStringLiteral("c2"), QStringLiteral("b2"), QStringLiteral("v2"), 1, 0, 1);
    addVolume(QStringLiteral("v3"), QStringLiteral("b3"), 1);
    // A dirty book inside group g1, which shows that even an unsent member does not count as a
    // pending child of a group.
    insert(QStringLiteral("book"), {{"id", "b4"}, {"groupId", "g1"}, {"usn", 3}, {"dirty", 1}, {"expunged", 0}});
    insert(QStringLiteral("memo_asset"), {{"id", "a1"}, {"noteId", "n1"}, {"usn", 3}, {"dirty", 1}, {"expunged", 0}});
    insert(QStringLiteral("book_character_relation"),
           {{"id", "r1"}, {"characterAId", "ch1"}, {"characterBId", "ch2"}, {"usn", 3}, {"dirty", 1}, {"expunged", 0}});
    struct Case {
        const char *kind;
        const char *id;
        bool pending;
    };
    const Case cases[] = {
        {"book", "b1", true},       // a chapter in conflict
        {"volume", "v1", true},     // the same chapter
        {"book", "b2", false},      // a dirty chapter already deleted
        {"volume", "v2", false},    // the same
        {"book", "b3", true},       // a dirty volume
        {"group", "g1", false},     // groups have no pending children
        {"memoNote", "n1", true},   // a dirty image
        {"character", "ch1", true}, // a dirty relation, first side
        {"character", "ch2", true}, // second side
        {"chapter", "c1", false},   // chapters have no children
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(QString::fromLatin1(c.kind), QString::fromLatin1(c.id)).toStdString());
        bool pending = false;
        // The answer comes back through a captured reference, since the transaction body returns
        // nothing. The await below finishes before the variable leaves scope, so the reference
        // stays valid.
        auto asking = [&pending, c](WriterTransaction transaction) -> QCoro::Task<void> {
            QCoro::Task<bool> task = SyncDeletionPreserver::_hasPendingChildren(
                transaction, QString::fromLatin1(c.kind), QString::fromLatin1(c.id));
            pending = co_await task;
        };
        // Asserting on the transaction matters because pending starts as false: a failed
        // transaction would otherwise look like a correct answer in the false cases.
        ASSERT_TRUE(testenv::await(TBBase::runTransaction(asking, {.session = WriterSession::capture()})));
        EXPECT_EQ(pending, c.pending);
    }
}
