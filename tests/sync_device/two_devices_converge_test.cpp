// Two devices of one account, each a process with its own data folders and database,
// against one fake service in this process. A seeded random interleaving of creations,
// edits of the same chapters on both devices, trashing and deleting on one while the
// other edits, and syncs under lost acknowledgements, 503s and time-outs must lose no
// edit; once the conflicts are decided, both devices and the service hold one and the
// same book tree.
//
// The seed is fixed unless SORV_SYNC_SEED names another; a failure prints it.

#include "sync_device_process.h"
#include "sync_faults.h"

#include "test_env.h"

#include "fake_service/fake_service.h"
#include "fake_service/fake_sync_records.h"
#include "fake_service/fake_sync_usn.h"

#include <QMap>
#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <random>

using syncdevice::SyncDeviceProcess;
using syncdevice::SyncFault;
using Json = nlohmann::ordered_json;

namespace {

constexpr qint64 kConvergeUser = 7;
constexpr quint32 kConvergeDefaultSeed = 20261216;
constexpr int kConvergeSteps = 160;
const QString kKeptCopyMark = QStringLiteral("（本机保留）");

QString convergeText(const Json &value, const char *key)
{
    const auto it = value.find(key);
    if (it == value.end() || !it->is_string()) return {};
    return QString::fromStdString(it->get<std::string>());
}

qint64 convergeInt(const Json &value, const char *key)
{
    const auto it = value.find(key);
    if (it == value.end()) return 0;
    if (it->is_number_integer()) return it->get<qint64>();
    if (it->is_string()) return QString::fromStdString(it->get<std::string>()).toLongLong();
    return 0;
}

quint32 convergeSeed()
{
    bool ok = false;
    const quint32 seed = qEnvironmentVariable("SORV_SYNC_SEED").toUInt(&ok);
    return ok ? seed : kConvergeDefaultSeed;
}

// One text a device wrote into a chapter: its title and body.
struct ChapterVersion {
    QString chapterId;
    QString title;
    QString text;
    QString describe() const { return chapterId + QStringLiteral(" 《") + title + QStringLiteral("》 ") + text; }
};

// Whether a live chapter row (trashed or not) holds the version, as itself or as a kept
// copy ("（本机保留）" after its title).
bool chapterRowHoldsVersion(const Json &row, const ChapterVersion &version)
{
    if (convergeInt(row, "expunged") != 0) return false;
    if (convergeText(row, "content") != version.text) return false;
    QString title = convergeText(row, "title");
    while (title.endsWith(kKeptCopyMark)) {
        if (title == version.title) break;
        title.chop(kKeptCopyMark.size());
    }
    return title == version.title;
}

// Where a version can still be found on a device: a chapter row or kept copy, the cloud
// copy of a conflict, or a history version of a chapter.
bool deviceHoldsVersion(const Json &dumped, const ChapterVersion &version)
{
    for (const Json &row : dumped.value("chapters", Json::array()))
        if (chapterRowHoldsVersion(row, version)) return true;
    for (const char *table : {"conflicts", "histories"})
        for (const Json &row : dumped.value(table, Json::array()))
            if (convergeText(row, "title") == version.title && convergeText(row, "content") == version.text)
                return true;
    return false;
}

// "id 《title》 text [trashed]" of every live chapter of a device.
QStringList deviceChapterRows(const Json &dumped)
{
    QStringList rows;
    for (const Json &row : dumped.value("chapters", Json::array())) {
        if (convergeInt(row, "expunged") != 0) continue;
        rows << convergeText(row, "id") + QStringLiteral(" 《") + convergeText(row, "title") + QStringLiteral("》 ") +
                    convergeText(row, "content") +
                    (convergeInt(row, "deletedAt") != 0 ? QStringLiteral(" [trashed]") : QString());
    }
    rows.sort();
    return rows;
}

QStringList deviceIds(const Json &dumped, const char *table)
{
    QStringList ids;
    for (const Json &row : dumped.value(table, Json::array()))
        if (convergeInt(row, "expunged") == 0) ids << convergeText(row, "id");
    ids.sort();
    return ids;
}

class TwoDevicesConverge : public ::testing::Test {
protected:
    void SetUp() override
    {
        service = std::make_unique<fake::Service>();
        records = std::make_unique<fake::SyncRecords>(*service, usn);
        faults = std::make_unique<syncdevice::SyncFaults>(*service, *records, usn);
    }

