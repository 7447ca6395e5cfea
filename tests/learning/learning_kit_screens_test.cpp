// The learning controls together in both appearances, for a person to look at:
// build/shots/learning_kit_{light,dark}.png.

#include "learning_fixture.h"

#include "pages/learning/learning_style.h"
#include "pages/learning/article/learning_article_rows.h"
#include "pages/learning/books/learning_book_views.h"
#include "pages/learning/kit/learning_buttons.h"
#include "pages/learning/kit/learning_dialog_top_bar.h"
#include "pages/learning/kit/learning_pager.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace learningtest {
namespace {

// Adds nothing to the fixture but a suite name of its own. The case below makes no expectations;
// its result is the two pictures.
class LearningKitScreensTest : public LearningFixture {};

// A panel on the dialog decoration.
class DecoratedPanel final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // Drawn 16 px inside the widget so that the shadow has room within it. The column laid on
        // the panel uses the same margin of 16 and so starts at the edge of the decoration.
        LearningStyle::paintDecoration(p, QRectF(rect()).adjusted(16, 16, -16, -16), LearningStyle::dialogDecoration());
    }
};

// Makes one article row's data. `i` has to be a single digit from 1 to 9, as the date puts it
// behind a fixed 0: 3 gives 2026-11-03 08:30.
LearningArticleSummaryEntity article(int i, bool inBook)
{
    LearningArticleSummaryEntity a;
    a.id = i;
    // The second article carries markup in its title, to show in the picture that tags are not
    // interpreted.
    a.title = i == 2 ? QStringLiteral("<b>标题里的标签原样显示</b>") : QStringLiteral("第%1讲：让人物在冲突里立起来").arg(i);
    a.channelName = QStringLiteral("人物");
    a.publishedAt = QStringLiteral("2026-11-0%1 08:30").arg(i);
    if (inBook) {
        a.bookId = 5;
        a.bookTitle = QStringLiteral("人物塑造十讲");
    }
    return a;
}

LearningBookSummaryEntity book(int i)
{
    LearningBookSummaryEntity b;
    b.id = i;
    b.title = QStringLiteral("网文节奏训练营 第%1册").arg(i);
    b.sectionName = QStringLiteral("写作技巧");
    b.channelName = QStringLiteral("节奏");
    // Odd numbers get a long summary and even ones an empty text, so the rows for books 2 and 3
    // show both layouts.
    b.summary = i % 2 ? QStringLiteral("从开篇钩子到章末悬念，拆解连载节奏的十二个关键位置，配有练习与范例，适合日更作者。")
                      : QString();
    b.articleCount = 12;
    b.viewCount = 3400 + i;
    b.favoriteCount = 120;
    // Only book 1, the one in the header, is shown as a favourite.
    b.favorited = i == 1;
    return b;
}

TEST_F(LearningKitScreensTest, KitShots)
{
    window->resize(1280, 1080);
    for (const bool dark : {false, true}) {
        // Set before the controls are built, because the page colour is copied into the palette
        // below and would not follow a later change.
        setDark(dark);
        auto *kit = new QWidget;
        // A plain widget paints its palette's window colour only with this on; otherwise the page
        // colour set below would not show.
        kit->setAutoFillBackground(true);
        QPalette pal = kit->palette();
        pal.setColor(QPalette::Window, ThemeUtil::pageBgColor());
        kit->setPalette(pal);
        auto *columns = new QHBoxLayout(kit);
        columns->setContentsMargins(16, 16, 16, 16);
        columns->setSpacing(16);

        auto *left = new DecoratedPanel;
        auto *leftColumn = new QVBoxLayout(left);
        leftColumn->setContentsMargins(16, 16, 16, 16);
        leftColumn->setSpacing(0);
        // The last value puts the button in its loading state, so the top bar is pictured with a
        // refresh under way.
        auto *refresh = new LearningIconButton({QStringLiteral("assets/svgs/arrow_circle_double.svg"), QStringLiteral("刷新"),
                                                [] {}, true});
        leftColumn->addWidget(new LearningDialogTopBar({QStringLiteral("人物塑造十讲"), QStringLiteral("learning_book_detail"),
                                                        QStringLiteral("assets/svgs/learning_book.svg"), {refresh}}));
        leftColumn->addWidget(new LearningBookHeader(book(1), [] {}, [] {}));
        leftColumn->addWidget(new LearningArticleListItem(article(1, true), [] {}, [] {}));
        leftColumn->addWidget(new LearningArticleListItem(article(2, false), [] {}, [] {}));
        // Article 3 has a book but an empty last callback, the third variant after one with a book
        // and callback and one without a book.
        leftColumn->addWidget(new LearningArticleListItem(article(3, true), [] {}, {}));
        leftColumn->addWidget(new LearningBookListItem(book(2), [] {}));
        leftColumn->addWidget(new LearningBookListItem(book(3), [] {}));
        leftColumn->addStretch(1);
        // Page 2 of 5: 48 items at ten a page fill four pages and part of a fifth. Both chevrons
        // have somewhere to go.
        leftColumn->addWidget(new LearningPager({PageEntity(2, 10, 5, 48, nlohmann::ordered_json::array()), false, [](int) {}}));
        auto *buttons = new QHBoxLayout;
        // The row shows each kind of button with an action and without one, and the primary one
        // loading as well.
        buttons->addWidget(new LearningPrimaryButton({QStringLiteral("收藏"), [] {}, false}));
        buttons->addWidget(new LearningPrimaryButton({QStringLiteral("收藏"), [] {}, true}));
        buttons->addWidget(new LearningPrimaryButton({QStringLiteral("不可用"), {}, false}));
        buttons->addWidget(new LearningPlainButton({QStringLiteral("取消"), [] {}}));
        buttons->addWidget(new LearningPlainButton({QStringLiteral("不可用"), {}}));
        buttons->addWidget(new LearningIconButton({QStringLiteral("assets/svgs/close.svg"), QStringLiteral("关闭"), [] {}, false}));
        buttons->addWidget(new LearningIconButton({QStringLiteral("assets/svgs/close.svg"), QStringLiteral("关闭"), {}, false}));
        buttons->addStretch(1);
        leftColumn->addSpacing(8);
        leftColumn->addLayout(buttons);
        columns->addWidget(left, 5);

        auto *right = new QVBoxLayout;
        QList<LearningBookSummaryEntity> books;
        for (int i = 1; i <= 7; ++i) books << book(i);
        right->addWidget(new LearningBookGrid(books, {}));
        // The same grid without books, for its placeholder.
        right->addWidget(new LearningBookGrid({}, {}));
        right->addStretch(1);
        columns->addLayout(right, 4);

        // Replaces and deletes the kit of the previous round, so each appearance is drawn by newly
        // built controls.
        showPage(kit);
        shoot(QStringLiteral("learning_kit_%1").arg(dark ? QStringLiteral("dark") : QStringLiteral("light")));
    }
    // The appearance is kept in the settings store, so it is put back to light for whatever runs
    // next.
    setDark(false);
}

} // namespace
} // namespace learningtest
