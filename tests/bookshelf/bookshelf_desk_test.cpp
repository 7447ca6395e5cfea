// The writing desk's frame (its own page stack, the books and memo workspaces, the home
// request) and the cards' pictures.

#include "bookshelf_fixture.h"

#include "fake_service/fake_service.h"

#include "data/http/compatible_image_cache_manager.h"
#include "data/http/image_cache_util.h"
#include "event/app_events.h"
#include "event/event_bus.h"
#include "pages/bookshelf/bookshelf_container_page.h"
#include "pages/bookshelf/bookshelf_page.h"
#include "pages/bookshelf/logics/edit_book_logic.h"
#include "pages/bookshelf/widgets/book_cover_image_cache.h"

#include <QDeadlineTimer>
#include "pages/bookshelf/widgets/book_list_item_widget.h"
#include "pages/bookshelf/widgets/bookshelf_clickable.h"
#include "pages/bookshelf/widgets/bookshelf_nested_page.h"
#include "pages/bookshelf/widgets/workspace_titles.h"
#include "utils/file_util.h"
#include "utils/hive_util.h"
#include "utils/image/image_decode.h"

#include <QBuffer>
#include <QFile>

using namespace bookshelftest;

namespace {

// Runs the writing desk inside its container and paints single cards into images. The desk tests
// wait for the shelf to load, then compare the router's stack and the active tab after taps,
// events and pushes. The card tests need no page: they ask the shared cover cache for a picture,
// wait until it is decoded and compare pixels. The cache answers a first request before the
// picture is ready, so these tests ask or paint again after waiting. Its counters tell whether
// files were read at all.
class BookshelfDeskTest : public BookshelfTest {
protected:
    BookshelfContainerPage *showContainer()
    {
        container = new BookshelfContainerPage(environment);
        host->setPage(container);
        container->show();
        pump([&] { return desk() && desk()->bookshelfPage()->logic()->hasLoaded(); });
        return container;
    }
    // Null until showContainer has run, and the container itself may not have its workspace yet,
    // which is why the wait above tests the pointer first.
    BookshelfWorkspacePage *desk() const { return container ? container->workspace() : nullptr; }