    // Devices A and B of the one user; with `swapOnB`, B carries out the author's
    // conflict decisions the wrong way round. Their record ids follow from the seed: the
    // tests pick chapters by their ids, so the same seed makes the same run.
    void startDevices(bool swapOnB = false)
    {
        const quint64 ids = quint64(convergeSeed()) * 2;
        a = std::make_unique<SyncDeviceProcess>(QStringLiteral("A"), service->baseUrl(), kConvergeUser,
                                                SyncDeviceProcess::Options{.idSeed = ids + 1});
        b = std::make_unique<SyncDeviceProcess>(QStringLiteral("B"), service->baseUrl(), kConvergeUser,
                                                SyncDeviceProcess::Options{.swapDecisions = swapOnB, .idSeed = ids + 2});
        ASSERT_TRUE(a->start()) << a->failure().toStdString();
        ASSERT_TRUE(b->start()) << b->failure().toStdString();
    }

    void TearDown() override
    {
        a.reset();
        b.reset();
        faults.reset();
        records.reset();
        service.reset();
    }

    // A command that must succeed; its answer.
    Json must(SyncDeviceProcess &device, Json command)
    {
        const std::string what = command.dump();
        Json answer = device.call(std::move(command));
        EXPECT_TRUE(answer.value("ok", false))
            << device.name().toStdString() << ": " << what << " → " << answer.dump() << "\n"
            << device.failure().toStdString();
        return answer;
    }

    // One sync under the armed fault: a reply the fault holds is let go by moving the
    // device's time past its time-out.
    Json sync(SyncDeviceProcess &device)
    {
        const qsizetype heldBefore = service->heldReplies().size();
        const int id = device.send(Json{{"cmd", "sync"}});
        if (faults->holdsAReply()) {
            testenv::waitUntil([&] { return device.hasAnswer(id) || service->heldReplies().size() > heldBefore; },
                               120000);
            if (!device.hasAnswer(id) && service->heldReplies().size() > heldBefore) {
                faults->releaseHolds();
                const Json moved = must(device, Json{{"cmd", "advance"}, {"ms", 61000}, {"whenGuarded", true}});
                EXPECT_TRUE(moved.value("guarded", false)) << "no time-out was armed for the held request";
            }
        }
        std::optional<Json> answer = device.wait(id);
        faults->arm(SyncFault::none);
        EXPECT_TRUE(answer.has_value()) << device.failure().toStdString();
        return answer.value_or(Json::object());
    }

    Json dump(SyncDeviceProcess &device) { return must(device, Json{{"cmd", "dump"}}); }

    // ---- chapters ------------------------------------------------------------------
    // A's book and volume, synced to both devices.
    void setUpChapterBook()
    {
        bookId = convergeText(must(*a, Json{{"cmd", "createBook"}, {"name", "星河旧梦"}}), "bookId");
        volumeId = convergeText(
            must(*a, Json{{"cmd", "createVolume"}, {"bookId", bookId.toStdString()}, {"title", "第一卷"}}), "volumeId");
        const Json probe = sync(*a);
        EXPECT_TRUE(probe.value("finished", false)) << probe.dump();
        EXPECT_TRUE(probe.value("leftOut", Json::array()).empty()) << probe.dump();
        const Json onB = sync(*b);
        EXPECT_TRUE(onB.value("finished", false)) << onB.dump();
    }
    SyncDeviceProcess &device(int d) { return d == 0 ? *a : *b; }

    // A version is known by its title (without kept-copy marks) and text, whatever id the
    // chapter has come to carry: a kept copy that is edited or deleted later gives up
    // the version it kept. (Every text the tests write is unique.)
    static QString versionKey(const QString &, QString title, const QString &text)
    {
        while (title.endsWith(kKeptCopyMark)) title.chop(kKeptCopyMark.size());
        return title + QLatin1Char('\n') + text;
    }
    // The text an edit replaced was seen by the author: it is no longer required to exist.
    void supersede(const QString &id, const Json &before)
    {
        superseded.insert(versionKey(id, convergeText(before, "title"), convergeText(before, "text")));
    }

