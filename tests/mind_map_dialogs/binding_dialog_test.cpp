/*
 * Drives the dialog that binds a mind map node to a chapter or an outline, through simulated
 * clicks and keys on a virtual clock. The fixture opens it under one fixed tag and records each
 * confirmed result together with whether the dialog was still showing at that moment. The tests
 * check the opening state, choosing and unbinding a target, and the card size. An action only
 * takes full effect once the fade has run, so fade() or advance() has to come before checks that
 * depend on it.
 */
#include "mind_map_dialogs_books.h"
#include "mind_map_dialogs_fixture.h"

#include "pages/book/mind_maps/dialogs/book_mind_map_binding_dialog.h"
#include "pages/book/mind_maps/dialogs/book_mind_map_binding_target_list.h"
#include "pages/book/mind_maps/dialogs/mind_map_dialog_parts.h"
#include "widget/centered_single_line_text_field.h"

#include <QLineEdit>
#include <QScrollBar>

using mind_map::NodeBindingData;
using mmdialogs::MindMapDialogsTest;
using namespace mind_map_dialogs;

namespace {

// Must match the literal given to dialog() in open(), which looks the content up by the same tag.
const QString kTag = QStringLiteral("mind-map-binding-node-1");

class BindingDialogTest : public MindMapDialogsTest {
protected:
    // Shows the dialog and returns its content once the opening fade is over. The pointer belongs
    // to that one dialog, so it has to be fetched again after closing, and callers check it for
    // null before use.
    BookMindMapBindingDialogContent *open(std::optional<NodeBindingData> binding, QString topic = QStringLiteral("主角"),
                                          BookEntity book = mmdialogs::fixtureBook(20))
    {
        BookMindMapBindingDialog{.tag = kTag,
                                 .book = std::move(book),
                                 .nodeTopic = std::move(topic),
                                 .currentBinding = std::move(binding),
                                 .onConfirm = [this](std::optional<NodeBindingData> result) {
                                     // An empty optional is a real answer here and means "unbind".
                                     // That no callback came at all shows only in the size of the
                                     // vector.
                                     results.push_back(result);
                                     shownAtCallback.push_back(DialogLayer::isShowing(kTag));
                                 }}
            .show();
        fade();
        return dialog<BookMindMapBindingDialogContent>("mind-map-binding-node-1");
    }
    // Clicks the row of that target id (or group id) in the list.
    void clickRow(BookMindMapBindingDialogContent *d, const QString &id)
    {
        QListView *view = d->targetList()->view();
        const auto *model = d->targetList()->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row, 0);
            if (index.data(BookMindMapBindingTargetModel::IdRole).toString() != id) continue;
            // visualRect() is relative to the viewport and depends on the scroll position. Without
            // scrolling first, the centre of a far row could lie outside the visible area and the
            // click would miss it.
            view->scrollTo(index);
            advance(0);
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
            advance(16);
            return;
        }
        ADD_FAILURE() << "no row " << id.toStdString();
    }
    // A missing text widget reads as an empty string, so the comparison fails instead of a null
    // pointer being used.
    QString barText(BookMindMapBindingDialogContent *d) const
    {
        auto *text = child<ElidedText>(d, "bindingCurrentText");
        return text ? text->text() : QString();
    }
    DialogButton *confirmButton(BookMindMapBindingDialogContent *d) const { return child<DialogButton>(d, "bindingConfirm"); }

    std::vector<std::optional<NodeBindingData>> results;
    // Grows together with results, one entry for each callback. A test that clears only one of
    // them can no longer match them by index.
    std::vector<bool> shownAtCallback;
};

NodeBindingData chapterBinding(const QString &id, const QString &label, bool stale = false)
{
    return {.type = QStringLiteral("chapter"), .targetId = id, .label = label, .isStale = stale};
}

} // namespace