    BookshelfContainerPage *container = nullptr;
};

TEST_F(BookshelfDeskTest, HomeRequestPopsToTheDeskAndShowsTheBooks)
{
    seedGroup(QStringLiteral("g"), QStringLiteral("组"), 1);
    showContainer();
    EXPECT_EQ(desk()->activeTab(), BookshelfWorkspacePage::Tab::bookshelf);
    // The group is the one thing on the shelf, so the first item opens the group page on top of
    // the desk.
    desk()->bookshelfPage()->tapItem(desk()->bookshelfPage()->logic()->shelfItems().first());
    pump([&] { return container->router()->stack().size() == 2; });
    EXPECT_EQ(container->router()->currentRoute(), QStringLiteral("/bookGroup"));
    // Switches the desk while the group page covers it. The home request then has two things to
    // undo: the pushed page and the memo tab.
    desk()->showMemo();
    EXPECT_EQ(desk()->activeTab(), BookshelfWorkspacePage::Tab::memo);

    eventBus.fire(BookshelfHomeRequestedEvent{});
    pump([&] { return container->router()->stack().size() == 1; });
    EXPECT_EQ(container->router()->stack(), QStringList{QStringLiteral("/")});
    EXPECT_EQ(desk()->activeTab(), BookshelfWorkspacePage::Tab::bookshelf);
    EXPECT_TRUE(desk()->bookshelfPage()->isActive());
    eventBus.fire(BookshelfHomeRequestedEvent{});
    pump();
    EXPECT_EQ(container->router()->stack().size(), 1) << "at home already: nothing happens";
}

TEST_F(BookshelfDeskTest, MemoIsBuiltOnceAndOnlyWhileLocalContentMayOpen)
{
    showContainer();
    // While opening is refused, the request for the memo is dropped: the tab stays where it was
    // and no page is built. It isn't remembered either, so the memo has to be asked for again.
    environment->canOpen = false; // a guest's data is being merged
    desk()->showMemo();
    EXPECT_EQ(desk()->activeTab(), BookshelfWorkspacePage::Tab::bookshelf);
    EXPECT_FALSE(desk()->memoLoaded());

    environment->canOpen = true;
    desk()->bookshelfPage()->tabs()->memoTab()->tap();
    EXPECT_EQ(desk()->activeTab(), BookshelfWorkspacePage::Tab::memo);
    EXPECT_FALSE(desk()->bookshelfPage()->isActive());
    // The books page stays alive behind the memo but gives up its sync controls while inactive.
    EXPECT_EQ(desk()->bookshelfPage()->syncControls(), nullptr);
    QWidget *memo = desk()->memoPage();
    ASSERT_NE(memo, nullptr);
    desk()->showBookshelf();
    desk()->showMemo();
    EXPECT_EQ(desk()->memoPage(), memo) << "the page built the first time is reused";
    // The active tab ignores taps.
    desk()->showBookshelf();
    // Tapping the tab that is already shown must not switch to the other one.
    desk()->bookshelfPage()->tabs()->bookshelfTab()->tap();
    EXPECT_EQ(desk()->activeTab(), BookshelfWorkspacePage::Tab::bookshelf);
}

TEST_F(BookshelfDeskTest, NestedRoutesAndUnknownNames)
{
    showContainer();
    struct Case {
        QString route;
        QString shown;
    };
    const Case cases[] = {
        {QStringLiteral("/bookTrash"), QStringLiteral("/bookTrash")},
        {QStringLiteral("/bookSort"), QStringLiteral("/bookSort")},
        {QStringLiteral("/bookBatchEdit"), QStringLiteral("/bookBatchEdit")},
        {QStringLiteral("/somewhereElse"), QStringLiteral("/")},
    };
    for (const Case &c : cases) {
        // Push is started without waiting for it to finish; the size of the stack tells when the
        // page has arrived.
        core::spawnDetached(container->push(c.route, QString()), QStringLiteral("test"));
        pump([&] { return container->router()->stack().size() == 2; });
        EXPECT_EQ(container->router()->currentRoute(), c.shown) << c.route.toStdString();
        // An unknown name still pushes a page: the stack grows to 2, with a second workspace on
        // top shown as the root route.
        if (c.shown == QLatin1String("/")) {
            EXPECT_NE(dynamic_cast<BookshelfWorkspacePage *>(container->router()->currentPage()), nullptr);
        } else {
            auto *page = dynamic_cast<BookshelfNestedPage *>(container->router()->currentPage());
            ASSERT_NE(page, nullptr) << c.route.toStdString();
            page->backTitle()->button()->tap(); // back to the desk
        }
        // The workspace shown for an unknown name has no back title to tap, so this call takes it
        // off. After a tap on the back title it must do no harm.
        container->popToDesk();
        // The next round waits for a stack of 2, so a page left over from this one would satisfy
        // that wait too early.
        pump([&] { return container->router()->stack().size() == 1; });
    }
}

class BookCardTest : public BookshelfTest {
protected:
    // Paints until every picture the card needs is decoded.
    QImage paintCard(const ShelfItem &item, QSize size = QSize(120, 160))
    {
        QImage image;
        // The first paint requests the pictures and the wait lets them be decoded; a later paint
        // can then show them. The condition round > 0 forces a second paint even if nothing is
        // pending after the first. The limit of 50 keeps a picture that never arrives from looping
        // for ever.
        for (int round = 0; round < 50; ++round) {
            image = QImage(size, QImage::Format_ARGB32_Premultiplied);
            // A new QImage has undefined pixels, so it is filled before the card is drawn over it.
            image.fill(Qt::white);
            QPainter p(&image);
            BookListItemWidget(item).paint(p, QRectF(QPointF(0, 0), QSizeF(size)), {});
            // Ends the painting before events run and before the image is replaced in the next
            // round.
            p.end();
            if (BookCoverImageCache::instance().pendingCount() == 0 && round > 0) break;
            pump([] { return BookCoverImageCache::instance().pendingCount() == 0; });
        }
        return image;
    }
};

TEST_F(BookCardTest, ACoverOutsideTheCoversFolderIsNeverRead)
{
    const QString secret = FileUtil::absolutePathFromSandBox(QStringLiteral("secret.png"));
    {
        QFile file(secret);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(pictureBytes(Qt::red, "PNG"));
    }
    auto &cache = BookCoverImageCache::instance();
    const QSize size(60, 80);
    // Fetches the default cover at the same size, to compare with later. The first request may
    // return a null pixmap, so the wait keeps asking until there is a picture.
    const QImage fallback = [&] {
        QPixmap p = cache.preset(QStringLiteral("book_cover_01"), size, {});
        pump([&] { return !(p = cache.preset(QStringLiteral("book_cover_01"), size, {})).isNull(); });
        return p.toImage();
    }();
    // The same file is named by absolute path, by relative path, by climbing out of the covers
    // folder and as a file URL. The last entry is a resource URL, which is refused as a cover path
    // as well.
    for (const QString &cover : {secret, QStringLiteral("secret.png"), QStringLiteral("vrek_images/../secret.png"),
                                 QStringLiteral("file://") + secret, QStringLiteral("qrc:/assets/images/book/book_cover_04.png")}) {
        EXPECT_FALSE(EditBookLogic::isLocalCoverPath(cover)) << cover.toStdString();
        bool ready = false;
        QPixmap shown = cache.cover(cover, QString(), size, [&] { ready = true; });
        // The default cover is already decoded, so it may come back at once without the callback;
        // either sign ends the wait.
        pump([&] { return ready || !shown.isNull(); });
        shown = cache.cover(cover, QString(), size, {});
        EXPECT_EQ(shown.toImage(), fallback) << cover.toStdString() << ": the default cover, not the file";
    }
    // Equal pixels alone would not show that the file was left unopened; the read counter does.
    EXPECT_EQ(cache.localFileReads(), 0);

    // A file of the covers folder is shown.
    const QString stored = run(FileUtil::saveFileToSandBox(pictureBytes(Qt::blue, "PNG"), QStringLiteral("cover_1.jpg"),
                                                           QStringLiteral("vrek_images")));
    // PNG bytes are stored under a .jpg name and still have to be shown, so the picture isn't
    // judged by its extension.
    bool ready = false;
    QPixmap shown = cache.cover(stored, QString(), size, [&] { ready = true; });
    pump([&] { return ready; });
    shown = cache.cover(stored, QString(), size, {});
    EXPECT_EQ(shown.toImage().pixelColor(30, 40), QColor(Qt::blue));
    // One read serves both requests: the second is answered from the cache.
    EXPECT_EQ(cache.localFileReads(), 1);
}

TEST_F(BookCardTest, ACoverFromTheNetworkIsDecodedAtTheCardsSizeOffTheWindowThread)
{
    fake::Service service;
    // The picture has the card's 3:4 shape but 50 times its width and height. At four bytes a
    // pixel it would take 48,000,000 bytes in full and 19,200 at 60 by 80.
    service.route("GET", "/img/cover.png", fake::Reply::bytes(200, pictureBytes(Qt::blue, "PNG", QSize(3000, 4000)), "image/png"));
    const QString url = service.baseUrl() + QStringLiteral("/img/cover.png");
    auto &cache = BookCoverImageCache::instance();
    const QSize size(60, 80);
    // Compared with the value after the load, because decodes before this point may have been
    // counted already.
    const int decodesBefore = imagedecode::uiThreadDecodes();
    bool ready = false;
    QPixmap shown = cache.cover(url, QString(), size, [&] { ready = true; });
    // The download runs on real sockets while the image cache's time-outs run on virtual
    // time: virtual time stands still meanwhile, so a starved fake service on a loaded
    // machine cannot look like a time-out.
    const auto waitWithoutMovingTime = [this](const std::function<bool()> &done) {
        // This limit of 30 seconds runs on the real clock. Virtual time is not moved here, so a
        // limit set on it would never be reached.
        QDeadlineTimer deadline(30000);
        while (!done()) {
            if (deadline.hasExpired()) return false;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents, 5);
            vt->runPending();
        }
        return true;
    };
    // Stops the test on a time-out, since the checks below would then judge a picture that never
    // came.
    ASSERT_TRUE(waitWithoutMovingTime([&] { return ready; }));
    shown = cache.cover(url, QString(), size, {});
    EXPECT_EQ(shown.size(), size);
    EXPECT_EQ(shown.toImage().pixelColor(30, 40), QColor(Qt::blue));
    EXPECT_EQ(ImageCacheUtil::memoryCacheCount(), 0) << "a full-size copy of the picture is held";
    EXPECT_EQ(imagedecode::uiThreadDecodes(), decodesBefore);