    QString createChapter(int d, const QString &title, const QString &text)
    {
        const Json made = must(device(d), Json{{"cmd", "createChapter"}, {"bookId", bookId.toStdString()},
                                               {"volumeId", volumeId.toStdString()}, {"title", title.toStdString()},
                                               {"text", text.toStdString()}});
        const QString id = convergeText(made, "chapterId");
        versions << ChapterVersion{id, title, text};
        return id;
    }
    // The editor's save of a new title and/or text; its result ("updated", …).
    QString editChapter(int d, const QString &id, std::optional<QString> title, std::optional<QString> text)
    {
        Json edit{{"cmd", "edit"}, {"chapterId", id.toStdString()}};
        if (title) edit["title"] = title->toStdString();
        if (text) edit["text"] = text->toStdString();
        const Json edited = must(device(d), edit);
        const QString result = convergeText(edited, "result");
        if (result != QLatin1String("updated")) return result;
        const Json &before = edited["before"];
        supersede(id, before);
        versions << ChapterVersion{id, title.value_or(convergeText(before, "title")),
                                   text.value_or(convergeText(before, "text"))};
        return result;
    }
    void trashChapter(int d, const QString &id) { must(device(d), Json{{"cmd", "trash"}, {"chapterId", id.toStdString()}}); }
    // Deleting from the trash gives up what this device held of the chapter, its cloud
    // copy of a conflict included.
    void eraseChapter(int d, const QString &id)
    {
        const Json erased = must(device(d), Json{{"cmd", "erase"}, {"chapterId", id.toStdString()}});
        if (erased.contains("before")) supersede(id, erased["before"]);
        if (erased.contains("cloudCopy")) supersede(id, erased["cloudCopy"]);
    }

    // The texts a device wrote that nobody replaced after seeing it and that are no
    // longer anywhere: not in a chapter or a kept copy, a cloud copy of a conflict or a
    // history version on either device, nor in a chapter the service holds.
    QStringList lostEdits()
    {
        const Json dumps[2] = {dump(*a), dump(*b)};
        const QList<Json> onService = records->records(kConvergeUser, QStringLiteral("chapter"));
        QStringList lost;
        for (const ChapterVersion &version : versions) {
            if (superseded.contains(versionKey(version.chapterId, version.title, version.text))) continue;
            if (deviceHoldsVersion(dumps[0], version) || deviceHoldsVersion(dumps[1], version)) continue;
            if (std::any_of(onService.cbegin(), onService.cend(),
                            [&](const Json &record) { return chapterRowHoldsVersion(record, version); }))
                continue;
            lost << version.describe();
        }
        return lost;
    }
    void expectNoLostEdit(const char *when)
    {
        const QStringList lost = lostEdits();
        EXPECT_TRUE(lost.isEmpty()) << when << ", lost:\n"
                                    << lost.join(QLatin1Char('\n')).toStdString() << "\ndecisions:\n"
                                    << decisions.join(QLatin1Char('\n')).toStdString();
    }

    // The author decides every conflict (`keepLocal` chooses), one at a time, each on
    // what the device shows right then: a decision's own sync may bring a newer cloud
    // copy of another conflict, settle it (a deletion keeps the chapter as a copy) or
    // meet the other device's newer decision and raise a new conflict, decided next.
    void resolveAll(const std::function<bool()> &keepLocal)
    {
        for (int round = 0; round < 8; ++round) {
            bool any = false;
            for (int d : {0, 1}) {
                for (int guard = 0; guard < 64; ++guard) {
                    const Json dumped = dump(device(d));
                    const Json conflicts = dumped.value("conflicts", Json::array());
                    if (conflicts.empty()) break;
                    any = true;
                    const Json &row = conflicts.front();
                    const QString id = convergeText(row, "id");
                    Json local = Json::object();
                    for (const Json &chapter : dumped.value("chapters", Json::array()))
                        if (convergeText(chapter, "id") == id) local = chapter;
                    const bool keep = keepLocal();
                    // The text the author decided against was seen, and is given up.
                    const Json &given = keep ? row : local;
                    supersede(id, Json{{"title", given.value("title", "")}, {"text", given.value("content", "")}});
                    const Json &chosen = keep ? local : row;
                    decided[id] = ChapterVersion{id, convergeText(chosen, "title"), convergeText(chosen, "content")};
                    const Json resolved = must(device(d), Json{{"cmd", "resolve"},
                                                               {"chapterId", id.toStdString()},
                                                               {"keepLocal", keep}});
                    decisions << QStringLiteral("%1 %2 %3 → %4")
                                     .arg(device(d).name(), id, keep ? QStringLiteral("keepLocal") : QStringLiteral("takeCloud"),
                                          convergeText(resolved, "status"));
                    EXPECT_EQ(convergeText(resolved, "status"), QStringLiteral("resolved"))
                        << device(d).name().toStdString() << ": " << resolved.dump() << "\ncloud copy: " << row.dump()
                        << "\nchapter: " << local.dump();
                }
            }
            if (!any) break;
        }
    }

