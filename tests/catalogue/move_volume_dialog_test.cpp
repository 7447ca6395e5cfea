// The volume picker on a real writer database: what it lists and answers, creating a
// volume in it, and its keys.

#include "editor_page/editor_page_fixture.h"

#include "pages/book/catalogue/batch/move_volume_dialog.h"
#include "pages/book/catalogue/batch/volume_picker_model.h"

#include <QLineEdit>
#include <QTest>

namespace {

using namespace editorpage;

// Opens the volume picker for one book and records what it reports. onComplete adds the chosen id
// to answers and onVolumeCreated counts in created; both add up over several open() calls in a
// test. open() returns only after the model has had time to load, since the rows arrive after the
// dialog is shown. The panel is found by the dialog's fixed tag on each call, so helpers that read
// rows need the dialog open. Confirming gives exactly one answer, while closing gives none.
class MoveVolumeDialogTest : public EditorPageTest {
protected:
    void SetUp() override
    {
        EditorPageTest::SetUp();
        seedBook(QStringLiteral("b1"), QStringLiteral("长夜行"));
        // The second volume is stored before the first, so the expected order can come only from
        // the sort number and not from the order of insertion.
        seedVolume(QStringLiteral("v2"), QStringLiteral("b1"), QStringLiteral("第二卷"), 2);
        seedVolume(QStringLiteral("v1"), QStringLiteral("b1"), QStringLiteral("第一卷"), 1);
        // A trashed volume is not offered, but its number counts for a new one.
        seedVolume(QStringLiteral("vt"), QStringLiteral("b1"), QStringLiteral("废卷"), 5);
        run(TBVolume(session()).softDeleteVolume(QStringLiteral("vt")));
        // Belongs to another book, so it must not turn up among the rows of b1.
        seedVolume(QStringLiteral("other"), QStringLiteral("b2"), QStringLiteral("别的书"), 1);
    }

    MoveVolumePanel *open()
    {
        MoveVolumeDialog{.bookId = QStringLiteral("b1"),
                         .onComplete = [this](const QString &id) { answers << id; },
                         .onVolumeCreated = [this] { ++created; }}
            .show();
        pump([&] { return panel() && panel()->model()->hasLoaded(); });
        return panel();
    }
    // Null while the dialog is closed, which lets open() poll it from the moment of show().
    static MoveVolumePanel *panel()
    {
        const DialogHandle handle = DialogLayer::find(QString::fromUtf8(MoveVolumeDialog::kTag));
        if (!handle.isOpen()) return nullptr;
        return dynamic_cast<MoveVolumePanel *>(handle.content()->findChild<QWidget *>(QStringLiteral("moveVolumePanel")));
    }
    static bool closed() { return !DialogLayer::isShowing(QString::fromUtf8(MoveVolumeDialog::kTag)); }
    // Includes the top-level row, so a book with two live volumes gives three names.
    static QStringList rowNames()
    {
        QStringList names;
        for (int i = 0; i < panel()->model()->rowCount(); ++i) names << panel()->model()->rowName(i);
        return names;
    }

