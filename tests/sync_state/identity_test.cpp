// Replaced record ids: what the engine remembers for whom, and which views hear of it.

#include "sync_state_support.h"

#include "core/async.h"
#include "data/local/writer_database_exceptions.h"

#include <QObject>

#include <stdexcept>

using synctest::SyncStateTest;

namespace {

using Map = QMap<QString, QString>;

// Turns literal lists into a repair, one map of old to new ids per kind. A kind named twice keeps
// only its last map, since `insert` replaces.
SyncIdentityRepairResult result(std::initializer_list<std::pair<const char *, Map>> kinds)
{
    QMap<QString, Map> byKind;
    for (const auto &[kind, map] : kinds) byKind.insert(QString::fromLatin1(kind), map);
    return SyncIdentityRepairResult(byKind);
}

// Each pair reads old id, new id. QMap sorts by key, so the order in the list does not matter to
// those who iterate over it.
Map pairs(std::initializer_list<std::pair<const char *, const char *>> list)
{
    Map map;
    for (const auto &[from, to] : list) map.insert(QString::fromLatin1(from), QString::fromLatin1(to));
    return map;
}

class Identity : public SyncStateTest {
protected:
    // The session is captured at the moment of the call, so the repair belongs to whoever is
    // logged in then. It returns when the awaited publishing has ended. Tests that need an older
    // session call the engine directly.
    void publish(const SyncIdentityRepairResult &r)
    {
        testenv::await(engine()._publishIdentityRepair(r, WriterSession::capture()));
    }
    QString resolve(const char *kind, const char *id)
    {
        return engine().resolveIdentity(QString::fromLatin1(kind), QString::fromLatin1(id));
    }
    // A listener that writes what it hears into `heard`, as "name:kind:old>new".
    SyncIdentityRepairHandler recorder(const QString &name)
    {
        return [this, name](const SyncIdentityRepairResult &r) {
            // QMap iterates in key order, so within one repair "book" is written before "chapter",
            // whichever was put in first. A book repair a to b heard by "early" becomes
            // "early:book:a>b".
            for (auto k = r.byKind().cbegin(); k != r.byKind().cend(); ++k)
                for (auto p = k.value().cbegin(); p != k.value().cend(); ++p)
                    heard << name + QLatin1Char(':') + k.key() + QLatin1Char(':') + p.key() + QLatin1Char('>') + p.value();
        };
    }
    // Shared by all recorders of a test, so it shows the order across listeners and not just what
    // each one heard.
    QStringList heard;
};

} // namespace

TEST(SyncIdentityRepairResult, IsACopyAndGivesEmptyMapsForOtherKinds)
{
    QMap<QString, Map> source{{QStringLiteral("chapter"), pairs({{"c1", "c2"}})}, {QStringLiteral("book"), Map()}};
    const SyncIdentityRepairResult r(source);
    // Changes the source after the result was built; the new pair must not show up in the result.
    source[QStringLiteral("chapter")].insert(QStringLiteral("c3"), QStringLiteral("c4"));
    EXPECT_EQ(r.chapterReplacements(), pairs({{"c1", "c2"}}));
    EXPECT_TRUE(r.bookReplacements().isEmpty());
    EXPECT_TRUE(r.volumeReplacements().isEmpty());
    EXPECT_TRUE(r.replacementsFor(QStringLiteral("mindMap")).isEmpty());
    // The "book" entry was given with an empty map and is missing from the keys, so kinds without
    // replacements are dropped. Asking for such a kind still gives an empty map.
    EXPECT_EQ(r.byKind().keys(), QStringList{QStringLiteral("chapter")});
    EXPECT_TRUE(SyncIdentityRepairResult().isEmpty());
}

TEST_F(Identity, ChainsCollapseSoOneLookupGivesTheNewestId)
{
    login(1);
    publish(result({{"chapter", pairs({{"a", "b"}})}}));
    EXPECT_EQ(resolve("chapter", "a"), QStringLiteral("b"));
    publish(result({{"chapter", pairs({{"b", "c"}})}, {"book", pairs({{"k1", "k2"}})}}));
    // a was replaced by b and b later by c, so looking up a must not stop at b, although no repair
    // ever named the pair a to c.
    EXPECT_EQ(resolve("chapter", "a"), QStringLiteral("c"));
    EXPECT_EQ(resolve("chapter", "b"), QStringLiteral("c"));
    EXPECT_EQ(resolve("book", "k1"), QStringLiteral("k2"));
    // Kinds are kept apart; unknown ids and the empty id come back unchanged.
    EXPECT_EQ(resolve("volume", "a"), QStringLiteral("a"));
    EXPECT_EQ(resolve("chapter", "z"), QStringLiteral("z"));
    EXPECT_EQ(resolve("chapter", ""), QString());

    // A chain inside one repair, and a repair that leads back to an old id.
    publish(result({{"memoNote", pairs({{"m1", "m2"}, {"m2", "m3"}})}}));
    EXPECT_EQ(resolve("memoNote", "m1"), QStringLiteral("m3"));
    // m1 already leads to m3, so this would close a circle. The latest repair wins: m1 stands for
    // itself again, and m2 and m3 both lead to it.
    publish(result({{"memoNote", pairs({{"m3", "m1"}})}}));
    EXPECT_EQ(resolve("memoNote", "m1"), QStringLiteral("m1"));
    EXPECT_EQ(resolve("memoNote", "m2"), QStringLiteral("m1"));
    EXPECT_EQ(resolve("memoNote", "m3"), QStringLiteral("m1"));
}