    // A file past the picture cap is not taken.
    run(HiveUtil().setInt(QString::fromLatin1(CompatibleImageCacheManager::kMaxDownloadBytesKey), 1024));
    const QString stored = run(FileUtil::saveFileToSandBox(pictureBytes(Qt::blue, "PNG", QSize(400, 400)),
                                                           QStringLiteral("cover_2.png"), QStringLiteral("vrek_images")));
    ready = false;
    shown = cache.cover(stored, QString(), size, [&] { ready = true; });
    // The callback comes even though the file is refused, so a card waiting for it is repainted
    // with the default cover.
    ASSERT_TRUE(pump([&] { return ready; }));
    shown = cache.cover(stored, QString(), size, {});
    EXPECT_NE(shown.toImage().pixelColor(30, 40), QColor(Qt::blue)) << "the default cover";
}

TEST_F(BookCardTest, GroupCardsShowUpToFourThumbnails)
{
    // Builds the group in memory with no database behind it. The books use a preset cover, so no
    // file or download is needed.
    auto groupOf = [](int books) {
        auto group = std::make_shared<GroupEntity>();
        group->id = QStringLiteral("g");
        group->name = QStringLiteral("组");
        for (int i = 0; i < books; ++i) {
            auto book = std::make_shared<BookEntity>();
            book->id = QStringLiteral("b%1").arg(i);
            book->name = QStringLiteral("书");
            book->coverPreset = QStringLiteral("book_cover_04");
            group->bookList << book;
        }
        return group;
    };
    // A place without a thumbnail shows this colour, so a differing pixel at a thumbnail's centre
    // counts as a picture.
    const QColor dark = BookListItemWidget::kGroupColor;
    // Thumbnail centres: (5 + w/2, 5 + h/2) with w = (120 − 15) / 2, h = (160 − 15) / 2.
    const QPoint thumbs[4] = {{31, 41}, {88, 41}, {31, 118}, {88, 118}};
    // For a card of 120 by 160, w is 52.5 and h is 72.5. The first centre is 31.25, 41.25; the
    // second column adds w and a gap of 5, giving 88.75, and the second row gives 118.75. The
    // points above are these without their fractions, so another card size needs new ones.
    struct Case {
        int books;
        int thumbnails;
    };
    for (const Case &c : {Case{5, 4}, Case{1, 1}, Case{0, 0}}) {
        const QImage card = paintCard(ShelfItem(groupOf(c.books)));
        int shown = 0;
        for (const QPoint &at : thumbs)
            if (card.pixelColor(at) != dark) ++shown;
        EXPECT_EQ(shown, c.thumbnails) << c.books << " books";
        // The count doesn't say which place is filled, so a single book is also checked to be in
        // the first.
        if (c.thumbnails == 1) EXPECT_NE(card.pixelColor(thumbs[0]), dark) << "at the top left";
    }
}

