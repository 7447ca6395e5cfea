// Typing in the editor page of a logged-in author feeds the pet: each typed fragment
// becomes an event, saved with its statistics batch, and the fake service receives
// them once the save has been followed by a synchronization.

#include "editor_page/editor_page_fixture.h"

#include "restored_account.h"

#include "fake_service/fake_account.h"
#include "fake_service/fake_pet.h"
#include "fake_service/fake_service.h"

#include "data/http/http_settings.h"
#include "data/pet/pet_clock.h"
#include "data/pet/pet_writing_coordinator.h"
#include "pages/book/statistics/editor_bottom_bar_logic.h"
#include "utils/package_util.h"

namespace editorpage {
namespace {

// Runs the real editor page and writing coordinator against an in-process fake service. Typing is
// captured as events, saving statistics stores them in the local outbox, and a later
// synchronization moves them to the fake pet ledger, which the test reads directly.
class PetTypingInEditor : public EditorPageTest {
protected:
    void SetUp() override
    {
        EditorPageTest::SetUp();
        testenv::await(PackageUtil::instance().init());
        service = std::make_unique<fake::Service>();
        // The address is stored before the coordinator starts, so that its first request already
        // goes to the fake service.
        testenv::await(HiveUtil().setString(QString::fromLatin1(HttpSettings::kApiBaseUrlKey), service->baseUrl()));
        accounts = std::make_unique<fake::AccountService>(*service);
        accounts->addAccount(QStringLiteral("13800000007"), QStringLiteral("pw"), {{"id", 7}, {"nick", "青山"}});
        pet = std::make_unique<fake::PetService>(*service, *accounts);
        // The restored account uses the same id and a token issued by the fake, so its requests
        // are accepted and events carry owner 7.
        account = testenv::restoreAccount(7, accounts->issueToken(7));
        PetWritingCoordinator::instance().start();
        // Typing must not begin before the starting exchange is over and the clock is valid.
        ASSERT_TRUE(pump([] { return !PetWritingCoordinator::instance().inFlight(); }));
        ASSERT_TRUE(PetWritingCoordinator::instance().clock().valid());
    }
    void TearDown() override
    {
        // The page closes while the service still answers. The fakes then go in reverse order of
        // creation, since the pet service refers to the other two.
        EditorPageTest::TearDown();
        pet.reset();
        account.reset();
        accounts.reset();
        service.reset();
    }

    std::unique_ptr<fake::Service> service;
    std::unique_ptr<fake::AccountService> accounts;
    std::unique_ptr<fake::PetService> pet;
    std::shared_ptr<Account> account;
};

} // namespace

TEST_F(PetTypingInEditor, TypedWordsReachTheServiceWithTheirBatch)
{
    seedBook(QStringLiteral("b1"), QStringLiteral("星河"), QStringLiteral("c1"));
    seedVolume(QStringLiteral("v1"), QStringLiteral("b1"), QStringLiteral("第一卷"));
    seedChapter(chapterRecord(QStringLiteral("c1"), QStringLiteral("b1"), QStringLiteral("第一章"), QStringLiteral("开头。")));
    openPage(QStringLiteral("b1"));
    ASSERT_TRUE(pump([&] { return showsChapter(QStringLiteral("c1")); }));

    // Two characters, a second's pause and four more share one slot; after 6 s another four open
    // the next. That makes two events.
    typeIntoChapter(QStringLiteral("今天"));
    advance(1000);
    typeIntoChapter(QStringLiteral("天气很好"));
    advance(6000); // the next 5-second slot
    typeIntoChapter(QStringLiteral("我们出发"));
    // A paste is no typing: no event of its own.
    typeIntoChapter(QStringLiteral("这是一段很长很长的粘贴文字，超过了四十个字符的长度，所以不会被当作码字事件来记录下来的啦啦啦"));

    auto bar = Get::find<EditorBottomBarLogic>();
    ASSERT_TRUE(bar);
    run(bar->saveStatistic());
    // The LEFT JOIN keeps an event whose statistics batch is missing and gives it a null id, so
    // the check below reports it instead of the row silently vanishing.
    const auto rows = run(TBBase(WriterSession::capture()).rawQuery(QStringLiteral(
        "SELECT o.eventId, o.payload, s.id FROM pet_writing_outbox o LEFT JOIN book_statistic s "
        "ON s.id = json_extract(o.payload,'$.sourceId') ORDER BY o.capturedAt")));
    ASSERT_EQ(rows.size(), 2u) << "one event per 5-second slot";
    qint64 words = 0;
    for (const auto &row : rows) {
        const auto event = PetWritingEventEntity::fromJson(core::Json::parse(row.value(1).toString().toStdString()));
        EXPECT_FALSE(row.value(2).isNull()) << "saved with its statistics batch";
        EXPECT_EQ(event.ownerId, 7);
        EXPECT_EQ(event.deviceId, PetWritingCoordinator::instance().deviceId());
        EXPECT_FALSE(event.anchorId.isEmpty());
        words += event.words;
    }
    // 2 + 4 + 4 typed characters; the pasted text would push the sum far higher.
    EXPECT_EQ(words, 10);

    // The save asks for a synchronization 2 s later.
    advance(2000);
    ASSERT_TRUE(pump([&] { return pet->ledger.size() == 2; }));
    // Compared by the event ids read before synchronizing, as the outbox is emptied afterwards.
    for (const auto &row : rows) EXPECT_TRUE(pet->ledger.contains(row.value(0).toString()));
    ASSERT_TRUE(pump([&] {
        return run(TBBase(WriterSession::capture()).rawQuery(QStringLiteral("SELECT 1 FROM pet_writing_outbox"))).empty();
    }));
}

} // namespace editorpage
