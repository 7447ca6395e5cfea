// The visibility store on a real database file: local changes, the pending lists,
// identity moves, the sync's row steps (void targets, acknowledgement, cloud values,
// cursor, content cursor), the record's JSON form, the show-hidden preferences and
// what the list queries leave out.

#include "visibility_test_support.h"

#include "data/local/content_visibility_preferences.h"
#include "data/local/mapper/tb_book.h"
#include "data/local/mapper/tb_group.h"
#include "data/local/tb_base.h"
#include "utils/argument_error.h"
#include "utils/hive_util.h"

#include "core/json/json.h"

using testenv::await;
using visibilitytest::VisibilityTest;

namespace {

// Works on the store's tables directly: rows are planted with raw SQL, one mapper or preference
// call runs, and the rows are read back. A row's dirty value is 0 when settled, 1 when waiting for
// upload and 2 when blocked by a refusal, whose reason stands in syncError. The local revision
// tells whether a row changed while an upload was under way, and the usn orders cloud states. Most
// tests walk a table of cases with the expected row beside each input, clearing or replacing the
// row between cases. The last ones cover the JSON form, the switches kept for each user, and the
// lists that use both settings and switches.
ContentVisibilityEntity visibilityState(const char *type, const char *id, qint64 hidden, qint64 usn, qint64 expunged = 0)
{
    ContentVisibilityEntity e;
    e.targetType = QString::fromUtf8(type);
    e.targetId = QString::fromUtf8(id);
    e.hidden = hidden;
    e.usn = usn;
    // Differs for each usn and never equals the 5 that putRow() writes, so the two origins can be
    // told apart.
    e.updatedAt = 1000 + usn;
    e.expunged = expunged;
    return e;
}

class VisibilityStore : public VisibilityTest {
protected:
    // Captures the writer session at each call instead of keeping one in the fixture.
    TBContentVisibility mapper() const { return TBContentVisibility(WriterSession::capture()); }

