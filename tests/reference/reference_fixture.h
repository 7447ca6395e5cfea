/*
 * Sets up what a test needs to run one reference-pane controller against a seeded database and a
 * fake HTTP service. SetUp points the stored API address at the service, the seeding helpers fill
 * the database or the service, and makeLogic registers a controller whose callbacks read and write
 * the fixture's own fields. Tests then drive it with go, start and settle, which differ in how far
 * they let the event loop run. Teardown goes the other way round: the controller leaves first and
 * the service last.
 */
#pragma once

// The reference pane's controller and views over a real guest database (the editor
// page's fixture without the page), the fake service's accounts and learning library on
// loopback, and a recorder for toasts and login prompts. The book "b1" is the one the
// editor has open.

#include "../editor_page/editor_page_fixture.h"

#include "restored_account.h"

#include "fake_service/fake_account.h"
#include "fake_service/fake_learning.h"
#include "fake_service/fake_service.h"

#include "data/http/http_settings.h"
#include "data/local/mapper/tb_memo_asset.h"
#include "data/local/mapper/tb_memo_group.h"
#include "data/local/mapper/tb_memo_note.h"
#include "event/app_events.h"
#include "pages/book/reference/editor_reference_logic.h"
#include "pages/book/reference/editor_reference_pager.h"

namespace reference {

using namespace editorpage;

// The fake account and the restored session must carry the same id, so both take it from here.
constexpr qint64 kUser = 9;

class ReferenceTest : public EditorPageTest {
protected:
    void SetUp() override
    {
        EditorPageTest::SetUp();
        service = std::make_unique<fake::Service>();
        // The address exists only once the service is built, and it is stored before a test can
        // create a controller.
        testenv::await(HiveUtil().setString(QString::fromLatin1(HttpSettings::kApiBaseUrlKey), service->baseUrl()));
        accounts = std::make_unique<fake::AccountService>(*service);
        learning = std::make_unique<fake::LearningService>(*service);
        accounts->addAccount(QStringLiteral("13800000009"), QStringLiteral("pw"),
                             nlohmann::ordered_json{{"id", kUser}, {"nick", "墨者"}});
        // The sink is static and captures this fixture, so TearDown has to clear it before the
        // fixture dies.
        EditorReferencePager::setToastSink([this](const QString &text) { toasts << text; });
    }
    // The controller is removed while the database and the service it may still use exist. The
    // registration is checked because a test may already have removed it, and the fixture's own
    // pointer is dropped as well so that it does not keep the controller alive.
    void TearDown() override
    {
        if (logic && Get::isRegistered<EditorReferenceLogic>()) Get::remove<EditorReferenceLogic>();
        logic.reset();
        EditorReferencePager::setToastSink({});
        EditorPageTest::TearDown();
        account.reset();
        learning.reset();
        accounts.reset();
        service.reset();
    }

    // Restores an account with a token issued by the fake service, then pumps so that pending
    // events are handled before the test goes on. It leaves loggedInFlag alone: what the
    // controller takes for the login state comes from makeLogic.
    void signIn()
    {
        account = testenv::restoreAccount(kUser, accounts->issueToken(kUser));
        pump();
    }

    // The controller as the editor page registers it (which starts it).
    std::shared_ptr<EditorReferenceLogic> makeLogic(bool loggedIn = false)
    {
        // The callbacks read loggedInFlag and openBookId each time they are called, so a test can
        // change either one later without making a new controller.
        loggedInFlag = loggedIn;
        EditorReferenceServices services;
        services.isLogin = [this] { return loggedInFlag; };
        services.openBookId = [this] { return openBookId; };
        services.toast = [this](const QString &text) { toasts << text; };
        services.openLogin = [this] { ++loginPrompts; };
        logic = Get::put(std::make_shared<EditorReferenceLogic>(services));
        return logic;
    }

    // Runs a controller operation to its end.
    void go(QCoro::Task<> &&task) { run(std::move(task)); }
    // Starts one; it runs until its first wait (on the database or the service) and
    // goes on only once the test lets the event loop turn.
    void start(QCoro::Task<> &&task) { core::spawnDetached(std::move(task), QStringLiteral("test")); }
    // Delivers queued bus events and lets what they started finish.
    void settle(const std::function<bool()> &done = {}) { pump(done, 5000); }

