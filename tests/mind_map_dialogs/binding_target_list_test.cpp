/*
 * Checks which rows the binding target list shows, which groups it expands and where it scrolls,
 * by driving the widget with new inputs and mouse clicks. The fixture keeps one set of inputs:
 * make() builds the list from it, change() edits it and hands it back through setInputs, and a
 * click on a target does the same through onSelected. The assertions then read the list's model
 * and scroll offset, so make() has to run before the other helpers. The last test needs no widget
 * and compares row lookup with and without the search index.
 */
#include "mind_map_dialogs_books.h"
#include "mind_map_dialogs_fixture.h"

#include "pages/book/mind_maps/dialogs/book_mind_map_binding_target_list.h"

#include <QLabel>
#include <QScrollBar>
#include <QVBoxLayout>

using mmdialogs::MindMapDialogsTest;

namespace {

constexpr auto kChapter = MindMapBindingTargetKind::chapter;
constexpr auto kOutline = MindMapBindingTargetKind::outline;

// The list on the page, 300 high, given inputs the way the binding dialog gives them.
class TargetListTest : public MindMapDialogsTest {
protected:
    void SetUp() override
    {
        MindMapDialogsTest::SetUp();
        catalog = std::make_shared<const MindMapBindingCatalog>(MindMapBindingCatalog::fromBook(mmdialogs::fixtureBook(20)));
    }
    // Leaves the new widget in list for the other helpers. The callback reaches it through that
    // member when a click comes, which is why the callback can be set up before the widget exists.
    BookMindMapBindingTargetList *make(MindMapBindingTargetKind kind, std::optional<QString> selected)
    {
        inputs = {.catalog = catalog, .kind = kind, .searchText = {}, .selectedTargetId = std::move(selected),
                  .onSelected = [this](const MindMapBindingTarget &t) {
                      clicked << t.id();
                      // The dialog answers a click with new inputs.
                      inputs.selectedTargetId = t.id();
                      list->setInputs(inputs);
                  }};
        list = new BookMindMapBindingTargetList(inputs, page);
        list->setGeometry(0, 0, 400, 300);
        list->show();
        advance(16);
        return list;
    }
    void change(const std::function<void(BookMindMapBindingTargetList::Inputs &)> &edit)
    {
        edit(inputs);
        list->setInputs(inputs);
        advance(16);
    }
    // The visible rows as "g:<id>" and "t:<id>".
    QStringList shownRows() const
    {
        // Read from the model, not the viewport, so rows scrolled out of sight count too, while
        // chapters of a collapsed group are absent.
        QStringList rows;
        const auto *model = list->model();
        for (int i = 0; i < model->rowCount(); ++i) {
            const QModelIndex index = model->index(i, 0);
            rows << (index.data(BookMindMapBindingTargetModel::IsGroupRole).toBool() ? QStringLiteral("g:") : QStringLiteral("t:"))
                    + index.data(BookMindMapBindingTargetModel::IdRole).toString();
        }
        return rows;
    }
    // Finds groups as well as targets, since both carry an id under IdRole. -1 means that the row
    // is not in the model, as for a chapter whose group is collapsed.
    int rowOf(const QString &id) const
    {
        const auto *model = list->model();
        for (int i = 0; i < model->rowCount(); ++i)
            if (model->index(i, 0).data(BookMindMapBindingTargetModel::IdRole).toString() == id) return i;
        return -1;
    }
    void clickRow(const QString &id)
    {
        const int row = rowOf(id);
        ASSERT_GE(row, 0) << id.toStdString();
        const QModelIndex index = list->model()->index(row, 0);
        // visualRect is relative to the viewport, so the row has to be scrolled into view before
        // its centre can be clicked. The scroll offset may therefore change before the click does
        // anything.
        list->view()->scrollTo(index);
        advance(0);
        QTest::mouseClick(list->view()->viewport(), Qt::LeftButton, {}, list->view()->visualRect(index).center());
        advance(16);
    }
    // Measured from the top of the viewport, so the value depends on the scroll offset; -1 when
    // nothing is selected or the row is not in the model.
    int selectedTop() const
    {
        const int row = inputs.selectedTargetId ? rowOf(*inputs.selectedTargetId) : -1;
        return row < 0 ? -1 : list->view()->visualRect(list->model()->index(row, 0)).top();
    }