    // A row exactly as given (the local columns included).
    void putRow(const QString &type, const QString &id, qint64 hidden, qint64 usn, qint64 dirty, qint64 revision,
                const QString &syncError = QString(), qint64 expunged = 0)
    {
        // Goes past the mapper, so states it would not produce by itself can be planted. An
        // existing row for the same target is replaced. Mind the argument order: expunged fills
        // the fifth place although it is the last parameter. The values are pasted into the text,
        // so they must not contain a quote.
        exec(QStringLiteral("INSERT OR REPLACE INTO content_visibility(targetType,targetId,hidden,usn,updatedAt,"
                            "expunged,dirty,localRevision,syncError) VALUES('%1','%2',%3,%4,5,%5,%6,%7,'%8')")
                 .arg(type, id)
                 .arg(hidden)
                 .arg(usn)
                 .arg(expunged)
                 .arg(dirty)
                 .arg(revision)
                 .arg(syncError));
    }
    QString syncErrorOf(const QString &type, const QString &id)
    {
        const auto rows = await(TBBase(WriterSession::capture())
                                    .rawQuery(QStringLiteral("SELECT syncError FROM content_visibility WHERE "
                                                             "targetType=? AND targetId=?"),
                                              core::sqlArgs(type, id)));
        // A missing row gives a marker text, so it cannot be mistaken for a row with an empty
        // error.
        return rows.empty() ? QStringLiteral("<none>") : rows.front().value(0).toString();
    }
    // Keeps the order of the rows, because the order is part of what the tests compare.
    static QStringList keys(const QList<ContentVisibilityEntity> &rows)
    {
        QStringList out;
        for (const ContentVisibilityEntity &e : rows) out << e.targetType + QLatin1Char(':') + e.targetId;
        return out;
    }
};

TEST_F(VisibilityStore, ALocalChangeIsPendingWithARaisedRevisionAndClearsARefusal)
{
    // Virtual time, which stands still until the test advances it, so the time stamps can be
    // compared exactly.
    const qint64 now = vt->nowMs();
    setHidden(QStringLiteral("book"), QStringLiteral("b1"), true);
    ContentVisibilityEntity e = rowOf(QStringLiteral("book"), QStringLiteral("b1"));
    EXPECT_EQ(e.hidden, 1);
    EXPECT_EQ(e.dirty, 1);
    EXPECT_EQ(e.localRevision, 1);
    EXPECT_EQ(e.usn, 0);
    EXPECT_EQ(e.updatedAt, now);

    // A blocked row becomes pending again with the next change.
    exec(QStringLiteral("UPDATE content_visibility SET dirty=2,syncError='conflict',usn=9"));
    vt->advance(1000);
    setHidden(QStringLiteral("book"), QStringLiteral("b1"), false);
    e = rowOf(QStringLiteral("book"), QStringLiteral("b1"));
    EXPECT_EQ(e.hidden, 0);
    EXPECT_EQ(e.dirty, 1);
    // From 1 to 2: a new change raises the revision even when the row was blocked.
    EXPECT_EQ(e.localRevision, 2);
    // A local change leaves the usn alone; it still names the last cloud state seen.
    EXPECT_EQ(e.usn, 9);
    EXPECT_EQ(e.updatedAt, now + 1000);
    EXPECT_EQ(syncErrorOf(QStringLiteral("book"), QStringLiteral("b1")), QString());
}

TEST_F(VisibilityStore, OnlyTheThreeTargetTypesWithAnIdAreAccepted)
{
    // Covers an unknown type, an empty one, a wrong capital, an empty id and a type that goes on
    // as SQL. Types are compared exactly, so "Book" is refused.
    const struct {
        const char *type;
        const char *id;
    } refused[] = {
        {"book_chapter", "c1"}, {"", "b1"}, {"Book", "b1"}, {"book", ""}, {"book' OR 1=1 --", "b1"},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.type);
        try {
            setHidden(QString::fromUtf8(c.type), QString::fromUtf8(c.id), true);
            // Reached only when nothing was thrown.
            ADD_FAILURE() << "accepted";
        } catch (const ArgumentError &e) {
            EXPECT_EQ(e.message(), QStringLiteral("无效的内容标识"));
        }
    }
    // A refusal must come before the write, so no row may be left behind.
    EXPECT_EQ(queryInt(QStringLiteral("SELECT COUNT(*) FROM content_visibility")), 0);
    // The same id under three types gives three rows: type and id together identify a target.
    for (const char *type : {"book", "book_group", "memo_note"}) setHidden(QString::fromUtf8(type), QStringLiteral("x"), true);
    EXPECT_EQ(queryInt(QStringLiteral("SELECT COUNT(*) FROM content_visibility")), 3);
}

TEST_F(VisibilityStore, PendingListsAreOrderedAndLeaveBlockedRowsOutUnlessAsked)
{
    EXPECT_FALSE(await(mapper().hasDirty()));
    // The rows go in out of order, so the sorted result below has to come from the query: first by
    // type, then by id.
    putRow(QStringLiteral("memo_note"), QStringLiteral("m1"), 1, 0, 1, 1);
    putRow(QStringLiteral("book"), QStringLiteral("b2"), 1, 0, 1, 1);
    putRow(QStringLiteral("book_group"), QStringLiteral("g1"), 1, 3, 0, 1);
    putRow(QStringLiteral("book"), QStringLiteral("b1"), 0, 4, 2, 2, QStringLiteral("conflict"));
    // "g1" is settled and "b1" is blocked, so neither is in this list; asking for blocked rows
    // adds "b1" alone.
    EXPECT_EQ(keys(await(mapper().pending(false))), (QStringList{"book:b2", "memo_note:m1"}));
    EXPECT_EQ(keys(await(mapper().pending(true))), (QStringList{"book:b1", "book:b2", "memo_note:m1"}));
    EXPECT_TRUE(await(mapper().hasDirty()));

    // A blocked row alone still counts as data waiting for sync.
    exec(QStringLiteral("UPDATE content_visibility SET dirty=0 WHERE dirty=1"));
    EXPECT_TRUE(await(mapper().pending(false)).isEmpty());
    EXPECT_TRUE(await(mapper().hasDirty()));
    // With the blocked row settled too, nothing is waiting any more.
    exec(QStringLiteral("UPDATE content_visibility SET dirty=0"));
    EXPECT_FALSE(await(mapper().hasDirty()));
}