    // The chapters whose last decision does not stand on the service: the live chapter
    // of that id holds another text than the one the author chose.
    QStringList decisionsNotStanding() const
    {
        QStringList wrong;
        for (auto it = decided.cbegin(); it != decided.cend(); ++it) {
            const auto record = records->record(kConvergeUser, QStringLiteral("chapter"), it.key());
            if (!record || convergeInt(*record, "expunged") != 0) continue;
            if (convergeText(*record, "content") != it->text || convergeText(*record, "title") != it->title)
                wrong << it->describe() + QStringLiteral(" → ") + convergeText(*record, "content");
        }
        return wrong;
    }

    // Every conflict decided, then each device syncs twice: both hold what the service
    // holds, every decision stands, and no edit the author did not decide against is lost.
    void resolveAndConverge(const std::function<bool()> &keepLocal)
    {
        decided.clear();
        resolveAll(keepLocal);
        for (int pass = 0; pass < 2; ++pass)
            for (int d : {0, 1}) {
                const Json synced = sync(device(d));
                EXPECT_TRUE(synced.value("finished", false)) << device(d).name().toStdString() << ": " << synced.dump();
            }

        QStringList serviceRows;
        QSet<QString> serviceIds;
        for (const Json &record : records->records(kConvergeUser, QStringLiteral("chapter"))) {
            if (convergeInt(record, "expunged") != 0) continue;
            EXPECT_FALSE(serviceIds.contains(convergeText(record, "id"))) << "twice: " << record.dump();
            serviceIds.insert(convergeText(record, "id"));
            serviceRows << convergeText(record, "id") + QStringLiteral(" 《") + convergeText(record, "title") +
                               QStringLiteral("》 ") + convergeText(record, "content") +
                               (convergeInt(record, "deletedAt") != 0 ? QStringLiteral(" [trashed]") : QString());
        }
        serviceRows.sort();
        const Json finalA = dump(*a);
        const Json finalB = dump(*b);
        for (const Json *dumped : {&finalA, &finalB}) {
            const QStringList ids = deviceIds(*dumped, "chapters");
            EXPECT_EQ(QSet<QString>(ids.cbegin(), ids.cend()).size(), ids.size()) << "an id twice: " << ids.join(u',').toStdString();
        }
        EXPECT_EQ(deviceChapterRows(finalA), serviceRows);
        EXPECT_EQ(deviceChapterRows(finalB), serviceRows);
        EXPECT_TRUE(finalA.value("conflicts", Json::array()).empty()) << finalA["conflicts"].dump();
        EXPECT_TRUE(finalB.value("conflicts", Json::array()).empty()) << finalB["conflicts"].dump();
        EXPECT_EQ(deviceIds(finalA, "volumes"), deviceIds(finalB, "volumes"));
        EXPECT_EQ(deviceIds(finalA, "books"), deviceIds(finalB, "books"));
        expectNoLostEdit("after the conflicts were decided");
        EXPECT_TRUE(decisionsNotStanding().isEmpty())
            << "decisions that do not stand:\n" << decisionsNotStanding().join(QLatin1Char('\n')).toStdString();
    }

    QString bookId;
    QString volumeId;
    QList<ChapterVersion> versions;
    QSet<QString> superseded; // versionKey
    // "A <id> keepLocal → resolved", each decision in order (for a failure's trace).
    QStringList decisions;
    // The text the author chose for each chapter, by the last decision on it.
    QMap<QString, ChapterVersion> decided;
    std::unique_ptr<fake::Service> service;
    fake::SyncUsnCounter usn;
    std::unique_ptr<fake::SyncRecords> records;
    std::unique_ptr<syncdevice::SyncFaults> faults;
    std::unique_ptr<SyncDeviceProcess> a;
    std::unique_ptr<SyncDeviceProcess> b;
};

} // namespace