TEST_F(BookCardTest, DarkCardsAreTranslucentAndLightOnesCastAShadow)
{
    auto book = std::make_shared<BookEntity>();
    book->id = QStringLiteral("b");
    book->name = QStringLiteral("书名");
    book->coverPreset = QStringLiteral("book_cover_01");
    const QSize size(120, 160);
    auto paintOn = [&](QColor background) {
        // Twenty pixels wider and higher than the card, so that a shadow falling outside it can be
        // seen.
        QImage image(QSize(140, 180), QImage::Format_ARGB32_Premultiplied);
        // The first round requests the cover and the later ones paint it once decoded. The image
        // is filled anew each time, as translucent paint would otherwise build up over the rounds.
        for (int round = 0; round < 3; ++round) {
            image.fill(background);
            QPainter p(&image);
            BookListItemWidget(ShelfItem(book)).paint(p, QRectF(QPointF(0, 0), QSizeF(size)), {});
            p.end();
            pump([] { return BookCoverImageCache::instance().pendingCount() == 0; });
        }
        return image;
    };
    const QImage light = paintOn(Qt::white);
    // The card covers x from 0 to 119 and y from 0 to 159, so this point is just outside its
    // corner.
    EXPECT_NE(light.pixelColor(121, 161), QColor(Qt::white)) << "a shadow beyond the bottom right corner";
    settleTheme(true);
    // The same dark card is painted on two backgrounds. An opaque one would give the same pixel
    // both times.
    const QImage onBlack = paintOn(Qt::black);
    const QImage onWhite = paintOn(Qt::white);
    EXPECT_NE(onBlack.pixelColor(60, 150), onWhite.pixelColor(60, 150)) << "the background shows through";
    EXPECT_EQ(onWhite.pixelColor(121, 161), QColor(Qt::white)) << "no shadow";
    // Puts back the light theme that the first half of the test was painted with.
    settleTheme(false);
}

} // namespace
