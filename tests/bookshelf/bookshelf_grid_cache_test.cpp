// The shelf's grid draws each card once into a picture and copies it on later paints:
// the copy must look like the card drawn directly, a changed book must be drawn again,
// and a cover decoded after the first paint must replace the placeholder.

#include "bookshelf_fixture.h"

#include "pages/bookshelf/widgets/book_cover_image_cache.h"
#include "pages/bookshelf/widgets/book_list_item_widget.h"
#include "pages/bookshelf/widgets/bookshelf_grid_view.h"

#include <QPainter>

using namespace bookshelftest;

namespace {

class BookshelfGridCacheTest : public BookshelfTest {
protected:
    static BookEntityPtr book(const QString &id, const QString &name, const QString &preset)
    {
        auto b = std::make_shared<BookEntity>();
        b->id = id;
        b->name = name;
        b->author = QStringLiteral("青衫");
        b->coverPreset = preset;
        return b;
    }
    BookshelfGridView *showGrid(const QList<ShelfItem> &items)
    {
        grid = new BookshelfGridView;
        host->setPage(grid);
        grid->setItems(items, true);
        grid->show();
        settle();
        return grid;
    }
    // Paints until no cover is being decoded.
    void settle()
    {
        for (int round = 0; round < 20; ++round) {
            grid->viewport()->repaint();
            pump();
            if (BookCoverImageCache::instance().pendingCount() == 0 && round > 0) break;
            pump([] { return BookCoverImageCache::instance().pendingCount() == 0; });
        }
        grid->viewport()->repaint();
    }
    QImage shown() const { return grid->viewport()->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied); }
    // The card of `cell` drawn directly over the grid's own background, as the grid did
    // before it kept pictures.
    QImage drawnDirectly(int cell) const
    {
        QImage image = shown();
        const QRectF card = grid->cardRectOfCell(cell);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The background under the card and its shadow, taken from an empty stretch of the grid.
        p.fillRect(card.adjusted(-6, -6, 6, 6), image.pixelColor(2, 2));
        BookListItemWidget(*grid->itemOfCell(cell)).paint(p, card, {});
        return image;
    }
    static int largestDifference(const QImage &a, const QImage &b, const QRect &area)
    {
        int worst = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
                worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                  std::abs(qBlue(p) - qBlue(q))});
            }
        return worst;
    }

    BookshelfGridView *grid = nullptr;
};

TEST_F(BookshelfGridCacheTest, CardsAreDrawnOnceAndTheirCopiesLookLikeTheCard)
{
    for (const bool dark : {false, true}) {
        settleTheme(dark);
        showGrid({book(QStringLiteral("a"), QStringLiteral("长夜将明"), QStringLiteral("book_cover_02")),
                  book(QStringLiteral("b"), QStringLiteral("山河故人"), QStringLiteral("book_cover_05")),
                  book(QStringLiteral("c"), QStringLiteral("一二三四五六七八九十壹贰叁"), QStringLiteral("book_cover_07"))});
        const QImage image = shown();
        for (int cell = 1; cell <= 3; ++cell) {
            const QRect area = grid->cardRectOfCell(cell).toAlignedRect().adjusted(-4, -4, 4, 4);
            EXPECT_LE(largestDifference(image, drawnDirectly(cell), area), 2) << "cell " << cell << " dark " << dark;
            // The cover picture, not the grey placeholder, fills the card's middle.
            const QColor middle = image.pixelColor(grid->cardRectOfCell(cell).center().toPoint());
            EXPECT_NE(middle, ThemeUtil::imagePlaceholderColor()) << "cell " << cell;
        }

        // Later paints (a hover, a whole repaint) copy the pictures.
        const int drawn = grid->cardsDrawn();
        grid->setHoveredCell(1);
        grid->viewport()->repaint();
        grid->setHoveredCell(-1);
        grid->viewport()->repaint();
        EXPECT_EQ(grid->cardsDrawn(), drawn);

        // A renamed book is drawn again, the others are not.
        QList<ShelfItem> items = grid->items();
        items[1] = ShelfItem(book(QStringLiteral("b"), QStringLiteral("山河故人续"), QStringLiteral("book_cover_05")));
        grid->setItems(items, true);
        settle();
        EXPECT_EQ(grid->cardsDrawn(), drawn + 1);
        EXPECT_LE(largestDifference(shown(), drawnDirectly(2), grid->cardRectOfCell(2).toAlignedRect()), 2);
        host->setPage(nullptr);
        delete grid;
    }
    settleTheme(false);
}

