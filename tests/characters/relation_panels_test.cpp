// The relation dialog's management pane as real widgets offscreen: the relation list
// (names, empty texts, focus strip, context menu), the character selector (search,
// blocked and chosen items, dot colours, the clear button) and the relation form
// (names, direction labels, the inactive form while saving).

#include "relation_graph_support.h"

#include "pages/book/characters/relations/book_character_relation_form.h"
#include "pages/book/characters/relations/book_character_relation_list_panel.h"
#include "uikit/ui_fixture.h"
#include "utils/theme_util.h"
#include "widget/centered_single_line_text_field.h"
#include "widget/character/character_dialog_kit.h"
#include "widget/text_block.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

using namespace relationgraph;

namespace {

// Checks the relation list, the character selector and the relation form by giving each its
// params, clicking or typing as a user would, and reading back texts, visibility, enabled state
// and recorded callbacks. Static helpers of the selector, its search and dot colour, are tested
// without any widget. place() puts a panel on the fixture's page at a fixed size, which keeps row
// measurements and grabbed images comparable. Row heights are recomputed here from the painted
// texts, and the last test compares a long-lived list with a newly built one after each change of
// data.
BookCharacterEntity panelCharacter(const QString &id, const QString &name, const QString &summary = {},
                                   const QStringList &tags = {}, const QList<core::Json> &aliases = {})
{
    BookCharacterEntity c = graphCharacter(id, name);
    c.summary = summary;
    c.setTags(tags);
    c.setAliases(aliases);
    return c;
}

// The match flag decides whether the selector's search considers this alias; the name doubles as
// the id.
core::Json alias(const char *name, bool match)
{
    return core::Json{{"id", name}, {"name", name}, {"enableMatch", match}};
}

// Rows are painted, not widgets of their own, so the click goes to the viewport at the centre of
// the row's rect. The row has to be scrolled into view first, or the point lies outside the
// viewport.
void clickRow(CharacterPaintedRowList *list, int row, Qt::MouseButton button = Qt::LeftButton)
{
    const QPoint at = list->rowRect(row).center();
    QTest::mouseClick(list->viewport(), button, Qt::NoModifier, at);
}

// A relation row's height as its painted lines make it: the name line, both direction
// lines (two lines at most), the description's one line, with the item's padding.
int drawnRowHeight(const QStringList &texts, int listWidth)
{
    // Space left for text after the paddings: a list 300 wide leaves 300 - 20 - 8 - 18 = 254. The
    // floor of 40 keeps a very narrow list from giving a zero or negative width.
    const double width = std::max(40, listWidth - 2 * 10 - 8 - 18);
    const auto lines = [](int px, double lineHeight, int maxLines, bool wrap) {
        return TextBlock::Options{.font = ThemeUtil::uiFont(px), .lineHeight = lineHeight, .maxLines = maxLines, .wrap = wrap};
    };
    // Top padding, the name line and the gap below it. The names count as one line of the font's
    // height, so texts[0] itself is not measured.
    double h = 10 + QFontMetrics(ThemeUtil::uiFont(12, QFont::Medium)).height() + 3;
    // Both direction lines must be present in texts; just the description, the fourth entry, is
    // optional.
    h += TextBlock(texts[1], width, lines(11, 1.4, 2, true)).height();
    h += TextBlock(texts[2], width, lines(11, 1.4, 2, true)).height();
    if (texts.size() > 3) h += 2 + TextBlock(texts[3], width, lines(10, 0, 1, false)).height();
    // Rounded up so that no fraction of a line is cut off, after adding the bottom padding. Rows
    // with little text are held at the minimum of 58.
    return std::max(58, int(std::ceil(h + 10)));
}

} // namespace

class RelationPanelsTest : public uitest::UiFixture {
protected:
    // Can be called more than once in a test: a widget takes a single layout, so an existing one
    // is reused and the new widget joins those already there. Adding it to the layout makes the
    // page its parent, so callers need not delete it.
    template<typename W> W *place(W *widget)
    {
        auto *layout = page->layout() ? page->layout() : new QVBoxLayout(page);
        // The fixed size makes the wrapping width, and so the row heights and pictures, the same
        // for each panel placed.
        widget->setFixedSize(420, 520);
        layout->addWidget(widget);
        widget->show();
        advance(0);
        return widget;
    }
};

