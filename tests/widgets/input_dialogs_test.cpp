#include "widgets_fixture.h"

#include "widget/accessible_info.h"
#include "widget/dialog/dropdown_dialog.h"
#include "widget/dialog/dropdown_field.h"
#include "widget/dialog/single_field_dialog.h"
#include "widget/dialog/single_selection_dialog.h"
#include "widget/dialog_layer/app_hud.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>

using widgettest::WidgetsTest;

namespace {

class InputDialogsTest : public WidgetsTest {
protected:
    QLineEdit *edit() { return inDialogs<QLineEdit>(QStringLiteral("singleFieldEdit")); }
    QWidget *counter() { return inDialogs<QWidget>(QStringLiteral("singleFieldCounter")); }
    QString toast()
    {
        auto *t = dynamic_cast<AppHudToast *>(DialogLayer::currentToast().content());
        return t ? t->message() : QString();
    }
    // Pastes `text` into the field as a user would.
    void paste(QLineEdit *e, const QString &text)
    {
        QApplication::clipboard()->setText(text);
        e->paste();
    }
};

class DropdownTest : public WidgetsTest {
protected:
    void SetUp() override
    {
        WidgetsTest::SetUp();
        anchor = new QPushButton(QStringLiteral("字段"), page);
        anchor->setGeometry(100, 100, 300, 50);
        anchor->show();
    }
    static QStringList rows(int n)
    {
        QStringList out;
        for (int i = 0; i < n; ++i) out << QStringLiteral("选项%1").arg(i);
        return out;
    }
    DropdownList *open(DropdownDialog d)
    {
        d.anchorContext = anchor;
        auto h = d.show();
        advance(200);
        return dynamic_cast<DropdownList *>(h.content());
    }
    QPushButton *anchor = nullptr;
};

} // namespace

// --- SingleFieldDialog ------------------------------------------------------------------

