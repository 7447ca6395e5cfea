// The memo page on the account's real database while whole sync runs against the fake
// service bring in another device's edit of the open note. The runs end in an error by
// design (one picture row that can never be sent is left behind every time): the page
// must still read the note again, and a key typed before it has must not write the old
// text over the other device's.

#include "memo_repair_support.h"

#include "core/async.h"
#include "data/local/mapper/tb_memo_note.h"
#include "pages/memo/memo_page.h"
#include "richtext/rich_text_controller.h"
#include "richtext/rich_text_view.h"
#include "pages/memo/memo_editor_components.h"
#include "utils/pc_screen_util.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/hud_util.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

using namespace memosynctest;

namespace {

QString memoPageSyncBody(const QString &text)
{
    nlohmann::ordered_json delta = nlohmann::ordered_json::array();
    delta.push_back({{"insert", (text + QLatin1Char('\n')).toStdString()}});
    return QString::fromStdString(delta.dump());
}

class MemoPageSync : public MemoSyncTest {
protected:
    void SetUp() override
    {
        MemoSyncTest::SetUp();
        window = std::make_unique<QWidget>();
        window->resize(1200, 800);
        host = new DialogLayerHost(window.get());
        host->setGeometry(0, 0, 1200, 800);
        PcScreenUtil::instance().setWindowSize(window->size());
        window->show();
        QApplication::setActiveWindow(window.get());
        HUDUtil::init();
        service->route("POST", QStringLiteral("/app/device/check"), fake::Reply::envelope(200, QStringLiteral("ok")));
    }
    void TearDown() override
    {
        pump();
        window.reset();
        vt->runPending();
        MemoSyncTest::TearDown();
    }

    bool pump(const std::function<bool()> &done = {}, int limitMs = 10000)
    {
        return testenv::pumpFrames(*vt, done, limitMs);
    }
    MemoNoteEntity stored(const QString &id)
    {
        return testenv::await(TBMemoNote(WriterSession::capture()).findMemoNote(id)).value_or(MemoNoteEntity());
    }
    // The cloud's note `id` written by another device: a new text, a newer usn.
    void otherDeviceWrites(const QString &id, const QString &text)
    {
        std::optional<nlohmann::ordered_json> record = records->record(kUser, QStringLiteral("memoNote"), id);
        ASSERT_TRUE(record.has_value());
        MemoNoteEntity note = MemoNoteEntity::fromJson(*record);
        note.contentDelta = memoPageSyncBody(text);
        note.plainText = text;
        note.updatedAt += 1000;
        putCloudNoteRecord(note);
    }
    // A whole run; its last event.
    std::shared_ptr<const SyncStateUpdateEvent> sync()
    {
        MemoSyncEvents events;
        testenv::await(engine()->doSync(SyncTriggerSource::manual));
        deliver();
        return events.events.isEmpty() ? nullptr : events.events.last();
    }
    void typeIntoBody(const QString &keys)
    {
        page->editor()->setFocus();
        page->controller()->setSelection(0, 0);
        QTest::keyClicks(page->editor(), keys);
    }
    // The cloud's notes' texts.
    QStringList cloudTexts()
    {
        QStringList texts;
        for (const nlohmann::ordered_json &record : records->records(kUser, QStringLiteral("memoNote")))
            texts << QString::fromStdString(record.value("plainText", std::string()));
        texts.sort();
        return texts;
    }

    std::unique_ptr<QWidget> window;
    DialogLayerHost *host = nullptr;
    MemoPage *page = nullptr;
};

} // namespace

TEST_F(MemoPageSync, AnotherDevicesEditOfTheOpenNoteSurvivesRunsThatEndInAnError)
{
    addNote({.id = QStringLiteral("n1"), .groupId = QString(), .title = QStringLiteral("甲"),
             .contentDelta = memoPageSyncBody(QStringLiteral("本机正文"))});
    // A picture row that can never be sent: every run leaves it behind and ends in an error.
    addAsset({.id = QString(), .noteId = QStringLiteral("n1"), .usn = 0, .dirty = 1, .expunged = 0,
              .qiniuKey = QStringLiteral("memo/key"), .localPath = QString()});
    const auto first = sync();
    ASSERT_TRUE(first);
    ASSERT_EQ(first->status, SyncStatus::error);
    ASSERT_EQ(first->message, QStringLiteral("有 1 条内容未能上传，已保留在本机，其余内容已同步"));
    ASSERT_TRUE(records->record(kUser, QStringLiteral("memoNote"), QStringLiteral("n1")).has_value());

    MemoPageEnvironment environment;
    environment.canOpenLocalContent = [] { return true; };
    environment.sessionGeneration = [this] { return neighbours->account->sessionGeneration(); };
    environment.isSyncing = [] { return false; };
    page = new MemoPage([] {}, window.get(), environment);
    page->setGeometry(0, 0, 1200, 800);
    page->show();
    ASSERT_TRUE(pump([&] { return page->listedIds() == QStringList{QStringLiteral("n1")}; }));
    core::spawnDetached(page->selectNote(QStringLiteral("n1")), QStringLiteral("test"));
    ASSERT_TRUE(pump([&] { return page->state().current.has_value(); }));

    // The other device's edit comes in a run that ends in an error: the editor shows it,
    // and the next key goes onto it.
    otherDeviceWrites(QStringLiteral("n1"), QStringLiteral("另一台设备的正文"));
    const auto pulled = sync();
    ASSERT_TRUE(pulled);
    EXPECT_EQ(pulled->status, SyncStatus::error);
    EXPECT_TRUE(pump([&] { return page->controller()->plainText() == QStringLiteral("另一台设备的正文\n"); }))
        << page->controller()->plainText().toStdString();
    typeIntoBody(QStringLiteral("g"));
    ASSERT_TRUE(pump([&] { return stored(QStringLiteral("n1")).plainText == QStringLiteral("g另一台设备的正文"); }))
        << stored(QStringLiteral("n1")).plainText.toStdString();
    sync();
    EXPECT_EQ(cloudTexts(), QStringList{QStringLiteral("g另一台设备的正文")});

    // Another edit comes, and a key is typed the moment the run ends, before the page has
    // read the note again: the other device's text stays the note's, the editor's is kept
    // as a note of its own, and the next run sends both.
    otherDeviceWrites(QStringLiteral("n1"), QStringLiteral("第二次的正文"));
    bool typed = false;
    const EventSubscription typing = eventBus.on<SyncStateUpdateEvent>([&](const SyncStateUpdateEvent &event) {
        if (typed || (event.status != SyncStatus::error && event.status != SyncStatus::finished)) return;
        typed = true;
        typeIntoBody(QStringLiteral("y"));
    });
    sync();
    ASSERT_TRUE(typed);
    ASSERT_TRUE(pump([&] { return page->state().current && page->state().current->id != QLatin1String("n1"); }));
    pump();
    const QString copyId = page->state().current->id;
    EXPECT_EQ(stored(QStringLiteral("n1")).plainText, QStringLiteral("第二次的正文"));
    EXPECT_EQ(stored(copyId).plainText, QStringLiteral("yg另一台设备的正文"));
    EXPECT_EQ(stored(copyId).title, QStringLiteral("甲（本机保留）"));
    sync();
    EXPECT_EQ(cloudTexts(), (QStringList{QStringLiteral("yg另一台设备的正文"), QStringLiteral("第二次的正文")}));
    EXPECT_EQ(stored(QStringLiteral("n1")).dirty, 0);
    EXPECT_EQ(stored(copyId).dirty, 0);
}
