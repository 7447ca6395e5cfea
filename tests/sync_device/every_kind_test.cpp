// Two devices of one account, each a process of its own, edit every synced kind at the
// same time, each in the same row: books, volumes, chapters, writing statistics (one
// batch both write), the writing plan in force, character groups, characters,
// relations, foreshadows, memo groups, notes, pictures (one device erases the picture
// the other's text still shows) and mind maps. Whichever side wins a row, the other
// side's edit is never lost: it is found in a row, a conflict copy, a backup note or a
// chapter history version on some device or the service. Only what a decision gives up
// is gone, and then it is in force nowhere: the plan the author did not choose, and the
// counters of a writing batch the service already holds. Every run ends "同步结束" with
// nothing left out, and at the end both devices and the service hold the same rows with
// the same contents.

#include "sync_device_process.h"
#include "sync_faults.h"

#include "test_env.h"

#include "fake_service/fake_qny.h"
#include "fake_service/fake_service.h"
#include "fake_service/fake_storage_host.h"
#include "fake_service/fake_sync_records.h"
#include "fake_service/fake_sync_usn.h"

#include <QMap>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

using syncdevice::SyncDeviceProcess;
using Json = nlohmann::ordered_json;

namespace {

constexpr qint64 kEveryKindUser = 7;

QString everyText(const Json &value, const char *key)
{
    const auto it = value.find(key);
    if (it == value.end() || !it->is_string()) return {};
    return QString::fromStdString(it->get<std::string>());
}

// The kinds the devices edit besides chapters, in the order they are made.
const QStringList &everyKind()
{
    static const QStringList kinds = {
        QStringLiteral("volume"),       QStringLiteral("characterGroup"), QStringLiteral("character"),
        QStringLiteral("foreshadow"),   QStringLiteral("memoGroup"),      QStringLiteral("memoNote"),
        QStringLiteral("mindMap"),      QStringLiteral("codeWordPlan"),   QStringLiteral("statistic"),
    };
    return kinds;
}

// The synced tables as a device dumps them, and the service's kind of each.
const QStringList &everySyncedTables()
{
    static const QStringList tables = {
        QStringLiteral("book_group"),     QStringLiteral("book"),        QStringLiteral("book_volume"),
        QStringLiteral("book_chapter"),   QStringLiteral("book_statistic"), QStringLiteral("code_word_plan"),
        QStringLiteral("memo_group"),     QStringLiteral("memo_note"),   QStringLiteral("memo_asset"),
        QStringLiteral("book_character_group"), QStringLiteral("book_character"),
        QStringLiteral("book_character_relation"), QStringLiteral("book_foreshadow"), QStringLiteral("book_mind_map"),
    };
    return tables;
}

QString everyKindOfTable(const QString &table)
{
    return fake::SyncRecords::kinds().value(everySyncedTables().indexOf(table));
}

QMap<QString, Json> everyRowsById(const Json &rows)
{
    QMap<QString, Json> byId;
    if (rows.is_array())
        for (const Json &row : rows) byId.insert(everyText(row, "id"), row);
    return byId;
}

// A value as text: a number the service or a device keeps as text compares equal.
QString everyValueText(const Json &value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString::fromStdString(value.dump());
}

// Columns that are this machine's own and never travel: the upload mark, where a
// picture's file lies, and the account the service files a row under.
bool everyLocalColumn(const std::string &column)
{
    return column == "dirty" || column == "localPath" || column == "userId";
}

// Every travelling column both rows have holds the same value.
void everyExpectSameRow(const Json &mine, const Json &theirs, const char *between)
{
    for (auto column = mine.begin(); column != mine.end(); ++column) {
        if (everyLocalColumn(column.key()) || !theirs.contains(column.key())) continue;
        EXPECT_EQ(everyValueText(column.value()), everyValueText(theirs[column.key()]))
            << between << ", column " << column.key() << ":\n  " << mine.dump() << "\n  " << theirs.dump();
    }
}

class EveryKind : public ::testing::Test {
protected:
    void SetUp() override
    {
        service = std::make_unique<fake::Service>();
        records = std::make_unique<fake::SyncRecords>(*service, usn);
        faults = std::make_unique<syncdevice::SyncFaults>(*service, *records, usn);
        storageService = std::make_unique<fake::Service>();
        storage = std::make_unique<fake::StorageHost>(*storageService);
        qny = std::make_unique<fake::QnyService>(*service, *storage);
        const SyncDeviceProcess::Options onA{.idSeed = 101, .storageUrl = storageService->baseUrl()};
        const SyncDeviceProcess::Options onB{.idSeed = 202, .storageUrl = storageService->baseUrl()};
        a = std::make_unique<SyncDeviceProcess>(QStringLiteral("A"), service->baseUrl(), kEveryKindUser, onA);
        b = std::make_unique<SyncDeviceProcess>(QStringLiteral("B"), service->baseUrl(), kEveryKindUser, onB);
        ASSERT_TRUE(a->start()) << a->failure().toStdString();
        ASSERT_TRUE(b->start()) << b->failure().toStdString();
    }
    void TearDown() override
    {
        a.reset();
        b.reset();
        qny.reset();
        storage.reset();
        storageService.reset();
        faults.reset();
        records.reset();
        service.reset();
    }