TEST_F(Identity, RepairsBelongToTheUserTheyWereMadeFor)
{
    login(1);
    publish(result({{"book", pairs({{"a", "b"}})}}));
    login(2);
    // The repair is still remembered at this point but must not be applied to another user's ids.
    EXPECT_EQ(resolve("book", "a"), QStringLiteral("a"));
    logout();
    EXPECT_EQ(resolve("book", "a"), QStringLiteral("a"));
    // Kept across a logout for the same user ...
    login(1);
    EXPECT_EQ(resolve("book", "a"), QStringLiteral("b"));
    // ... until another user's first repair replaces them.
    login(2);
    // It is this repair that drops user 1's replacements. User 2 was already logged in earlier in
    // the test without causing that, as the lookup after the logout shows.
    publish(result({{"book", pairs({{"x", "y"}})}}));
    EXPECT_EQ(resolve("book", "x"), QStringLiteral("y"));
    login(1);
    EXPECT_EQ(resolve("book", "a"), QStringLiteral("a"));
    EXPECT_EQ(resolve("book", "x"), QStringLiteral("x"));
    // Names the user the remembered repairs belong to, which is still 2 although user 1 is logged
    // in.
    EXPECT_EQ(engine().identityRepairUserId(), std::optional<qint64>(2));
}

TEST_F(Identity, EarlyListenersHearNewBatchesLateOnesHearEverythingAtOnce)
{
    login(1);
    QObject early;
    engine().registerIdentityRepairListener(&early, recorder(QStringLiteral("early")));
    EXPECT_TRUE(heard.isEmpty()) << "nothing is remembered yet";
    publish(result({{"book", pairs({{"a", "b"}})}}));
    publish(result({{"chapter", pairs({{"c", "d"}})}}));
    // Each publish delivers only its own batch: the second call does not repeat the book pair.
    EXPECT_EQ(heard, (QStringList{QStringLiteral("early:book:a>b"), QStringLiteral("early:chapter:c>d")}));

    heard.clear();
    QObject late;
    // The remembered repairs are delivered inside the registration call, so the check can follow
    // without waiting.
    engine().registerIdentityRepairListener(&late, recorder(QStringLiteral("late")));
    EXPECT_EQ(heard, (QStringList{QStringLiteral("late:book:a>b"), QStringLiteral("late:chapter:c>d")}));

    // Another user sees nothing of them when registering.
    heard.clear();
    login(2);
    QObject other;
    engine().registerIdentityRepairListener(&other, recorder(QStringLiteral("other")));
    EXPECT_TRUE(heard.isEmpty());
}

TEST_F(Identity, ListenersRunInOrderOneAtATimeAndAFailureStopsNoOne)
{
    synctest::LogLines log;
    login(1);
    QObject first, failing, replaced, slow, last;
    engine().registerIdentityRepairListener(&first, recorder(QStringLiteral("first")));
    // Naming the type decides how the lambda is treated: a handler is a plain call, while the
    // listener type used for `slow` is a coroutine that the engine awaits.
    engine().registerIdentityRepairListener(&failing, SyncIdentityRepairHandler([](const SyncIdentityRepairResult &) {
                                                throw std::runtime_error("页面已关闭");
                                            }));
    engine().registerIdentityRepairListener(&replaced, recorder(QStringLiteral("old")));
    // The result is taken by value because the coroutine goes on after its first suspension, when
    // a reference to the caller's object might no longer be valid.
    engine().registerIdentityRepairListener(&slow, SyncIdentityRepairListener([this](SyncIdentityRepairResult) -> QCoro::Task<void> {
                                                heard << QStringLiteral("slow begins");
                                                co_await core::Scheduler::instance().delay(100);
                                                heard << QStringLiteral("slow ends");
                                            }));
    engine().registerIdentityRepairListener(&last, recorder(QStringLiteral("last")));
    // Registering again replaces the listener and keeps its place.
    engine().registerIdentityRepairListener(&replaced, recorder(QStringLiteral("new")));

    bool done = false;
    // The lambda captures nothing and gets everything as parameters. It is a temporary that is
    // gone after this statement, while the coroutine is still suspended; parameters live in the
    // coroutine's own frame, captures would not.
    auto publishing = [](SyncUtil *e, SyncIdentityRepairResult r, bool *done) -> QCoro::Task<void> {
        const WriterSession session = WriterSession::capture();
        QCoro::Task<void> running = e->_publishIdentityRepair(std::move(r), session);
        co_await running;
        *done = true;
    }(&engine(), result({{"volume", pairs({{"v1", "v2"}})}}), &done);
    // No time has passed yet: the publishing ran straight up to the delay of `slow`. The throwing
    // listener between "first" and "new" did not stop it, and "old" is not heard because its owner
    // registered again.
    EXPECT_EQ(heard, (QStringList{QStringLiteral("first:volume:v1>v2"), QStringLiteral("new:volume:v1>v2"),
                                  QStringLiteral("slow begins")}));
    EXPECT_FALSE(done);
    vt->advance(100);
    EXPECT_TRUE(done);
    // Skips the three entries checked above. "last" comes after "slow ends", so the next listener
    // waits for a suspended one to finish.
    EXPECT_EQ(heard.mid(3), (QStringList{QStringLiteral("slow ends"), QStringLiteral("last:volume:v1>v2")}));
    EXPECT_EQ(log.matching(QStringLiteral("更新页面同步标识失败: 页面已关闭")).size(), 1);

    // A failing listener at registration is logged as well and reaches no caller.
    QObject failingLate;
    // Registered after a repair was published, so the handler is called and throws during
    // registration itself. The call must still return normally, leaving one line in the log.
    engine().registerIdentityRepairListener(&failingLate, SyncIdentityRepairHandler([](const SyncIdentityRepairResult &) {
                                                throw std::runtime_error("视图未就绪");
                                            }));
    EXPECT_EQ(log.matching(QStringLiteral("恢复页面同步标识失败: 视图未就绪")).size(), 1);
}