TEST_F(VisibilityStore, ARekeyedTargetTakesItsRowAlongAsAFreshPendingChange)
{
    // A row with everything the move has to reset: a usn, a refusal with its reason, and the void
    // mark.
    putRow(QStringLiteral("book"), QStringLiteral("old"), 1, 5, 2, 3, QStringLiteral("forbidden"), 1);
    putRow(QStringLiteral("book_group"), QStringLiteral("old"), 1, 6, 0, 1);
    await(mapper().replaceIdentity(QStringLiteral("book"), QStringLiteral("old"), QStringLiteral("new")));

    EXPECT_FALSE(row(QStringLiteral("book"), QStringLiteral("old")).has_value());
    const ContentVisibilityEntity moved = rowOf(QStringLiteral("book"), QStringLiteral("new"));
    EXPECT_EQ(moved.hidden, 1);
    // The cloud has not seen the new id yet, so the row starts over at usn 0 and not at the old 5.
    EXPECT_EQ(moved.usn, 0);
    EXPECT_EQ(moved.expunged, 0);
    EXPECT_EQ(moved.dirty, 1);
    // The revision carries on from the old row, 3 + 1, instead of starting again at 1.
    EXPECT_EQ(moved.localRevision, 4);
    EXPECT_EQ(syncErrorOf(QStringLiteral("book"), QStringLiteral("new")), QString());
    // Another type with the same id is not touched, and an id without a row moves nothing.
    EXPECT_EQ(rowOf(QStringLiteral("book_group"), QStringLiteral("old")).usn, 6);
    await(mapper().replaceIdentity(QStringLiteral("memo_note"), QStringLiteral("none"), QStringLiteral("other")));
    // The moved book row and the untouched group row; the memo call added none.
    EXPECT_EQ(queryInt(QStringLiteral("SELECT COUNT(*) FROM content_visibility")), 2);
}

TEST_F(VisibilityStore, PendingSettingsOfTargetsGoneLocallyAreVoidedAndClean)
{
    addBook(QStringLiteral("live"));
    addBook(QStringLiteral("erased"), QString(), true);
    addGroup(QStringLiteral("gErased"), true);
    addMemo(QStringLiteral("memo"));
    const struct {
        const char *type;
        const char *id;
        qint64 dirty;
        // Expected to be voided: the target is erased or absent locally and the row still has
        // something to send.
        bool voided;
    } cases[] = {
        {"book", "live", 1, false},         {"book", "erased", 1, true},     {"book", "missing", 2, true},
        {"book", "missingClean", 0, false}, {"book_group", "gErased", 1, true}, {"memo_note", "memo", 2, false},
        {"memo_note", "gone", 1, true},
    };
    for (const auto &c : cases)
        putRow(QString::fromUtf8(c.type), QString::fromUtf8(c.id), 1, 3, c.dirty, 1,
               c.dirty == 2 ? QStringLiteral("conflict") : QString());
    // One call handles all the rows together, so the cases also show that they do not affect each
    // other.
    await(mapper().discardDeletedLocalTargets());
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.type) + ":" + c.id);
        const ContentVisibilityEntity e = rowOf(QString::fromUtf8(c.type), QString::fromUtf8(c.id));
        EXPECT_EQ(e.expunged, c.voided ? 1 : 0);
        // A voided row is settled even if it was blocked: "missing" goes from 2 to 0.
        // "missingClean" has no target either but had nothing pending, so it stays as it was.
        EXPECT_EQ(e.dirty, c.voided ? 0 : c.dirty);
        // Voiding here leaves the hidden value in place; a void state from the cloud sets it to 0,
        // as the next tests show.
        EXPECT_EQ(e.hidden, 1);
        if (c.voided) EXPECT_EQ(syncErrorOf(QString::fromUtf8(c.type), QString::fromUtf8(c.id)), QString());
    }
}