TEST_F(InputDialogsTest, FiltersApplyInOrderToTypingAndPasting)
{
    struct Case {
        const char *name;
        SingleFieldDialog dialog;
        QString pasted;
        QString kept;
    };
    const QList<Case> cases = {
        {"decimal keeps the leading number", {.keyboardType = TextInputType::Decimal}, "1.2.3", "1.2"},
        {"number keeps digits", {.keyboardType = TextInputType::Number}, "12a3", "123"},
        {"spaces removed", {.forbidSpaces = true}, "a b", "ab"},
        // Spaces go before the limit is checked: "a b c" counts as three.
        {"spaces before the limit", {.maxLength = 3, .forbidSpaces = true}, "a b c", "abc"},
        // The limit is checked before the digits are picked: five characters are refused.
        {"limit before digits", {.keyboardType = TextInputType::Number, .maxLength = 3}, "1a2b3", ""},
        {"within the limit", {.maxLength = 5}, "第一章", "第一章"},
        {"over the limit refused", {.maxLength = 2}, "第一章", ""},
        {"emoji counted as one", {.maxLength = 2}, "👍🏽好", "👍🏽好"},
        // Within the visible limit but over the column's 30 code points.
        {"storage limit of the column", {.maxLength = 40, .storageKey = "tb_book_character_group.name"},
         QString(35, QChar(0x5b57)), ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SingleFieldDialog d = c.dialog;
        d.title = QStringLiteral("输入");
        d.show();
        advance(200);
        QLineEdit *e = edit();
        ASSERT_NE(e, nullptr);
        paste(e, c.pasted);
        EXPECT_EQ(e->text(), c.kept);
        settle(DialogLayer::dismiss());
    }

    // Decimal: a second point typed later is dropped.
    SingleFieldDialog{.title = QStringLiteral("预估费用"), .keyboardType = TextInputType::Decimal}.show();
    advance(200);
    type(edit(), QStringLiteral("3.5.0"));
    EXPECT_EQ(edit()->text(), QStringLiteral("3.50"));
}

TEST_F(InputDialogsTest, ConfirmTrimsRefusesEmptyAndKeepsTheDialogOpen)
{
    QStringList confirmed;
    const SingleFieldDialog dialog{.title = QStringLiteral("新建分组"),
                                   .hintText = QStringLiteral("请输入分组名称"),
                                   .confirmText = QStringLiteral("新建分组"),
                                   .maxLength = 40,
                                   .onConfirm = [&](const QString &t) {
                                       confirmed << t + QStringLiteral(" open=%1").arg(DialogLayer::dialogs().size());
                                   }};
    dialog.show();
    advance(16);
    EXPECT_TRUE(edit()->hasFocus());
    auto *confirm = inDialogs<QAbstractButton>(QStringLiteral("singleFieldConfirm"));
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->text(), QStringLiteral("新建分组"));

    // Spaces only: refused with the message, the dialog stays with the text as typed.
    type(edit(), QStringLiteral("   "));
    click(confirm);
    advance(250);
    EXPECT_EQ(toast(), QStringLiteral("您还未输入任何内容"));
    EXPECT_EQ(DialogLayer::dialogs().size(), 1);
    EXPECT_EQ(edit()->text(), QStringLiteral("   "));

    // Enter does what the button does: refuses the spaces, then confirms.
    QTest::keyClick(edit(), Qt::Key_Return);
    advance(250);
    EXPECT_TRUE(confirmed.isEmpty());
    EXPECT_EQ(DialogLayer::dialogs().size(), 1);
    advance(3000);
    type(edit(), QStringLiteral("灵感 "));
    QTest::keyClick(edit(), Qt::Key_Return);
    advance(250);
    EXPECT_EQ(confirmed, QStringList{QStringLiteral("灵感 open=0")});
    advance(3000);

    // A disabled button: Enter does nothing either.
    confirmed.clear();
    dialog.show();
    advance(200);
    type(edit(), QStringLiteral("卷三"));
    inDialogs<QAbstractButton>(QStringLiteral("singleFieldConfirm"))->setEnabled(false);
    QTest::keyClick(edit(), Qt::Key_Enter);
    advance(250);
    EXPECT_TRUE(confirmed.isEmpty());
    // Escape closes it without an answer.
    QTest::keyClick(edit(), Qt::Key_Escape);
    advance(250);
    EXPECT_TRUE(DialogLayer::dialogs().isEmpty());
    EXPECT_TRUE(confirmed.isEmpty());
    advance(3000);

    // allowEmpty: an empty value is handed back.
    confirmed.clear();
    SingleFieldDialog withEmpty = dialog;
    withEmpty.allowEmpty = true;
    withEmpty.show();
    advance(200);
    click(inDialogs<QAbstractButton>(QStringLiteral("singleFieldConfirm")));
    advance(250);
    EXPECT_EQ(confirmed, QStringList{QStringLiteral(" open=0")});
}

