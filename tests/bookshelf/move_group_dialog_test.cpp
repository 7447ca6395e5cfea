// The move-to-group dialog on a real database: what it answers, creating a group in it,
// hidden groups, and its keys.

#include "bookshelf_fixture.h"

#include "data/local/content_visibility_preferences.h"
#include "pages/bookshelf/dialogs/move_group_dialog.h"
#include "pages/bookshelf/widgets/bookshelf_clickable.h"
#include "widget/dialog/standard_dialog_frame.h"

#include <QLineEdit>
#include <QTest>

using namespace bookshelftest;

namespace {

// Opens the dialog on seeded groups, works it by mouse, keys or direct calls, and compares what it
// reports with the database. The two callbacks fill answers and created, and they are independent:
// creating a group raises the count at once and leaves the dialog open, while an answer comes only
// with a confirmation. The panel is looked up by the dialog's tag on each use, so the helpers
// follow whichever dialog is open at the moment.
class MoveGroupDialogTest : public BookshelfTest {
protected:
    // The rows are loaded asynchronously, so the wait covers both the panel's appearance and its
    // first load; without it the tests would read an empty list. The result is null if the panel
    // never appears.
    MoveGroupPanel *open()
    {
        MoveGroupDialog dialog;
        dialog.environment = environment;
        dialog.onGroupCreated = [this] { ++created; };
        dialog.onSelected = [this](const QString &id) { answers << id; };
        dialog.show();
        pump([&] { return panel() && panel()->model()->hasLoaded(); });
        return panel();
    }
    // Returns null when no dialog with the tag is open. rowNames() and typeName() use the result
    // unchecked, so they need an open dialog.
    MoveGroupPanel *panel() const
    {
        const DialogHandle handle = DialogLayer::find(QString::fromUtf8(MoveGroupDialog::kTag));
        if (!handle.isOpen()) return nullptr;
        return dynamic_cast<MoveGroupPanel *>(handle.content()->findChild<QWidget *>(QStringLiteral("moveGroupPanel")));
    }
    bool closed() const { return !DialogLayer::isShowing(QString::fromUtf8(MoveGroupDialog::kTag)); }
    QStringList rowNames() const
    {
        QStringList names;
        for (int i = 0; i < panel()->model()->rowCount(); ++i) names << panel()->model()->row(i).name;
        return names;
    }
    // Typed as the author types (QTest only types ASCII keys).
    void typeName(const QString &text)
    {
        panel()->nameField()->setFocus();
        panel()->nameField()->insert(text);
    }