// The shelf: books made on one device reach the other through syncs that meet faults
// (each faulted run is followed by a clean one); no book is lost or doubled.
TEST_F(TwoDevicesConverge, BooksMadeOnOneDeviceReachTheOtherThroughFaults)
{
    startDevices();
    ASSERT_FALSE(HasFatalFailure());
    struct BookFaultCase {
        SyncFault onA;
        SyncFault onB;
    };
    const BookFaultCase cases[] = {
        {SyncFault::none, SyncFault::none},
        {SyncFault::lostAck, SyncFault::stateBusyOnce},
        {SyncFault::stateBusy, SyncFault::pullTimeout},
        {SyncFault::pullTimeout, SyncFault::stateBusy},
    };
    // Whether a run under the fault still ends well: a read refused once or timed out
    // once is tried again; a lost acknowledgement or a service refusing every attempt
    // ends the run with an error.
    const auto ridesOut = [](SyncFault fault) {
        return fault == SyncFault::none || fault == SyncFault::stateBusyOnce || fault == SyncFault::pullTimeout;
    };
    QStringList books;
    QStringList volumes;
    int index = 0;
    for (const BookFaultCase &c : cases) {
        SCOPED_TRACE(QStringLiteral("case %1: A %2, B %3")
                         .arg(index)
                         .arg(syncFaultName(c.onA), syncFaultName(c.onB))
                         .toStdString());
        const QString name = QStringLiteral("第%1本书").arg(++index);
        const QString bookId = convergeText(must(*a, Json{{"cmd", "createBook"}, {"name", name.toStdString()}}), "bookId");
        books << bookId;
        books.sort();
        volumes << convergeText(
            must(*a, Json{{"cmd", "createVolume"}, {"bookId", bookId.toStdString()}, {"title", "第一卷"}}), "volumeId");
        volumes.sort();
        for (const auto &[device, fault] : {std::pair{a.get(), c.onA}, std::pair{b.get(), c.onB}}) {
            SCOPED_TRACE(device->name().toStdString());
            const qsizetype heldBefore = service->heldReplies().size();
            faults->arm(fault);
            const Json faulted = sync(*device);
            EXPECT_EQ(faulted.value("finished", false), ridesOut(fault)) << faulted.dump();
            if (fault == SyncFault::pullTimeout) EXPECT_GT(service->heldReplies().size(), heldBefore);
            const Json clean = sync(*device);
            EXPECT_TRUE(clean.value("finished", false)) << clean.dump();
        }
        for (SyncDeviceProcess *device : {a.get(), b.get()}) {
            const Json dumped = dump(*device);
            EXPECT_EQ(deviceIds(dumped, "books"), books) << device->name().toStdString();
            EXPECT_EQ(deviceIds(dumped, "volumes"), volumes) << device->name().toStdString();
        }
        for (const auto &[kind, expected] : {std::pair{"book", books}, std::pair{"volume", volumes}}) {
            QStringList onService;
            for (const Json &record : records->records(kConvergeUser, QString::fromLatin1(kind)))
                onService << convergeText(record, "id");
            onService.sort();
            EXPECT_EQ(onService, expected) << kind;
        }
    }
}