// Covers what a stored binding decides before anything is clicked: the tab, the preselected row,
// the wording and the unbind link.
TEST_F(BindingDialogTest, OpeningStatesByCurrentBinding)
{
    struct Case {
        const char *name;
        std::optional<NodeBindingData> binding;
        QString bar;
        bool invalid;
        std::optional<QString> preselected;
        MindMapBindingTargetKind kind;
        QString confirmText;
        bool unbindLink;
    };
    const QString v5c7 = mmdialogs::chapterId(5, 7);
    // A binding is invalid either by its stored flag, as in "stale" where the chapter still
    // exists, or because the book lacks the target, as in "missing target" where the flag is
    // false. Neither is preselected. A valid one shows its stored label, not the current name of
    // the chapter. Any binding, valid or not, turns the button text into 确认更换 and offers the
    // unbind link.
    const Case cases[] = {
        {"no binding", std::nullopt, "当前绑定：未绑定", false, std::nullopt, MindMapBindingTargetKind::chapter, "确认绑定", false},
        {"valid", chapterBinding(v5c7, "章节 · 旧名"), "当前绑定：章节 · 旧名", false, v5c7,
         MindMapBindingTargetKind::chapter, "确认更换", true},
        {"stale", chapterBinding(v5c7, "章节 · 旧名", true), "当前绑定：章节 · 旧名（已失效）", true, std::nullopt,
         MindMapBindingTargetKind::chapter, "确认更换", true},
        {"missing target", chapterBinding("deleted", "章节 · 已删"), "当前绑定：章节 · 已删（已失效）", true, std::nullopt,
         MindMapBindingTargetKind::chapter, "确认更换", true},
        {"outline, missing", NodeBindingData{.type = "outline", .targetId = "gone", .label = "大纲 · 旧设定"},
         "当前绑定：大纲 · 旧设定（已失效）", true, std::nullopt, MindMapBindingTargetKind::outline, "确认更换", true},
        {"outline, valid", NodeBindingData{.type = "outline", .targetId = "o3", .label = "大纲 · 主角设定"},
         "当前绑定：大纲 · 主角设定", false, QStringLiteral("o3"), MindMapBindingTargetKind::outline, "确认更换", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto *d = open(c.binding);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(barText(d), c.bar);
        EXPECT_EQ(d->currentInvalid(), c.invalid);
        EXPECT_EQ(d->selectedTargetId(), c.preselected);
        EXPECT_EQ(d->kind(), c.kind);
        EXPECT_EQ(d->targetList()->inputs().kind, c.kind);
        EXPECT_EQ(d->confirmText(), c.confirmText);
        EXPECT_EQ(confirmButton(d)->text(), c.confirmText);
        // Nothing new chosen yet: nothing to confirm.
        EXPECT_FALSE(d->canConfirm());
        EXPECT_FALSE(confirmButton(d)->isEnabled());
        EXPECT_EQ(child<QWidget>(d, "bindingUnbind") != nullptr, c.unbindLink);
        EXPECT_EQ(d->nodeLine(), QStringLiteral("节点：主角"));
        // The search field has the keyboard focus.
        EXPECT_EQ(QApplication::focusWidget(), d->searchField()->lineEdit());
        // Each case reuses the same tag, so the dialog has to be gone before the next one opens.
        // The check after the loop also proves that these dismissals report nothing.
        settle(DialogLayer::dismiss(kTag));
    }
    EXPECT_TRUE(results.empty());
}

// Uses the fifth volume on purpose: its rows lie too far down to be in place without scrolling.
TEST_F(BindingDialogTest, AValidBindingIsPreselectedInItsExpandedGroupSeventySixBelowTheTop)
{
    const QString target = mmdialogs::chapterId(5, 7);
    auto *d = open(chapterBinding(target, "章节 · 第五卷第7章 夜雨"));
    ASSERT_NE(d, nullptr);
    const QStringList expanded = d->targetList()->expandedGroupIds();
    EXPECT_EQ(expanded, QStringList{QStringLiteral("volume:v5")}) << "the first group stays collapsed";
    QListView *view = d->targetList()->view();
    const auto *model = d->targetList()->model();
    // Stays -1 when no row reports itself as selected, and the assertion below then stops the test
    // before the index is used.
    int selectedRow = -1;
    for (int row = 0; row < model->rowCount(); ++row)
        if (model->index(row, 0).data(BookMindMapBindingTargetModel::SelectedRole).toBool()) selectedRow = row;
    ASSERT_GE(selectedRow, 0);
    EXPECT_EQ(model->index(selectedRow, 0).data(BookMindMapBindingTargetModel::IdRole).toString(), target);
    // 4 groups above it and 6 chapters of its own group: 4 × 38 + 38 + 6 × 52 = 502.
    EXPECT_EQ(d->targetList()->scrollOffset(), 502 - 76);
    // Checks the drawn position as well as the offset: the row starts at 502, and with the list
    // scrolled by 426 it appears at 76.
    EXPECT_EQ(view->visualRect(model->index(selectedRow, 0)).top(), 76);
}

TEST_F(BindingDialogTest, AStaleBindingCanBeRepairedWithTheSameTargetAndItsCurrentLabel)
{
    const QString target = mmdialogs::chapterId(1, 2);
    auto *d = open(chapterBinding(target, "章节 · 很早的名字", true));
    ASSERT_NE(d, nullptr);
    // The group is open although a stale binding preselects nothing, so the row can be clicked
    // right away.
    EXPECT_EQ(d->targetList()->expandedGroupIds(), QStringList{QStringLiteral("volume:v1")});
    clickRow(d, target);
    EXPECT_EQ(d->selectedTargetId(), target);
    // The id equals the stored one, but replacing a stale binding counts as a change. The second
    // half of the test shows the opposite for a valid binding.
    EXPECT_TRUE(d->canConfirm());
    EXPECT_EQ(confirmButton(d)->text(), QStringLiteral("确认更换"));
    click(confirmButton(d));
    fade();
    ASSERT_EQ(results.size(), 1u);
    ASSERT_TRUE(results[0].has_value());
    // The result is built from the book and not copied from the old binding: the label carries the
    // current chapter name and the stale flag is cleared.
    EXPECT_EQ(*results[0], (NodeBindingData{.type = "chapter", .targetId = target, .label = "章节 · 第一卷第2章 夜雨", .isStale = false}));

    // A valid binding: the same target again changes nothing, another one does.
    results.clear();
    // The first dialog closed with its confirmation, so d is replaced before it is used again.
    d = open(chapterBinding(target, "章节 · 第一卷第2章 夜雨"));
    clickRow(d, target);
    EXPECT_FALSE(d->canConfirm());
    clickRow(d, mmdialogs::chapterId(1, 3));
    EXPECT_TRUE(d->canConfirm());
}

// Unbinding and a chosen target exclude each other, and the later click wins. The same link widget
// is used throughout, so it has to survive the updates of the dialog.
TEST_F(BindingDialogTest, UnbindingAndClickingATargetAgain)
{
    auto *d = open(chapterBinding("deleted", "章节 · 已删"));
    ASSERT_NE(d, nullptr);
    auto *link = child<MouseHover>(d, "bindingUnbind");
    ASSERT_NE(link, nullptr);
    click(link);
    EXPECT_TRUE(d->unbindChosen());
    EXPECT_EQ(link->accessibleName(), QStringLiteral("已选择解除"));
    EXPECT_EQ(confirmButton(d)->text(), QStringLiteral("确认解除"));
    EXPECT_TRUE(d->canConfirm());
    // The list shows no selected row while unbinding is chosen.
    EXPECT_EQ(d->targetList()->inputs().selectedTargetId, std::nullopt);

    // A target click clears the unbind choice.
    clickRow(d, mmdialogs::chapterId(1, 1));
    EXPECT_FALSE(d->unbindChosen());
    EXPECT_EQ(link->accessibleName(), QStringLiteral("解除绑定"));
    EXPECT_EQ(confirmButton(d)->text(), QStringLiteral("确认更换"));

    // Unbind again and confirm: no binding.
    click(link);
    click(confirmButton(d));
    fade();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], std::nullopt);
}

