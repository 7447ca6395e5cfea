// The foreshadow edit dialog on a real database: how it opens from a selection and from
// the list, the refusals of Save, status moves that ask first, the jump refused with
// unsaved changes, a row deleted meanwhile, a retry after a failure behind the insert,
// identity repairs; screenshots in both themes.

#include "foreshadow_fixture.h"

#include "data/sync/sync_identity_repair_result.h"
#include "pages/book/foreshadows/book_foreshadow_edit_dialog.h"
#include "pages/book/foreshadows/book_foreshadow_edit_logic.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace foreshadowtest;

namespace {

// Drives the foreshadow edit form the way a user would and checks both what it shows and what
// reaches the database. Most tests go through open(), which shows the dialog, finds its form by
// tag and redirects the logic's toasts into a list the test can read; the retry test builds the
// logic alone, with its own callbacks. Typed text goes into the real editors, and saving and
// status moves finish asynchronously, so tests wait on a condition before they assert. Rows are
// then read back through the fixture, which separates a change held in the dialog from one that
// was stored.
class ForeshadowEditDialog : public ForeshadowFixture {
protected:
    // The tag comes from the foreshadow handed in, so dialogs opened without one share a tag, and
    // an earlier one must be dismissed first or its form would be found instead. Returns null when
    // no form appears in time, so callers assert the result before using it.
    BookForeshadowEditForm *open(BookForeshadowEditDialog dialog)
    {
        dialog.show();
        const QString tag = BookForeshadowEditLogic::tagFor(dialog.foreshadow);
        EXPECT_TRUE(waitFor([&] { return BookForeshadowEditForm::openForm(tag) != nullptr; }));
        BookForeshadowEditForm *form = BookForeshadowEditForm::openForm(tag);
        // Replacing the callback after the form exists sends later messages to the test's list,
        // where their exact text can be compared.
        if (form) form->logic()->toast = [this](const QString &message) { toasts << message; };
        advance(300);
        return form;
    }
    // Replaces the whole text, since the selection made first is overwritten by the insert.
    // Handles single-line and multi-line editors; with another kind of editor it does nothing.
    static void type(CharacterTextField *field, const QString &text)
    {
        if (auto *line = qobject_cast<QLineEdit *>(field->editor())) {
            line->selectAll();
            line->insert(text);
        } else if (auto *edit = qobject_cast<QPlainTextEdit *>(field->editor())) {
            edit->selectAll();
            edit->insertPlainText(text);
        }
    }
    static ForeshadowAnchorSnapshot selection()
    {
        // Offsets count from 0 with the end excluded: 8 to 11 covers “旧怀表”, and the eight
        // characters before it become the prefix. The optional is dereferenced unchecked, so
        // sentence and offsets must be changed together.
        return *ForeshadowAnchorSnapshot::fromSelection(QStringLiteral("他从怀里摸出一块旧怀表，表盖上刻着一个字。"), 8, 11);
    }
    // A foreshadow in status 2 with both anchors in chapter c1, placed in the same sentence as
    // selection(): “旧怀表” at 8 and “一个字” at 17. completedAt is nonzero so that a test can see it
    // being cleared.
    static BookForeshadowEntity collected()
    {
        BookForeshadowEntity f = foreshadow(QStringLiteral("f2"), 2, QStringLiteral("怀表"), QStringLiteral("父亲留下的旧物"));
        plantAt(f, QStringLiteral("c1"), QStringLiteral("旧怀表"), QStringLiteral("一块"), QStringLiteral("，"), 8);
        payOffAt(f, QStringLiteral("c1"), QStringLiteral("一个字"), 17);
        f.completedAt = 5000;
        return f;
    }