// Each match for "li" comes from a different field: the tag "Lin", the summary "LIANG", the alias
// "Li Si" and the name "Lily". Case and surrounding spaces are ignored, and an empty query returns
// the whole cast.
TEST(RelationSelectorSearch, MatchesNamesSummariesEnabledAliasesAndTags)
{
    const QList<BookCharacterEntity> cast{
        panelCharacter("t", "甲", {}, {"Lin"}),
        panelCharacter("s", "乙", "出身 LIANG 家"),
        panelCharacter("a", "丙", {}, {}, {alias("Li Si", true)}),
        panelCharacter("off", "丁", {}, {}, {alias("Li Wu", false)}),
        panelCharacter("n", "Lily"),
        panelCharacter("x", "戊"),
    };
    const struct {
        QString query;
        QStringList ids;
    } cases[] = {
        {"li", {"t", "s", "a", "n"}}, // an alias whose matching is off does not count
        {"  LI  ", {"t", "s", "a", "n"}},
        {"", {"t", "s", "a", "off", "n", "x"}},
        {"丁", {"off"}},
        {"zz", {}},
    };
    for (const auto &c : cases) {
        // Compares lists of ids, so the results must also keep the order of the cast.
        EXPECT_EQ(graphIdsOf(BookCharacterSelectorPanel::search(cast, c.query)), c.ids) << c.query.toStdString();
    }
}

// Six hex digits become opaque and eight are read with alpha first; any leading # signs are
// dropped. With more digits the low 32 bits remain, so 123456789 gives 0x23456789. Text that is
// not hex, or empty, falls back to 0xFF0099FF.
TEST(RelationSelectorSearch, DotColours)
{
    const struct {
        QString text;
        QRgb argb;
    } cases[] = {
        {"#FF6600", 0xFFFF6600}, {"80FF6600", 0x80FF6600}, {"##5B8FF9", 0xFF5B8FF9},
        {"orange", 0xFF0099FF},  {"", 0xFF0099FF},         {"#123456789", 0x23456789},
    };
    for (const auto &c : cases) {
        // rgba() is compared because rgb() would lose the alpha that "80FF6600" carries.
        EXPECT_EQ(BookCharacterSelectorPanel::dotColor(c.text).rgba(), c.argb) << c.text.toStdString();
    }
}

TEST_F(RelationPanelsTest, RelationListTextsAndEmptyStates)
{
    auto *panel = place(new BookCharacterRelationListPanel);
    const QList<BookCharacterEntity> two{graphCharacter("a", "林远"), graphCharacter("b", "苏晴")};
    // One state of the list: its input, then the empty text and whether the create link and the
    // focus strip show.
    struct Case {
        QList<BookCharacterEntity> characters;
        QList<BookCharacterRelationEntity> relations;
        QString focus;
        QString empty;
        bool createLink;
        bool strip;
    };
    const Case cases[] = {
        {{graphCharacter("a", "林远")}, {}, {}, "请先创建至少两个角色", false, false},
        {two, {}, {}, "暂无角色关系", true, false},
        {two, {}, "a", "该角色尚未建立关系，点击右上角新增关系", true, true},
        {two, {graphRelation("r", "a", "b", "师妹", "")}, {}, "", true, false},
    };
    for (const Case &c : cases) {
        // The same panel goes through all cases, so each one also checks that the strip, link and
        // text of the case before are gone.
        panel->setParams({.characters = c.characters, .relations = c.relations, .focusCharacterId = c.focus});
        advance(0);
        EXPECT_EQ(panel->emptyText(), c.empty);
        EXPECT_EQ(panel->createLink()->isVisible(), c.createLink);
        EXPECT_EQ(panel->focusStrip()->isVisible(), c.strip);
        // List and empty text exclude each other: the list shows exactly when there is no empty
        // text.
        EXPECT_EQ(panel->list()->isVisible(), c.empty.isEmpty());
    }
    // Reads the state left by the last case, the one with a relation, so that case has to stay
    // last.
    EXPECT_EQ(panel->headerText(), QStringLiteral("角色关系（1）"));

    // A missing character, empty titles and a description.
    BookCharacterRelationEntity gone = graphRelation("r2", "a", "zz", "", "兄长");
    gone.description = QStringLiteral("自幼相识");
    panel->setParams({.characters = two, .relations = {graphRelation("r1", "a", "b", "师妹", ""), gone}});
    advance(0);
    // A row's texts are the name pair, then A to B, then B to A. An empty label reads "未填写" rather
    // than leaving the line blank.
    EXPECT_EQ(panel->itemTexts(0), (QStringList{"林远|苏晴", "林远 → 苏晴：师妹", "苏晴 → 林远：未填写"}));
    // The description comes as a fourth text only when the relation has one.
    EXPECT_EQ(panel->itemTexts(1), (QStringList{"林远|已删除角色", "林远 → 已删除角色：未填写",
                                                "已删除角色 → 林远：兄长", "自幼相识"}));
    EXPECT_GE(panel->list()->rowRect(0).height(), 58);
    // The description's line makes the second row taller than the first, so heights are per row.
    EXPECT_GT(panel->list()->rowRect(1).height(), panel->list()->rowRect(0).height());
}