    std::shared_ptr<const MindMapBindingCatalog> catalog;
    BookMindMapBindingTargetList::Inputs inputs;
    BookMindMapBindingTargetList *list = nullptr;
    QStringList clicked;
};

QStringList groupIdsOf(const QStringList &rows)
{
    QStringList groups;
    for (const QString &row : rows)
        if (row.startsWith(QStringLiteral("g:"))) groups << row.mid(2);
    return groups;
}

} // namespace

TEST_F(TargetListTest, OpeningWithoutASelectionExpandsTheFirstGroupAtTheTop)
{
    make(kChapter, std::nullopt);
    const QStringList rows = shownRows();
    ASSERT_EQ(rows.size(), 7 + 20);
    EXPECT_EQ(rows[0], QStringLiteral("g:volume:v1"));
    EXPECT_EQ(rows[1], QStringLiteral("t:v1c1"));
    EXPECT_EQ(groupIdsOf(rows), (QStringList{"volume:v1", "volume:v2", "volume:v3", "volume:v4", "volume:v5", "volume:v6", "ungrouped"}));
    EXPECT_EQ(list->scrollOffset(), 0);
    // With nothing selected there is nothing to scroll to, and the initial scroll stays open for a
    // later selection.
    EXPECT_FALSE(list->initialScrollDone());

    // Row heights, accessible labels.
    const auto *model = list->model();
    QListView *view = list->view();
    EXPECT_EQ(view->visualRect(model->index(0, 0)).height(), 38);
    EXPECT_EQ(view->visualRect(model->index(1, 0)).height(), 52);
    EXPECT_EQ(model->index(0, 0).data(Qt::AccessibleTextRole).toString(), QStringLiteral("第一卷，20章"));
    EXPECT_EQ(model->index(1, 0).data(Qt::AccessibleTextRole).toString(), QStringLiteral("第一卷第1章 夜雨，第一卷 · 第1章"));
    // model is still read after this switch, so the list has to refill its model instead of
    // replacing it.
    change([](auto &in) { in.kind = kOutline; });
    EXPECT_EQ(model->index(0, 0).data(Qt::AccessibleTextRole).toString(), QStringLiteral("作品大纲，1项"));
}

TEST_F(TargetListTest, AFifthVolumeSelectionIsExpandedAndScrolledTo)
{
    make(kChapter, mmdialogs::chapterId(5, 12));
    EXPECT_EQ(list->expandedGroupIds(), QStringList{QStringLiteral("volume:v5")});
    EXPECT_EQ(shownRows().size(), 7 + 20);
    EXPECT_TRUE(list->initialScrollDone());
    // 4 groups, the fifth group's row and 11 chapters above it.
    EXPECT_EQ(list->scrollOffset(), 5 * 38 + 11 * 52 - 76);
    // The row starts at 5 * 38 + 11 * 52 = 762 in the content, and the offset is 686, which leaves
    // 76 above it.
    EXPECT_EQ(selectedTop(), 76);
    // Announced as the selected row.
    const QModelIndexList announced = list->view()->selectionModel()->selectedIndexes();
    ASSERT_EQ(announced.size(), 1);
    EXPECT_EQ(announced[0].data(BookMindMapBindingTargetModel::IdRole).toString(), mmdialogs::chapterId(5, 12));
    // Later rebuilds with the same selection leave the list where the author put it.
    list->view()->verticalScrollBar()->setValue(40);
    change([](auto &in) { in.searchText = QStringLiteral("  "); });
    EXPECT_EQ(list->scrollOffset(), 40);

    // A selection near the end scrolls only as far as the list goes.
    change([](auto &in) { in.selectedTargetId = QStringLiteral("loose2"); });
    // Read after the change, because different rows alter the range. The new selection moves the
    // list although the initial scroll was already done.
    const int max = list->view()->verticalScrollBar()->maximum();
    EXPECT_EQ(list->scrollOffset(), max);
}

