// Character names are the author's own text: the relation graph's title, the relation
// list's focus strip and the character list's tooltips show a name holding markup
// character for character, never as markup (which would also load the file an <img>
// names).

#include "../plain_text/plain_text_probe.h"
#include "relation_graph_support.h"

#include "data/local/mapper/tb_book_character.h"
#include "database/db_test_support.h"
#include "pages/book/characters/list/book_character_list_widget.h"
#include "pages/book/characters/relation_graph/book_character_relation_graph.h"
#include "pages/book/characters/relations/book_character_relation_list_panel.h"
#include "test_env.h"
#include "uikit/ui_fixture.h"
#include "utils/pc_screen_util.h"

#include <QHelpEvent>
#include <QListView>
#include <QVBoxLayout>

using namespace relationgraph;

namespace {

// Holds the steps both tooltip and label tests share. place puts a widget on the fixture's page
// and expectShownAsTyped then scans what it shows, so a widget has to be placed and given its data
// before it is checked.
class CharacterPlainTextTest : public uitest::UiFixture {
protected:
    // The tooltip belongs to the application and not to the page, so it is hidden here before the
    // base fixture takes the window apart. Otherwise a tip raised by one test could still be up in
    // the next.
    void TearDown() override
    {
        QToolTip::hideText();
        UiFixture::TearDown();
    }
    // The first call creates the page's layout and later calls add to it, so a test can stack
    // several widgets on one page. Adding a widget to the layout also makes the page its parent,
    // so the caller does not delete it.
    template<typename W> W *place(W *widget)
    {
        auto *layout = page->layout() ? page->layout() : new QVBoxLayout(page);
        widget->setFixedSize(420, 520);
        layout->addWidget(widget);
        widget->show();
        advance(0);
        return widget;
    }
    static void expectShownAsTyped(const QWidget *root)
    {
        const plaintext::LabelScan scan = plaintext::scanLabels(root);
        // Without this count the markup check below would pass on a widget that shows no name at
        // all.
        EXPECT_GT(scan.showingBait, 0) << "the name is shown somewhere";
        EXPECT_TRUE(scan.readAsMarkup.isEmpty()) << scan.readAsMarkup.join(QLatin1Char('\n')).toStdString();
    }
};

} // namespace

TEST_F(CharacterPlainTextTest, TheRelationPanelsShowANameWithMarkupAsTyped)
{
    const QString name = plaintext::bait();
    // Only the focused character carries the markup; the other has a plain name, so what the scan
    // finds comes from character a.
    const QList<BookCharacterEntity> cast{graphCharacter("a", name), graphCharacter("b", "苏晴")};
    const QList<BookCharacterRelationEntity> relations{graphRelation("r", "a", "b", "师妹", "师兄")};

    // The graph focused on the character: its title names it.
    auto controller = std::make_shared<BookCharacterRelationGraphController>();
    auto *graph = place(new BookCharacterRelationGraphPanel(controller));
    BookCharacterRelationGraphPanel::Params params;
    params.projection = CharacterRelationGraphProjection::build(cast, relations, QStringLiteral("a"), 0);
    // The panel gets the name for its title apart from the projection, which is told the focused
    // character only by id.
    params.focusName = name;
    graph->setParams(std::move(params));
    advance(0);
    expectShownAsTyped(graph);

    // The relation list focused on it: the strip above the list names it.
    auto *list = place(new BookCharacterRelationListPanel);
    // This panel is given only the focused id and has to find the name in the cast itself, a
    // different path from the graph's focusName.
    list->setParams({.characters = cast, .relations = relations, .focusCharacterId = QStringLiteral("a")});
    advance(0);
    ASSERT_TRUE(list->focusStrip()->isVisible());
    // The scan starts at the strip and not at the whole panel, so the name showing in a relation
    // row cannot stand in for the strip.
    expectShownAsTyped(list->focusStrip());
}

