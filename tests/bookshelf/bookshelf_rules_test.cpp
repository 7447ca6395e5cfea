// The grid rule, the preset covers and the card texts: plain computations, tested as
// tables.

#include "pages/bookshelf/logics/bookshelf_grid.h"
#include "pages/bookshelf/widgets/book_list_item_widget.h"
#include "utils/book_cover_util.h"

#include <QFile>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// Checks pure functions against expected values: the geometry BookshelfGrid derives from a width,
// BookCoverUtil's preset names and text styles, and the static text helpers of BookListItemWidget.
// The tests share no state and need neither database nor page, so they can run in any order. Two
// of them go further than a table: one tries a cut title at many column heights, the other paints
// into an image and compares pixels. Where a loop streams its input into an assertion, that text
// tells which row failed.
TEST(BookshelfGridRule, ColumnsGapAndCardWidthFollowTheWidth)
{
    struct Case {
        double width;
        int columns;
        double gap;
        double cardWidth;
    };
    // Every row adds up to its width. At 565, 3 cards of 115 and 4 gaps of 55 give 345 + 220; at
    // 1000, 6 cards of 124 2/3 and 7 gaps of 36 give 748 + 252. There is one gap more than there
    // are cards, because both edges have one too. From 900 to 940 the five columns stay and the
    // gap moves from 50 to 55.
    const Case cases[] = {
        {565, 3, 55, 115},
        {900, 5, 50, 120},
        {940, 5, 55, 122},
        {1000, 6, 36, 124.0 + 2.0 / 3.0},
    };
    for (const Case &c : cases) {
        const BookshelfGrid grid = BookshelfGrid::forWidth(c.width);
        EXPECT_EQ(grid.columns, c.columns) << c.width;
        EXPECT_DOUBLE_EQ(grid.gap, c.gap) << c.width;
        // The card width is what remains after the gaps, divided by the columns, so a width such
        // as 748 / 6 has no exact double and is compared within a tolerance.
        EXPECT_NEAR(grid.cardWidth, c.cardWidth, 1e-9) << c.width;
        // Cells 15 : 26, cards 3 : 4, the row filled exactly by cards and gaps.
        EXPECT_NEAR(grid.cellHeight(), grid.cardWidth * 26 / 15, 1e-6);
        EXPECT_NEAR(grid.cardHeight(), grid.cardWidth * 4 / 3, 1e-9);
        EXPECT_NEAR(grid.columns * grid.cardWidth + (grid.columns + 1) * grid.gap, c.width, 1e-9);
    }
}

TEST(BookshelfGridRule, NarrowWidthsEndWithAtLeastOneColumn)
{
    // 350 would alternate between two gaps and 100 grow its gap for ever.
    for (double width : {350.0, 184.0, 100.0, 1.0, 0.0}) {
        // Only lower limits hold here: at width 0 a column with a positive card width cannot fit
        // the row. The card width must stay above 0 because both heights are multiples of it.
        const BookshelfGrid grid = BookshelfGrid::forWidth(width);
        EXPECT_GE(grid.columns, 1) << width;
        EXPECT_GT(grid.cardWidth, 0) << width;
        EXPECT_GE(grid.gap, 0) << width;
    }
}

TEST(BookshelfGridRule, CellsAreFoundUnderThePointerButNotInGaps)
{
    const BookshelfGrid grid = BookshelfGrid::forWidth(565);
    // Indexes start at 0, so this is the middle one of the three cells in the first row.
    const QRectF second = grid.cellRect(1);
    EXPECT_EQ(grid.cellAt(second.center(), 5), 1);
    // The point keeps the height of the cell's centre and lies 10 into the 55 wide gap, so only
    // its horizontal position can cause the -1.
    EXPECT_EQ(grid.cellAt(QPointF(second.left() - 10, second.center().y()), 5), -1) << "the gap";
    // The second argument is the number of cells in use. Index 4 still has a rectangle, but with 4
    // cells the last one that can be hit is 3.
    EXPECT_EQ(grid.cellAt(grid.cellRect(4).center(), 4), -1) << "past the last cell";
    // With three columns, cell 3 opens the second row: 25 above the first row, a cell height of
    // 115 * 26 / 15 = 199.33, and 10 between the rows, about 234.33 together.
    EXPECT_DOUBLE_EQ(grid.cellRect(3).top(), 25 + grid.cellHeight() + 10);
}