TEST_F(Identity, GoneOwnersAreNeverCalled)
{
    login(1);
    QObject kept;
    auto destroyed = std::make_unique<QObject>();
    QObject unregistered;
    engine().registerIdentityRepairListener(destroyed.get(), recorder(QStringLiteral("destroyed")));
    engine().registerIdentityRepairListener(&unregistered, recorder(QStringLiteral("unregistered")));
    engine().registerIdentityRepairListener(&kept, recorder(QStringLiteral("kept")));
    // Kept only as a key for the lookup below; the object behind it is gone by then and the test
    // does not dereference the pointer.
    const QObject *gone = destroyed.get();
    // Destroying the owner must be enough to end its registration, without an explicit unregister
    // call.
    destroyed.reset();
    engine().unregisterIdentityRepairListener(&unregistered);
    EXPECT_FALSE(engine().hasIdentityRepairListener(gone));
    EXPECT_FALSE(engine().hasIdentityRepairListener(&unregistered));
    publish(result({{"group", pairs({{"g1", "g2"}})}}));
    EXPECT_EQ(heard, QStringList{QStringLiteral("kept:group:g1>g2")});

    // A listener that closes another view while it runs: that view is skipped.
    heard.clear();
    QObject closer;
    auto closed = std::make_unique<QObject>();
    engine().unregisterIdentityRepairListener(&kept);
    engine().registerIdentityRepairListener(&closer, SyncIdentityRepairHandler([&closed](const SyncIdentityRepairResult &) {
                                                closed.reset();
                                            }));
    engine().registerIdentityRepairListener(closed.get(), recorder(QStringLiteral("closed")));
    heard.clear();
    publish(result({{"group", pairs({{"g3", "g4"}})}}));
    EXPECT_TRUE(heard.isEmpty());
}

TEST_F(Identity, AnAccountChangeEndsPublishing)
{
    login(1);
    const WriterSession repairSession = WriterSession::capture();
    QObject switching, after;
    engine().registerIdentityRepairListener(&switching, SyncIdentityRepairHandler([this](const SyncIdentityRepairResult &) {
                                                // Changes the account in the middle of publishing,
                                                // while the repair still carries user 1's session.
                                                // Publishing has to notice this before it reaches
                                                // `after`, and the awaiting caller gets the
                                                // exception.
                                                neighbours->account->login(2, QStringLiteral("token-2"));
                                            }));
    engine().registerIdentityRepairListener(&after, recorder(QStringLiteral("after")));
    EXPECT_THROW(testenv::await(engine()._publishIdentityRepair(result({{"book", pairs({{"a", "b"}})}}), repairSession)),
                 WriterDatabaseSessionChangedException);
    EXPECT_TRUE(heard.isEmpty());

    // A repair whose session ended before publishing remembers nothing.
    login(1);
    const WriterSession stale = WriterSession::capture();
    login(3);
    // User 1 is back, but in a new session. The captured one stays outdated, so a matching user id
    // is not enough for publishing.
    login(1);
    EXPECT_THROW(testenv::await(engine()._publishIdentityRepair(result({{"book", pairs({{"c", "d"}})}}), stale)),
                 WriterDatabaseSessionChangedException);
    // The id comes back unchanged, so the session is checked before anything is remembered.
    EXPECT_EQ(resolve("book", "c"), QStringLiteral("c"));
}