TEST_F(RelationPanelsTest, RelationListClicksEditAndTheMenuDeletes)
{
    auto *panel = place(new BookCharacterRelationListPanel);
    QStringList calls;
    panel->setParams({.characters = {graphCharacter("a", "林远"), graphCharacter("b", "苏晴")},
                      .relations = {graphRelation("r1", "a", "b", "师妹", "师兄")},
                      .onCreate = [&] { calls << "create"; },
                      .onEdit = [&](const BookCharacterRelationEntity &r) { calls << "edit " + r.id; },
                      .onDelete = [&](const BookCharacterRelationEntity &r) { calls << "delete " + r.id; }});
    advance(0);
    clickRow(panel->list(), 0);
    // The create link stays usable while the list has rows, not just in the empty state.
    QTest::mouseClick(static_cast<QAbstractButton *>(panel->createLink()), Qt::LeftButton);
    clickRow(panel->list(), 0, Qt::RightButton);
    // Gives the context menu time to open; it appears as a dialog in DialogLayer.
    advance(300);
    // Fatal, since last() on an empty list is not allowed.
    ASSERT_FALSE(DialogLayer::dialogs().isEmpty());
    QWidget *remove = nullptr;
    // Finds the menu entry by its accessible name, so the test does not depend on the entry's
    // position or widget class.
    for (QWidget *child : DialogLayer::dialogs().last().content()->findChildren<QWidget *>()) {
        if (child->accessibleName() == QStringLiteral("删除关系")) remove = child;
    }
    ASSERT_NE(remove, nullptr);
    QTest::mouseClick(remove, Qt::LeftButton, {}, remove->rect().center());
    // The menu may take a while to close, so the delete callback is awaited before the calls are
    // compared.
    advance(400);
    // A single "edit" shows that the right click opened the menu without also editing the row.
    EXPECT_EQ(calls, (QStringList{"edit r1", "create", "delete r1"}));
}