    Json must(SyncDeviceProcess &device, Json command)
    {
        const std::string what = command.dump();
        Json answer = device.call(std::move(command));
        EXPECT_TRUE(answer.value("ok", false))
            << device.name().toStdString() << ": " << what << " → " << answer.dump() << "\n"
            << device.failure().toStdString();
        return answer;
    }

    // A run that must end "同步结束" with nothing left out.
    void syncWell(SyncDeviceProcess &device, const char *when)
    {
        const Json answer = must(device, Json{{"cmd", "sync"}});
        expectWell(device, answer, when);
    }
    void expectWell(SyncDeviceProcess &device, const Json &outcome, const char *when)
    {
        EXPECT_TRUE(outcome.value("finished", false)) << device.name().toStdString() << " " << when << ": " << outcome.dump();
        EXPECT_EQ(everyText(outcome, "message"), QStringLiteral("同步结束"))
            << device.name().toStdString() << " " << when << ": " << outcome.dump();
        EXPECT_TRUE(outcome.value("leftOut", Json::array()).empty())
            << device.name().toStdString() << " " << when << ": " << outcome.dump();
    }

    QString create(SyncDeviceProcess &device, const QString &kind, const QString &text, Json more = Json::object())
    {
        Json command = std::move(more);
        command["cmd"] = "create";
        command["kind"] = kind.toStdString();
        command["text"] = text.toStdString();
        return everyText(must(device, command), "recordId");
    }
    // An edit of a record; the token that must stay findable.
    QString change(SyncDeviceProcess &device, const QString &kind, const QString &id, const QString &text,
                   Json more = Json::object())
    {
        Json command = std::move(more);
        command["cmd"] = "change";
        command["kind"] = kind.toStdString();
        command["recordId"] = id.toStdString();
        command["text"] = text.toStdString();
        return everyText(must(device, command), "token");
    }

    // Everything either device and the service hold, as text to search.
    QString everything()
    {
        QString all;
        for (SyncDeviceProcess *device : {a.get(), b.get()}) all += QString::fromStdString(must(*device, Json{{"cmd", "dumpAll"}}).dump());
        for (const QString &kind : fake::SyncRecords::kinds())
            for (const Json &record : records->records(kEveryKindUser, kind)) all += QString::fromStdString(record.dump());
        return all;
    }

    std::unique_ptr<fake::Service> service;
    fake::SyncUsnCounter usn;
    std::unique_ptr<fake::SyncRecords> records;
    std::unique_ptr<syncdevice::SyncFaults> faults;
    std::unique_ptr<fake::Service> storageService;
    std::unique_ptr<fake::StorageHost> storage;
    std::unique_ptr<fake::QnyService> qny;
    std::unique_ptr<SyncDeviceProcess> a;
    std::unique_ptr<SyncDeviceProcess> b;
};

} // namespace