TEST_F(InputDialogsTest, ATitleFieldJoinsPastedLinesAndCutsAPasteAtTheLimitWithItsHint)
{
    const QString forty = QString(40, QChar(0x5b57));
    struct Case {
        const char *name;
        QString before; // typed first
        QString pasted;
        QString kept;
        QString hint;
    };
    const QList<Case> cases = {
        {"lines become one", QString(), QStringLiteral("第一卷\r\n\n  风起"), QStringLiteral("第一卷 风起"), QString()},
        {"a trailing break", QStringLiteral("卷"), QStringLiteral("一\n"), QStringLiteral("卷一 "), QString()},
        {"cut to the limit", QString(), QString(45, QChar(0x5b57)), forty, QStringLiteral("分卷名称最多40个可见字符")},
        {"cut behind what was typed", QStringLiteral("第一卷"), QString(45, QChar(0x6587)),
         QStringLiteral("第一卷") + QString(37, QChar(0x6587)), QStringLiteral("分卷名称最多40个可见字符")},
        {"cut between whole emoji", QString(39, QChar(0x5b57)), QStringLiteral("👍🏽👍🏽"),
         QString(39, QChar(0x5b57)) + QStringLiteral("👍🏽"), QStringLiteral("分卷名称最多40个可见字符")},
        {"nothing fits", forty, QStringLiteral("多字"), forty, QStringLiteral("分卷名称最多40个可见字符")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SingleFieldDialog{.title = QStringLiteral("新建分卷"), .maxLength = 40, .titleLabel = QStringLiteral("分卷名称")}.show();
        advance(200);
        QLineEdit *e = edit();
        ASSERT_NE(e, nullptr);
        if (!c.before.isEmpty()) paste(e, c.before);
        paste(e, c.pasted);
        EXPECT_EQ(e->text(), c.kept);
        EXPECT_EQ(toast(), c.hint);
        settle(DialogLayer::dismiss());
        advance(3000);
    }
    // Typing at the limit is still refused, without a hint.
    SingleFieldDialog{.title = QStringLiteral("新建分卷"), .maxLength = 40, .titleLabel = QStringLiteral("分卷名称")}.show();
    advance(200);
    paste(edit(), forty);
    type(edit(), QStringLiteral("x"));
    EXPECT_EQ(edit()->text(), forty);
    EXPECT_EQ(toast(), QString());
}

TEST_F(InputDialogsTest, CounterAndLimitsAtConfirm)
{
    // No limit: no counter, and any length is accepted.
    QStringList confirmed;
    SingleFieldDialog{.title = QStringLiteral("跳转"), .maxLength = -1,
                      .onConfirm = [&](const QString &t) { confirmed << t; }}.show();
    advance(200);
    EXPECT_EQ(counter(), nullptr);
    paste(edit(), QString(300, QLatin1Char('x')));
    EXPECT_EQ(edit()->text().size(), 300);
    click(inDialogs<QAbstractButton>(QStringLiteral("singleFieldConfirm")));
    advance(250);
    EXPECT_EQ(confirmed.size(), 1);

    // Limit 0: a counter ending in /0, no check at confirm.
    confirmed.clear();
    SingleFieldDialog{.title = QStringLiteral("昵称"), .initialText = QStringLiteral("旧名"), .maxLength = 0,
                      .onConfirm = [&](const QString &t) { confirmed << t; }}.show();
    advance(200);
    ASSERT_NE(counter(), nullptr);
    EXPECT_EQ(counter()->accessibleName(), QStringLiteral("2/0"));
    click(inDialogs<QAbstractButton>(QStringLiteral("singleFieldConfirm")));
    advance(250);
    EXPECT_EQ(confirmed, QStringList{QStringLiteral("旧名")});

    // An initial text already over the limit can be confirmed unchanged, but not grow.
    confirmed.clear();
    SingleFieldDialog{.title = QStringLiteral("昵称"), .initialText = QStringLiteral("一二三四五"), .maxLength = 3,
                      .onConfirm = [&](const QString &t) { confirmed << t; }}.show();
    advance(200);
    edit()->end(false);
    type(edit(), QStringLiteral("六"));
    EXPECT_EQ(edit()->text(), QStringLiteral("一二三四五"));
    EXPECT_EQ(counter()->accessibleName(), QStringLiteral("5/3"));
    click(inDialogs<QAbstractButton>(QStringLiteral("singleFieldConfirm")));
    advance(250);
    EXPECT_EQ(confirmed, QStringList{QStringLiteral("一二三四五")});

    // Shortened, it is still over the limit and may not grow back; it can be confirmed.
    confirmed.clear();
    SingleFieldDialog{.title = QStringLiteral("昵称"), .initialText = QStringLiteral("一二三四五"), .maxLength = 3,
                      .onConfirm = [&](const QString &t) { confirmed << t; }}.show();
    advance(200);
    edit()->end(false);
    edit()->backspace();
    EXPECT_EQ(counter()->accessibleName(), QStringLiteral("4/3"));
    type(edit(), QStringLiteral("五"));
    EXPECT_EQ(edit()->text(), QStringLiteral("一二三四"));
    click(inDialogs<QAbstractButton>(QStringLiteral("singleFieldConfirm")));
    advance(250);
    EXPECT_EQ(confirmed, QStringList{QStringLiteral("一二三四")});
}

// --- SingleSelectionDialog --------------------------------------------------------------

TEST_F(InputDialogsTest, SelectionDialogTakesTheListChoiceAndHandsItBackOnConfirm)
{
    QList<int> chosen;
    SingleSelectionDialog{.tag = QStringLiteral("gender"),
                          .title = QStringLiteral("修改性别"),
                          .items = {QStringLiteral("男"), QStringLiteral("女"), QStringLiteral("保密")},
                          .selectedIndex = 2,
                          .onSelected = [&](int i) { chosen << i; }}.show();
    advance(200);
    auto *field = inDialogs<DropdownField>(QStringLiteral("selectionField"));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), QStringLiteral("保密"));
    click(field);
    advance(200);
    auto list = DialogLayer::find(QStringLiteral("gender-dropdown"));
    ASSERT_TRUE(list.isOpen());
    auto *dl = dynamic_cast<DropdownList *>(list.content());
    ASSERT_NE(dl, nullptr);
    EXPECT_EQ(dl->params().width, 300);
    EXPECT_EQ(dl->params().selectedIndex, 2);
    click(dl->row(1));
    advance(200);
    EXPECT_FALSE(DialogLayer::isShowing(QStringLiteral("gender-dropdown")));
    EXPECT_TRUE(DialogLayer::isShowing(QStringLiteral("gender")));
    EXPECT_EQ(field->text(), QStringLiteral("女"));
    EXPECT_TRUE(chosen.isEmpty());

    click(inDialogs<QAbstractButton>(QStringLiteral("selectionConfirm")));
    advance(200);
    EXPECT_EQ(chosen, QList<int>{1});
    EXPECT_TRUE(DialogLayer::dialogs().isEmpty());
}

