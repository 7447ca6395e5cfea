// The learning controls offscreen: the pager's visibility, chevrons, jump box and
// loading state; the meta row's book link; the book grid's columns; the buttons'
// enabled state; the style's colours; service text shown as plain text.

#include "learning_fixture.h"
#include "log_capture.h"

#include "pages/learning/learning_style.h"
#include "pages/learning/article/learning_article_rows.h"
#include "pages/learning/books/learning_book_views.h"
#include "pages/learning/kit/learning_buttons.h"
#include "pages/learning/kit/learning_dialog_top_bar.h"
#include "pages/learning/kit/learning_pager.h"

#include "widget/cached_image.h"
#include "widget/dialog_layer/app_hud.h"
#include "widget/centered_single_line_text_field.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

namespace learningtest {
namespace {

// Places single controls on a bare page and drives them with real mouse and key events.
class LearningKitTest : public LearningFixture {
protected:
    // Clicks the middle of the widget, so it needs a size by then, and delivers posted events so
    // that the effect can be checked on return.
    void click(QWidget *w)
    {
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        advance(0);
    }
    // Gives the controls a parent the size of the window. The page owns them and goes with the
    // window or with the next page, so the tests delete nothing.
    QWidget *holder()
    {
        auto *content = new QWidget;
        content->resize(window->size());
        showPage(content);
        return content;
    }
};

// A page of ten with no items in it, as the pager works from the figures alone. Whether the three
// figures agree is up to the caller.
PageEntity pageOf(int current, int pages, int total)
{
    return PageEntity(current, 10, pages, total, nlohmann::ordered_json::array());
}

TEST_F(LearningKitTest, ThePagerHidesWithoutItemsAndAsksForPagesWithinRange)
{
    QWidget *content = holder();
    QList<int> asked;
    auto *pager = new LearningPager({pageOf(1, 1, 0), false, [&](int p) { asked << p; }}, content);
    pager->setGeometry(0, 0, 900, 48);
    EXPECT_TRUE(pager->isHidden()) << "totalCount 0 hides it even with one page";
    EXPECT_EQ(pager->height(), 0) << "and it takes no room";
    // No page at all hides the pager just as a total of 0 does.
    pager->setParams({std::nullopt, false, [&](int p) { asked << p; }});
    EXPECT_TRUE(pager->isHidden());

    pager->setParams({pageOf(1, 1, 4), false, [&](int p) { asked << p; }});
    // Given its size again because the hidden pager had taken its height down to 0.
    pager->setGeometry(0, 0, 900, 48);
    EXPECT_FALSE(pager->isHidden());
    EXPECT_EQ(pager->totalLabel()->text(), QStringLiteral("共 4 条"));
    EXPECT_EQ(pager->pageCountLabel()->text(), QStringLiteral("/ 1 页"));
    EXPECT_FALSE(pager->previousButton()->isActive()) << "page 1 of 1";
    EXPECT_FALSE(pager->nextButton()->isActive());

    pager->setParams({pageOf(5, 5, 48), false, [&](int p) { asked << p; }});
    EXPECT_TRUE(pager->previousButton()->isActive());
    EXPECT_FALSE(pager->nextButton()->isActive()) << "the last page";
    click(pager->previousButton());
    // Page 5 less one. The pager asks and does not move by itself: the box still shows 5 until new
    // params arrive.
    EXPECT_EQ(asked, QList<int>{4});
    EXPECT_EQ(pager->jumpField()->text(), QStringLiteral("5")) << "the box shows the current page";

    struct Jump {
        QString typed;
        std::optional<int> asks;
    };
    pager->setParams({pageOf(3, 5, 48), false, [&](int p) { asked << p; }});
    // From page 3 of 5, 7 is cut to the last page and 0 raised to the first. 3 is already shown
    // and an empty box names no page, so neither asks for anything.
    for (const Jump &j : {Jump{"7", 5}, Jump{"0", 1}, Jump{"3", {}}, Jump{"", {}}}) {
        asked.clear();
        pager->jumpField()->lineEdit()->setText(j.typed);
        click(pager->jumpButton());
        EXPECT_EQ(asked, j.asks ? QList<int>{*j.asks} : QList<int>{}) << j.typed.toStdString();
    }
    // Enter in the box jumps too.
    asked.clear();
    pager->jumpField()->lineEdit()->setText(QStringLiteral("2"));
    QTest::keyClick(pager->jumpField()->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(asked, QList<int>{2});

    // Digits only.
    pager->jumpField()->lineEdit()->clear();
    // The keys are typed one by one, since text set from code would not go through the same checks
    // on input; the letter and the dash are refused.
    QTest::keyClicks(pager->jumpField()->lineEdit(), QStringLiteral("4a-"));
    EXPECT_EQ(pager->jumpField()->text(), QStringLiteral("4"));

    // A typed number not submitted gives way to the current page at the next rebuild.
    pager->setParams({pageOf(2, 5, 48), false, [&](int p) { asked << p; }});
    // New params write the current page into the box, even over something typed, and leave the
    // cursor behind its one digit.
    EXPECT_EQ(pager->jumpField()->text(), QStringLiteral("2"));
    EXPECT_EQ(pager->jumpField()->lineEdit()->cursorPosition(), 1);

    // Loading: everything off, the box included, and a jump does nothing.
    asked.clear();
    pager->setParams({pageOf(2, 5, 48), true, [&](int p) { asked << p; }});
    EXPECT_FALSE(pager->previousButton()->isActive());
    EXPECT_FALSE(pager->nextButton()->isActive());
    EXPECT_FALSE(pager->jumpButton()->isActive());
    EXPECT_FALSE(pager->jumpField()->isEnabled());
    click(pager->previousButton());
    // Called past the disabled button, to show that jump() itself holds back while loading.
    pager->jump();
    EXPECT_TRUE(asked.isEmpty());
}

TEST_F(LearningKitTest, AJumpBoxThatNamesNoPageShowsAToast)
{
    QWidget *content = holder();
    auto *pager = new LearningPager({pageOf(1, 3, 25), false, [](int) {}}, content);
    pager->setGeometry(0, 0, 900, 48);
    pager->jumpField()->lineEdit()->clear();
    pager->jump();
    // Gives the toast time to come up before the current one is read.
    advance(50);
    auto *toast = dynamic_cast<AppHudToast *>(DialogLayer::currentToast().content());
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->message(), QStringLiteral("请输入正确页码"));
}

// The first half takes a row that meets all three conditions and the second breaks them one at a
// time.
TEST_F(LearningKitTest, TheBookLinkNeedsACallbackABookIdAndATitle)
{
    QWidget *content = holder();
    LearningArticleSummaryEntity article;
    article.bookId = 8;
    article.bookTitle = QStringLiteral("人物塑造十讲");
    article.channelName = QStringLiteral("人物");
    article.publishedAt = QStringLiteral("2026-11-02");
    int taps = 0;
    auto *withLink = new LearningArticleMetaRow(article, [&] { ++taps; }, content);
    withLink->setGeometry(0, 0, 600, 24);
    withLink->show();
    ASSERT_TRUE(withLink->bookLink());
    // The row puts the title in 《》 itself, and the same form goes into the name read out by
    // assistive tools.
    EXPECT_EQ(withLink->bookLink()->shownText(), QStringLiteral("《人物塑造十讲》"));
    EXPECT_EQ(withLink->bookLink()->textColor(), LearningStyle::accentColor());
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(withLink->bookLink());
    ASSERT_TRUE(node);
    EXPECT_EQ(node->role(), QAccessible::Button);
    EXPECT_EQ(node->text(QAccessible::Name), QStringLiteral("打开书籍《人物塑造十讲》"));
    click(withLink->bookLink());
    EXPECT_EQ(taps, 1);

    struct Case {
        const char *what;
        std::optional<qint64> bookId;
        QString title;
        bool callback;
    };
    // Each case spoils one condition and keeps the others. The id is spoiled in two ways, as 0 and
    // as missing, and a title of two blanks counts as none.
    for (const Case &c : {Case{"book id 0", 0, QStringLiteral("十讲"), true}, Case{"no book id", {}, QStringLiteral("十讲"), true},
                          Case{"blank title", 8, QStringLiteral("  "), true}, Case{"no callback", 8, QStringLiteral("十讲"), false}}) {
        LearningArticleSummaryEntity a = article;
        a.bookId = c.bookId;
        a.bookTitle = c.title;
        // An empty function stands for no callback; a lambda that does nothing would still count
        // as one.
        auto *row = new LearningArticleMetaRow(a, c.callback ? std::function<void()>([] {}) : std::function<void()>(), content);
        EXPECT_FALSE(row->bookLink()) << c.what;
        // Without the link the book's title is gone from the row altogether, leaving the channel
        // and the date.
        EXPECT_EQ(row->plainText(), QStringLiteral("人物 · 2026-11-02")) << c.what;
    }
    LearningArticleSummaryEntity bare;
    bare.channelName = QStringLiteral("  ");
    // Neither a usable channel, a date nor a book is left to show, so the row falls back to a
    // fixed text.
    EXPECT_EQ((new LearningArticleMetaRow(bare, {}, content))->plainText(), QStringLiteral("独立文章"));
}

TEST_F(LearningKitTest, ServiceTextShowsLiterally)
{
    QWidget *content = holder();
    LearningArticleSummaryEntity article;
    // Markup that a label left to detect its own format would render as rich text, with a picture
    // read from the local disk.
    article.title = QStringLiteral("<b>x</b><img src=\"file:///etc/passwd\">");
    auto *row = new LearningArticleListItem(article, [] {}, {}, content);
    row->setGeometry(0, 0, 700, LearningArticleListItem::kHeight);
    row->show();
    EXPECT_EQ(row->titleLabel()->textFormat(), Qt::PlainText);
    EXPECT_TRUE(row->titleLabel()->text().startsWith(QStringLiteral("<b>x</b>")));

    LearningBookSummaryEntity book;
    book.title = QStringLiteral("<b>x</b>");
    // A local file in place of a web address, to see that the cover does not load it.
    book.coverUrl = QStringLiteral("file:///etc/passwd");
    auto *item = new LearningBookListItem(book, [] {}, content);
    item->setGeometry(0, 100, 700, item->height());
    item->show();
    EXPECT_EQ(item->titleLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(item->titleLabel()->text(), QStringLiteral("<b>x</b>"));
    // None of the counts was set; each reads as 0 instead of being left out.
    EXPECT_EQ(item->countsLabel()->text(), QStringLiteral("0 篇 · 浏览 0 · 收藏 0"));
    // Gives the cover time in which it could have started loading.
    advance(50);
    EXPECT_NE(item->cover()->state(), CachedImage::State::loaded) << "only web addresses load";

    auto *bar = new LearningDialogTopBar({QStringLiteral("<i>书</i>"), QStringLiteral("learning_book"),
                                          QStringLiteral("assets/svgs/learning_book.svg"), {}},
                                         content);
    EXPECT_EQ(bar->titleLabel()->textFormat(), Qt::PlainText);
}

TEST_F(LearningKitTest, TheGridHoldsThreeToSixColumnsAndShowsAPlaceholderWhenEmpty)
{
    // The widths 680 and 1020 both come to 170 px a column. 400 would have room for fewer at that
    // rate and stays at 3; 1200 and 2000 would have room for more and stay at 6.
    for (const auto &[width, columns] : QList<std::pair<int, int>>{{400, 3}, {509, 3}, {680, 4}, {1020, 6}, {1200, 6}, {2000, 6}})
        EXPECT_EQ(LearningBookGrid::columnsFor(width), columns) << width;

    QWidget *content = holder();
    QList<LearningBookSummaryEntity> books(8);
    for (int i = 0; i < books.size(); ++i) {
        books[i].id = i + 1;
        books[i].title = QStringLiteral("书%1").arg(i + 1);
    }
    std::optional<qint64> tapped;
    auto *grid = new LearningBookGrid(books, [&](const LearningBookSummaryEntity &b) { tapped = b.id; }, content);
    // The height follows from the width, so it is asked of the grid for the same 1200 px.
    grid->setGeometry(0, 0, 1200, grid->heightForWidth(1200));
    grid->show();
    advance(0);
    EXPECT_EQ(grid->columns(), 6);
    const QRect first = grid->cards().at(0)->geometry();
    // A card is 0.82 times as wide as it is high. The tolerance takes up the rounding to whole
    // pixels.
    EXPECT_NEAR(double(first.width()) / first.height(), 0.82, 0.01);
    // At six columns index 6 is the first card of the next row, one card height and a gap of 16
    // further down.
    EXPECT_EQ(grid->cards().at(6)->geometry().top(), first.height() + 16) << "the seventh starts the second row";
    // Index 2 holds the book with id 3, so the callback must get the book of the card clicked.
    click(grid->cards().at(2));
    EXPECT_EQ(tapped, 3);

    auto *empty = new LearningBookGrid({}, {}, content);
    // An empty grid still takes up room, 190 px for its placeholder.
    EXPECT_EQ(empty->heightForWidth(800), 190);
    ASSERT_TRUE(empty->emptyPlaceholder());
}

TEST_F(LearningKitTest, ABookCardsCoverIsNeverNegativeHoweverSmallTheCard)
{
    // The grid lays cards out narrower than their padding while it settles; the cover then
    // shrinks to nothing instead of asking for a negative size.
    testenv::LogCapture log;
    // The capture above is in place before the card exists, so messages from its first layout are
    // caught too.
    LearningBookSummaryEntity book;
    book.id = 1;
    book.title = QStringLiteral("人物塑造十讲");
    auto *card = new LearningBookCard(book, {}, holder());
    card->show();
    // Takes in no size at all, sizes too small in one direction or in both, and lastly an ordinary
    // card.
    for (const auto &[width, height] :
         QList<std::pair<int, int>>{{0, 0}, {1, 1}, {10, 300}, {11, 40}, {23, 23}, {24, 24}, {40, 12}, {100, 30}, {180, 220}}) {
        card->resize(width, height);
        advance(0);
        const QRect cover = card->coverRect();
        EXPECT_GE(cover.width(), 0) << width << "x" << height;
        EXPECT_GE(cover.height(), 0) << width << "x" << height;
        // An unset width counts as 0 and passes; just a negative one fails.
        EXPECT_GE(card->cover()->params().width.value_or(0), 0) << width << "x" << height;
        EXPECT_GE(card->cover()->params().height.value_or(0), 0) << width << "x" << height;
        EXPECT_EQ(card->cover()->size(), cover.size()) << width << "x" << height;
    }
    // Qt logs this text when a widget is given a negative size, which the rectangles checked above
    // would not reveal by themselves.
    EXPECT_TRUE(log.matching(QStringLiteral("Negative sizes")).isEmpty())
        << log.matching(QStringLiteral("Negative sizes")).join(u'\n').toStdString();
}

TEST_F(LearningKitTest, ButtonsAreEnabledOnlyWithAnActionAndNotWhileLoading)
{
    QWidget *content = holder();
    int taps = 0;
    // Three buttons that differ in one point each: one is loading, one is ready, one has no
    // action.
    auto *loading = new LearningIconButton({QStringLiteral("assets/svgs/close.svg"), QStringLiteral("刷新"), [&] { ++taps; }, true},
                                           content);
    auto *idle = new LearningIconButton({QStringLiteral("assets/svgs/close.svg"), QStringLiteral("刷新"), [&] { ++taps; }, false},
                                        content);
    auto *inert = new LearningIconButton({QStringLiteral("assets/svgs/close.svg"), QStringLiteral("刷新"), {}, false}, content);
    // Moved apart because all three start at the same spot and would cover one another.
    idle->move(50, 0);
    inert->move(100, 0);
    for (QWidget *w : {static_cast<QWidget *>(loading), static_cast<QWidget *>(idle), static_cast<QWidget *>(inert)}) w->show();
    click(loading);
    click(inert);
    EXPECT_EQ(taps, 0) << "a loading or inert button ignores clicks";
    click(idle);
    EXPECT_EQ(taps, 1);
    // The cursor tells the same story as the click: a hand appears just where a click has an
    // effect.
    EXPECT_EQ(loading->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(idle->cursor().shape(), Qt::PointingHandCursor);
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(loading);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->text(QAccessible::Name), QStringLiteral("刷新"));
    // The loading state is reported to assistive tools as disabled, with the name kept.
    EXPECT_TRUE(node->state().disabled);

    auto *primary = new LearningPrimaryButton({QStringLiteral("收藏"), [&] { ++taps; }, false}, content);
    primary->move(0, 50);
    primary->show();
    EXPECT_EQ(primary->fillColor(), ThemeUtil::titleColor());
    auto *busy = new LearningPrimaryButton({QStringLiteral("收藏"), [&] { ++taps; }, true}, content);
    QColor dimmed = ThemeUtil::titleColor();
    // Scales the alpha the title colour already has rather than replacing it, so a translucent
    // colour gets fainter still.
    dimmed.setAlphaF(dimmed.alphaF() * 0.45);
    EXPECT_EQ(busy->fillColor(), dimmed);
    click(primary);
    EXPECT_EQ(taps, 2);
    auto *plain = new LearningPlainButton({QStringLiteral("取消"), {}}, content);
    EXPECT_FALSE(plain->isActive());
}

// Switches the appearance within one test: a colour remembered from the first half would fail in
// the second.
TEST_F(LearningKitTest, TheStyleFollowsTheAppearanceOnEveryCall)
{
    setDark(false);
    EXPECT_EQ(LearningStyle::borderColor(), QColor::fromRgba(0xFFE8ECF2));
    EXPECT_EQ(LearningStyle::softBackgroundColor(), QColor::fromRgba(0xFFF7F8FA));
    EXPECT_EQ(LearningStyle::hoverColor(), QColor::fromRgba(0xFFF8FAFC));
    setDark(true);
    // In the dark the border is the theme's own separator colour, not a fixed value as in the
    // light.
    EXPECT_EQ(LearningStyle::borderColor(), ThemeUtil::containerSeparatorColor());
    EXPECT_EQ(LearningStyle::secondaryTextColor(), QColor::fromRgba(0xFFA5ADBA));
    EXPECT_EQ(LearningStyle::mutedTextColor(), QColor::fromRgba(0xFF8E97A5));
    const LearningDialogDecoration d = LearningStyle::dialogDecoration();
    EXPECT_EQ(d.color, ThemeUtil::containerColor());
    EXPECT_EQ(d.radius, 8);
    EXPECT_EQ(d.shadowColor, QColor(0, 0, 0, 46));
    EXPECT_EQ(d.shadowBlur, 24);
    EXPECT_EQ(d.shadowOffset, QPointF(0, 0));
    // Back to light, since the setting is stored outside this test's widgets.
    setDark(false);
}

TEST_F(LearningKitTest, TheTopBarClosesItsDialogOnce)
{
    int closed = 0;
    // Filled in by the builder when the dialog is shown. The dialog owns the bar, so the pointer
    // is of no use once it has closed.
    LearningDialogTopBar *bar = nullptr;
    DialogOptions options;
    options.tag = QStringLiteral("learning_test_dialog");
    options.onDismiss = [&] { ++closed; };
    options.builder = [&](const DialogHandle &) {
        auto *content = new QWidget;
        content->setFixedSize(500, 300);
        auto *column = new QVBoxLayout(content);
        // The second value is the dialog's tag. It has to equal options.tag, as that is how the
        // bar finds what to close.
        bar = new LearningDialogTopBar({QStringLiteral("我的收藏"), QStringLiteral("learning_test_dialog"),
                                        QStringLiteral("assets/svgs/learning_book.svg"), {}},
                                       content);
        column->addWidget(bar);
        column->addStretch(1);
        return content;
    };
    DialogLayer::show(std::move(options));
    // Gives the dialog time to open; the check on `bar` then shows that the builder has run.
    advance(400);
    ASSERT_TRUE(bar);
    EXPECT_TRUE(DialogLayer::isShowing(QStringLiteral("learning_test_dialog")));
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(bar->closeButton());
    ASSERT_TRUE(node);
    EXPECT_EQ(node->text(QAccessible::Name), QStringLiteral("关闭"));
    click(bar->closeButton());
    // Closing takes time as well, so the layer is asked about the tag after it. The counter shows
    // one dismissal for the one click.
    advance(400);
    EXPECT_FALSE(DialogLayer::isShowing(QStringLiteral("learning_test_dialog")));
    EXPECT_EQ(closed, 1);
}

} // namespace
} // namespace learningtest