TEST_F(RelationPanelsTest, SelectorBlocksTheOtherSideAndMarksTheChosen)
{
    QStringList chosen;
    // Row 0 is this side's current choice and row 1 is taken by the other side, which leaves row 2
    // as the one free to pick.
    auto *selector = place(new BookCharacterSelectorPanel(
        {.characters = {panelCharacter("a", "林远", {}, {}, {alias("远哥", true), alias("阿远", true), alias("小林", true),
                                                               alias("林子", true)}),
                        panelCharacter("b", "苏晴"), panelCharacter("c", "陈风")},
         .selectedId = "a",
         .otherSelectedId = "b",
         .onSelect = [&](const BookCharacterEntity &c) { chosen << c.id; }}));
    EXPECT_TRUE(selector->isChosen(0));
    EXPECT_FALSE(selector->isBlocked(0));
    EXPECT_TRUE(selector->isBlocked(1));
    // At most three aliases are listed: the fourth, "林子", is dropped.
    EXPECT_EQ(BookCharacterSelectorPanel::aliasLine(selector->shown()[0]), QStringLiteral("远哥、阿远、小林"));
    // The search field has the focus as soon as the selector is shown, so typing works without a
    // click.
    EXPECT_TRUE(selector->searchField()->lineEdit()->hasFocus());

    clickRow(selector->list(), 1); // blocked: nothing
    clickRow(selector->list(), 2);
    // One entry after two clicks: the blocked row reported nothing.
    EXPECT_EQ(chosen, QStringList{"c"});

    // The clear button shows only while there is search text.
    EXPECT_FALSE(selector->clearButton()->isVisible());
    // No character matches "zz", which brings up both the clear button and the empty text.
    QTest::keyClicks(selector->searchField()->lineEdit(), QStringLiteral("zz"));
    advance(0);
    EXPECT_TRUE(selector->clearButton()->isVisible());
    EXPECT_EQ(selector->emptyText(), QStringLiteral("没有匹配的角色"));
    QTest::mouseClick(selector->clearButton(), Qt::LeftButton, {}, selector->clearButton()->rect().center());
    advance(0);
    EXPECT_EQ(selector->searchText(), QString());
    // Clearing the text also undoes the filter, so the whole cast is back.
    EXPECT_EQ(selector->shown().size(), 3);
    EXPECT_FALSE(selector->clearButton()->isVisible());
}

TEST_F(RelationPanelsTest, FormNamesAndItsInactiveStateWhileSaving)
{
    auto *form = place(new BookCharacterRelationForm);
    QStringList calls;
    // Builds a full set of params for one state. The callbacks write to calls by reference, so
    // clearing the list between states is enough to start over.
    const auto params = [&](bool editing, bool saving, QString a, QString b) {
        BookCharacterRelationForm::Params p;
        // One name with spaces around it, expected trimmed, and one of spaces alone, expected to
        // count as no name.
        p.characters = {graphCharacter("a", " 林远 "), graphCharacter("blank", "  ")};
        p.characterAId = a;
        p.characterBId = b;
        p.isEditing = editing;
        p.saving = saving;
        p.onCancel = [&] { calls << "cancel"; };
        p.onSave = [&] { calls << "save"; };
        // The delete callback exists only when editing; the form for a new relation is expected to
        // have no delete link.
        if (editing) p.onDelete = [&] { calls << "delete"; };
        p.onPickCharacter = [&](bool sideA) { calls << (sideA ? "pick A" : "pick B"); };
        return p;
    };
    // A side whose character is gone or blank reads "请选择角色" / "未选择".
    form->setParams(params(false, false, "a", "blank"));
    advance(0);
    EXPECT_EQ(form->headerText(), QStringLiteral("新增关系"));
    EXPECT_EQ(form->sideBoxText(true), QStringLiteral("林远"));
    // The picker box and the direction labels use different placeholders for the same blank side.
    EXPECT_EQ(form->sideBoxText(false), QStringLiteral("请选择角色"));
    EXPECT_EQ(form->directionText(true), QStringLiteral("林远 对 未选择 的称谓"));
    EXPECT_EQ(form->directionText(false), QStringLiteral("未选择 对 林远 的称谓"));
    EXPECT_EQ(form->deleteLink(), nullptr);
    EXPECT_EQ(static_cast<QAbstractButton *>(form->saveButton())->text(), QStringLiteral("保存关系"));
    // The empty side can still be clicked and reports which side to pick for; false stands for
    // side B.
    QTest::mouseClick(form->sideBox(false), Qt::LeftButton, {}, form->sideBox(false)->rect().center());
    QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    EXPECT_EQ(calls, (QStringList{"pick B", "save"}));

    // Editing and saving: every control is inactive.
    calls.clear();
    // The id "gone" is in no character handed over. Both a blank name and a missing character must
    // end in the same placeholder.
    form->setParams(params(true, true, "a", "gone"));
    advance(0);
    EXPECT_EQ(form->headerText(), QStringLiteral("编辑关系"));
    // Fatal, because the loop below calls methods on the link.
    ASSERT_NE(form->deleteLink(), nullptr);
    EXPECT_EQ(static_cast<QAbstractButton *>(form->saveButton())->text(), QStringLiteral("保存修改"));
    for (QWidget *w : {form->deleteLink(), form->cancelLink(), form->cancelButton(), form->saveButton(),
                       static_cast<QWidget *>(form->aToBField()), static_cast<QWidget *>(form->bToAField()),
                       static_cast<QWidget *>(form->descriptionField())}) {
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
        // Being disabled is not enough on its own: each control is also clicked, and the empty
        // list of calls below proves that nothing got through.
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    }
    // The side box is checked by its effect, a click that must not report a pick.
    QTest::mouseClick(form->sideBox(true), Qt::LeftButton, {}, form->sideBox(true)->rect().center());
    EXPECT_EQ(calls, QStringList());
    EXPECT_EQ(form->sideBoxText(false), QStringLiteral("请选择角色"));

    // Done saving: active again.
    form->setParams(params(true, false, "a", "gone"));
    advance(0);
    EXPECT_TRUE(form->saveButton()->isEnabled());
    EXPECT_TRUE(form->descriptionField()->isEnabled());
    QTest::mouseClick(form->deleteLink(), Qt::LeftButton);
    EXPECT_EQ(calls, QStringList{"delete"});
}