    QStringList answers;
    int created = 0;
};

TEST_F(MoveVolumeDialogTest, TheTopLevelAnswersTheEmptyIdAndAVolumeItsOwn)
{
    ASSERT_NE(open(), nullptr);
    // Row 0 stands for the book itself and the volumes follow by sort number. The trashed volume
    // and the other book's are absent.
    EXPECT_EQ(rowNames(), (QStringList{QStringLiteral("书籍目录"), QStringLiteral("第一卷"), QStringLiteral("第二卷")}));
    EXPECT_EQ(panel()->list()->height(), PickerListBox::kHeight);
    EXPECT_EQ(panel()->model()->selectedRow(), 0);
    QTest::mouseClick(DialogLayer::find(QString::fromUtf8(MoveVolumeDialog::kTag)).content()->findChild<QWidget *>(
                          QStringLiteral("moveVolumeConfirm")),
                      Qt::LeftButton);
    // The answer arrives only after the clock has moved on, so the test waits for it and not for
    // the click.
    ASSERT_TRUE(pump([&] { advance(16); return !answers.isEmpty(); }));
    // One answer that is an empty string, which differs from no answer at all: it means the top
    // level was chosen.
    EXPECT_EQ(answers, QStringList{QString()});
    EXPECT_TRUE(closed());

    // A click on a row chooses it; Enter in the list confirms.
    ASSERT_NE(open(), nullptr);
    PickerListBox *list = panel()->list();
    // rowRect() is in the coordinates of the viewport, so the click goes to the viewport and not
    // to the list around it.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->rowRect(2).center());
    EXPECT_EQ(panel()->model()->selectedRow(), 2);
    // From row 2, the second volume, one step up leads to row 1, so Enter must answer v1.
    QTest::keyClick(list, Qt::Key_Up);
    EXPECT_EQ(panel()->model()->selectedRow(), 1);
    QTest::keyClick(list, Qt::Key_Return);
    // Two, because the answer of the dialog opened earlier in this test is still in the list.
    ASSERT_TRUE(pump([&] { advance(16); return answers.size() == 2; }));
    EXPECT_EQ(answers.last(), QStringLiteral("v1"));
}

TEST_F(MoveVolumeDialogTest, ANewVolumeGoesLastIsSelectedAndTheDialogStays)
{
    ASSERT_NE(open(), nullptr);
    // A name of spaces is no name.
    panel()->nameField()->setFocus();
    panel()->nameField()->insert(QStringLiteral("   "));
    // The counter takes the text as typed, so three spaces count as 3, although creating a volume
    // treats them as an empty name.
    EXPECT_EQ(panel()->creator()->counterText(), QStringLiteral("3/40"));
    QTest::keyClick(panel()->nameField(), Qt::Key_Return); // Enter in the field creates
    ASSERT_TRUE(pump([] { return toastText() == QStringLiteral("分卷名称不能为空"); }));
    EXPECT_EQ(created, 0);
    EXPECT_EQ(panel()->model()->rowCount(), 3);

    // The two leading spaces are dropped from the stored name, but the space inside it stays.
    panel()->nameField()->setText(QStringLiteral("  第三卷 归途"));
    panel()->createVolume();
    ASSERT_TRUE(pump([&] { return created == 1; }));
    EXPECT_FALSE(closed());
    EXPECT_TRUE(panel()->nameField()->text().isEmpty());
    EXPECT_EQ(rowNames().last(), QStringLiteral("第三卷 归途"));
    // The rows are the top level, two volumes and the new one, so the new one has index 3 and is
    // selected without a click.
    EXPECT_EQ(panel()->model()->selectedRow(), 3);
    const VolumeEntityPtr made = panel()->model()->volumes().last();
    // Read back from the database, because the model alone would not show that the volume was
    // stored.
    const auto stored = run(TBVolume(session()).findVolume(made->id.value()));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->bookId.value(), QStringLiteral("b1"));
    // The highest number in the book is 5, held by the trashed volume, so the new one gets 5 + 1 =
    // 6.
    EXPECT_EQ(stored->sort, 6) << "after every volume of the book, the trashed one included";
    EXPECT_EQ(stored->dirty, 1);

    panel()->confirm();
    ASSERT_TRUE(pump([&] { advance(16); return !answers.isEmpty(); }));
    EXPECT_EQ(answers, QStringList{made->id.value()});
}

TEST_F(MoveVolumeDialogTest, ClosingAnswersNothingAndKeepsACreatedVolume)
{
    ASSERT_NE(open(), nullptr);
    panel()->nameField()->setText(QStringLiteral("留下的卷"));
    panel()->createVolume();
    ASSERT_TRUE(pump([&] { return created == 1; }));
    QTest::mouseClick(DialogLayer::find(QString::fromUtf8(MoveVolumeDialog::kTag)).content()->findChild<QWidget *>(
                          QStringLiteral("moveVolumeCancel")),
                      Qt::LeftButton);
    ASSERT_TRUE(pump([&] { advance(16); return closed(); }));
    EXPECT_TRUE(answers.isEmpty());
    // The panel and its model are gone by now, so the row is looked up by its title in the table.
    // Cancel withdraws the answer, not the volume.
    const auto rows = run(TBBase(session()).rawQuery(QStringLiteral("SELECT id FROM book_volume WHERE title='留下的卷'")));
    EXPECT_EQ(rows.size(), 1u);

    // Escape closes it too, without an answer; a click on the mask does not.
    ASSERT_NE(open(), nullptr);
    DialogLayer::find(QString::fromUtf8(MoveVolumeDialog::kTag)).overlay()->setFocus();
    // A point close to the corner of the overlay lies on the mask, outside the dialog's own box.
    QTest::mouseClick(DialogLayer::find(QString::fromUtf8(MoveVolumeDialog::kTag)).overlay(), Qt::LeftButton, {},
                      QPoint(5, 5));
    // Gives a closing dialog the time to disappear; without this the check below would pass too
    // early.
    advance(300);
    EXPECT_FALSE(closed());
    // The key goes to the list inside the panel, so Escape has to work from a child that has its
    // own key handling.
    QTest::keyClick(panel()->list(), Qt::Key_Escape);
    ASSERT_TRUE(pump([&] { advance(16); return closed(); }));
    EXPECT_TRUE(answers.isEmpty());
}

} // namespace