TEST_F(EveryKind, ConcurrentEditsOfEveryKindAreAllKeptSomewhere)
{
    ASSERT_FALSE(HasFatalFailure());

    // A makes one of each; both devices get everything.
    QMap<QString, QString> ids;
    ids[QStringLiteral("book")] = create(*a, QStringLiteral("book"), QStringLiteral("星河旧梦"));
    const Json onBook{{"bookId", ids[QStringLiteral("book")].toStdString()}};
    for (const QString &kind : everyKind()) {
        Json more = onBook;
        QString text = QStringLiteral("最初的") + kind;
        if (kind == QLatin1String("codeWordPlan")) text = QStringLiteral("2000");
        if (kind == QLatin1String("statistic")) text = QStringLiteral("100");
        ids[kind] = create(*a, kind, text, more);
    }
    ids[QStringLiteral("other")] = create(*a, QStringLiteral("character"), QStringLiteral("配角"), onBook);
    ids[QStringLiteral("characterRelation")] =
        create(*a, QStringLiteral("characterRelation"), QStringLiteral("最初的关系"),
               Json{{"bookId", ids[QStringLiteral("book")].toStdString()},
                    {"a", ids[QStringLiteral("character")].toStdString()},
                    {"b", ids[QStringLiteral("other")].toStdString()}});
    ids[QStringLiteral("memoAsset")] = create(*a, QStringLiteral("memoAsset"), QStringLiteral("pic-0"),
                                              Json{{"noteId", ids[QStringLiteral("memoNote")].toStdString()}});
    QStringList chapters;
    for (int n : {1, 2}) {
        const Json made = must(*a, Json{{"cmd", "createChapter"},
                                        {"bookId", ids[QStringLiteral("book")].toStdString()},
                                        {"volumeId", ids[QStringLiteral("volume")].toStdString()},
                                        {"title", QStringLiteral("第%1章").arg(n).toStdString()},
                                        {"text", QStringLiteral("第%1章最初的正文。").arg(n).toStdString()}});
        chapters << everyText(made, "chapterId");
    }
    ASSERT_FALSE(HasFailure());
    syncWell(*a, "after making everything");
    syncWell(*b, "taking everything");
    syncWell(*a, "settled");

    // Both devices edit every record before either syncs again.
    QStringList tokens;
    QStringList decidedAgainst;
    const QStringList edited = {QStringLiteral("book"),       QStringLiteral("volume"),     QStringLiteral("characterGroup"),
                                QStringLiteral("character"),  QStringLiteral("characterRelation"),
                                QStringLiteral("foreshadow"), QStringLiteral("memoGroup"), QStringLiteral("memoNote"),
                                QStringLiteral("mindMap"),    QStringLiteral("codeWordPlan"), QStringLiteral("statistic"),
                                QStringLiteral("memoAsset")};
    // Pictures that an edit erased: live nowhere once the devices agree.
    QStringList erased;
    // One writing batch both devices write before either syncs: they meet in its row.
    const QString sharedBatch = QStringLiteral("5eb0c0de5eb0c0de5eb0c0de5eb0c0de");
    int number = 0;
    for (SyncDeviceProcess *device : {a.get(), b.get()}) {
        const QString who = device->name();
        for (const QString &kind : edited) {
            ++number;
            QString text = QStringLiteral("%1改写的%2 #%1-%2#").arg(who, kind);
            QString id = ids[kind];
            Json more = Json::object();
            if (kind == QLatin1String("codeWordPlan")) text = QString::number(3000 + number);
            if (kind == QLatin1String("statistic")) {
                text = QString::number(100 + number);
                id = sharedBatch;
            }
            if (kind == QLatin1String("memoAsset")) {
                // A takes the picture out of the note (its row erased) while B, whose
                // text still shows it, adds one of its own.
                text = QStringLiteral("pic-") + who;
                more["noteId"] = ids[QStringLiteral("memoNote")].toStdString();
                if (device == a.get()) more["erase"] = true;
            }
            if (kind == QLatin1String("codeWordPlan")) more = onBook;
            const QString token = change(*device, kind, id, text, more);
            ASSERT_FALSE(token.isEmpty()) << kind.toStdString();
            // The plan in force is one row: the author's choice of a plan (the device
            // keeps its own) gives up the other device's targets, as a decision does.
            // The service keeps a writing batch's counters: the batch B wrote as well
            // takes what A sent first.
            if ((kind == QLatin1String("codeWordPlan") && device == a.get()) ||
                (kind == QLatin1String("statistic") && device == b.get()))
                decidedAgainst << token;
            else if (kind == QLatin1String("memoAsset") && device == a.get())
                erased << token;
            else
                tokens << token;
        }
        for (int c = 0; c < chapters.size(); ++c) {
            const QString text = QStringLiteral("%1改写的第%2章 #%1-chapter%2#").arg(who).arg(c + 1);
            const Json editedChapter = must(*device, Json{{"cmd", "edit"}, {"chapterId", chapters[c].toStdString()},
                                                          {"text", text.toStdString()}});
            EXPECT_EQ(everyText(editedChapter, "result"), QStringLiteral("updated"));
            tokens << QStringLiteral("#%1-chapter%2#").arg(who).arg(c + 1);
        }
    }
    ASSERT_FALSE(HasFailure());

    syncWell(*a, "pushing A's edits");
    syncWell(*b, "meeting A's edits");
    syncWell(*a, "meeting B's edits");

    // B synced second: its chapters are in conflict. One keeps B's text, the other takes
    // A's; the text decided against becomes a history version either way.
    const Json dumped = must(*b, Json{{"cmd", "dumpAll"}});
    ASSERT_EQ(dumped["book_chapter_conflict"].size(), 2u) << dumped["book_chapter_conflict"].dump();
    for (int c = 0; c < chapters.size(); ++c) {
        const Json resolved = must(*b, Json{{"cmd", "resolve"}, {"chapterId", chapters[c].toStdString()}, {"keepLocal", c == 0}});
        EXPECT_EQ(everyText(resolved, "status"), QStringLiteral("resolved")) << resolved.dump();
        expectWell(*b, resolved.value("sync", Json::object()), "the decision's own sync");
    }
    for (int pass = 0; pass < 2; ++pass) {
        syncWell(*a, "converging");
        syncWell(*b, "converging");
    }

    // Every edit either device made is still somewhere.
    const QString all = everything();
    QStringList lost;
    for (const QString &token : tokens)
        if (!all.contains(token)) lost << token;
    EXPECT_TRUE(lost.isEmpty()) << "lost edits: " << lost.join(QStringLiteral(", ")).toStdString();
    // The losing chapter texts are history versions on B.
    const Json finalB = must(*b, Json{{"cmd", "dumpAll"}});
    const QString historyB = QString::fromStdString(finalB["book_chapter_history"].dump());
    EXPECT_TRUE(historyB.contains(QStringLiteral("#A-chapter1#"))) << "A's text of the chapter B kept";
    EXPECT_TRUE(historyB.contains(QStringLiteral("#B-chapter2#"))) << "B's text of the chapter that took A's";
    EXPECT_TRUE(finalB["book_chapter_conflict"].empty());

    // Both devices hold the same rows as the service, with the same contents, nothing
    // waiting for upload.
    const Json finalA = must(*a, Json{{"cmd", "dumpAll"}});
    QString inForce;
    for (const QString &table : everySyncedTables()) {
        SCOPED_TRACE(table.toStdString());
        const std::string key = table.toStdString();
        ASSERT_TRUE(finalA.contains(key) && finalB.contains(key)) << key;
        const QMap<QString, Json> onA = everyRowsById(finalA[key]);
        const QMap<QString, Json> onB = everyRowsById(finalB[key]);
        QMap<QString, Json> cloud;
        for (const Json &record : records->records(kEveryKindUser, everyKindOfTable(table)))
            if (record.value("expunged", 0) != 1) cloud.insert(everyText(record, "id"), record);
        EXPECT_EQ(onA.keys(), onB.keys());
        EXPECT_EQ(onA.keys(), cloud.keys()) << "the service's live rows";
        for (auto row = onA.cbegin(); row != onA.cend(); ++row) {
            EXPECT_EQ(row->value("dirty", 0), 0) << row->dump();
            if (onB.contains(row.key())) everyExpectSameRow(*row, onB.value(row.key()), "A and B");
            if (cloud.contains(row.key())) everyExpectSameRow(*row, cloud.value(row.key()), "A and the service");
            // What is in force: for plans, only the plan that runs.
            if (table != QLatin1String("code_word_plan") || row->value("status", 0) == 1)
                inForce += QString::fromStdString(row->dump());
        }
        for (const Json &row : onB) {
            EXPECT_EQ(row.value("dirty", 0), 0) << row.dump();
            if (table != QLatin1String("code_word_plan") || row.value("status", 0) == 1)
                inForce += QString::fromStdString(row.dump());
        }
    }
    // What a decision gave up is in force nowhere, and an erased picture is live nowhere.
    for (const QString &token : decidedAgainst)
        EXPECT_FALSE(inForce.contains(token)) << "decided against, yet in force: " << token.toStdString();
    EXPECT_EQ(erased.size(), 1);
    // Every picture a note shows is there: the one B's kept text still showed when A
    // erased it stays with that text, under an id of its own.
    for (const Json *dump : {&finalA, &finalB}) {
        const QMap<QString, Json> pictures = everyRowsById((*dump)["memo_asset"]);
        for (const Json &note : (*dump)["memo_note"]) {
            const QString body = everyText(note, "contentDelta");
            static const QRegularExpression shown(QStringLiteral("memo-image://([0-9a-f]+)"));
            for (auto match = shown.globalMatch(body); match.hasNext();) {
                const QString picture = match.next().captured(1);
                EXPECT_TRUE(pictures.contains(picture)) << "a note shows a picture that is gone: " << note.dump();
            }
        }
    }
    for (const QString &picture : erased) {
        for (const Json *dump : {&finalA, &finalB})
            EXPECT_FALSE(everyRowsById((*dump)["memo_asset"]).contains(picture)) << picture.toStdString();
        const auto record = records->record(kEveryKindUser, QStringLiteral("memoAsset"), picture);
        EXPECT_TRUE(!record || record->value("expunged", 0) == 1) << record->dump();
    }
}