    QStringList toasts;
};

TEST_F(ForeshadowEditDialog, OpensFromASelectionOrFromTheList)
{
    BookForeshadowEditForm *fromSelection =
        open({.bookId = QStringLiteral("b1"), .chapterId = QStringLiteral("c1"), .snapshot = selection()});
    // A selection starts the new item in status 1 with the plant anchor already filled in; the
    // payoff side stays empty.
    ASSERT_TRUE(fromSelection);
    const BookForeshadowEntity &item = fromSelection->logic()->item();
    EXPECT_EQ(item.status, 1);
    EXPECT_EQ(item.plantText, QStringLiteral("旧怀表"));
    EXPECT_EQ(item.plantOffsetHint, 8);
    EXPECT_EQ(item.plantPrefix, QStringLiteral("他从怀里摸出一块"));
    EXPECT_EQ(fromSelection->statusSelector()->label(), QStringLiteral("待回收"));
    EXPECT_TRUE(fromSelection->statusSelector()->isEnabled());
    ForeshadowAnchorCard *plant = fromSelection->anchorCard(ForeshadowAnchorType::plant);
    EXPECT_TRUE(plant->isVisible());
    EXPECT_EQ(plant->statusLine(), QStringLiteral("保存伏笔后可跳转原文"));
    // The anchor has a chapter, but the foreshadow is not stored yet, so the card explains this
    // instead of offering the jump.
    EXPECT_FALSE(plant->isClickable());
    EXPECT_TRUE(fromSelection->anchorEmptyLine(ForeshadowAnchorType::payoff)->isVisible());
    // Neither dialog of this test has a foreshadow, so both use the same tag; without this
    // dismissal the second open() would find the first form.
    settle(DialogLayer::dismiss(fromSelection->logic()->tag()));

    BookForeshadowEditForm *fromList = open({.bookId = QStringLiteral("b1")});
    ASSERT_TRUE(fromList);
    // With no selection there is no plant anchor, so the status stays at “待埋下” and the selector is
    // locked, with a hint shown beside it.
    EXPECT_EQ(fromList->statusSelector()->label(), QStringLiteral("待埋下"));
    EXPECT_FALSE(fromList->statusSelector()->isEnabled());
    EXPECT_TRUE(fromList->statusHint()->isVisible());
    EXPECT_TRUE(fromList->anchorEmptyLine(ForeshadowAnchorType::plant)->isVisible());
    EXPECT_TRUE(fromList->anchorEmptyLine(ForeshadowAnchorType::payoff)->isVisible());
    EXPECT_EQ(fromList->anchorEmptyLine(ForeshadowAnchorType::plant)->text(), QStringLiteral("尚未设置，请在正文中选中文字后关联"));
}

TEST_F(ForeshadowEditDialog, SaveRefusesThenStoresOnce)
{
    BookForeshadowEditForm *form = open({.bookId = QStringLiteral("b1"), .chapterId = QStringLiteral("c1"), .snapshot = selection()});
    ASSERT_TRUE(form);
    // Spaces alone count as an empty note: the save is refused with a toast and no row is written.
    type(form->noteField(), QStringLiteral("   "));
    form->save();
    ASSERT_TRUE(waitFor([&] { return !toasts.isEmpty(); }));
    // takeLast also empties the list, which lets the check after the successful save prove that no
    // further toast came.
    EXPECT_EQ(toasts.takeLast(), QStringLiteral("请输入伏笔说明"));
    EXPECT_EQ(rows(), 0);

    type(form->noteField(), QStringLiteral("  父亲留下的旧物  "));
    form->save();
    // The dialog closing is the sign that the save went through; the tag ends in “new” because no
    // foreshadow was passed in.
    ASSERT_TRUE(waitFor([&] { return !DialogLayer::find(QStringLiteral("book-foreshadow-edit-new")).isOpen(); }));
    EXPECT_TRUE(toasts.isEmpty()) << toasts.join(',').toStdString();
    const auto all = dbtest::run(TBBookForeshadow(dbtest::unscoped()).findForeshadowList(QStringLiteral("b1")));
    ASSERT_EQ(all.size(), 1);
    // The note is stored without its surrounding spaces, and a missing title does not block the
    // save.
    EXPECT_EQ(all[0].note, QStringLiteral("父亲留下的旧物"));
    EXPECT_EQ(all[0].title, QString());
    EXPECT_EQ(all[0].status, 1);
}

TEST_F(ForeshadowEditDialog, AFailureAfterTheInsertThenARetryStoresOneRow)
{
    // One failure is allotted. The first onSaved call sees 1 and throws, by which time the row is
    // already inserted; the second sees 0 and returns normally. The call is counted before the
    // throw, so both attempts show up in calls.
    auto failures = std::make_shared<int>(1);
    auto calls = std::make_shared<int>(0);
    auto logic = std::make_shared<BookForeshadowEditLogic>(BookForeshadowEditLogic::Params{
        .bookId = QStringLiteral("b1"), .chapterId = QStringLiteral("c1"), .snapshot = selection(), .onSaved = [failures, calls] {
            ++*calls;
            if ((*failures)-- > 0) throw std::runtime_error("列表已关闭");
        }});
    logic->toast = [this](const QString &message) { toasts << message; };
    int closes = 0;
    // No dialog is open in this test, so closing is replaced by a counter; it must end at 1,
    // because the failed attempt may not close anything.
    logic->closeDialog = [&closes]() -> QCoro::Task<> {
        ++closes;
        co_return;
    };
    logic->setTexts(QStringLiteral("怀表"), QStringLiteral("父亲留下的旧物"));
    EXPECT_FALSE(finish(logic->save()));
    EXPECT_EQ(toasts, QStringList{QStringLiteral("保存失败，请稍后重试")});
    EXPECT_FALSE(logic->isSaving());
    // The logic remembers that its insert succeeded even though the save as a whole failed. The
    // retry therefore updates that row, where a second insert would leave two.
    EXPECT_FALSE(logic->isNew());
    // A different title on the retry shows that the second save really writes, not just that it
    // avoids a duplicate.
    logic->setTexts(QStringLiteral("旧怀表"), QStringLiteral("父亲留下的旧物"));
    EXPECT_TRUE(finish(logic->save()));
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(stored(logic->item().id)->title, QStringLiteral("旧怀表"));
    EXPECT_EQ(*calls, 2);
    EXPECT_EQ(closes, 1);
}

TEST_F(ForeshadowEditDialog, StatusMovesAskFirstAndLiveOnlyInTheDialog)
{
    store(collected());
    BookForeshadowEditForm *form = open({.bookId = QStringLiteral("b1"), .foreshadow = collected()});
    ASSERT_TRUE(form);
    const auto logic = form->logic();
    struct Case {
        qint64 status;
        std::optional<QString> question;
    };
    // Starting from status 2, choosing 2 again loses nothing and asks nothing, 1 drops the payoff
    // anchor, and 0 drops both anchors.
    const QList<Case> cases{{2, std::nullopt},
                            {1, QStringLiteral("改为“待回收”后将清除回收位置，是否继续？")},
                            {0, QStringLiteral("改为“待埋下”后将清除埋下位置和回收位置，是否继续？")}};
    for (const Case &c : cases) EXPECT_EQ(logic->statusClearMessage(c.status), c.question) << c.status;

    // "取消" keeps status and anchors.
    form->handleStatusSelected(1);
    // The question is a dialog of its own, with a tag derived from the form's, so it can be
    // awaited separately while the form stays open.
    const QString confirmTag = logic->tag() + QStringLiteral("-clear-status-data");
    ASSERT_TRUE(waitFor([&] { return DialogLayer::find(confirmTag).isOpen(); }));
    auto *cancel = window->findChild<QAbstractButton *>(QStringLiteral("foreshadowConfirmCancel"));
    ASSERT_TRUE(cancel);
    QTest::mouseClick(cancel, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !DialogLayer::find(confirmTag).isOpen(); }));
    EXPECT_EQ(logic->item().status, 2);
    EXPECT_EQ(logic->item().payoffText, QStringLiteral("一个字"));

    // "继续" clears the payoff anchor in the dialog only.
    form->handleStatusSelected(1);
    ASSERT_TRUE(waitFor([&] { return DialogLayer::find(confirmTag).isOpen(); }));
    QTest::mouseClick(window->findChild<QAbstractButton *>(QStringLiteral("foreshadowConfirmOk")), Qt::LeftButton);
    // The status changes some time after the click, so the test waits for it before looking at the
    // cleared fields.
    ASSERT_TRUE(waitFor([&] { return logic->item().status == 1; }));
    EXPECT_EQ(logic->item().payoffText, QString());
    EXPECT_EQ(logic->item().completedAt, 0);
    // The stored row still has its payoff text: the confirmation alters the dialog's copy, and the
    // database is untouched until a save.
    EXPECT_EQ(stored(QStringLiteral("f2"))->payoffText, QStringLiteral("一个字"));
    EXPECT_TRUE(form->anchorEmptyLine(ForeshadowAnchorType::payoff)->isVisible());

    // A jump with the status change unsaved is refused.
    EXPECT_TRUE(form->anchorCard(ForeshadowAnchorType::plant)->isClickable());
    EXPECT_FALSE(finish(logic->openAnchor(ForeshadowAnchorType::plant)));
    // value(0) yields an empty string if no toast came, so a missing message fails the comparison
    // instead of reading past the end of the list.
    EXPECT_EQ(toasts.value(0), QStringLiteral("请先保存伏笔，再跳转原文"));
}