    // A list, so that no answer (an empty list) differs from the answer for the desk (one empty
    // id), and a second answer would show up as well.
    QStringList answers;
    int created = 0;
};

TEST_F(MoveGroupDialogTest, ConfirmingAtOnceAnswersTheDesk)
{
    seedGroup(QStringLiteral("g"), QStringLiteral("分组"), 1);
    ASSERT_NE(open(), nullptr);
    // Only one group was seeded; the desk is a row the dialog adds in front, and it is selected
    // from the start.
    EXPECT_EQ(rowNames(), (QStringList{QStringLiteral("码字台"), QStringLiteral("分组")}));
    EXPECT_EQ(panel()->model()->selectedRow(), 0);
    QTest::mouseClick(DialogLayer::find(QString::fromUtf8(MoveGroupDialog::kTag)).content()->findChild<QWidget *>(
                          QStringLiteral("moveGroupConfirm")),
                      Qt::LeftButton);
    pump([&] { return !answers.isEmpty(); });
    EXPECT_EQ(answers, QStringList{QString()});
    EXPECT_TRUE(closed());
}

TEST_F(MoveGroupDialogTest, ANewGroupIsSelectedAndTheDialogStays)
{
    seedBook(QStringLiteral("top"), QStringLiteral("顶层书"), 6);
    seedGroup(QStringLiteral("g"), QStringLiteral("分组"), 2);
    ASSERT_NE(open(), nullptr);
    // An empty name is refused; a name of spaces is a name.
    panel()->createGroup();
    pump([&] { return !toastText().isEmpty(); });
    EXPECT_EQ(toastText(), QStringLiteral("分组名称不能为空"));
    typeName(QStringLiteral("  "));
    // Spaces count as characters, so two of the 40 are used.
    EXPECT_EQ(panel()->counterText(), QStringLiteral("2/40"));
    QTest::keyClick(panel()->nameField(), Qt::Key_Return); // Enter in the field creates
    pump([&] { return created == 1; });
    ASSERT_EQ(created, 1);
    EXPECT_FALSE(closed());
    EXPECT_TRUE(panel()->nameField()->text().isEmpty());
    EXPECT_EQ(panel()->model()->rowCount(), 3);
    // Row 0 is the desk and row 1 the seeded group, so the new group lands in row 2 and takes the
    // selection from the desk.
    EXPECT_EQ(panel()->model()->selectedRow(), 2);
    const GroupPickerModel::Row row = panel()->model()->row(2);
    EXPECT_EQ(row.name, QStringLiteral("  "));
    EXPECT_EQ(storedGroup(row.id)->name.value(), QStringLiteral("  "));
    // Books and groups share one order on the top level: the highest place is the book's 6, not
    // the group's 2, so the new group gets 6 + 1 = 7.
    EXPECT_EQ(storedGroup(row.id)->sort, 7) << "after everything on the top level";

    // Confirming without choosing a row answers the group just created.
    panel()->confirm();
    pump([&] { return !answers.isEmpty(); });
    EXPECT_EQ(answers, QStringList{row.id});
}

TEST_F(MoveGroupDialogTest, HiddenGroupsOnlyWhileHiddenContentIsShown)
{
    seedGroup(QStringLiteral("shown"), QStringLiteral("看得见"), 1);
    seedGroup(QStringLiteral("hidden"), QStringLiteral("藏起来"), 2);
    hide(QStringLiteral("book_group"), QStringLiteral("hidden"));
    ASSERT_NE(open(), nullptr);
    EXPECT_EQ(rowNames(), (QStringList{QStringLiteral("码字台"), QStringLiteral("看得见")}));
    DialogLayer::find(QString::fromUtf8(MoveGroupDialog::kTag)).close();
    // The first dialog has to be gone before the next one opens, because both are found by the
    // same tag.
    pump([&] { return closed(); });

    run(ContentVisibilityPreferences::setShowHidden(true));
    ASSERT_NE(open(), nullptr);
    EXPECT_EQ(rowNames(), (QStringList{QStringLiteral("码字台"), QStringLiteral("看得见"), QStringLiteral("藏起来")}));
    EXPECT_TRUE(panel()->model()->row(2).hidden);
    EXPECT_FALSE(panel()->model()->row(1).hidden);
}

TEST_F(MoveGroupDialogTest, ClosingAnswersNothingButKeepsACreatedGroupAndKeysWork)
{
    seedGroup(QStringLiteral("g-old"), QStringLiteral("分组"), 1);
    // Makes the environment report that "g-old" has been replaced by "g-new", which the last step
    // needs.
    environment->replaced.insert(QStringLiteral("group:g-old"), QStringLiteral("g-new"));
    ASSERT_NE(open(), nullptr);
    typeName(QStringLiteral("留下的组"));
    panel()->createGroup();
    pump([&] { return created == 1; });
    DialogLayer::backRequest(); // Escape
    pump([&] { return closed(); });
    EXPECT_TRUE(answers.isEmpty());
    // The group was stored when it was created, so leaving without an answer does not take it
    // back: the seeded one and the new one make two.
    EXPECT_EQ(run(TBGroup(session()).findGroupList()).size(), 2);

    // The arrow keys choose and Enter confirms; the id passes through sync's repairs.
    ASSERT_NE(open(), nullptr);
    // The list receives the focus some time after opening; keys sent earlier would not test what
    // the author meets.
    pump([&] { return panel()->list()->hasFocus(); });
    QTest::keyClick(panel()->list(), Qt::Key_Down);
    EXPECT_EQ(panel()->model()->selectedRow(), 1);
    QTest::keyClick(panel()->list(), Qt::Key_Return);
    pump([&] { return !answers.isEmpty(); });
    // Down moved the selection from the desk to row 1, "g-old", yet the answer is the id that
    // replaced it.
    EXPECT_EQ(answers, QStringList{QStringLiteral("g-new")});
}

} // namespace
