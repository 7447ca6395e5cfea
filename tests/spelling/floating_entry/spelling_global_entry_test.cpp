// The floating room entry over the window: where it starts, how it is dragged and glides
// to an edge, its word, its tap, its two dialogs, and that it stays through page changes
// and general dismissals while letting the pointer and the keys through.

#include "spelling/spelling_room_fixture.h"

#include "pages/book/statistics/editor_dialog_blocker.h"
#include "pages/spelling/floating_entry/spelling_quick_dialogs.h"

#include <QPlainTextEdit>
#include <QTest>

namespace spellingtest {
namespace {

class SpellingGlobalEntryTest : public SpellingRoomFixture {
protected:
    SpellingGlobalEntry &entry() { return SpellingGlobalEntry::instance(); }
    // User 7 writes in a room on this device: the controller shows the entry.
    void enterRoom(const QString &status = QStringLiteral("1"))
    {
        addJoinedRoom(600, status, kDevice, status == QLatin1String("2") ? QStringLiteral("3") : QStringLiteral("2"));
        takeRoom(600);
        advance(0);
    }
    QWidget *button()
    {
        SpellingGlobalEntryOverlay *o = entry().overlay();
        return o ? reinterpret_cast<QWidget *>(o->button()) : nullptr;
    }
    QPoint buttonAt() { return button()->mapTo(window.get(), QPoint(0, 0)); }
    void glide() { advance(600); }
};

TEST_F(SpellingGlobalEntryTest, StartsLeftAt65PercentIsClampedAndGlidesToTheNearerEdge)
{
    resizeWindow(500, 800);
    enterRoom();
    ASSERT_TRUE(entry().isShown());
    ASSERT_NE(button(), nullptr);
    EXPECT_EQ(buttonAt(), QPoint(0, 520));
    EXPECT_DOUBLE_EQ(entry().rightLimit(), 0.9);

    // Dragged past every edge, the button stops at the window's.
    struct Drag {
        QPointF by;
        QPoint at;
    };
    for (const Drag &d : {Drag{{-300, -900}, {0, 0}}, Drag{{900, 900}, {450, 750}}}) {
        entry().dragStart({10, 530});
        entry().dragUpdate(QPointF(10, 530) + d.by);
        EXPECT_EQ(buttonAt(), d.at);
        entry().dragEnd();
        glide();
    }
    // Let go at exactly half way it glides right; a hair left of it, left.
    struct Release {
        double x;
        double docked;
    };
    for (const Release &r : {Release{0.5, 0.9}, Release{0.4999, 0.0}}) {
        entry().dragStart({0, 0});
        const QPointF rest = entry().ratioToSize(entry().restRatio());
        entry().dragUpdate(QPointF(r.x * 500, 0) - rest);
        ASSERT_NEAR(entry().positionRatio().x(), r.x, 1e-9);
        const double y = entry().positionRatio().y();
        entry().dragEnd();
        EXPECT_TRUE(entry().isSnapping());
        glide();
        EXPECT_FALSE(entry().isSnapping());
        EXPECT_DOUBLE_EQ(entry().positionRatio().x(), r.docked) << r.x;
        EXPECT_DOUBLE_EQ(entry().positionRatio().y(), y) << "the height never changes in a glide";
    }

    // Docked right at 0.9 of 500 px; on a 1,000 px window it re-docks at 0.95.
    entry().dragStart({0, 0});
    entry().dragUpdate({500, 0});
    entry().dragEnd();
    glide();
    EXPECT_DOUBLE_EQ(entry().positionRatio().x(), 0.9);
    const double y = entry().positionRatio().y();
    resizeWindow(1000, 800);
    glide();
    EXPECT_DOUBLE_EQ(entry().positionRatio().x(), 0.95);
    EXPECT_DOUBLE_EQ(entry().positionRatio().y(), y);
    EXPECT_EQ(buttonAt().x(), 950);
}

TEST_F(SpellingGlobalEntryTest, AGrabStopsTheGlideAndResizesGlideOnce)
{
    resizeWindow(1000, 800);
    enterRoom();
    // A glide from the middle, grabbed half way.
    entry().dragStart({0, 0});
    entry().dragUpdate({450, 0});
    entry().dragEnd();
    advance(50);
    ASSERT_TRUE(entry().isSnapping());
    const QPoint during = buttonAt();
    QTest::mousePress(button(), Qt::LeftButton, {}, QPoint(25, 25));
    EXPECT_FALSE(entry().isSnapping());
    advance(100);
    EXPECT_EQ(buttonAt(), during) << "held where it was grabbed";
    QTest::mouseMove(button(), QPoint(25 + 40, 25 + 30));
    EXPECT_EQ(buttonAt(), during + QPoint(40, 30));
    QTest::mouseRelease(button(), Qt::LeftButton, {}, QPoint(25, 25));
    glide();
    EXPECT_DOUBLE_EQ(entry().positionRatio().x(), 0.0) << "let go left of half way";

    // Two resizes in quick succession: one glide, once the size held for 200 ms.
    entry().dragStart({0, 0});
    entry().dragUpdate({600, 0});
    resizeWindow(900, 800);
    advance(100);
    resizeWindow(800, 800);
    advance(150);
    EXPECT_FALSE(entry().isSnapping()) << "the first resize's glide never started";
    advance(60);
    EXPECT_TRUE(entry().isSnapping());
    glide();
    EXPECT_FALSE(entry().isSnapping());
    EXPECT_DOUBLE_EQ(entry().positionRatio().x(), entry().rightLimit());
    EXPECT_EQ(buttonAt().x(), 750);
}

TEST_F(SpellingGlobalEntryTest, TheWordFollowsTheRoomAndATapAfterTheEndHidesIt)
{
    enterRoom();
    auto *b = dynamic_cast<SpellingGlobalEntryButton *>(button());
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->word(), QStringLiteral("等待"));
    rooms->room(600).room["status"] = "2";
    rooms->member(600, kUserId)["status"] = "3";
    takeRoom(600);
    advance(0);
    EXPECT_EQ(b->word(), QStringLiteral("拼字"));
    EXPECT_EQ(button(), b) << "the same button, not a new one";

