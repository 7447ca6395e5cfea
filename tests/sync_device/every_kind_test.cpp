// Two devices of one account, each a process of its own, edit every synced kind at the
// same time: books, volumes, chapters, writing statistics, writing plans, character
// groups, characters, relations, foreshadows, memo groups, notes, pictures and mind
// maps. Whichever side wins a row, the other side's edit is never lost: it is found in
// a row, a conflict copy, a backup note or a chapter history version on some device or
// the service. Every run ends "同步结束" with nothing left out.

#include "sync_device_process.h"
#include "sync_faults.h"

#include "test_env.h"

#include "fake_service/fake_qny.h"
#include "fake_service/fake_service.h"
#include "fake_service/fake_storage_host.h"
#include "fake_service/fake_sync_records.h"
#include "fake_service/fake_sync_usn.h"

#include <QMap>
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
    int number = 0;
    for (SyncDeviceProcess *device : {a.get(), b.get()}) {
        const QString who = device->name();
        for (const QString &kind : edited) {
            ++number;
            QString text = QStringLiteral("%1改写的%2 #%1-%2#").arg(who, kind);
            Json more = Json::object();
            if (kind == QLatin1String("codeWordPlan")) text = QString::number(3000 + number);
            if (kind == QLatin1String("statistic")) text = QString::number(100 + number);
            if (kind == QLatin1String("memoAsset")) {
                text = QStringLiteral("pic-") + who;
                more["noteId"] = ids[QStringLiteral("memoNote")].toStdString();
            }
            if (kind == QLatin1String("codeWordPlan")) more = onBook;
            const QString token = change(*device, kind, ids[kind], text, more);
            ASSERT_FALSE(token.isEmpty()) << kind.toStdString();
            // The plan in force is one row: the author's choice of a plan (the device
            // keeps its own) gives up the other device's targets, as a decision does.
            if (kind == QLatin1String("codeWordPlan") && device == a.get()) decidedAgainst << token;
            else tokens << token;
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

    // Both devices hold the same rows as the service, nothing waiting for upload.
    const Json finalA = must(*a, Json{{"cmd", "dumpAll"}});
    for (auto it = finalA.begin(); it != finalA.end(); ++it) {
        const QString table = QString::fromStdString(it.key());
        if (!it.value().is_array()) continue; // the answer's own keys
        if (table == QLatin1String("book_chapter_history") || table == QLatin1String("book_chapter_conflict")) continue;
        SCOPED_TRACE(table.toStdString());
        QStringList onA;
        QStringList onB;
        for (const Json &row : it.value()) {
            onA << everyText(row, "id");
            EXPECT_EQ(row.value("dirty", 0), 0) << row.dump();
        }
        for (const Json &row : finalB[it.key()]) onB << everyText(row, "id");
        onA.sort();
        onB.sort();
        EXPECT_EQ(onA, onB);
    }
}