TEST_F(TwoDevicesConverge, SeededInterleavingLosesNoEditAndEndsEqual)
{
    startDevices();
    ASSERT_FALSE(HasFatalFailure());
    const quint32 seed = convergeSeed();
    SCOPED_TRACE(QStringLiteral("seed %1 (run again with SORV_SYNC_SEED=%1)").arg(seed).toStdString());
    std::mt19937 random(seed);
    setUpChapterBook();
    ASSERT_FALSE(HasFailure());

    // Per device: the chapters it holds (refreshed after its syncs) and the trashed ones.
    QSet<QString> known[2];
    QSet<QString> trashed[2];
    const auto refresh = [&](int d) {
        const Json dumped = dump(device(d));
        known[d].clear();
        trashed[d].clear();
        for (const Json &row : dumped.value("chapters", Json::array())) {
            if (convergeInt(row, "expunged") != 0) continue;
            known[d].insert(convergeText(row, "id"));
            if (convergeInt(row, "deletedAt") != 0) trashed[d].insert(convergeText(row, "id"));
        }
    };
    const auto pick = [&](const QSet<QString> &set) {
        QStringList list(set.cbegin(), set.cend());
        list.sort();
        return list.at(int(random() % list.size()));
    };
    QStringList journal;

    for (int step = 0; step < kConvergeSteps && !HasFatalFailure(); ++step) {
        const int d = int(random() % 2);
        const QString who = device(d).name();
        const int roll = int(random() % 100);
        if (roll < 14 || known[d].isEmpty()) {
            const QString id = createChapter(d, QStringLiteral("第%1章 %2").arg(step).arg(who),
                                             QStringLiteral("%1在第%2步写下的开头。").arg(who).arg(step));
            known[d].insert(id);
            journal << QStringLiteral("%1 %2 create %3").arg(step).arg(who, id);
        } else if (roll < 52) {
            const QString id = pick(known[d]);
            const int what = int(random() % 100);
            std::optional<QString> title;
            std::optional<QString> text;
            if (what < 80) text = QStringLiteral("%1在第%2步改写的正文。").arg(who).arg(step);
            if (what >= 65) title = QStringLiteral("第%1步的标题（%2）").arg(step).arg(who);
            journal << QStringLiteral("%1 %2 edit %3 → %4").arg(step).arg(who, id, editChapter(d, id, title, text));
        } else if (roll < 58) {
            const QString id = pick(known[d]);
            trashChapter(d, id);
            trashed[d].insert(id);
            journal << QStringLiteral("%1 %2 trash %3").arg(step).arg(who, id);
        } else if (roll < 61 && !trashed[d].isEmpty()) {
            const QString id = pick(trashed[d]);
            eraseChapter(d, id);
            known[d].remove(id);
            trashed[d].remove(id);
            journal << QStringLiteral("%1 %2 erase %3").arg(step).arg(who, id);
        } else {
            const int f = int(random() % 100);
            const SyncFault fault = f < 55   ? SyncFault::none
                                    : f < 65 ? SyncFault::lostAck
                                    : f < 74 ? SyncFault::chapterPushTimeout
                                    : f < 83 ? SyncFault::chapterPush503
                                    : f < 89 ? SyncFault::stateBusyOnce
                                    : f < 93 ? SyncFault::stateBusy
                                             : SyncFault::pullTimeout;
            faults->arm(fault);
            const Json synced = sync(device(d));
            journal << QStringLiteral("%1 %2 sync(%3) → %4")
                           .arg(step)
                           .arg(who, syncFaultName(fault),
                                synced.value("finished", false) ? QStringLiteral("finished")
                                                                : convergeText(synced, "error"));
            refresh(d);
        }
    }
    SCOPED_TRACE("steps:\n" + journal.join(QLatin1Char('\n')).toStdString());

    // One clean sync each; nothing anyone wrote is gone.
    for (int d : {0, 1}) {
        const Json synced = sync(device(d));
        EXPECT_TRUE(synced.value("finished", false)) << device(d).name().toStdString() << ": " << synced.dump();
    }
    expectNoLostEdit("before the conflicts were decided");
    resolveAndConverge([&] { return random() % 2 == 0; });
}

namespace {

// editSame writes a text that depends on the chapter alone: the same on both devices.
enum class ChapterScriptOp { create, edit, editSame, retitle, trash, erase, sync };

struct ChapterScriptStep {
    int device;           // 0: A, 1: B
    ChapterScriptOp op;
    int chapter = 0;      // the n-th chapter the script created
    SyncFault fault = SyncFault::none;
};

struct ChapterScript {
    const char *name;
    std::vector<ChapterScriptStep> steps;
    // After a clean sync of each device: the conflicts on A and on B, the kept copies
    // the script added on B (-1: not checked).
    int conflictsOnA;
    int conflictsOnB;
    int keptCopiesOnB;
    bool keepLocal;
    // The decisions the author gets to make (-1: not checked).
    int decisions = -1;
};

int convergeRowsWhere(const Json &rows, const std::function<bool(const Json &)> &match)
{
    int n = 0;
    for (const Json &row : rows)
        if (match(row)) ++n;
    return n;
}

} // namespace