// --- DropdownDialog ---------------------------------------------------------------------

TEST_F(DropdownTest, KeysMoveTheHighlightAndScrollIt)
{
    QList<int> chosen;
    auto *list = open({.itemHeight = 40, .width = 300, .maxVisibleCount = 6, .items = rows(20),
                       .onSelected = [&](int i) { chosen << i; }});
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->hasFocus());
    EXPECT_EQ(list->highlightedIndex(), 0);
    EXPECT_FALSE(list->isHighlightVisible());

    // End: row 19 highlighted and scrolled to the last visible place.
    QTest::keyClick(list, Qt::Key_End);
    EXPECT_EQ(list->highlightedIndex(), 19);
    advance(16 + 120);
    EXPECT_EQ(list->scrollOffset(), 20 * 40 - 6 * 40);
    // Home: back to the top.
    QTest::keyClick(list, Qt::Key_Home);
    advance(16 + 120);
    EXPECT_EQ(list->highlightedIndex(), 0);
    EXPECT_EQ(list->scrollOffset(), 0);

    // Holding an arrow key moves one row only: the repeats are ignored.
    QTest::keyPress(list, Qt::Key_Down);
    for (int i = 0; i < 5; ++i) {
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(list, &repeat);
    }
    QTest::keyRelease(list, Qt::Key_Down);
    EXPECT_EQ(list->highlightedIndex(), 1);

    // Arrows stop at the ends.
    QTest::keyClick(list, Qt::Key_Home);
    QTest::keyClick(list, Qt::Key_Up);
    EXPECT_EQ(list->highlightedIndex(), 0);

    // Enter chooses the highlighted row after the list has closed.
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_TRUE(chosen.isEmpty());
    advance(200);
    EXPECT_EQ(chosen, QList<int>{1});
    EXPECT_TRUE(DialogLayer::dialogs().isEmpty());
}