TEST(BookCoverUtil, PresetsResolveAndCarryTheirTextColours)
{
    EXPECT_EQ(BookCoverUtil::presets().size(), 10);
    EXPECT_EQ(BookCoverUtil::presets().first(), QStringLiteral("book_cover_01"));
    EXPECT_EQ(BookCoverUtil::presets().last(), QStringLiteral("book_cover_10"));
    struct Case {
        QString name;
        QString resolved;
        bool lightText;
    };
    // A name has to match a preset exactly. Number 11 is past the ten presets and book_cover_1
    // lacks its leading zero, so both fall back to book_cover_01 and its dark text.
    const Case cases[] = {
        {QStringLiteral("book_cover_04"), QStringLiteral("book_cover_04"), true},
        {QStringLiteral("book_cover_07"), QStringLiteral("book_cover_07"), true},
        {QStringLiteral("book_cover_09"), QStringLiteral("book_cover_09"), true},
        {QStringLiteral("book_cover_10"), QStringLiteral("book_cover_10"), false},
        {QStringLiteral("book_cover_11"), QStringLiteral("book_cover_01"), false},
        {QStringLiteral("book_cover_1"), QStringLiteral("book_cover_01"), false},
        {QString(), QStringLiteral("book_cover_01"), false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(BookCoverUtil::resolvePreset(c.name), c.resolved) << c.name.toStdString();
        // The path and palette functions get the unresolved name, so the fallback must happen
        // inside each of them and not only in resolvePreset.
        EXPECT_EQ(BookCoverUtil::assetPath(c.name), QStringLiteral("assets/images/book/") + c.resolved + QStringLiteral(".png"));
        EXPECT_TRUE(QFile::exists(BookCoverUtil::resourcePath(c.name))) << "the picture is built in";
        const BookCoverTextPalette palette = BookCoverUtil::textPalette(c.name);
        EXPECT_EQ(palette.color, c.lightText ? QColor(0xF3, 0xEB, 0xDD) : QColor(0x28, 0x28, 0x34));
        // Dark text has no shadows at all, so an index into the list is valid only for the light
        // presets.
        EXPECT_EQ(palette.shadows.size(), c.lightText ? 2 : 0);
    }
    const BookCoverTextStyle style = BookCoverUtil::textStyle(QStringLiteral("book_cover_04"), 600, 11);
    EXPECT_EQ(style.font.pixelSize(), 11);
    // The weight is passed as a plain number; 600 is the value of QFont::DemiBold.
    EXPECT_EQ(style.font.weight(), QFont::DemiBold);
    EXPECT_DOUBLE_EQ(style.letterSpacing, 5);
    EXPECT_EQ(style.shadows[0], (BookCoverTextShadow{QColor(0, 0, 0, 0xAA), QPointF(0, 1), 2.5}));
}

TEST(BookListItemTexts, TitleIsCutAtTenUnitsWithoutSplittingACharacter)
{
    const QString emoji = QString::fromUcs4(U"\U0001F409"); // two units
    struct Case {
        QString name;
        QString shown;
    };
    // The limit counts UTF-16 units. Ten units stay as they are, and an eleventh brings the mark.
    // Nine characters and the emoji make 11 units: a cut at ten would halve the surrogate pair, so
    // the emoji stays whole and the mark appears only if something follows it.
    const Case cases[] = {
        {QStringLiteral("一二三四五六七八九十"), QStringLiteral("一二三四五六七八九十")},
        {QStringLiteral("一二三四五六七八九十壹"), QStringLiteral("一二三四五六七八九十~")},
        {QStringLiteral("一二三四五六七八九") + emoji + QStringLiteral("尾"), QStringLiteral("一二三四五六七八九") + emoji + QStringLiteral("~")},
        {QStringLiteral("一二三四五六七八九") + emoji, QStringLiteral("一二三四五六七八九") + emoji},
        {QString(), QString()},
    };
    for (const Case &c : cases) EXPECT_EQ(BookListItemWidget::coverTitle(c.name), c.shown) << c.name.toStdString();
    EXPECT_EQ(BookListItemWidget::coverAuthor(QString()), QStringLiteral(" 著"));
    EXPECT_EQ(BookListItemWidget::coverAuthor(QStringLiteral("青衫")), QStringLiteral("青衫 著"));
}

// A long title is cut to ten units and "~"; on a cover whose column holds the ten units
// exactly, the "~" would open the next column alone, a stray sign at the cover's top.
// Whatever the cover's height, the mark ends a column that holds title characters.
TEST(BookListItemTexts, TheCutMarkNeverStandsAloneAtTheTopOfAColumn)
{
    const BookCoverTextStyle cover = BookCoverUtil::textStyle(QStringLiteral("book_cover_04"), 600, 11);
    const VerticalTextStyle style{cover.font, cover.color, cover.letterSpacing};
    const QString shown = BookListItemWidget::coverTitle(QStringLiteral("一二三四五六七八九十壹贰叁"));
    ASSERT_EQ(shown, QStringLiteral("一二三四五六七八九十~"));
    int shortened = 0;
    // A step of 0.5 is exact in binary, so the loop meets both ends, 401 heights in all.
    for (double height = 60; height <= 260; height += 0.5) {
        const QString title = BookListItemWidget::fittedCoverTitle(shown, height, style, 1000);
        ASSERT_TRUE(title.endsWith(QLatin1Char('~'))) << height;
        const QList<QPointF> at = VerticalText(title, height, style).characterPositions();
        ASSERT_GE(at.size(), 2);
        // The mark stands alone when it sits at the top of a column and the character before it
        // has another x, that is, belongs to another column. This needs two positions, hence the
        // assertion above.
        const bool alone = at.last().y() == 0 && at.last().x() != at[at.size() - 2].x();
        EXPECT_FALSE(alone) << "column height " << height << ": " << title.toStdString();
        // The one change allowed is to give up the tenth character, which leaves nine and the
        // mark.
        if (title != shown) {
            ++shortened;
            EXPECT_EQ(title, QStringLiteral("一二三四五六七八九~")) << height;
        }
    }
    EXPECT_GT(shortened, 0) << "no height put the mark alone: the case is not covered";
    // A title that is not cut is painted whole.
    EXPECT_EQ(BookListItemWidget::fittedCoverTitle(QStringLiteral("长夜将明"), 150, style, 1000),
              QStringLiteral("长夜将明"));
}

TEST(BookListItemTexts, HiddenMarksOfBooksAndGroups)
{
    auto book = [](bool own, bool group) {
        auto b = std::make_shared<BookEntity>();
        b->visibilityHidden = own;
        b->groupVisibilityHidden = group;
        return ShelfItem(b);
    };
    auto group = [](bool hidden) {
        auto g = std::make_shared<GroupEntity>();
        g->visibilityHidden = hidden;
        return ShelfItem(g);
    };
    // A book's own mark wins over its group's: hidden in both ways, it gets the label of a book
    // hidden by itself.
    EXPECT_EQ(BookListItemWidget::visibilityLabel(book(true, true)), QStringLiteral("已隐藏"));
    EXPECT_EQ(BookListItemWidget::visibilityLabel(book(false, true)), QStringLiteral("随组隐藏"));
    EXPECT_EQ(BookListItemWidget::visibilityLabel(book(false, false)), QString());
    EXPECT_EQ(BookListItemWidget::visibilityLabel(group(true)), QStringLiteral("已隐藏"));
    EXPECT_EQ(BookListItemWidget::visibilityLabel(group(false)), QString());
}

} // namespace