TEST_F(BindingDialogTest, ASelectionIsKeptAcrossKindTabsAndConfirmedThere)
{
    // A topic made of spaces counts as empty and gets the placeholder name.
    auto *d = open(std::nullopt, QStringLiteral("   "));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->nodeLine(), QStringLiteral("节点：未命名节点"));
    auto *outlineTab = child<MouseHover>(d, "bindingOutlineTab");
    auto *chapterTab = child<MouseHover>(d, "bindingChapterTab");
    // The numbers on the tabs are totals for each kind, read before anything is typed into the
    // search field.
    EXPECT_EQ(chapterTab->accessibleName(), QStringLiteral("章节 122"));
    EXPECT_EQ(outlineTab->accessibleName(), QStringLiteral("大纲 5"));
    const QString target = mmdialogs::chapterId(1, 4);
    DialogButton *confirm = confirmButton(d);
    // The opacity of a disabled button, from which the fade below starts.
    EXPECT_DOUBLE_EQ(confirm->drawnOpacity(), 0.42);
    clickRow(d, target);
    EXPECT_EQ(confirm->text(), QStringLiteral("确认绑定"));
    // Enabled: the button fades to full strength over 120 ms.
    EXPECT_DOUBLE_EQ(confirm->stateOpacity(), 1.0);
    EXPECT_LT(confirm->drawnOpacity(), 1.0);
    advance(DialogButton::kFadeMs);
    EXPECT_DOUBLE_EQ(confirm->drawnOpacity(), 1.0);
    type(d->searchField()->lineEdit(), QStringLiteral("设定"));
    advance(0);
    click(outlineTab);
    EXPECT_EQ(d->kind(), MindMapBindingTargetKind::outline);
    // The selected id is still a chapter while the outline list is showing; changing tabs alters
    // neither the selection nor the search text.
    EXPECT_EQ(d->selectedTargetId(), target);
    EXPECT_EQ(d->searchText(), QStringLiteral("设定"));
    EXPECT_EQ(d->targetList()->model()->rowCount(), 2) << "主角设定, 反派设定";
    // The shown tab does not react.
    click(outlineTab);
    EXPECT_EQ(d->kind(), MindMapBindingTargetKind::outline);
    click(confirmButton(d));
    fade();
    ASSERT_EQ(results.size(), 1u);
    ASSERT_TRUE(results[0]);
    // The type comes from the selected target and not from the tab that is open when confirming.
    EXPECT_EQ(results[0]->type, QStringLiteral("chapter"));
    EXPECT_EQ(results[0]->targetId, target);
}