// Small scripts of the cases the random run mixes, each with what the author must see
// once both devices synced, then decided and converged.
TEST_F(TwoDevicesConverge, ScriptedCasesLoseNoEditAndEndEqual)
{
    startDevices();
    ASSERT_FALSE(HasFatalFailure());
    setUpChapterBook();
    ASSERT_FALSE(HasFailure());

    using Op = ChapterScriptOp;
    constexpr int A = 0;
    constexpr int B = 1;
    const std::vector<ChapterScript> scripts = {
        {"a chapter written on one device reaches the other",
         {{A, Op::create}, {A, Op::sync}, {B, Op::sync}}, 0, 0, 0, true},
        {"both devices edit one chapter; the second keeps its text",
         {{A, Op::create}, {A, Op::sync}, {B, Op::sync}, {A, Op::edit}, {B, Op::edit}, {A, Op::sync}, {B, Op::sync}},
         0, 1, 0, true},
        {"both devices edit one chapter; the second takes the cloud's",
         {{A, Op::create}, {A, Op::sync}, {B, Op::sync}, {A, Op::retitle}, {B, Op::edit}, {A, Op::sync}, {B, Op::sync}},
         0, 1, 0, false},
        {"the same edit on both devices is no conflict",
         {{A, Op::create}, {A, Op::sync}, {B, Op::sync}, {A, Op::editSame}, {B, Op::editSame}, {A, Op::sync},
          {B, Op::sync}},
         0, 0, 0, true},
        {"trashed on one device while the other edits",
         {{A, Op::create}, {A, Op::sync}, {B, Op::sync}, {A, Op::trash}, {B, Op::edit}, {A, Op::sync}, {B, Op::sync}},
         -1, -1, -1, true},
        {"deleted from the trash on one device while the other edits",
         {{A, Op::create}, {A, Op::sync}, {B, Op::sync}, {A, Op::trash}, {A, Op::erase}, {B, Op::edit}, {A, Op::sync},
          {B, Op::sync}},
         0, 0, 1, true},
        {"deleted from the trash on one device while the other holds it in conflict",
         {{A, Op::create}, {A, Op::sync}, {B, Op::sync}, {B, Op::edit}, {A, Op::trash}, {A, Op::sync}, {B, Op::sync},
          {A, Op::erase}, {A, Op::sync}, {B, Op::sync}},
         0, 0, 1, true},
        {"a chapter in conflict deleted from the trash",
         {{A, Op::create}, {A, Op::sync}, {B, Op::sync}, {A, Op::edit}, {B, Op::edit}, {A, Op::sync}, {B, Op::sync},
          {B, Op::trash}, {B, Op::erase}, {B, Op::sync}, {A, Op::sync}},
         0, 0, 0, true},
        // Deciding one of them runs a sync that brings the deletion of both: the other
        // leaves the conflict before the author gets to it, A's text kept as a copy.
        {"one decision's sync brings the deletion of the other chapter in conflict",
         {{A, Op::create, 0}, {A, Op::create, 1}, {A, Op::sync}, {B, Op::sync}, {A, Op::edit, 0}, {A, Op::edit, 1},
          {B, Op::edit, 0}, {B, Op::edit, 1}, {B, Op::sync}, {A, Op::sync}, {B, Op::trash, 0}, {B, Op::trash, 1},
          {B, Op::erase, 0}, {B, Op::erase, 1}},
         2, 0, 0, true, 1},
        {"a lost acknowledgement, then another edit",
         {{A, Op::create}, {A, Op::sync, 0, SyncFault::lostAck}, {A, Op::edit}, {A, Op::sync}, {B, Op::sync}},
         -1, 0, 0, true},
        {"a timed-out chapter push while the other device edits",
         {{A, Op::create}, {A, Op::sync}, {B, Op::sync}, {A, Op::edit}, {A, Op::sync, 0, SyncFault::chapterPushTimeout},
          {B, Op::edit}, {B, Op::sync}, {A, Op::sync}},
         1, 0, 0, false},
        {"a refused chapter push, then the same text again",
         {{A, Op::create}, {A, Op::sync, 0, SyncFault::chapterPush503}, {A, Op::sync}, {B, Op::sync}}, 0, 0, 0, true},
        {"new chapters on both devices",
         {{A, Op::create}, {B, Op::create}, {A, Op::sync}, {B, Op::sync}, {A, Op::sync}}, 0, 0, 0, true},
    };

    const auto keptCopies = [](const Json &dumped) {
        return convergeRowsWhere(dumped.value("chapters", Json::array()), [](const Json &row) {
            return convergeInt(row, "expunged") == 0 && convergeText(row, "title").endsWith(kKeptCopyMark);
        });
    };
    int serial = 0;
    for (const ChapterScript &script : scripts) {
        SCOPED_TRACE(script.name);
        const int keptBefore = keptCopies(dump(*b));
        QStringList chapters;
        for (const ChapterScriptStep &step : script.steps) {
            const QString who = device(step.device).name();
            const int n = ++serial;
            switch (step.op) {
            case Op::create:
                chapters << createChapter(step.device, QStringLiteral("第%1章（%2）").arg(n).arg(who),
                                          QStringLiteral("%1写下的第%2段。").arg(who).arg(n));
                break;
            case Op::edit:
                editChapter(step.device, chapters.at(step.chapter), std::nullopt,
                            QStringLiteral("%1改写的第%2段。").arg(who).arg(n));
                break;
            case Op::editSame:
                editChapter(step.device, chapters.at(step.chapter), std::nullopt,
                            QStringLiteral("两台设备都写下的%1。").arg(chapters.at(step.chapter)));
                break;
            case Op::retitle:
                editChapter(step.device, chapters.at(step.chapter), QStringLiteral("新标题%1（%2）").arg(n).arg(who),
                            QStringLiteral("%1改写的第%2段。").arg(who).arg(n));
                break;
            case Op::trash: trashChapter(step.device, chapters.at(step.chapter)); break;
            case Op::erase: eraseChapter(step.device, chapters.at(step.chapter)); break;
            case Op::sync: {
                faults->arm(step.fault);
                sync(device(step.device));
                break;
            }
            }
            ASSERT_FALSE(HasFatalFailure());
        }
        for (int d : {A, B}) {
            const Json synced = sync(device(d));
            EXPECT_TRUE(synced.value("finished", false)) << device(d).name().toStdString() << ": " << synced.dump();
        }
        expectNoLostEdit("before the conflicts were decided");
        const Json onA = dump(*a);
        const Json onB = dump(*b);
        if (script.conflictsOnA >= 0)
            EXPECT_EQ(int(onA.value("conflicts", Json::array()).size()), script.conflictsOnA) << onA.dump();
        if (script.conflictsOnB >= 0)
            EXPECT_EQ(int(onB.value("conflicts", Json::array()).size()), script.conflictsOnB) << onB.dump();
        if (script.keptCopiesOnB >= 0) EXPECT_EQ(keptCopies(onB) - keptBefore, script.keptCopiesOnB);
        const bool keepLocal = script.keepLocal;
        const qsizetype decidedBefore = decisions.size();
        resolveAndConverge([keepLocal] { return keepLocal; });
        if (script.decisions >= 0) EXPECT_EQ(decisions.size() - decidedBefore, script.decisions) << decisions.join(QLatin1Char('\n')).toStdString();
    }
}