TEST_F(RelationPanelsTest, ALongRelationListMeasuresItsRowsAsTheyAreDrawnAndEditsTheLastRow)
{
    auto *panel = place(new BookCharacterRelationListPanel);
    QList<BookCharacterEntity> cast;
    // Zero-based names without padding, c0 to c29; relations pick from them by index.
    for (int i = 0; i < 30; ++i) cast << graphCharacter(QStringLiteral("c%1").arg(i), QStringLiteral("角色%1").arg(i));
    QList<BookCharacterRelationEntity> relations;
    // The cases are tried in order, so a row divisible by both 7 and 11, such as 77, gets the long
    // label. Row 11 gets the one with the line break.
    for (int i = 0; i < 300; ++i) {
        // Short labels, labels that wrap onto a second line or beyond it, a label with a
        // line break, descriptions.
        const QString label = i % 7 == 0   ? QStringLiteral("同门师兄弟，自幼一同长大，后来分道扬镳，各为其主，再见时已是对手")
                              : i % 11 == 0 ? QStringLiteral("师父\n恩人")
                                            : QStringLiteral("师父");
        // The two ends always differ: i and 7i + 1 can't leave the same remainder by 30, because
        // 6i + 1 is not a multiple of 30. Row 1, for example, ties c1 to c8.
        BookCharacterRelationEntity r = graphRelation(QStringLiteral("r%1").arg(i), cast[i % 30].id, cast[(i * 7 + 1) % 30].id,
                                                      label, i % 3 ? QStringLiteral("徒弟") : QString());
        // The description has a line break, yet the expected height allows it a single line.
        if (i % 5 == 0) r.description = QStringLiteral("相识于江湖\n共患难");
        relations << r;
    }
    QStringList edited;
    panel->setParams({.characters = cast,
                      .relations = relations,
                      .onEdit = [&](const BookCharacterRelationEntity &r) { edited << r.id; }});
    CharacterPaintedRowList *list = panel->list();
    // Both widths are read before the loop starts, so the first pass uses the width as placed and
    // the second narrows the viewport to 300, where more text wraps.
    for (int width : {list->viewport()->width(), 300}) {
        if (width != list->viewport()->width()) {
            // The panel is wider than the viewport by a constant surround, which is added so that
            // the viewport itself ends up at the wanted width.
            panel->setFixedSize(width + (panel->width() - list->viewport()->width()), panel->height());
            advance(0);
        }
        // The rows in sight are measured now, the others on later turns: every row in the
        // end as high as its drawn lines, and the list as long as its rows.
        for (int turn = 0; turn < 50; ++turn) advance(0);
        int total = 0;
        bool taller = false;
        for (int row = 0; row < relations.size(); ++row) {
            const int expected = drawnRowHeight(panel->itemTexts(row), list->viewport()->width());
            // Fatal on purpose: the first wrong row stops the test instead of printing hundreds of
            // failures that follow from it.
            ASSERT_EQ(list->rowRect(row).height(), expected) << "row " << row << " at width " << width;
            taller = taller || expected > 58;
            // Rows are separated by 1 pixel and the last has nothing after it: three rows of 58
            // add up to 58 * 3 + 2 = 176.
            total += expected + (row + 1 < relations.size() ? 1 : 0);
        }
        // Makes sure the data exercises more than the minimum height, or the comparison above
        // would pass with a constant 58.
        EXPECT_TRUE(taller) << "some rows take two lines";
        // The scroll range is the total height minus what the viewport shows, so a wrong sum of
        // row heights would appear here.
        EXPECT_EQ(list->verticalScrollBar()->maximum(), total - list->viewport()->height());
    }

    // Brings the last row into view, as clickRow() needs it inside the viewport.
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    advance(0);
    clickRow(list, int(relations.size()) - 1);
    EXPECT_EQ(edited, QStringList{"r299"});

    // A list handed the same rows again keeps them; new rows are measured afresh.
    relations[299].aToBLabel = relations[0].aToBLabel;
    panel->setParams({.characters = cast, .relations = relations});
    for (int turn = 0; turn < 50; ++turn) advance(0);
    EXPECT_EQ(list->rowRect(299).height(), drawnRowHeight(panel->itemTexts(299), list->viewport()->width()));
}