TEST_F(VisibilityStore, AnAcknowledgementSettlesOnlyARowThatDidNotChangeMeanwhile)
{
    const struct {
        const char *name;
        qint64 localRevision; // the row's now; it was sent at revision 1
        qint64 localUsn;
        // What the server returned as its current state. It may differ from what was sent.
        ContentVisibilityEntity state;
        const char *status;
        // expected
        qint64 usn;
        // With the revision unchanged, "ok" settles the row to 0 and a refusal blocks it with 2.
        // If the row moved on to revision 2, it stays at 1, so the newer change is still uploaded.
        qint64 dirty;
        const char *syncError;
        qint64 expunged;
        qint64 hidden;
    } cases[] = {
        {"accepted", 1, 3, visibilityState("book", "b", 1, 8), "ok", 8, 0, "", 0, 1},
        {"accepted with an older usn", 1, 9, visibilityState("book", "b", 1, 8), "ok", 9, 0, "", 0, 1},
        {"conflict", 1, 3, visibilityState("book", "b", 0, 7), "conflict", 7, 2, "conflict", 0, 1},
        {"forbidden", 1, 3, visibilityState("book", "b", 0, 0), "forbidden", 3, 2, "forbidden", 0, 1},
        {"missing", 1, 3, visibilityState("book", "b", 0, 0), "missing", 3, 2, "missing", 0, 1},
        {"changed during the upload", 2, 3, visibilityState("book", "b", 1, 8), "ok", 8, 1, "", 0, 1},
        {"refused after a change", 2, 3, visibilityState("book", "b", 0, 7), "conflict", 7, 1, "", 0, 1},
        {"deleted", 2, 3, visibilityState("book", "b", 0, 11), "deleted", 11, 0, "", 1, 0},
        {"void state", 1, 3, visibilityState("book", "b", 0, 12, 1), "ok", 12, 0, "", 1, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        putRow(QStringLiteral("book"), QStringLiteral("b"), 1, c.localUsn, 1, c.localRevision);
        ContentVisibilityEntity sent = rowOf(QStringLiteral("book"), QStringLiteral("b"));
        // Turns the copy back to revision 1. Where the row stands at 2, this plays a change made
        // after the upload began.
        sent.localRevision = 1;
        await(mapper().acknowledge(sent, c.state, QString::fromUtf8(c.status)));
        const ContentVisibilityEntity e = rowOf(QStringLiteral("book"), QStringLiteral("b"));
        EXPECT_EQ(e.usn, c.usn);
        EXPECT_EQ(e.dirty, c.dirty);
        EXPECT_EQ(syncErrorOf(QStringLiteral("book"), QStringLiteral("b")), QString::fromUtf8(c.syncError));
        // "deleted" voids the row although it was changed meanwhile: with the target gone, the
        // newer change has nothing left to apply to.
        EXPECT_EQ(e.expunged, c.expunged);
        // After a conflict the local 1 stays although the server holds 0; the user's choice is not
        // replaced by a refusal.
        EXPECT_EQ(e.hidden, c.hidden);
        EXPECT_EQ(e.localRevision, c.localRevision);
    }
    // A row that is gone by now stays gone.
    exec(QStringLiteral("DELETE FROM content_visibility"));
    // An acknowledgement updates an existing row and must not create one, or a removed setting
    // would come back.
    await(mapper().acknowledge(visibilityState("book", "b", 1, 0), visibilityState("book", "b", 1, 8),
                               QStringLiteral("ok")));
    EXPECT_FALSE(row(QStringLiteral("book"), QStringLiteral("b")).has_value());
}

TEST_F(VisibilityStore, ACloudValueNeverOverwritesNewerOrPendingLocalState)
{
    const struct {
        const char *name;
        // Without a value there is no local row at all before the cloud state arrives.
        std::optional<std::tuple<qint64, qint64, qint64>> local; // hidden, usn, dirty
        ContentVisibilityEntity state;
        // expected
        qint64 hidden;
        qint64 usn;
        qint64 dirty;
        const char *syncError;
        qint64 expunged;
    } cases[] = {
        {"new setting", std::nullopt, visibilityState("book", "b", 1, 5), 1, 5, 0, "", 0},
        {"clean row", std::tuple{0, 3, 0}, visibilityState("book", "b", 1, 5), 1, 5, 0, "", 0},
        {"lower usn than the row", std::tuple{0, 6, 0}, visibilityState("book", "b", 1, 5), 0, 6, 0, "", 0},
        {"same value while pending", std::tuple{1, 3, 1}, visibilityState("book", "b", 1, 5), 1, 5, 0, "", 0},
        {"same value while blocked", std::tuple{0, 3, 2}, visibilityState("book", "b", 0, 5), 0, 5, 0, "", 0},
        {"another newer value while pending", std::tuple{1, 3, 1}, visibilityState("book", "b", 0, 5), 1, 5, 2,
         "conflict", 0},
        {"another value at the row's usn", std::tuple{1, 5, 1}, visibilityState("book", "b", 0, 5), 1, 5, 1, "", 0},
        {"void while pending", std::tuple{1, 3, 1}, visibilityState("book", "b", 0, 5, 1), 0, 5, 0, "", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The first case needs an empty table, and a usn left from the case before would change
        // the outcome of the next.
        exec(QStringLiteral("DELETE FROM content_visibility"));
        if (c.local) {
            const auto [hidden, usn, dirty] = *c.local;
            // Planted at revision 4, so that any change to the revision would show.
            putRow(QStringLiteral("book"), QStringLiteral("b"), hidden, usn, dirty, 4,
                   dirty == 2 ? QStringLiteral("conflict") : QString());
        }
        await(mapper().applyCloud(c.state));
        const ContentVisibilityEntity e = rowOf(QStringLiteral("book"), QStringLiteral("b"));
        // A settled row takes the cloud's value if its usn is higher: 5 beats 3 but not 6. A
        // pending row keeps its own value unless the cloud state is void.
        EXPECT_EQ(e.hidden, c.hidden);
        EXPECT_EQ(e.usn, c.usn);
        // Pending 1 meeting cloud 1 at usn 5 is settled, since both sides agree. Pending 1 meeting
        // cloud 0 at usn 5 is blocked as a conflict if the row stood at 3, but stays pending if it
        // already stood at 5, as that state is not news.
        EXPECT_EQ(e.dirty, c.dirty);
        EXPECT_EQ(syncErrorOf(QStringLiteral("book"), QStringLiteral("b")), QString::fromUtf8(c.syncError));
        EXPECT_EQ(e.expunged, c.expunged);
        // Applying a cloud state is no local change, so the revision stays at 4; a row made by the
        // cloud starts at 0.
        EXPECT_EQ(e.localRevision, c.local ? 4 : 0);
    }
}

TEST_F(VisibilityStore, TheCursorNeverMovesBackAndKeepsItsInitialisedMark)
{
    const auto initialized = [this] {
        return queryInt(QStringLiteral("SELECT initialized FROM feature_sync_state WHERE feature='contentVisibility'"));
    };
    EXPECT_EQ(cursor(), 0);
    // The second argument is the initialised mark; false moves the position and leaves the mark
    // unset.
    await(mapper().saveCursor(50, false));
    EXPECT_EQ(cursor(), 50);
    EXPECT_EQ(initialized(), 0);
    // Position and mark are handled apart: 40 is behind 50 and is ignored, yet the mark is set.
    await(mapper().saveCursor(40, true));
    EXPECT_EQ(cursor(), 50);
    EXPECT_EQ(initialized(), 1);
    // The reverse: the position moves on to 60, and passing false does not take the mark away.
    await(mapper().saveCursor(60, false));
    EXPECT_EQ(cursor(), 60);
    EXPECT_EQ(initialized(), 1);
}

TEST_F(VisibilityStore, TheContentCursorWalksOverConsecutiveVisibilityUsnsOnly)
{
    const struct {
        const char *name;
        qint64 contentUsn;
        QList<qint64> visibilityUsns;
        // From 120, the usns 121 and 122 follow without a gap and 124 does not, so the walk ends
        // at 122. Going past 123 would skip a change that has not been fetched. A cursor of 0
        // stays at 0 even if 1 and 2 are there.
        qint64 expected;
    } cases[] = {
        {"a gap stops the walk", 120, {121, 122, 124}, 122},
        {"no content cursor yet", 0, {1, 2}, 0},
        {"the next number is not a visibility usn", 120, {122, 123}, 120},
        {"older usns do not count", 120, {100, 120, 121}, 121},
        {"one usn shared by two settings", 120, {121, 121, 122}, 122},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        exec(QStringLiteral("DELETE FROM content_visibility"));
        // Cleared so that the insert below leaves a single content cursor to read.
        exec(QStringLiteral("DELETE FROM book_sync"));
        exec(QStringLiteral("INSERT INTO book_sync(lastSyncUsn) VALUES(%1)").arg(c.contentUsn));
        // Gives each usn a target of its own, so two settings with the same usn become two rows
        // instead of one replacing the other.
        int n = 0;
        for (qint64 usn : c.visibilityUsns)
            putRow(QStringLiteral("book"), QStringLiteral("b%1").arg(++n), 1, usn, 0, 1);
        await(mapper().advanceContentSyncUsn());
        EXPECT_EQ(contentSyncUsn(), c.expected);
    }
}

TEST(ContentVisibilityRecord, ReadsEveryColumnAndWritesOnlyItsJsonForm)
{
    // The keys are out of order and the usn is text, so reading must go by name and convert "12"
    // to the number 12.
    const auto json = nlohmann::ordered_json::parse(
        R"({"expunged":0,"syncError":"conflict","targetId":"b1","hidden":1,"usn":"12","updatedAt":99,)"
        R"("targetType":"book","dirty":2,"localRevision":3})");
    const ContentVisibilityEntity e = ContentVisibilityEntity::fromJson(json);
    EXPECT_EQ(e.targetType, QStringLiteral("book"));
    EXPECT_EQ(e.targetId, QStringLiteral("b1"));
    EXPECT_EQ(e.hidden, 1);
    EXPECT_EQ(e.usn, 12);
    EXPECT_EQ(e.updatedAt, 99);
    EXPECT_EQ(e.dirty, 2);
    EXPECT_EQ(e.localRevision, 3);
    // Compared as text, which fixes the key order as well. The local columns dirty, localRevision
    // and syncError are left out.
    EXPECT_EQ(e.toJson().dump(),
              R"({"targetType":"book","targetId":"b1","hidden":1,"usn":12,"updatedAt":99,"expunged":0})");

    // Missing, null and unconvertible keys keep their defaults.
    const ContentVisibilityEntity loose =
        ContentVisibilityEntity::fromJson(nlohmann::ordered_json::parse(R"({"hidden":"ja","usn":null,"targetId":7})"));
    // "ja" cannot be read as a number and leaves 0, while the number 7 becomes the text "7".
    EXPECT_EQ(loose.hidden, 0);
    EXPECT_EQ(loose.usn, 0);
    EXPECT_EQ(loose.targetId, QStringLiteral("7"));
    EXPECT_EQ(loose.targetType, QString());
    // JSON that is not an object gives an untouched default record instead of an exception.
    EXPECT_EQ(ContentVisibilityEntity::fromJson(nlohmann::ordered_json::array()), ContentVisibilityEntity{});
}

TEST_F(VisibilityStore, EachUserHasItsOwnShowHiddenSwitches)
{
    // The key holds the user id, 7 for the fixture's account; the argument chooses between books
    // and memos.
    EXPECT_EQ(ContentVisibilityPreferences::key(false), QStringLiteral("contentVisibility.7.books"));
    EXPECT_EQ(ContentVisibilityPreferences::key(true), QStringLiteral("contentVisibility.7.memo"));
    EXPECT_FALSE(ContentVisibilityPreferences::books().showHidden());

    // The second argument is false for books and true for memos, the same meaning as in key().
    await(ContentVisibilityPreferences::setShowHidden(true, false));
    // The change event arrives through the queue, so it has to be delivered before the list of
    // events is compared.
    deliver();
    EXPECT_TRUE(ContentVisibilityPreferences::books().showHidden());
    EXPECT_FALSE(ContentVisibilityPreferences::memos().showHidden());
    EXPECT_TRUE(HiveUtil().getBool(QStringLiteral("contentVisibility.7.books")));
    EXPECT_EQ(visibilityEvents, (QList<bool>{true}));

    // Another user starts with its own switches off; the guest reads user 0.
    switchTo(8);
    EXPECT_EQ(ContentVisibilityPreferences::key(false), QStringLiteral("contentVisibility.8.books"));
    EXPECT_FALSE(ContentVisibilityPreferences::books().showHidden());
    // Logs out. From here on keys are built with user 0.
    await(account->clear());
    deliver();
    EXPECT_EQ(ContentVisibilityPreferences::key(true), QStringLiteral("contentVisibility.0.memo"));
    await(ContentVisibilityPreferences::setShowHidden(true, true));
    EXPECT_TRUE(ContentVisibilityPreferences::memos().showHidden());
    // User 7's switch survived both the change of account and the guest's write.
    EXPECT_TRUE(HiveUtil().getBool(QStringLiteral("contentVisibility.7.books")));
    EXPECT_FALSE(HiveUtil().containsKey(QStringLiteral("contentVisibility.7.memo")));

    // A value of another type shows nothing hidden.
    await(HiveUtil().setString(QStringLiteral("contentVisibility.0.books"), QStringLiteral("true")));
    EXPECT_FALSE(ContentVisibilityPreferences::books().showHidden());
}

TEST_F(VisibilityStore, ListsLeaveOutHiddenBooksAndBooksOfHiddenLiveGroups)
{
    addGroup(QStringLiteral("gHidden"));
    addGroup(QStringLiteral("gErased"), true);
    addGroup(QStringLiteral("gPlain"));
    addBook(QStringLiteral("inHiddenGroup"), QStringLiteral("gHidden"));
    // Its group has a hidden setting but is erased, so the setting does not reach the book and the
    // book stays listed.
    addBook(QStringLiteral("inErasedGroup"), QStringLiteral("gErased"));
    addBook(QStringLiteral("ownHidden"));
    addBook(QStringLiteral("voidRow"));
    addBook(QStringLiteral("plain"));
    putRow(QStringLiteral("book_group"), QStringLiteral("gHidden"), 1, 1, 0, 1);
    putRow(QStringLiteral("book_group"), QStringLiteral("gErased"), 1, 2, 0, 1);
    putRow(QStringLiteral("book"), QStringLiteral("ownHidden"), 1, 3, 1, 1, QStringLiteral("forbidden"));
    // The void mark cancels the setting, so this book counts as visible although its hidden value
    // is 1.
    putRow(QStringLiteral("book"), QStringLiteral("voidRow"), 1, 4, 0, 1, QString(), 1);
    // The book's own setting says visible, but the group's still hides it: either one is enough.
    putRow(QStringLiteral("book"), QStringLiteral("inHiddenGroup"), 0, 5, 0, 1);

    // Returns the ids with the flags the query filled in, so one comparison checks both which
    // books are listed and why they would be hidden.
    const auto listed = [](bool showHidden) {
        BookListFilter filter;
        filter.visibility = ContentVisibilityScope(showHidden);
        QStringList out;
        for (const auto &book : await(TBBook(WriterSession::capture()).findBookList(filter))) {
            QString flags;
            if (book->visibilityHidden) flags += QStringLiteral("+own");
            if (book->groupVisibilityHidden) flags += QStringLiteral("+group");
            if (!book->visibilitySyncError.isEmpty()) flags += QLatin1Char('+') + book->visibilitySyncError;
            out << book->id.value() + flags;
        }
        // Sorted because this test is about which books appear, not about their order.
        out.sort();
        return out;
    };
    EXPECT_EQ(listed(false), (QStringList{"inErasedGroup", "plain", "voidRow"}));
    // With hidden books shown, the flags name the cause: "+group" for the hidden group, "+own" for
    // the book's own setting, followed by its sync error.
    EXPECT_EQ(listed(true), (QStringList{"inErasedGroup", "inHiddenGroup+group", "ownHidden+own+forbidden", "plain",
                                         "voidRow"}));

    const auto groups = [](bool showHidden) {
        GroupListFilter filter;
        filter.visibility = ContentVisibilityScope(showHidden);
        QStringList out;
        for (const auto &group : await(TBGroup(WriterSession::capture()).findGroupList(filter)))
            out << group->id.value();
        out.sort();
        return out;
    };
    // "gErased" is missing here because of its hidden setting, not because it is erased: the next
    // list, with hidden groups shown, contains it.
    EXPECT_EQ(groups(false), (QStringList{"gPlain"}));
    EXPECT_EQ(groups(true), (QStringList{"gErased", "gHidden", "gPlain"}));
}

} // namespace