TEST_F(DropdownTest, SelectedRowCarriesTheCheckMarkAndStartsTheHighlight)
{
    auto *list = open({.selectedIndex = 4, .items = rows(10)});
    EXPECT_EQ(list->highlightedIndex(), 4);
    EXPECT_TRUE(AccessibleInfo::isSelected(list->row(4)));
    EXPECT_FALSE(AccessibleInfo::isSelected(list->row(0)));
    // The current row is shown without animation.
    EXPECT_FALSE(list->isScrollAnimating());
    // The first arrow moves from the starting row, though its highlight was not shown yet.
    EXPECT_FALSE(list->isHighlightVisible());
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(list->highlightedIndex(), 5);
    EXPECT_TRUE(list->isHighlightVisible());
    settle(DialogLayer::dismiss());

    // A value not in the list: no check mark, the highlight starts at row 0.
    list = open({.selectedIndex = -1, .items = rows(10)});
    EXPECT_EQ(list->highlightedIndex(), 0);
    for (int i = 0; i < 10; ++i) EXPECT_FALSE(AccessibleInfo::isSelected(list->row(i))) << i;
    settle(DialogLayer::dismiss());

    // Far past the end: clamped to the last row.
    list = open({.selectedIndex = 99, .items = rows(10)});
    EXPECT_EQ(list->highlightedIndex(), 9);
    // Only the first visible rows fit; the list scrolled the last one into view.
    EXPECT_EQ(list->scrollOffset(), list->maxScrollOffset());
}

TEST_F(DropdownTest, EmptyListIgnoresEveryKeyButEscape)
{
    QList<int> chosen;
    auto *list = open({.items = {}, .onSelected = [&](int i) { chosen << i; }});
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->highlightedIndex(), -1);
    EXPECT_EQ(list->listRect().height(), 0);
    for (int key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_End, Qt::Key_Home, Qt::Key_Return, Qt::Key_Space})
        QTest::keyClick(list, Qt::Key(key));
    advance(300);
    EXPECT_TRUE(chosen.isEmpty());
    EXPECT_EQ(DialogLayer::dialogs().size(), 1);
    QTest::keyClick(list, Qt::Key_Escape);
    advance(200);
    EXPECT_TRUE(DialogLayer::dialogs().isEmpty());
    EXPECT_TRUE(chosen.isEmpty());
}

TEST_F(DropdownTest, ListNearTheBottomMovesUpButNeverAboveTheTop)
{
    // Room below the anchor: the list hangs 10 below it.
    auto *list = open({.itemHeight = 40, .items = rows(4)});
    EXPECT_EQ(inWindow(list).top() + DropdownDialog::kMargin, 150 + 10);
    settle(DialogLayer::dismiss());

    // Near the bottom: moved up so that the list ends above the window's bottom edge.
    anchor->move(100, 760);
    list = open({.itemHeight = 40, .items = rows(8)});
    const QRect r = list->listRect().translated(inWindow(list).topLeft());
    EXPECT_LE(r.bottom() + 1, 800);
    EXPECT_GE(r.top(), 0);
    settle(DialogLayer::dismiss());

    // A list taller than the window: it starts at the top.
    window->resize(1150, 200);
    PcScreenUtil::instance().setWindowSize(window->size());
    anchor->move(100, 150);
    const DropdownDialog d{.itemHeight = 40, .maxVisibleCount = 6, .items = rows(8)};
    EXPECT_EQ(d.defaultAttachPoint({100, 150}, {300, 50}, 200), QPoint(100, 0));
    // The room needed: the list, one more row (or the anchor when taller) and 10.
    EXPECT_EQ(d.defaultAttachPoint({100, 500}, {300, 30}, 800), QPoint(100, 500));
    EXPECT_EQ(d.defaultAttachPoint({100, 600}, {300, 30}, 800), QPoint(100, 800 - 240 - 40 - 10));
    EXPECT_EQ(d.defaultAttachPoint({100, 600}, {300, 50}, 800), QPoint(100, 800 - 240 - 50 - 10));
}

TEST_F(DropdownTest, RowsLieOnTheListCard)
{
    // Regression: the scroll area filled (and, being translucent, cleared) the rows'
    // background, so the page showed through the list. In the dark appearance the card
    // differs from the window's own colour.
    settle(ThemeUtil::switchThemeMode());
    ThemeUtil::applyTheme();
    auto *list = open({.items = rows(10)});
    ASSERT_NE(list, nullptr);
    const QImage shot = window->grab().toImage();
    const QRect r = list->listRect().translated(inWindow(list).topLeft());
    for (const QPoint p : {r.topLeft() + QPoint(4, 4), r.center(), r.bottomLeft() + QPoint(4, -4)})
        EXPECT_EQ(shot.pixelColor(p), ThemeUtil::containerColor()) << p.x() << "," << p.y();
}