namespace {

class CharacterListToolTipTest : public CharacterPlainTextTest {
protected:
    void SetUp() override
    {
        // The base call comes first because it prepares the window and host resized below.
        CharacterPlainTextTest::SetUp();
        window->resize(1200, 860);
        host->resize(window->size());
        PcScreenUtil::instance().setWindowSize(window->size());
        account = dbtest::installAccount();
    }
    // The panel is created without a parent, so no layout or page deletes it. It goes first, while
    // the window and the account source are still there; when a test stops before creating it, the
    // delete acts on null and does nothing.
    void TearDown() override
    {
        delete panel;
        panel = nullptr;
        CharacterPlainTextTest::TearDown();
        AccountSessionSource::install(nullptr);
    }
    std::shared_ptr<SimpleAccountSessionSource> account;
    BookCharacterListWidget *panel = nullptr;
};

} // namespace

TEST_F(CharacterListToolTipTest, ACutNameSummaryOrTagShowsWholeAndAsTyped)
{
    const QString markup = plaintext::bait();
    BookCharacterEntity c = graphCharacter("a", markup + QStringLiteral("林远林远林远林远林远林远林远林远"), 1);
    c.bookId = QStringLiteral("b1");
    c.summary = markup + QStringLiteral("自幼随师父隐居山中，十六岁下山寻访身世，途经客栈卷入一桩旧案。");
    // Two tags make the expected tooltip the joined list, with the separator, and not just the tag
    // that was cut.
    c.setTags({markup + QStringLiteral("身世成谜的主角"), QStringLiteral("正派")});
    dbtest::run(TBBookCharacter(dbtest::unscoped()).createCharacter(c));
    panel = new BookCharacterListWidget(nullptr, QStringLiteral("b1"), false, nullptr);
    panel->resize(300, 700);
    // Replaces the highlight refresh with a coroutine that finishes at once, so loading the list
    // does not depend on that work.
    panel->logic()->refreshHighlights = []() -> QCoro::Task<> { co_return; };
    panel->show();
    // Loading is asynchronous. Waiting for the loading flag alone could succeed before the first
    // load has begun, so rows must have arrived too.
    ASSERT_TRUE(testenv::waitUntil([&] {
        advance(16);
        return !panel->logic()->isLoading() && panel->model()->rowCount() > 0;
    }, 20000));
    advance(100);

    QListView *view = panel->listView();
    // The model mixes header rows with character rows, so the row is searched for and not assumed
    // to be 0. With one character stored, the row found is the one for characters()[0] below.
    int row = -1;
    for (int i = 0; i < panel->model()->rowCount(); ++i)
        if (!panel->model()->rows()[i].header) row = i;
    ASSERT_GE(row, 0);
    const QRect rect = view->visualRect(panel->model()->index(row, 0));
    // Asks the delegate for the boxes it computes for this row, so the points hovered below follow
    // the layout and need no fixed coordinates.
    const BookCharacterRowDelegate::Layout layout = BookCharacterRowDelegate::layoutFor(panel->logic()->characters()[0], rect);
    const struct {
        const char *part;
        QRect box;
        QString whole;
    } parts[] = {
        {"name", layout.name, c.name},
        {"summary", layout.summary, c.summary},
        {"tags", layout.tags, c.tags().join(QStringLiteral("、"))},
    };
    for (const auto &part : parts) {
        SCOPED_TRACE(part.part);
        ASSERT_FALSE(part.box.isEmpty());
        const QPoint at = part.box.center();
        // The event goes straight to the viewport, which is where an item view receives its
        // tooltip events, so no pointer has to rest there and no hover delay has to pass.
        QHelpEvent help(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
        QApplication::sendEvent(view->viewport(), &help);
        // The comparison is made on the text as a reader would see it, while the failure message
        // prints the raw tooltip string, where any escaping is visible.
        EXPECT_EQ(plaintext::shownToolTip(QToolTip::text()), part.whole) << QToolTip::text().toStdString();
        QToolTip::hideText();
    }
}