TEST_F(BookshelfGridCacheTest, ACoverDecodedAfterTheFirstPaintReplacesThePlaceholder)
{
    BookCoverImageCache::instance().clear();
    grid = new BookshelfGridView;
    host->setPage(grid);
    const BookEntityPtr hidden = book(QStringLiteral("h"), QStringLiteral("藏书"), QStringLiteral("book_cover_03"));
    hidden->visibilityHidden = true;
    grid->setItems({book(QStringLiteral("a"), QStringLiteral("长夜将明"), QStringLiteral("book_cover_03")), hidden}, false);
    grid->show();
    grid->viewport()->repaint();
    const QPoint middle = grid->cardRectOfCell(0).center().toPoint();
    EXPECT_EQ(shown().pixelColor(middle), ThemeUtil::imagePlaceholderColor()) << "the cover is still being decoded";
    // The hidden mark is there before the cover: the corner of the hidden book's card is
    // not the placeholder's, the other card's is.
    const QPointF corner(BookListItemWidget::kRadius + 6, BookListItemWidget::kRadius + 6);
    const auto cornerOf = [&](int cell) {
        const QImage image = shown();
        const QRect area = QRectF(grid->cardRectOfCell(cell).topLeft() + corner, QSizeF(12, 8)).toAlignedRect();
        int differing = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (image.pixelColor(x, y) != ThemeUtil::imagePlaceholderColor()) ++differing;
        return differing;
    };
    EXPECT_EQ(cornerOf(0), 0);
    EXPECT_GT(cornerOf(1), 0) << "the hidden mark";
    // Nothing but the cover's arrival asks for the next paint.
    pump([] { return BookCoverImageCache::instance().pendingCount() == 0; });
    pump();
    EXPECT_NE(shown().pixelColor(middle), ThemeUtil::imagePlaceholderColor());
}

TEST_F(BookshelfGridCacheTest, TheCopiedShadowEqualsItsShapesAtTheNearestPixelAtEveryRatio)
{
    struct Case {
        QPointF at;
        double ratio;
    };
    const Case cases[] = {{{10, 10}, 1}, {{10.25, 10.5}, 1}, {{7.8, 12.1}, 1}, {{10, 10}, 2}, {{9.3, 11.6}, 2}};
    for (const Case &c : cases) {
        const auto painted = [&](bool copied) {
            QImage image(QSize(160, 200) * c.ratio, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(c.ratio);
            image.fill(Qt::white);
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            const QRectF card(c.at, QSizeF(119.2, 158.9));
            // The copy lands on the whole device pixel nearest the card.
            const QPointF snapped(std::round(c.at.x() * c.ratio) / c.ratio, std::round(c.at.y() * c.ratio) / c.ratio);
            if (copied) BookListItemWidget::paintShadow(p, card);
            else BookListItemWidget::paintShadowShapes(p, QRectF(snapped, card.size()));
            return image;
        };
        const QImage copy = painted(true);
        const QImage shapes = painted(false);
        EXPECT_LE(largestDifference(copy, shapes, copy.rect()), 1) << c.at.x() << "," << c.at.y() << " at " << c.ratio;
        EXPECT_NE(copy.pixelColor(QPoint(int((c.at.x() + 120) * c.ratio), int((c.at.y() + 160) * c.ratio))),
                  QColor(Qt::white))
            << "a shadow beyond the bottom right corner";
        // A second copy comes from the picture and still lands in the same place.
        EXPECT_EQ(painted(true), copy);
    }
}

TEST_F(BookshelfGridCacheTest, CardKeysFollowWhatTheCardShows)
{
    const auto a = book(QStringLiteral("a"), QStringLiteral("书"), QStringLiteral("book_cover_01"));
    const QString key = BookshelfGridView::cardKey(ShelfItem(a));
    EXPECT_EQ(BookshelfGridView::cardKey(ShelfItem(book(QStringLiteral("a"), QStringLiteral("书"), QStringLiteral("book_cover_01")))), key);
    struct Case {
        const char *what;
        std::function<void(BookEntity &)> change;
    };
    const Case cases[] = {
        {"name", [](BookEntity &b) { b.name = QStringLiteral("书二"); }},
        {"author", [](BookEntity &b) { b.author = QStringLiteral("别人"); }},
        {"preset", [](BookEntity &b) { b.coverPreset = QStringLiteral("book_cover_02"); }},
        {"cover", [](BookEntity &b) { b.cover = QStringLiteral("vrek_images/x.png"); }},
        {"hidden", [](BookEntity &b) { b.visibilityHidden = true; }},
        {"hidden with its group", [](BookEntity &b) { b.groupVisibilityHidden = true; }},
    };
    for (const Case &c : cases) {
        auto changed = std::make_shared<BookEntity>(*a);
        c.change(*changed);
        EXPECT_NE(BookshelfGridView::cardKey(ShelfItem(changed)), key) << c.what;
    }
    // A group's card shows its first four covers.
    auto group = std::make_shared<GroupEntity>();
    group->id = QStringLiteral("g");
    group->name = QStringLiteral("组");
    group->bookList << a;
    const QString groupKey = BookshelfGridView::cardKey(ShelfItem(group));
    auto other = std::make_shared<GroupEntity>(*group);
    other->bookList = {book(QStringLiteral("a"), QStringLiteral("书"), QStringLiteral("book_cover_09"))};
    EXPECT_NE(BookshelfGridView::cardKey(ShelfItem(other)), groupKey);
}

} // namespace