TEST_F(BindingDialogTest, TheCallbackRunsOnceAfterClosingAndNeverOnDismissal)
{
    const QString target = mmdialogs::chapterId(1, 5);
    struct Dismissal {
        const char *name;
        std::function<void(BookMindMapBindingDialogContent *)> close;
    };
    // The closing functions receive the dialog because two of them need a button inside it; the
    // mask and Escape work from outside.
    const Dismissal dismissals[] = {
        {"mask", [this](BookMindMapBindingDialogContent *) { clickMask(); }},
        {"close icon", [this](BookMindMapBindingDialogContent *d) { click(child<QWidget>(d, "bindingClose")); }},
        {"取消", [this](BookMindMapBindingDialogContent *d) { click(child<QWidget>(d, "bindingCancel")); }},
        {"Escape", [this](BookMindMapBindingDialogContent *) { pressKey(Qt::Key_Escape); }},
    };
    for (const auto &dismissal : dismissals) {
        SCOPED_TRACE(dismissal.name);
        auto *d = open(std::nullopt);
        ASSERT_NE(d, nullptr);
        // With a target selected the button is enabled, so a way of closing that confirmed by
        // mistake would leave an entry in results.
        clickRow(d, target);
        dismissal.close(d);
        fade();
        EXPECT_FALSE(DialogLayer::isShowing(kTag));
        EXPECT_TRUE(results.empty());
    }

    // Enter in the search field does not confirm.
    auto *d = open(std::nullopt);
    clickRow(d, target);
    // clickRow() clicked into the list, so the focus is put back before Return is pressed.
    d->searchField()->lineEdit()->setFocus();
    pressKey(Qt::Key_Return);
    fade();
    EXPECT_TRUE(results.empty());
    EXPECT_TRUE(DialogLayer::isShowing(kTag));

    // Two clicks while it fades: one callback, after the dialog has gone.
    DialogButton *confirm = confirmButton(d);
    click(confirm);
    // Calls confirm() directly as the second request, while the fade has not run yet and the
    // dialog still exists. It must not add a second result.
    d->confirm();
    EXPECT_TRUE(results.empty()) << "not before the dialog has closed";
    fade();
    ASSERT_EQ(results.size(), 1u);
    // The single entry is false: the tag was no longer showing when the callback ran, so the
    // callback can rely on the dialog being closed.
    EXPECT_EQ(shownAtCallback, std::vector<bool>{false});
}

TEST_F(BindingDialogTest, TheCardFollowsTheWindow)
{
    struct Case {
        QSize window;
        QSize card;
    };
    // The card is the window less 48 in each direction, at least 320 and at most 620 by 580. For
    // 600 by 500 that is 552 by 452. For 340 by 330 it would be 292 by 282, so the minimum applies
    // to both sides.
    const Case cases[] = {
        {{1150, 800}, {620, 580}},
        {{600, 500}, {552, 452}},
        {{340, 330}, {320, 320}},
    };
    // One dialog stays open for all sizes, so each case also tests resizing a dialog that is
    // already laid out.
    auto *d = open(std::nullopt);
    ASSERT_NE(d, nullptr);
    const int m = DialogCard::shadowMargin();
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1×%2").arg(c.window.width()).arg(c.window.height()).toStdString());
        EXPECT_EQ(BookMindMapBindingDialog::cardSize(c.window), c.card);
        resizeWindow(c.window);
        // The widget includes the shadow margin m on every side. The card is first limited to the
        // window less both margins, so the widget never grows beyond the window, even where the
        // minimum of 320 plus the margins would.
        EXPECT_EQ(d->size(), c.card.boundedTo(c.window - QSize(2 * m, 2 * m)) + QSize(2 * m, 2 * m));
    }
}