    // ---- the database ----
    void seedMemo(const QString &id, const QString &title, const QString &groupId, qint64 updatedAt,
                  qint64 pinnedAt = 0, const QString &plainText = QStringLiteral("正文"))
    {
        // The creation time copies the edit time. The plain text is pasted unescaped into the JSON
        // delta, so it must not hold quotes, backslashes or line breaks.
        MemoNoteEntity note;
        note.id = id;
        note.title = title;
        note.groupId = groupId;
        note.plainText = plainText;
        note.contentDelta = QStringLiteral("[{\"insert\":\"%1\\n\"}]").arg(plainText);
        note.updatedAt = updatedAt;
        note.createdAt = updatedAt;
        note.pinnedAt = pinnedAt;
        testenv::await(TBMemoNote(session()).createMemoNote(note, false, true));
    }
    // Times are derived from the sort value, so groups with a higher sort are also newer. A
    // nonzero expunged marks the group as erased.
    void seedGroup(const QString &id, const QString &name, qint64 sort = 0, qint64 expunged = 0)
    {
        MemoGroupEntity group;
        group.id = id;
        group.name = name;
        group.sort = sort;
        group.expunged = expunged;
        group.createdAt = 1000 + sort;
        group.updatedAt = 1000 + sort;
        testenv::await(TBMemoGroup(session()).createMemoGroup(group, true));
    }
    // Three books: "b1" (open in the editor, two chapters), "b2" with a volume and a loose
    // chapter, "b3" with one loose chapter.
    void seedBooks()
    {
        seedBook(QStringLiteral("b1"), QStringLiteral("长夜行"));
        seedChapter(chapterRecord(QStringLiteral("c11"), QStringLiteral("b1"), QStringLiteral("第一章"), QStringLiteral("开篇")));
        seedBook(QStringLiteral("b2"), QStringLiteral("山海旧事"));
        seedVolume(QStringLiteral("v21"), QStringLiteral("b2"), QStringLiteral("第一卷 远行"));
        // The two trailing line breaks are there for the preview test, which expects them to be
        // stripped.
        ChapterEntity inVolume = chapterRecord(QStringLiteral("c21"), QStringLiteral("b2"), QStringLiteral("第一章 启程"),
                                               QStringLiteral("清晨，山风穿过村口。\n\n"));
        // This link places c21 inside the volume; c22 sets none and so is listed directly under
        // the book.
        inVolume.volumeId = QStringLiteral("v21");
        inVolume.wordCount = 1200;
        seedChapter(inVolume);
        ChapterEntity loose = chapterRecord(QStringLiteral("c22"), QStringLiteral("b2"), QStringLiteral("番外 雪夜"),
                                            QStringLiteral("雪落无声。"), -1, 5);
        loose.wordCount = 1200;
        seedChapter(loose);
        seedBook(QStringLiteral("b3"), QStringLiteral("  "));
        seedChapter(chapterRecord(QStringLiteral("c31"), QStringLiteral("b3"), QStringLiteral("序"), QStringLiteral("起")));
    }

    // A book without an id shows up as an empty string instead of vanishing, so a comparison would
    // reveal it.
    QStringList ownBookIds() const
    {
        QStringList ids;
        for (const BookEntityPtr &book : logic->ownBooks()) ids << book->id.optional().value_or(QString());
        return ids;
    }
    // Returns a copy, which stays valid when a reload replaces the list. Tests dereference the
    // result directly, so the id must be listed at that moment.
    std::optional<BookEntity> listedBook(const QString &id) const
    {
        for (const BookEntityPtr &book : logic->ownBooks())
            if (book->id.optional() == id) return *book;
        return std::nullopt;
    }
    // An unknown id gives an empty entity, not a failure.
    ChapterEntity chapterOf(const QString &id) { return storedChapter(id).value_or(ChapterEntity{}); }

    // ---- the library ----
    void seedArticleFavorites(int count)
    {
        // Targets are numbered from 101, and only the favourites are added, not the articles
        // behind them.
        for (int i = 1; i <= count; ++i)
            learning->addFavorite(QStringLiteral("article"), 100 + i, QStringLiteral("收藏文章%1").arg(i),
                                  QStringLiteral("摘要%1").arg(i), {}, QStringLiteral("写作课"));
    }
    void seedLearningBook(qint64 id, int articles)
    {
        // Article ids are built from the book's, so book 5 holds 5001, 5002 and so on. They stay
        // distinct between books below a thousand articles.
        learning->addBook({id, QStringLiteral("人物塑造十讲"), QStringLiteral("从动机到弧光。"), QString(), articles});
        for (int i = 1; i <= articles; ++i)
            learning->addArticle({id * 1000 + i, id, QStringLiteral("第%1讲").arg(i), QStringLiteral("讲义%1").arg(i),
                                  QStringLiteral("人物"), QStringLiteral("<p>正文<script>alert(1)</script></p>")});
    }
    // The service keeps ownership of the reply. Tests dereference the result at once, so they
    // first wait with heldCount.
    std::optional<fake::HeldReply *> heldAt(int index) const
    {
        if (index >= service->heldReplies().size()) return std::nullopt;
        return service->heldReplies().at(index).get();
    }
    // Reports whether enough replies were held before the time ran out. A test that already has
    // some should add its target to the current size.
    bool heldCount(int count) { return pump([&] { return service->heldReplies().size() >= count; }, 5000); }

    // Members are destroyed in reverse order, so the service declared first outlives the two
    // helpers that were built on a reference to it.
    std::unique_ptr<fake::Service> service;
    std::unique_ptr<fake::AccountService> accounts;
    std::unique_ptr<fake::LearningService> learning;
    std::shared_ptr<Account> account;
    std::shared_ptr<EditorReferenceLogic> logic;
    QString openBookId = QStringLiteral("b1");
    bool loggedInFlag = false;
    QStringList toasts;
    int loginPrompts = 0;
};

} // namespace reference