TEST_F(RelationPanelsTest, KeptRelationRowsPaintAsAFreshListWouldAfterEachChange)
{
    QList<BookCharacterEntity> cast;
    for (int i = 0; i < 8; ++i) {
        cast << graphCharacter(QStringLiteral("c%1").arg(i), i % 3 ? QStringLiteral("角色%1").arg(i)
                                                                 : QStringLiteral("名字很长很长放不下的角色%1").arg(i));
    }
    QList<BookCharacterRelationEntity> relations;
    for (int i = 0; i < 12; ++i) {
        // Every fourth row has a longer label, every second lacks the label back and every fifth
        // has a description, so the kept rows differ in their lines and heights.
        BookCharacterRelationEntity r = graphRelation(QStringLiteral("r%1").arg(i), cast[i % 8].id, cast[(i * 3 + 1) % 8].id,
                                                      i % 4 ? QStringLiteral("师父") : QStringLiteral("同门师兄弟，自幼一同长大"),
                                                      i % 2 ? QStringLiteral("徒弟") : QString());
        if (i % 5 == 0) r.description = QStringLiteral("相识于江湖");
        relations << r;
    }
    auto *panel = place(new BookCharacterRelationListPanel);
    // Builds a second panel of the same size from the current data, grabs it and deletes it at
    // once, so it does not stay on the page next to the one under test. The data is captured by
    // reference, so each call sees the changes made so far.
    const auto freshPicture = [&] {
        auto *fresh = place(new BookCharacterRelationListPanel);
        fresh->setParams({.characters = cast, .relations = relations});
        advance(0);
        const QImage picture = fresh->grab().toImage();
        delete fresh;
        return picture;
    };
    panel->setParams({.characters = cast, .relations = relations});
    advance(0);
    const QImage first = panel->grab().toImage();
    EXPECT_EQ(panel->grab().toImage(), first) << "a repaint from the kept rows";
    EXPECT_EQ(first, freshPicture());
    // The changes add up in this order. Removing a character has to come last, because it shifts
    // the indices behind it; the relations that name c2 stay and must now show it as deleted.
    const QList<std::pair<const char *, std::function<void()>>> changes{
        {"renamed", [&] { cast[1].name = QStringLiteral("改名后的名字也很长很长很长"); }},
        {"relabelled", [&] { relations[0].aToBLabel = QStringLiteral("师叔"); }},
        {"described", [&] { relations[2].description = QStringLiteral("一段新的描述"); }},
        {"a side deleted", [&] { cast.removeAt(2); }},
    };
    QImage previous = first;
    for (const auto &[what, change] : changes) {
        SCOPED_TRACE(what);
        change();
        // The panel is handed the full params again, as it would be after any change; which rows
        // it can keep is its own decision, and a wrongly kept one shows as a differing picture.
        panel->setParams({.characters = cast, .relations = relations});
        advance(0);
        const QImage shown = panel->grab().toImage();
        // Proves that the change is visible in the part grabbed; otherwise a list that ignored it
        // could still pass for this step.
        EXPECT_NE(shown, previous);
        EXPECT_EQ(shown, freshPicture());
        previous = shown;
    }
}