TEST_F(TargetListTest, SearchingShowsFlatMatchesAndClearingRestoresTheGroupsWithoutMoving)
{
    make(kChapter, std::nullopt);
    change([](auto &in) { in.searchText = QStringLiteral(" 第3章 "); });
    // The third chapter of every volume, expanded or not, and no group rows.
    EXPECT_EQ(shownRows(), (QStringList{"t:v1c3", "t:v2c3", "t:v3c3", "t:v4c3", "t:v5c3", "t:v6c3"}));
    change([](auto &in) { in.searchText = QStringLiteral("第五卷"); });
    EXPECT_EQ(shownRows().size(), 20);
    // Far enough from 0 to reveal a reset, yet within reach of the grouped list too: that is 7 *
    // 38 + 20 * 52 = 1306 high, of which about 300 show.
    list->view()->verticalScrollBar()->setValue(100);
    const int before = list->scrollOffset();
    change([](auto &in) { in.searchText.clear(); });
    EXPECT_EQ(groupIdsOf(shownRows()).size(), 7);
    EXPECT_EQ(list->expandedGroupIds(), QStringList{QStringLiteral("volume:v1")});
    EXPECT_EQ(list->scrollOffset(), before);

    // Nothing matches.
    change([](auto &in) { in.searchText = QStringLiteral("没有这一章"); });
    EXPECT_EQ(shownRows(), QStringList{});
    EXPECT_EQ(list->emptyText(), QStringLiteral("没有找到相关内容，试试其他关键词"));
    change([](auto &in) { in.searchText.clear(); });
    EXPECT_EQ(list->emptyText(), QString());
}

TEST_F(TargetListTest, ATargetClickedAmongSearchResultsIsShownInItsGroupAfterClearing)
{
    make(kChapter, std::nullopt);
    change([](auto &in) { in.searchText = QStringLiteral("第六卷第3章"); });
    clickRow(QStringLiteral("v6c3"));
    EXPECT_EQ(clicked, QStringList{QStringLiteral("v6c3")});
    EXPECT_FALSE(list->initialScrollDone()) << "no jump while searching";
    change([](auto &in) { in.searchText.clear(); });
    EXPECT_EQ(list->expandedGroupIds(), (QStringList{"volume:v1", "volume:v6"}));
    EXPECT_TRUE(list->initialScrollDone());
    // Above v6c3 lie 6 group rows, the 20 chapters of v1 and 2 of v6: 228 + 1040 + 104 = 1372, so
    // the list has moved to 1296.
    EXPECT_EQ(selectedTop(), 76);
}

TEST_F(TargetListTest, KindSwitchesCollapsingAndComingBack)
{
    const QString selected = mmdialogs::chapterId(3, 2);
    make(kChapter, selected);
    EXPECT_EQ(list->expandedGroupIds(), QStringList{QStringLiteral("volume:v3")});

    // The outline kind, never expanded: its first group.
    change([](auto &in) { in.kind = kOutline; });
    EXPECT_EQ(groupIdsOf(shownRows()), (QStringList{"outline:1", "outline:3", "outline:5", "outline:6"}));
    // Ids of both kinds share one list, in the order in which the groups were opened, and
    // switching the kind drops none of them.
    EXPECT_EQ(list->expandedGroupIds(), (QStringList{"volume:v3", "outline:1"}));
    clickRow(QStringLiteral("outline:5"));
    EXPECT_EQ(list->expandedGroupIds(), (QStringList{"volume:v3", "outline:1", "outline:5"}));
    EXPECT_TRUE(clicked.isEmpty()) << "a group click only toggles";

    // Collapsing the selected target's group hides it; away and back expands it again
    // and scrolls to it.
    change([](auto &in) { in.kind = kChapter; });
    list->view()->verticalScrollBar()->setValue(0);
    // With v3 closed only the 7 group rows are left, 266 high, which fit without scrolling. At
    // offset 0 the selected row would come back at 3 * 38 + 52 = 166, so the 76 checked at the end
    // needs a new scroll.
    clickRow(QStringLiteral("volume:v3"));
    EXPECT_EQ(rowOf(selected), -1);
    change([](auto &in) { in.kind = kOutline; });
    EXPECT_EQ(list->expandedGroupIds(), (QStringList{"outline:1", "outline:5"}));
    change([](auto &in) { in.kind = kChapter; });
    // volume:v3 comes last because collapsing removed it and the return added it again.
    EXPECT_EQ(list->expandedGroupIds(), (QStringList{"outline:1", "outline:5", "volume:v3"}));
    EXPECT_GE(rowOf(selected), 0);
    EXPECT_EQ(selectedTop(), 76);
}