namespace {

// The book dialog's preview (151 × 201) with its preset text painted on nothing.
QImage previewText(const BookListItemWidget::PresetText &text, const QString &preset)
{
    // The format needs an alpha channel and the fill must be transparent, because the caller
    // recognises painted pixels by an alpha above 0.
    QImage image(151, 201, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    BookListItemWidget::paintPresetText(p, QRectF(0, 0, 151, 201), preset, text);
    return image;
}

} // namespace

// Paints the preview twice, with the title and without it, and uses the second picture as a mask:
// what is painted only in the first belongs to the title. Comparing the outermost pixels of both
// texts then shows whether their columns meet, without knowing how the title was wrapped.
TEST(BookListItemTexts, ThePreviewsTitleWrapsAndIsCutBeforeItMeetsTheAuthor)
{
    const QString title = QStringLiteral("一二三四五六七八九十壹贰叁肆伍陆柒捌玖拾甲乙丙丁戊己庚辛壬癸子丑寅卯辰巳午未申酉");
    ASSERT_EQ(title.size(), 40);
    // The light palette's shadows reach a little beyond the glyphs.
    for (const QString &preset : {QStringLiteral("book_cover_01"), QStringLiteral("book_cover_04")}) {
        for (const QString &author : {QStringLiteral("作者名 著"), QString(40, QChar(0x6587)) + QStringLiteral(" 著")}) {
            SCOPED_TRACE((preset + QLatin1Char(' ') + author).toStdString());
            BookListItemWidget::PresetText both;
            both.title = title;
            both.author = author;
            both.inset = 12;
            both.top = 15;
            both.titleSize = 15;
            both.authorSize = 10;
            both.columnHeight = 120;
            BookListItemWidget::PresetText authorOnly = both;
            authorOnly.title.clear();
            const QImage whole = previewText(both, preset);
            const QImage authorAlone = previewText(authorOnly, preset);
            // The author's columns, and every pixel the title adds to them.
            int authorLeft = whole.width();
            int titleLeft = whole.width();
            // Stays -1 if no title pixel is found, which the assertion after the loops tells apart
            // from a title at x = 0.
            int titleRight = -1;
            for (int y = 0; y < whole.height(); ++y) {
                for (int x = 0; x < whole.width(); ++x) {
                    const bool ofAuthor = qAlpha(authorAlone.pixel(x, y)) > 0;
                    if (ofAuthor) authorLeft = std::min(authorLeft, x);
                    // Shadows count like glyphs, since any alpha above 0 is enough.
                    if (qAlpha(whole.pixel(x, y)) > 0 && !ofAuthor) {
                        titleLeft = std::min(titleLeft, x);
                        titleRight = std::max(titleRight, x);
                    }
                }
            }
            ASSERT_GE(titleRight, 0) << "no title drawn";
            // Integer division makes 151 / 2 = 75, so the author may begin at x = 71 at the
            // earliest.
            EXPECT_GE(authorLeft, 151 / 2 - 4) << "the author keeps to its half";
            EXPECT_LT(titleRight, authorLeft) << "the title runs into the author's columns";
            // The inset is 12, so a title that starts at the left edge leaves paint before x = 20.
            EXPECT_LT(titleLeft, 20);
        }
    }
}