    // The room ended without the controller hiding the entry yet: a tap hides it.
    auto show = SpellingLogic::hooks().setGlobalEntryVisible;
    SpellingLogic::hooks().setGlobalEntryVisible = nullptr;
    rooms->room(600).room["status"] = "3";
    takeRoom(600);
    SpellingLogic::hooks().setGlobalEntryVisible = show;
    ASSERT_TRUE(entry().isShown());
    QTest::mouseClick(button(), Qt::LeftButton, {}, QPoint(25, 25));
    advance(400);
    EXPECT_FALSE(entry().isShown());
    EXPECT_FALSE(isOpen(SpellingGlobalActionDialog::kTag));
    EXPECT_FALSE(isOpen(SpellingGlobalEntry::kTag));
}

TEST_F(SpellingGlobalEntryTest, TheQuickActionsAndTheQuickMessage)
{
    enterRoom(QStringLiteral("2"));
    // The editor's stand-in has the keyboard; a tap takes it away and opens the actions.
    auto *editor = new QPlainTextEdit(page);
    editor->setGeometry(0, 0, 600, 400);
    editor->show();
    editor->setFocus();
    QTest::mouseClick(button(), Qt::LeftButton, {}, QPoint(25, 25));
    advance(300);
    ASSERT_TRUE(isOpen(SpellingGlobalActionDialog::kTag));
    EXPECT_FALSE(editor->hasFocus());
    QStringList labels;
    for (QWidget *w : DialogLayer::find(QString::fromLatin1(SpellingGlobalActionDialog::kTag))
                          .content()
                          ->findChildren<QWidget *>(QStringLiteral("spellingQuickActionRow")))
        labels << static_cast<SpellingQuickActionRow *>(w)->label();
    EXPECT_EQ(labels, (QStringList{"进入房间", "查看排行", "快捷发言"}));

    // "快捷发言": the actions close, then the message dialog opens.
    for (QWidget *w : DialogLayer::find(QString::fromLatin1(SpellingGlobalActionDialog::kTag))
                          .content()
                          ->findChildren<QWidget *>(QStringLiteral("spellingQuickActionRow")))
        if (static_cast<SpellingQuickActionRow *>(w)->label() == QStringLiteral("快捷发言"))
            static_cast<SpellingQuickActionRow *>(w)->click();
    advance(300);
    ASSERT_TRUE(until([&] { return isOpen(SpellingQuickMessageDialog::kTag); }));
    EXPECT_FALSE(isOpen(SpellingGlobalActionDialog::kTag));
    auto *field = DialogLayer::find(QString::fromLatin1(SpellingQuickMessageDialog::kTag))
                      .content()
                      ->findChild<QPlainTextEdit *>(QStringLiteral("spellingQuickMessageField"));
    ASSERT_NE(field, nullptr);
    advance(20);
    EXPECT_TRUE(field->hasFocus());
    // At most 120 characters: a longer paste is refused whole.
    field->insertPlainText(QString(121, QChar(u'字')));
    EXPECT_TRUE(field->toPlainText().isEmpty());
    field->insertPlainText(QString(120, QChar(u'字')));
    EXPECT_EQ(field->toPlainText().size(), 120);
    field->clear();
    // Spaces only: refused, the dialog stays with its text.
    field->insertPlainText(QStringLiteral("   "));
    QTest::keyClick(field, Qt::Key_Return);
    advance(400);
    EXPECT_TRUE(isOpen(SpellingQuickMessageDialog::kTag));
    EXPECT_EQ(field->toPlainText(), QStringLiteral("   "));
    EXPECT_TRUE(toasts.contains(QStringLiteral("请输入要发送的内容")));
    // A message the channel takes closes it.
    connectChannel();
    field->clear();
    field->insertPlainText(QStringLiteral("我到了"));
    QTest::keyClick(field, Qt::Key_Return);
    advance(400);
    EXPECT_FALSE(isOpen(SpellingQuickMessageDialog::kTag));

    // Dismissing the entry closes both dialogs with it.
    QTest::mouseClick(button(), Qt::LeftButton, {}, QPoint(25, 25));
    advance(300);
    SpellingQuickMessageDialog().show();
    advance(300);
    ASSERT_TRUE(isOpen(SpellingGlobalActionDialog::kTag));
    ASSERT_TRUE(isOpen(SpellingQuickMessageDialog::kTag));
    entry().dismiss();
    advance(400);
    EXPECT_FALSE(isOpen(SpellingGlobalActionDialog::kTag));
    EXPECT_FALSE(isOpen(SpellingQuickMessageDialog::kTag));
    EXPECT_FALSE(isOpen(SpellingGlobalEntry::kTag));
}

TEST_F(SpellingGlobalEntryTest, StaysThroughPageChangesAndDismissAllAndLetsTypingThrough)
{
    auto *editor = new QPlainTextEdit(page);
    editor->setGeometry(0, 0, 600, 700);
    editor->show();
    host->setCurrentPage(editor);
    enterRoom();
    ASSERT_TRUE(isOpen(SpellingGlobalEntry::kTag));
    // Typing goes on under it, and the editor's dialog check lets it.
    editor->setFocus();
    QTest::keyClicks(editor, QStringLiteral("abc"));
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("abc"));
    EXPECT_EQ(EditorDialogBlocker::blockingReason(), std::nullopt);
    // A click beside the button reaches the page.
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, buttonAt() + QPoint(80, 10));
    EXPECT_TRUE(editor->hasFocus());

    auto *other = new QWidget(page);
    host->setCurrentPage(other);
    core::spawnDetached(DialogLayer::dismissAll(), QStringLiteral("test"));
    core::spawnDetached(DialogLayer::dismiss(), QStringLiteral("test"));
    advance(400);
    EXPECT_TRUE(isOpen(SpellingGlobalEntry::kTag));
    EXPECT_TRUE(DialogLayer::find(QString::fromLatin1(SpellingGlobalEntry::kTag)).isVisible());
    delete other;
    advance(0);
    EXPECT_TRUE(isOpen(SpellingGlobalEntry::kTag));
    // The room dialog takes its place and gives it back.
    openDialog();
    advance(400);
    EXPECT_FALSE(isOpen(SpellingGlobalEntry::kTag));
    SpellingRoomDialog::dismiss();
    advance(400);
    EXPECT_TRUE(isOpen(SpellingGlobalEntry::kTag));
}

} // namespace
} // namespace spellingtest