TEST_F(ForeshadowEditDialog, ARowGoneMeanwhileAndRenumberedIds)
{
    store(collected());
    BookForeshadowEditForm *form = open({.bookId = QStringLiteral("b1"), .foreshadow = collected()});
    ASSERT_TRUE(form);
    const auto logic = form->logic();

    // Old ids map to new ones per kind of entity. The open form must follow all three maps,
    // including the chapter ids inside both anchors.
    SyncIdentityRepairResult repair({{QStringLiteral("book"), {{QStringLiteral("b1"), QStringLiteral("B1")}}},
                                     {QStringLiteral("chapter"), {{QStringLiteral("c1"), QStringLiteral("C1")}}},
                                     {QStringLiteral("foreshadow"), {{QStringLiteral("f2"), QStringLiteral("F2")}}}});
    logic->handleIdentityRepair(repair);
    EXPECT_EQ(logic->bookId(), QStringLiteral("B1"));
    EXPECT_EQ(logic->item().id, QStringLiteral("F2"));
    EXPECT_EQ(logic->item().plantChapterId, QStringLiteral("C1"));
    EXPECT_EQ(logic->item().payoffChapterId, QStringLiteral("C1"));
    // The tag keeps the id the dialog was opened with, although the item is now F2. The layer
    // knows the dialog by that tag, and the last check of this test finds the form through it.
    EXPECT_EQ(logic->tag(), QStringLiteral("book-foreshadow-edit-f2"));

    // F2 is not stored under that id: the update changes no row and the dialog stays.
    type(form->titleField(), QStringLiteral("怀表之谜"));
    form->save();
    ASSERT_TRUE(waitFor([&] { return !toasts.isEmpty(); }));
    EXPECT_EQ(toasts, QStringList{QStringLiteral("伏笔不存在或已删除")});
    EXPECT_FALSE(logic->isSaving());
    EXPECT_EQ(form->saveButton()->text(), QStringLiteral("保存"));
    EXPECT_TRUE(BookForeshadowEditForm::openForm(logic->tag()));
}