// A device that carries out the author's decisions the wrong way round leaves the text
// the author decided against in the chapter; the check of the decisions must catch it
// (were it blind to that, every run above could hide such a fault).
TEST_F(TwoDevicesConverge, ADeviceThatSwapsTheDecisionsIsCaughtLosingTheKeptText)
{
    startDevices(true);
    ASSERT_FALSE(HasFatalFailure());
    setUpChapterBook();
    ASSERT_FALSE(HasFailure());

    // Both devices edit one chapter; B syncs second and holds it in conflict.
    const QString id = createChapter(0, QStringLiteral("第一章（A）"), QStringLiteral("A写下的开头。"));
    for (int d : {0, 1}) sync(device(d));
    editChapter(0, id, std::nullopt, QStringLiteral("A改写的正文。"));
    editChapter(1, id, std::nullopt, QStringLiteral("B改写的正文。"));
    for (int d : {0, 1}) sync(device(d));
    ASSERT_EQ(dump(*b).value("conflicts", Json::array()).size(), 1u);
    EXPECT_TRUE(lostEdits().isEmpty()) << "both texts are still there before the decision";

    // The author keeps B's text; the broken device takes the cloud's instead. B's text
    // is not lost (the text decided against becomes a history version), but the chapter
    // holds the text the author decided against: the check of the decisions catches it.
    resolveAll([] { return true; });
    for (int pass = 0; pass < 2; ++pass)
        for (int d : {0, 1}) sync(device(d));
    EXPECT_TRUE(lostEdits().isEmpty()) << lostEdits().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(decisionsNotStanding(),
              QStringList{id + QStringLiteral(" 《第一章（A）》 B改写的正文。 → A改写的正文。")});
}
