// The split preview and catalogue as widgets over a real controller: where the split
// markers stand, what a click on one does, renaming and merging, remembered scroll
// positions, the catalogue's short-chapter flag, its rows under text scaling and the
// scroll that keeps the selected row in view.

#include "split_fixture.h"

#include "pages/book/split/chapter_split_buttons.h"
#include "pages/book/split/chapter_split_catalog.h"
#include "pages/book/split/chapter_split_logic.h"
#include "pages/book/split/chapter_split_preview.h"

#include <QListView>
#include <QScrollBar>

namespace chaptersplit {
namespace {

class ChapterSplitPreviewTest : public SplitTest {
protected:
    void TearDown() override
    {
        preview.reset();
        catalog.reset();
        ChapterSplitCatalog::setTextScaleFactor(1.0);
        if (logic) logic->dispose();
        SplitTest::TearDown();
    }
    void open(const QString &text)
    {
        ChapterEntity chapter = chapterRecord(QStringLiteral("c1"), QStringLiteral("b1"), QStringLiteral("原章"), text);
        logic = ChapterSplitLogic::create(chapter);
        run(logic->loaded());
        preview = std::make_unique<ChapterSplitPreview>(logic);
        preview->resize(900, 600);
        preview->show();
        pump();
    }
    // The offsets of the pieces of the shown segment that carry a marker.
    QList<int> markers() const
    {
        QList<int> at;
        for (const auto &piece : preview->body()->pieces())
            if (piece.marker) at << piece.start;
        return at;
    }
    std::shared_ptr<ChapterSplitLogic> logic;
    std::unique_ptr<ChapterSplitPreview> preview;
    std::unique_ptr<ChapterSplitCatalog> catalog;
};

TEST_F(ChapterSplitPreviewTest, MarkersStandOnlyBeforeParagraphsThatFollowBodyText)
{
    // A heading, blank lines, two paragraphs, then a paragraph long enough to be cut.
    const QString longLine = QString(4500, QChar(u'字'));
    const QString text = QStringLiteral("第一章 起\n\n\n甲段。\n乙段。\n") + longLine + QStringLiteral("\n丙段。");
    open(text);
    // One heading only: the dialog opens in the manual mode; the headings mode moves it
    // into the title.
    logic->changeMode(ChapterSplitMode::headings);
    ASSERT_TRUE(run(logic->regenerate()));
    pump();
    ASSERT_EQ(logic->segments().size(), 1);
    ASSERT_TRUE(logic->segments()[0].heading.has_value());
    const int second = int(text.indexOf(QStringLiteral("乙段")));
    const int third = second + 4;
    const int last = int(text.indexOf(QStringLiteral("丙段")));
    // Not on the first paragraph (after only the heading and blank lines), nor on the
    // cuts inside the long line.
    EXPECT_EQ(markers(), (QList<int>{second, third, last}));
    EXPECT_TRUE(preview->body()->pieces()[0].heading);

    // A click adds a point there and selects the new segment.
    ASSERT_TRUE(preview->body()->clickMarkerAt(third));
    ASSERT_EQ(logic->segments().size(), 2);
    EXPECT_EQ(logic->selectedIndex(), 1);
    EXPECT_EQ(logic->segments()[1].start, third);
    // Drawn but inert while a draft is pending.
    logic->select(0);
    logic->setStartText(QStringLiteral("5"));
    pump();
    EXPECT_FALSE(markers().isEmpty());
    EXPECT_FALSE(preview->body()->isEditable());
    EXPECT_FALSE(preview->body()->clickMarkerAt(second));
    EXPECT_EQ(logic->segments().size(), 2);
    EXPECT_FALSE(preview->renameButton()->isEnabled());
    EXPECT_TRUE(preview->nextButton()->isEnabled());
}

TEST_F(ChapterSplitPreviewTest, MergingIsOfferedFromTheSecondSegmentAndMovesUnderTheTitleWhenNarrow)
{
    open(QStringLiteral("第一章\n甲。\n第二章\n乙。\n第三章\n丙。"));
    ASSERT_EQ(logic->segments().size(), 3);
    EXPECT_FALSE(preview->mergeButton()->isVisible());
    logic->select(1);
    pump();
    EXPECT_TRUE(preview->mergeButton()->isVisible());
    EXPECT_FALSE(preview->mergeOnOwnLine());
    preview->resize(599, 600);
    pump();
    EXPECT_TRUE(preview->mergeOnOwnLine());
    preview->mergeButton()->click();
    EXPECT_EQ(logic->segments().size(), 2);
    EXPECT_EQ(logic->selectedIndex(), 0);
}

TEST_F(ChapterSplitPreviewTest, RenamesThroughTheDialogRulesAndDropsAMovedSegment)
{
    struct Case {
        QString entry;
        bool valid;
    };
    const QString emoji = QStringLiteral("😀");
    const QList<Case> cases = {
        {QString(40, QChar(u'名')), true},
        {QString(41, QChar(u'名')), false},
        {QStringLiteral("   "), false},
        {QString(39, QChar(u'名')) + emoji, true}, // the emoji counts as one
        {QString(40, QChar(u'名')) + emoji, false},
        {QStringLiteral("  新名  "), true},
    };
    for (const Case &c : cases) EXPECT_EQ(ChapterSplitRenameDialog::isValid(c.entry), c.valid) << c.entry.toStdString();

    open(QStringLiteral("第一章\n甲。\n第二章\n乙。"));
    std::optional<core::Completer<std::optional<QString>>> pending;
    preview->setAsker([&](QString) -> QCoro::Task<std::optional<QString>> {
        core::Completer<std::optional<QString>> answer;
        pending = answer;
        co_return co_await answer;
    });
    logic->select(1);
    pump();
    preview->renameButton()->click();
    ASSERT_TRUE(pending.has_value());
    pending->complete(QStringLiteral("新名"));
    pump();
    EXPECT_EQ(logic->segments()[1].title, QStringLiteral("新名"));
    // The same title after trimming changes nothing.
    preview->renameButton()->click();
    pending->complete(std::optional<QString>(QStringLiteral("新名")));
    pump();
    EXPECT_EQ(logic->titles().size(), 1);
    // The segment moves while the dialog is open: the answer is dropped.
    pending.reset();
    preview->renameButton()->click();
    ASSERT_TRUE(pending.has_value());
    logic->addBoundary(int(logic->chapter().content.indexOf(QStringLiteral("甲"))));
    pending->complete(QStringLiteral("迟到的名字"));
    pump();
    for (const auto &segment : logic->segments()) EXPECT_NE(segment.title, QStringLiteral("迟到的名字"));
}

TEST_F(ChapterSplitPreviewTest, ComingBackToASegmentRestoresItsScroll)
{
    QString text = QStringLiteral("第一章\n");
    for (int i = 0; i < 200; ++i) text += QStringLiteral("甲段落的正文，第%1段。\n").arg(i);
    text += QStringLiteral("第二章\n乙。");
    open(text);
    ASSERT_EQ(logic->segments().size(), 2);
    preview->body()->setScrollValue(300);
    logic->select(1);
    pump();
    EXPECT_EQ(preview->body()->scrollValue(), 0);
    logic->select(0);
    pump();
    EXPECT_EQ(preview->body()->scrollValue(), 300);
}

TEST_F(ChapterSplitPreviewTest, TheCatalogueFlagsShortChaptersScalesRowsAndRevealsTheSelection)
{
    QString text;
    for (int i = 0; i < 40; ++i) text += QStringLiteral("第%1章\n").arg(i + 1) + QString(i == 0 ? 99 : 100, QChar(u'字')) + u'\n';
    open(text);
    ASSERT_EQ(logic->segments().size(), 40);
    catalog = std::make_unique<ChapterSplitCatalog>(logic);
    catalog->resize(ChapterSplitCatalog::kWidth, 400);
    catalog->setExpanded(true);
    catalog->show();
    pump();
    EXPECT_EQ(catalog->rowDetail(0), QStringLiteral("99字 · 请检查短章"));
    EXPECT_TRUE(catalog->isRowWarning(0));
    EXPECT_EQ(catalog->rowDetail(1), QStringLiteral("100字"));
    EXPECT_FALSE(catalog->isRowWarning(1));

    QScrollBar *bar = catalog->list()->verticalScrollBar();
    const int h = catalog->rowExtent();
    EXPECT_EQ(h, 64);
    const int v = catalog->list()->viewport()->height();
    // The last row: its bottom at the bottom edge.
    logic->select(39);
    catalog->revealNow();
    EXPECT_EQ(bar->value(), std::min(bar->maximum(), 40 * h - v));
    // A row above the visible part: its top at the top edge.
    logic->select(10);
    catalog->revealNow();
    EXPECT_EQ(bar->value(), 10 * h);
    // A row fully in view: nothing moves.
    logic->select(11);
    catalog->revealNow();
    EXPECT_EQ(bar->value(), 10 * h);

    ChapterSplitCatalog::setTextScaleFactor(2.0);
    catalog->rebuild();
    EXPECT_GT(catalog->rowExtent(), 64);
    EXPECT_EQ(catalog->rowExtent(), ChapterSplitCatalog::rowExtentFor(2.0));
    EXPECT_EQ(catalog->list()->visualRect(catalog->list()->model()->index(1, 0)).height(), catalog->rowExtent());
}

TEST_F(ChapterSplitPreviewTest, ALongChapterIsMeasuredInSlicesWithTheReadPieceKeptInPlace)
{
    QString text;
    for (int i = 0; i < 2000; ++i) text += QString(100, QChar(u'字')) + u'\n';
    open(text);
    ChapterSplitPreviewBody *body = preview->body();
    const int pieces = int(body->pieces().size());
    ASSERT_GT(pieces, 1000);
    // Opened and settled: every piece measured.
    EXPECT_TRUE(pump([&] { return body->measuredPieces() == pieces; }));

    // Read from a piece far down; a narrower window measures what is in view at once and
    // the rest in slices, between which the UI thread is free.
    const int read = pieces / 2;
    body->setScrollValue(body->pieceTop(read));
    ASSERT_EQ(body->scrollValue(), body->pieceTop(read));
    preview->resize(700, 600);
    QCoreApplication::sendPostedEvents();
    EXPECT_LT(body->measuredPieces(), pieces / 4);
    EXPECT_EQ(body->scrollValue(), body->pieceTop(read));
    EXPECT_TRUE(pump([&] { return body->measuredPieces() == pieces; }));
    // The pieces above were measured after it, yet it stays at the top of the view.
    EXPECT_EQ(body->scrollValue(), body->pieceTop(read));
    // Narrower lines wrap more: the piece moved down the list.
    EXPECT_GT(body->pieceTop(read), 0);
}

} // namespace
} // namespace chaptersplit