TEST_F(ForeshadowEditDialog, Screenshots)
{
    store(collected());
    for (bool dark : {false, true}) {
        useDarkTheme(dark);
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        BookForeshadowEditForm *form =
            open({.bookId = QStringLiteral("b1"), .chapterId = QStringLiteral("c1"), .snapshot = selection()});
        ASSERT_TRUE(form);
        type(form->titleField(), QStringLiteral("旧怀表的来历"));
        type(form->noteField(), QStringLiteral("父亲留下的旧物，表盖内侧刻着一个“安”字，第三卷揭开身世时回收。"));
        shoot(QStringLiteral("foreshadow_edit_new_") + theme);
        // The new form is dismissed before the existing one opens, so that it does not appear in
        // the next picture.
        settle(DialogLayer::dismiss(form->logic()->tag()));
        advance(300);
        BookForeshadowEditForm *existing = open({.bookId = QStringLiteral("b1"), .foreshadow = collected()});
        ASSERT_TRUE(existing);
        shoot(QStringLiteral("foreshadow_edit_existing_") + theme);
        // The anchor cards sit low in the form, so it is scrolled to its end before the picture
        // named after them.
        if (auto *scroll = existing->findChild<QScrollArea *>())
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        shoot(QStringLiteral("foreshadow_edit_existing_anchors_") + theme);
        existing->showStatusDropdown();
        shoot(QStringLiteral("foreshadow_edit_status_dropdown_") + theme);
        // Clears the form together with its open dropdown, so the next theme starts from an empty
        // layer.
        settle(DialogLayer::dismissAll(false));
        advance(300);
    }
    // The theme is shared by the whole process, so it is set back to light for the tests that
    // follow.
    useDarkTheme(false);
}

} // namespace
