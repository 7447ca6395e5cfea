// A book hidden while it is open in the editor, through the running pages: the editor
// sits in its visibility guard as the route builds it, the author hides the book from
// the bookshelf's book menu, the card leaves the shelf and the editor closes off, and
// what was typed a moment before is in the database.

#include "editor_page_fixture.h"

#include "restored_account.h"

#include "data/local/content_visibility_preferences.h"
#include "data/local/mapper/tb_content_visibility.h"
#include "data/sync/sync_identity_repair_result.h"
#include "main/root_app.h"
#include "pages/bookshelf/bookshelf_page.h"
#include "widget/visibility/content_visibility_actions.h"
#include "widget/visibility/content_visibility_guard.h"

#include <QSet>

using namespace editorpage;

namespace {

class EditorVisibilityTest : public EditorPageTest {
protected:
    void SetUp() override
    {
        EditorPageTest::SetUp();
        // Hiding is an account's: the books live in the logged-in user's database.
        account = testenv::restoreAccount(7, QStringLiteral("token-7"));
        seedBook(QStringLiteral("b1"), QStringLiteral("长夜行"), QStringLiteral("c1"));
        seedChapter(chapterRecord(QStringLiteral("c1"), QStringLiteral("b1"), QStringLiteral("第一章 雨夜客栈"),
                                  longChapterText(6)));
        seedBook(QStringLiteral("b2"), QStringLiteral("另一本"));
    }
    void TearDown() override
    {
        shelf.reset();
        EditorPageTest::TearDown();
        account.reset();
    }

    // The editor inside its guard, as the "/bookEditor" route builds it.
    void openGuardedEditor(const QString &bookId)
    {
        const QVariant arguments = QVariant::fromValue(liveBook(bookId));
        page = new BookEditorPage(arguments, pageOptions());
        guard = dynamic_cast<ContentVisibilityGuard *>(appmain::RootApp::guardEditor(arguments, page));
        ASSERT_TRUE(guard);
        EXPECT_EQ(guard->child(), page);
        EXPECT_EQ(guard->logic()->targetId(), bookId);
        host->setPage(guard);
        guard->show();
        pump();
    }
    void openShelf()
    {
        shelf = std::make_unique<BookshelfPage>(BookshelfPage::Options{});
        shelf->resize(900, 600);
        pump([&] { return shelf->logic()->hasLoaded(); });
    }
    QSet<QString> shelfBookIds() const
    {
        QSet<QString> ids;
        for (const ShelfItem &item : shelf->logic()->shelfItems())
            if (const auto *book = std::get_if<BookEntityPtr>(&item)) ids << (*book)->id.value();
        return ids;
    }
    BookEntityPtr shelfBook(const QString &id) const
    {
        for (const ShelfItem &item : shelf->logic()->shelfItems())
            if (const auto *book = std::get_if<BookEntityPtr>(&item); book && (*book)->id.value() == id) return *book;
        return nullptr;
    }
    void tapMenuItem(const QList<CustomPopoverMenuItem> &items, const QString &title)
    {
        for (const CustomPopoverMenuItem &item : items) {
            if (item.title != title) continue;
            item.onTap();
            return;
        }
        ADD_FAILURE() << "no menu item " << title.toStdString();
    }

    std::shared_ptr<Account> account;
    ContentVisibilityGuard *guard = nullptr;
    std::unique_ptr<BookshelfPage> shelf;
};

} // namespace

TEST_F(EditorVisibilityTest, HidingTheOpenBookFromTheShelfClosesTheEditorOffWithItsTextSaved)
{
    openShelf();
    ASSERT_EQ(shelfBookIds(), (QSet<QString>{QStringLiteral("b1"), QStringLiteral("b2")}));
    openGuardedEditor(QStringLiteral("b1"));
    ASSERT_TRUE(pump([&] { return guard->showsChild() && showsChapter(QStringLiteral("c1")); }));

    typeIntoChapter(QStringLiteral("雨停了，天边透出一点微光。"));
    ASSERT_FALSE(storedChapter(QStringLiteral("c1"))->content.contains(QStringLiteral("雨停了")))
        << "still waiting in the editor's save throttle";

    const quint64 before = shelf->logic()->loadGeneration();
    const QList<CustomPopoverMenuItem> menu = shelf->bookMenuItems(shelfBook(QStringLiteral("b1")));
    tapMenuItem(menu, QStringLiteral("隐藏书籍"));
    ASSERT_TRUE(pump([&] { return !guard->showsChild(); }));
    ASSERT_TRUE(pump([&] { return shelf->logic()->shownGeneration() > before && shelfBookIds().size() == 1; }));
    EXPECT_EQ(shelfBookIds(), QSet<QString>{QStringLiteral("b2")}) << "the hidden book's card is gone";
    EXPECT_TRUE(storedChapter(QStringLiteral("c1"))->content.contains(QStringLiteral("雨停了，天边透出一点微光。")));
    EXPECT_TRUE(guard->logic()->error().isEmpty());

    // Shown again with "显示隐藏": the editor comes back with the text; the card is back,
    // marked, and its menu now offers to unhide it.
    run(ContentVisibilityActions::toggleDisplay(false));
    ASSERT_TRUE(pump([&] { return guard->showsChild() && shelfBookIds().size() == 2; }));
    EXPECT_TRUE(tab()->bodyController().text().contains(QStringLiteral("雨停了")));
    ASSERT_TRUE(shelfBook(QStringLiteral("b1")));
    EXPECT_TRUE(shelfBook(QStringLiteral("b1"))->visibilityHidden);
    const QList<CustomPopoverMenuItem> again = shelf->bookMenuItems(shelfBook(QStringLiteral("b1")));
    ASSERT_GE(again.size(), 3);
    EXPECT_EQ(std::count_if(again.begin(), again.end(),
                            [](const CustomPopoverMenuItem &i) { return i.title == QStringLiteral("取消隐藏"); }),
              1);

    // Turning "显示隐藏" off again from the shelf's more menu closes the editor off once
    // more, after the newest text is saved.
    typeIntoChapter(QStringLiteral("第二句也要留下。"));
    tapMenuItem(shelf->moreMenuItems(), QStringLiteral("显示隐藏"));
    ASSERT_TRUE(pump([&] { return !guard->showsChild(); }));
    EXPECT_FALSE(ContentVisibilityPreferences::showHidden(false));
    EXPECT_TRUE(storedChapter(QStringLiteral("c1"))->content.contains(QStringLiteral("第二句也要留下。")));
}

TEST_F(EditorVisibilityTest, TheGuardFollowsTheBookIdTheEditorShows)
{
    openGuardedEditor(QStringLiteral("b1"));
    ASSERT_TRUE(pump([&] { return guard->showsChild() && showsChapter(QStringLiteral("c1")); }));
    run(TBContentVisibility(session()).setHidden(QStringLiteral("book"), QStringLiteral("b2"), true));

    // The editor takes another id for its book (a sync re-keyed it): the guard asks
    // about that one.
    SyncIdentityRepairResult::Replacements books;
    books.insert(QStringLiteral("b1"), QStringLiteral("b2"));
    editor()->replaceEditorIdentities(SyncIdentityRepairResult({{QStringLiteral("book"), books}}));
    ASSERT_TRUE(pump([&] { return guard->logic()->targetId() == QStringLiteral("b2"); }));
    ASSERT_TRUE(pump([&] { return !guard->showsChild(); })) << "the book it now shows is hidden";
}
