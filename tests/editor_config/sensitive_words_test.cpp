// The sensitive-word sources of the editor configuration: the switches, the own word
// list, the account-owned cloud list with its ownership rule and stored form, the word
// snapshots handed to the index, and the records of the cloud list.

#include "editor_config_test_support.h"

#include "core/json/json_fields.h"
#include "core/singletons.h"
#include "restored_account.h"

#include <QSignalSpy>

using namespace editorconfigtest;
using testenv::await;

namespace {

using Item = EditorSensitiveWordItemEntity;

// Runs the editor configuration controller against a fake set of neighbours and the Hive store,
// and checks both what the getters answer and what the store then holds. A test signs an account
// in on `neighbours`, calls a setter on `logic` or restarts, awaits the flush and compares the
// stored text. The sign-in has to come before a cloud list is stored, because an update without a
// ready account is dropped. Events are queued, so their effects show only after
// `time->runPending()`. The last two tests leave the controller out and check the JSON records and
// the production neighbours directly.
Item item(qint64 id, const char *word, const char *updatedAt = "2026-01-01")
{
    Item i;
    i.id = id;
    // The literals hold UTF-8 bytes; read as Latin-1, the single character 甲 would become three.
    i.word = QString::fromUtf8(word);
    i.updatedAt = QString::fromUtf8(updatedAt);
    return i;
}

// The defaults turn up in later expectations: a list built without arguments for them is enabled
// and has the limit 50, which is the "limit":50 found in the stored text after a clear.
EditorSensitiveWordListEntity wordList(QList<Item> items, bool enabled = true, qint64 limit = 50)
{
    EditorSensitiveWordListEntity list;
    list.enabled = enabled;
    list.limit = limit;
    list.items = std::move(items);
    return list;
}

// Returns the raw text under the key, not a parsed record, so a comparison also covers member
// order and spacing. After a change that should be stored, the tests await a flush before calling
// this.
QString storedCache()
{
    return HiveUtil().getString(QStringLiteral("editorCloudSensitiveCacheV1"));
}

// Adds a simulated restart to the shared fixture, for tests that must tell state kept in memory
// from state kept in the store.
class SensitiveWords : public EditorConfigTest {
protected:
    // A restart of the process as far as the controller and the store are concerned.
    void restart()
    {
        // Finish the pending writes while the old store object still exists; what was still queued
        // could otherwise be missing after the reopening.
        await(HiveUtil::flush());
        core::resetSingletons();
        await(HiveUtil::init());
        // `neighbours` is handed on unchanged, so the same account is still signed in after the
        // restart. `logic` now points to a new controller, and a signal spy or snapshot taken from
        // the old one says nothing about it.
        logic = EditorConfigLogic::registerGlobal(neighbours);
        await(HiveUtil::flush());
    }
};

// The list is visible only if the session is ready and the stored ownerId is a JSON integer equal
// to the signed-in user. Each case seeds a store, loads a fresh controller from it and checks
// every getter against the one `visible` flag, so a getter that forgets the ownership rule fails.
TEST_F(SensitiveWords, AnAccountSeesOnlyTheCloudListItOwns)
{
    const QString storedList =
        QStringLiteral(R"({"ownerId":7,"enabled":true,"limit":20,"items":[{"id":1,"word":"甲","updatedAt":"x"}]})");
    struct Case {
        const char *name;
        QMap<QString, HiveValue> fixture;
        std::function<void(FakeNeighbours &)> account;
        bool visible;
    };
    // Text "7" and the fraction 7.5 could both be coerced to 7, yet neither counts as owner 7. The
    // legacy mirrors name no owner at all, so they show nothing even to a ready account.
    const QList<Case> cases = {
        {"the owner, ready", {{QStringLiteral("editorCloudSensitiveCacheV1"), HiveValue(storedList)}},
         [](FakeNeighbours &n) { n.signIn(7); }, true},
        {"signed out", {{QStringLiteral("editorCloudSensitiveCacheV1"), HiveValue(storedList)}},
         [](FakeNeighbours &n) { n.signOut(); }, false},
        {"the owner while the session is being set up",
         {{QStringLiteral("editorCloudSensitiveCacheV1"), HiveValue(storedList)}},
         [](FakeNeighbours &n) { n.signIn(7, false); }, false},
        {"another account", {{QStringLiteral("editorCloudSensitiveCacheV1"), HiveValue(storedList)}},
         [](FakeNeighbours &n) { n.signIn(8); }, false},
        {"owner stored as text",
         {{QStringLiteral("editorCloudSensitiveCacheV1"),
           HiveValue(QStringLiteral(R"({"ownerId":"7","enabled":true,"limit":20,"items":[{"id":1,"word":"甲"}]})"))}},
         [](FakeNeighbours &n) { n.signIn(7); }, false},
        {"owner stored as a fraction",
         {{QStringLiteral("editorCloudSensitiveCacheV1"),
           HiveValue(QStringLiteral(R"({"ownerId":7.5,"enabled":true,"limit":20,"items":[{"id":1,"word":"甲"}]})"))}},
         [](FakeNeighbours &n) { n.signIn(7); }, false},
        {"no owner",
         {{QStringLiteral("editorCloudSensitiveCacheV1"),
           HiveValue(QStringLiteral(R"({"ownerId":null,"enabled":true,"limit":20,"items":[{"id":1,"word":"甲"}]})"))}},
         [](FakeNeighbours &n) { n.signIn(7); }, false},
        {"the stored form is not JSON", {{QStringLiteral("editorCloudSensitiveCacheV1"), HiveValue(QStringLiteral("{oops"))}},
         [](FakeNeighbours &n) { n.signIn(7); }, false},
        {"the stored form is a list, not text",
         {{QStringLiteral("editorCloudSensitiveCacheV1"), HiveValue(QStringList{storedList})}},
         [](FakeNeighbours &n) { n.signIn(7); }, false},
        {"only the legacy mirrors",
         {{QStringLiteral("cloudSensitiveEnabled"), HiveValue(true)},
          {QStringLiteral("cloudSensitiveLimit"), HiveValue(20)},
          {QStringLiteral("cloudSensitiveList"), HiveValue(QStringList{QStringLiteral(R"({"id":1,"word":"甲"})")})}},
         [](FakeNeighbours &n) { n.signIn(7); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QMap<QString, HiveValue> fixture = c.fixture;
        // The user's switch is stored as on in every case. Where isUseCloudSensitive() answers
        // false, the reason is therefore the ownership rule and not the switch.
        fixture.insert(QStringLiteral("isUseCloudSensitive"), HiveValue(true));
        seedStore(fixture);
        neighbours = std::make_shared<FakeNeighbours>();
        // The account is put in place before onInit(), so the controller loads with the session
        // state of its case.
        c.account(*neighbours);
        auto config = std::make_shared<EditorConfigLogic>(neighbours);
        config->onInit();
        EXPECT_EQ(config->ownsCloudSensitive(), c.visible);
        EXPECT_EQ(config->isUseCloudSensitive(), c.visible);
        EXPECT_EQ(config->cloudSensitiveEnabled(), c.visible);
        // A hidden list answers limit 0, not the stored 20, so nothing about another account's
        // list leaks through the number either.
        EXPECT_EQ(config->cloudSensitiveLimit(), c.visible ? 20 : 0);
        EXPECT_EQ(config->cloudSensitiveList().size(), c.visible ? 1 : 0);
        EXPECT_EQ(*config->cloudSensitiveWords(), c.visible ? QStringList{QStringLiteral("甲")} : QStringList());
        config->onClose();
        HiveUtil hive;
        // The cases share one store. A cloud list left from an earlier case could make "only the
        // legacy mirrors" visible, so every key found is removed and the removals are flushed
        // before the next seeding.
        for (const QString &key : hive.keysWithPrefix(QString())) hive.remove(key);
        await(HiveUtil::flush());
    }
}

// Ownership is checked when a getter is called, not when the list is loaded. signIn() only changes
// the fake, and the answers change with it although nothing is read again.
TEST_F(SensitiveWords, ListsFollowTheirOwnerAcrossAccountSwitchesWithoutReloading)
{
    neighbours->signIn(1);
    start();
    logic->updateCloudSensitiveWordList(wordList({item(1, "甲"), item(2, "乙")}));
    EXPECT_EQ(logic->cloudSensitiveList().size(), 2);

    // B signs in and stores nothing: A's list is hidden, and nothing is written.
    neighbours->signIn(2);
    // The pending work has to run inside the counted function: fire() only queues the events, and
    // a write made by a handler would otherwise fall outside the count.
    EXPECT_EQ(diskStatementsOf([&] {
                  eventBus.fire(AccountSessionChangedEvent(neighbours->generation));
                  eventBus.fire(AccountSessionReadyEvent(neighbours->generation));
                  time->runPending();
              }),
              0u);
    EXPECT_TRUE(logic->cloudSensitiveList().isEmpty());
    EXPECT_TRUE(logic->cloudSensitiveWords()->isEmpty());

    // A again: the list is back as it was, before the dialog asks the service anything.
    neighbours->signIn(1);
    EXPECT_EQ(logic->cloudSensitiveList(), (QList<Item>{item(1, "甲"), item(2, "乙")}));
    EXPECT_EQ(logic->cloudSensitiveLimit(), 50);

    // Once B stores a list it replaces A's: the store holds one list at a time.
    neighbours->signIn(2);
    logic->replaceCloudSensitiveWordList({item(9, "丙")});
    EXPECT_EQ(*logic->cloudSensitiveWords(), QStringList{QStringLiteral("丙")});
    neighbours->signIn(1);
    // A gets an empty list, not its former one: B's save has overwritten the single stored list,
    // and that one belongs to B.
    EXPECT_TRUE(logic->cloudSensitiveList().isEmpty());

    // And it survives a restart for its owner only.
    neighbours->signIn(2);
    restart();
    EXPECT_EQ(logic->cloudSensitiveList(), QList<Item>{item(9, "丙")});
    // The replace call passes items only, without a switch, and the list B stored through it still
    // reads as enabled after loading.
    EXPECT_TRUE(logic->cloudSensitiveEnabled());
}

// One update writes four keys: the cache as a single JSON text and three mirrors for the switch,
// the limit and the items. The cache is compared as text, so the order ownerId, enabled, limit,
// items, and within an item id, word, updatedAt, is part of the stored form.
TEST_F(SensitiveWords, TheStoredFormKeepsItsMemberOrderAndTheMirrorsFollow)
{
    neighbours->signIn(7);
    start();
    // The second item has neither word nor date. Both are written as empty strings, so each stored
    // item carries all three members.
    logic->updateCloudSensitiveWordList(wordList({item(1, "甲", "2026-01-02"), item(2, "", "")}, true, 30));
    await(HiveUtil::flush());
    EXPECT_EQ(storedCache(),
              QStringLiteral(R"({"ownerId":7,"enabled":true,"limit":30,"items":[{"id":1,"word":"甲","updatedAt":"2026-01-02"},)"
                             R"({"id":2,"word":"","updatedAt":""}]})"));
    HiveUtil hive;
    EXPECT_TRUE(hive.getBool(QStringLiteral("cloudSensitiveEnabled")));
    EXPECT_EQ(hive.getInt(QStringLiteral("cloudSensitiveLimit")), 30);
    // In the mirror each item is a JSON text of its own inside a string list, and no owner is
    // recorded. That is why the mirrors alone can't bring a list back.
    EXPECT_EQ(hive.getStringList(QStringLiteral("cloudSensitiveList")),
              (QStringList{QStringLiteral(R"({"id":1,"word":"甲","updatedAt":"2026-01-02"})"),
                           QStringLiteral(R"({"id":2,"word":"","updatedAt":""})")}));
    // The empty word stays in the list but never reaches the index.
    EXPECT_EQ(logic->cloudSensitiveList().size(), 2);
    EXPECT_EQ(*logic->cloudSensitiveWords(), QStringList{QStringLiteral("甲")});
}

// Both calls are dropped without a trace when no ready account could own the result: no disk
// statement, no signal and no key in the store.
TEST_F(SensitiveWords, UpdateAndReplaceNeedASignedInReadyAccount)
{
    start();
    struct Case {
        const char *name;
        std::function<void(FakeNeighbours &)> account;
    };
    const QList<Case> cases = {
        {"signed out", [](FakeNeighbours &n) { n.signOut(); }},
        {"session not ready", [](FakeNeighbours &n) { n.signIn(3, false); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.account(*neighbours);
        // The spy is made after the account change, so it counts only signals caused by the two
        // calls below.
        QSignalSpy changed(logic.get(), &EditorConfigLogic::changed);
        EXPECT_EQ(diskStatementsOf([&] {
                      logic->updateCloudSensitiveWordList(wordList({item(1, "甲")}));
                      logic->replaceCloudSensitiveWordList({item(1, "甲")});
                  }),
                  0u);
        EXPECT_EQ(changed.count(), 0);
        EXPECT_FALSE(HiveUtil().containsKey(QStringLiteral("editorCloudSensitiveCacheV1")));
    }
}

// Editing follows the same ownership rule as reading. The first half shows refused calls leaving
// the stored text untouched, the second shows the owner's calls taking effect.
TEST_F(SensitiveWords, RemoveAndClearTouchOnlyTheSignedInOwnersList)
{
    neighbours->signIn(1);
    start();
    // Id 1 occurs twice on purpose. Duplicates are kept when a list is stored, so a removal that
    // stopped at the first match would leave 甲2 behind.
    logic->updateCloudSensitiveWordList(wordList({item(1, "甲"), item(2, "乙"), item(1, "甲2")}));
    await(HiveUtil::flush());
    const QString ownersList = storedCache();

    // Another account, or nobody, may not edit the list the store still holds for the owner.
    for (auto account : {std::function<void()>([&] { neighbours->signIn(2); }),
                         std::function<void()>([&] { neighbours->signOut(); }),
                         std::function<void()>([&] { neighbours->signIn(1, false); })}) {
        account();
        QSignalSpy changed(logic.get(), &EditorConfigLogic::changed);
        EXPECT_EQ(diskStatementsOf([&] {
                      logic->removeCloudSensitiveWord(2);
                      logic->clearCloudSensitiveWordList();
                  }),
                  0u);
        EXPECT_EQ(changed.count(), 0);
        // This comparison catches an edit of the stored list, while the disk count above also
        // catches a rewrite with identical text.
        EXPECT_EQ(storedCache(), ownersList);
    }

    neighbours->signIn(1);
    QSignalSpy changed(logic.get(), &EditorConfigLogic::changed);
    logic->removeCloudSensitiveWord(1); // every item with that id
    EXPECT_EQ(logic->cloudSensitiveList(), QList<Item>{item(2, "乙")});
    logic->removeCloudSensitiveWord(42); // none: saved and announced all the same
    logic->clearCloudSensitiveWordList();
    EXPECT_EQ(changed.count(), 3);
    await(HiveUtil::flush());
    // Clearing empties the items but keeps the owner, the switch and the limit of 50. The key
    // stays, holding an empty list that still belongs to account 1.
    EXPECT_EQ(storedCache(), QStringLiteral(R"({"ownerId":1,"enabled":true,"limit":50,"items":[]})"));
    EXPECT_TRUE(logic->cloudSensitiveWords()->isEmpty());
}

// A snapshot is handed out as a shared pointer, and its address tells whether the words changed.
// Setting equal words keeps the object, so a holder can compare pointers instead of lists.
TEST_F(SensitiveWords, SnapshotsKeepTheirIdentityUntilTheirWordsChange)
{
    neighbours->signIn(1);
    start();
    QSignalSpy changed(logic.get(), &EditorConfigLogic::changed);

    const QStringList words = {QStringLiteral("甲"), QStringLiteral("乙")};
    logic->setDiySensitiveList(words);
    // Holding `first` keeps the old snapshot alive. Its address can't be given to a new object, so
    // the pointer comparisons below are reliable.
    const auto first = logic->diySensitiveList();
    EXPECT_EQ(*first, words);
    // An equal list keeps the object, yet is written and announced.
    EXPECT_GT(diskStatementsOf([&] { logic->setDiySensitiveList(words); }), 0u);
    EXPECT_EQ(logic->diySensitiveList().get(), first.get());
    EXPECT_EQ(changed.count(), 2);
    // The same words in another order count as a change, because the comparison is between lists
    // and not between sets.
    logic->setDiySensitiveList({QStringLiteral("乙"), QStringLiteral("甲")});
    EXPECT_NE(logic->diySensitiveList().get(), first.get());
    EXPECT_EQ(*first, words) << "a snapshot handed out never changes";

    // The cloud snapshot: new ids or dates with the same words keep it; new words replace it.
    logic->updateCloudSensitiveWordList(wordList({item(1, "甲"), item(2, "")}));
    const auto cloud = logic->cloudSensitiveWords();
    // Both lists reduce to the single word 甲 once the empty word is left out, so the snapshot
    // stays although ids and date differ. The next call gives 甲 and 丁, which needs a new object.
    logic->replaceCloudSensitiveWordList({item(5, "甲", "later"), item(6, "")});
    EXPECT_EQ(logic->cloudSensitiveWords().get(), cloud.get());
    logic->replaceCloudSensitiveWordList({item(5, "甲"), item(6, "丁")});
    EXPECT_NE(logic->cloudSensitiveWords().get(), cloud.get());

    // A restart reads the own words back.
    restart();
    EXPECT_EQ(*logic->diySensitiveList(), (QStringList{QStringLiteral("乙"), QStringLiteral("甲")}));
}

// Highlighting is the master switch: when it is off, no source is used. The cloud list also needs
// its own switch, the service's enabled flag and the right owner. A word list that may not be used
// arrives as a null pointer, not as an empty list.
TEST_F(SensitiveWords, TheDetectionGetsTheListsItsSwitchesAllow)
{
    neighbours->signIn(1);
    start();
    logic->setDiySensitiveList({QStringLiteral("私")});
    logic->updateCloudSensitiveWordList(wordList({item(1, "云")}));
    // The first six flags are the input of a row, the last four the expected sources. In the
    // fourth row the cloud switch is on but serviceEnabled is false, so cloudWords must be null.
    const struct {
        const char *name;
        bool highlight, local, platform, diy, cloud, serviceEnabled;
        bool expectLocal, expectPlatform, expectDiy, expectCloud;
    } cases[] = {
        {"highlighting off uses nothing", false, true, true, true, true, true, false, false, false, false},
        {"everything on", true, true, true, true, true, true, true, true, true, true},
        {"built-in list only", true, true, false, false, false, true, true, false, false, false},
        {"cloud switch on but the service turned it off", true, false, false, false, true, false, false, false, false,
         false},
        {"own words and cloud", true, false, false, true, true, true, false, false, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each pass sets every switch, so no row depends on what the row before it left behind.
        logic->setIsSensitiveHighlight(c.highlight);
        logic->setIsUseLocalSensitive(c.local);
        logic->setIsUseNovelPlatformSensitive(c.platform);
        logic->setIsUseDiySensitive(c.diy);
        logic->setIsUseCloudSensitive(c.cloud);
        logic->updateCloudSensitiveWordList(wordList({item(1, "云")}, c.serviceEnabled));
        const SensitiveWordSources sources = logic->sensitiveWordSources();
        EXPECT_EQ(sources.highlight, c.highlight);
        EXPECT_EQ(sources.useLocal, c.expectLocal);
        EXPECT_EQ(sources.useNovelPlatform, c.expectPlatform);
        EXPECT_EQ(sources.diyWords != nullptr, c.expectDiy);
        EXPECT_EQ(sources.cloudWords != nullptr, c.expectCloud);
        if (sources.diyWords) {
            // The sources carry the controller's own snapshot and not a copy, so a comparison by
            // address still works for whoever receives them.
            EXPECT_EQ(sources.diyWords.get(), logic->diySensitiveList().get());
        }
        if (sources.cloudWords) {
            EXPECT_EQ(*sources.cloudWords, QStringList{QStringLiteral("云")});
        }
        EXPECT_EQ(sources.sessionGeneration, neighbours->generation);
    }
    // Another account never gets the owner's cloud words, whatever the switches say.
    neighbours->signIn(2);
    // The last row left highlighting, the cloud switch and the service flag on, so only the change
    // of account can explain the null pointer.
    EXPECT_EQ(logic->sensitiveWordSources().cloudWords, nullptr);
}

// Each of the three events leads to one changed signal, but the indexes are cleared only once for
// all three. Delivery is deferred, so the count is still 0 when the fire() calls return.
TEST_F(SensitiveWords, AccountEventsDropTheWordIndexesAndNotify)
{
    start();
    QSignalSpy changed(logic.get(), &EditorConfigLogic::changed);
    eventBus.fire(AccountSessionChangedEvent(1));
    eventBus.fire(AccountSessionReadyEvent(1));
    eventBus.fire(UserInfoUpdatedEvent{});
    EXPECT_EQ(changed.count(), 0) << "delivered inside fire";
    time->runPending();
    EXPECT_EQ(neighbours->clearIndexCalls, 1);
    EXPECT_EQ(changed.count(), 3);

    // Closed: the subscriptions are gone.
    logic->onClose();
    eventBus.fire(AccountSessionChangedEvent(2));
    time->runPending();
    EXPECT_EQ(neighbours->clearIndexCalls, 1);
    EXPECT_EQ(changed.count(), 3);
}

// Reading never fails on odd members but falls back to defaults, and writing uses a fixed key
// order.
TEST(SensitiveWordRecords, ReadTolerantlyAndWriteInTheirKeyOrder)
{
    using core::Json;
    // An id "3" becomes 3, a word 7 becomes "7" and enabled "true" becomes true, while the limit
    // "5" becomes 0. An item that isn't an object empties the whole list, including the good item
    // before it; an object with an unreadable id is kept with id 0.
    const struct {
        const char *name;
        const char *json;
        EditorSensitiveWordListEntity expected;
    } cases[] = {
        {"complete", R"({"enabled":true,"limit":5,"items":[{"id":3,"word":"甲","updatedAt":"t"}]})",
         wordList({item(3, "甲", "t")}, true, 5)},
        // The service's limit sent as text is no limit.
        {"numbers as text", R"({"enabled":"true","limit":"5","items":[{"id":"3","word":7}]})",
         wordList({item(3, "7", "")}, true, 0)},
        {"missing members", R"({})", wordList({}, false, 0)},
        {"items not a list", R"({"enabled":true,"limit":2,"items":"甲"})", wordList({}, true, 2)},
        {"an item that is no object", R"({"enabled":true,"limit":2,"items":[{"id":1,"word":"甲"},"乙"]})",
         wordList({}, true, 2)},
        {"an item id that is no number", R"({"items":[{"id":"x","word":"甲"}]})", wordList({item(0, "甲", "")}, false, 0)},
        {"null items", R"({"enabled":true,"items":null})", wordList({}, true, 0)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EditorSensitiveWordListEntity::fromJson(Json::parse(c.json)), c.expected);
    }
    EXPECT_EQ(wordList({item(1, "甲", "t")}, true, 9).toJson().dump(),
              R"({"enabled":true,"limit":9,"items":[{"id":1,"word":"甲","updatedAt":"t"}]})");
    // The records are registered with the converter under their type names.
    EXPECT_EQ(core::JsonConvert::convert<Item>(Json::parse(R"({"id":2})")), std::optional<Item>(item(2, "", "")));
}

// Readiness in production depends on the account's state and not only on events. The test walks
// one account through guest, restored session, token change in progress and token changed.
TEST(EditorConfigProductionNeighbours, TheAccountsOwnReadinessCountsAndARestoredSessionIsReadyAtOnce)
{
    auto time = testenv::VirtualTime::install();
    await(HiveUtil::init());
    const auto neighbours = EditorConfigNeighbours::production();
    EXPECT_EQ(neighbours->keyboardSoundSetNames().size(), 12);
    // value(0) gives an empty string if the list is empty, so a wrong size above shows as a failed
    // comparison and not as an out-of-range access.
    EXPECT_EQ(neighbours->keyboardSoundSetNames().value(0), QStringLiteral("钢琴"));
    // A guest has no session to be ready with.
    EXPECT_FALSE(neighbours->isLogin());
    EXPECT_FALSE(neighbours->isSessionReady());

    // Restored at start-up: no ready event is ever published for generation 0.
    const auto account = testenv::restoreAccount(7, QStringLiteral("token-a"));
    time->runPending();
    EXPECT_TRUE(neighbours->isLogin());
    EXPECT_EQ(neighbours->userId(), std::optional<qint64>(7));
    EXPECT_EQ(neighbours->sessionGeneration(), 0);
    EXPECT_TRUE(neighbours->isSessionReady());

    // While a change of token waits for the editors' saves, the old login is still in
    // place but no longer ready.
    core::Completer<void> saves;
    // The hook suspends until `saves` completes, which holds the token change at the point where
    // editors would still be saving. `saves` is captured by copy, and completing the original
    // below releases the hook.
    account->hooks().flushPendingSaves = [saves]() -> QCoro::Task<> { co_await saves; };
    QCoro::Task<std::optional<qint64>> change = account->saveToken(QStringLiteral("token-b"), account->beginLoginAttempt());
    time->runPending();
    // The generation has already moved to 1 while the old login still answers. This gap is why a
    // caller has to ask for readiness and not just for a login.
    EXPECT_EQ(neighbours->sessionGeneration(), 1);
    EXPECT_TRUE(neighbours->isLogin());
    EXPECT_FALSE(neighbours->isSessionReady());

    // The new token waits for its user record: nobody is logged in yet.
    saves.complete();
    // The finished change returns the generation it belongs to, the same 1 that was seen while it
    // was waiting.
    EXPECT_EQ(await(std::move(change)), std::optional<qint64>(1));
    EXPECT_FALSE(neighbours->isLogin());
    EXPECT_FALSE(neighbours->isSessionReady());
    // The hooks are put back only after the change has finished, because a coroutine lambda reads
    // its captures through the closure object, which has to outlive it.
    account->hooks() = AccountHooks::defaults();
}

} // namespace