TEST_F(TargetListTest, EmptyTextsPerKind)
{
    BookEntity empty;
    empty.id = QStringLiteral("empty");
    // Has to happen before make(), which puts the catalog pointer into the inputs. The selected id
    // then names no target, and the list must still show its empty text.
    catalog = std::make_shared<const MindMapBindingCatalog>(MindMapBindingCatalog::fromBook(empty));
    make(kChapter, QStringLiteral("anything"));
    struct Case {
        MindMapBindingTargetKind kind;
        QString search;
        QString text;
    };
    // A kind without targets keeps its own message even during a search; the one about other
    // keywords is for a kind that has targets but no match.
    const Case cases[] = {
        {kChapter, {}, "还没有可绑定的章节"},
        {kChapter, "第1章", "还没有可绑定的章节"},
        {kOutline, {}, "还没有可绑定的大纲"},
        {kOutline, "设定", "还没有可绑定的大纲"},
    };
    for (const Case &c : cases) {
        change([&](auto &in) {
            in.kind = c.kind;
            in.searchText = c.search;
        });
        EXPECT_EQ(list->emptyText(), c.text);
        EXPECT_EQ(list->model()->rowCount(), 0);
    }
    // The text takes the muted colour of the theme shown now.
    auto *label = list->findChild<QLabel *>(QStringLiteral("bindingTargetListEmpty"));
    ASSERT_NE(label, nullptr);
    for (bool dark : {true, false}) {
        useDarkMode(dark);
        EXPECT_EQ(label->palette().color(QPalette::WindowText), ThemeUtil::mutedTextColor());
    }
}

TEST(BindingSearchIndex, MatchesWhatEachTargetMatches)
{
    BookEntity book = mmdialogs::fixtureBook(12);
    // A title with outer blanks and mixed case, so that the index is held against matches() on
    // both points.
    book.outlineList << mmdialogs::makeChapter(QStringLiteral("o9"), QStringLiteral("  Hero ARC  "), 2);
    const MindMapBindingCatalog catalog = MindMapBindingCatalog::fromBook(book);
    const auto index = BookMindMapBindingSearchIndex::build(catalog);
    const QSet<QString> none;
    for (const auto kind : {MindMapBindingTargetKind::chapter, MindMapBindingTargetKind::outline}) {
        for (const QString query : {"第3章", " 夜雨 ", "大纲", "章节", "第五卷 · 第1", "hero arc", "ARC", "设定", "没有"}) {
            SCOPED_TRACE(query.toStdString());
            const auto plain = BookMindMapBindingTargetList::visibleRows(catalog, kind, query, none);
            const auto indexed = BookMindMapBindingTargetList::visibleRows(catalog, kind, query, none, &index);
            ASSERT_EQ(plain.size(), indexed.size());
            for (std::size_t i = 0; i < plain.size(); ++i) EXPECT_EQ(plain[i].target, indexed[i].target);
            // Counted from matches() alone, this catches both lookups being wrong in the same way.
            // It can equal the row count only because a search yields no group rows and finds
            // targets in groups that are not expanded.
            std::size_t expected = 0;
            for (const auto &group : catalog.groupsFor(kind))
                for (const auto &target : group.targets) expected += target.matches(query) ? 1 : 0;
            EXPECT_EQ(indexed.size(), expected);
        }
    }
}
