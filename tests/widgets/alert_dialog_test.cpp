/*
 * Exercises the alert dialog through the real dialog layer and window: the order of closing and
 * callbacks, stacking by tag, which input dismisses it, and its layout. Each test shows an alert,
 * advances time past the opening animation, acts, and advances again before it looks at what is
 * left. DialogLayer::dialogs() is the shared state they check, listing open dialogs from the
 * bottom up. Where one test runs several separate cases, it closes the dialog of one before
 * showing the next.
 */
#include "widgets_fixture.h"

#include "widget/dialog/custom_alert_dialog.h"
#include "widget/dialog/standard_dialog_frame.h"
#include "widget/overflow_tooltip_text.h"

#include <QAbstractButton>

using widgettest::WidgetsTest;

namespace {

class AlertDialogTest : public WidgetsTest {
protected:
    // Finds a button by object name in the open dialogs, or gives null if there is none, which the
    // hidden-cancel check relies on.
    QAbstractButton *button(const char *name) { return inDialogs<QAbstractButton>(QString::fromLatin1(name)); }
    // Clicks the mask of the topmost dialog, away from its card.
    void clickMask()
    {
        // Sent to the native window, not to a widget, so Qt itself works out what lies at (10, 10)
        // and the mask has to be what receives it.
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, {10, 10});
    }
};

} // namespace

TEST_F(AlertDialogTest, ButtonsCloseFirstAndCallBackAfter)
{
    // Each entry holds the callback's name and the number of dialogs open at that moment, so one
    // comparison checks order, count and closing together.
    QStringList events;
    auto record = [&](const QString &what) {
        // Whatever the callback opens never finds the alert still there.
        events << what + QStringLiteral(" open=%1").arg(DialogLayer::dialogs().size());
    };
    const CustomAlertDialog alert{.title = QStringLiteral("删除书籍"),
                                  .content = QStringLiteral("删除后可在回收站找回。"),
                                  .onCancel = [&] { record(QStringLiteral("cancel")); },
                                  .onConfirm = [&] { record(QStringLiteral("confirm")); },
                                  .onDismiss = [&] { record(QStringLiteral("dismiss")); }};
    alert.show();
    advance(200);
    auto *confirm = button("alertConfirm");
    click(confirm);
    // A second press while it fades changes nothing.
    click(confirm);
    // Still empty right after two clicks: the callbacks wait until the closing animation has
    // ended.
    EXPECT_TRUE(events.isEmpty());
    advance(200);
    // One entry each despite the second click, dismiss ahead of the button's own callback, and
    // open=0 in both because the alert has already left the layer.
    EXPECT_EQ(events, (QStringList{QStringLiteral("dismiss open=0"), QStringLiteral("confirm open=0")}));

    events.clear();
    // The same alert object is shown again, so a show() must leave nothing behind in it that
    // hinders the next.
    alert.show();
    advance(200);
    click(button("alertCancel"));
    advance(200);
    EXPECT_EQ(events, (QStringList{QStringLiteral("dismiss open=0"), QStringLiteral("cancel open=0")}));

    // The close icon calls neither button's callback.
    events.clear();
    alert.show();
    advance(200);
    auto *frame = inDialogs<StandardDialogFrame>(QStringLiteral("customAlertDialog"));
    ASSERT_NE(frame, nullptr);
    click(frame->closeButton());
    advance(200);
    EXPECT_EQ(events, QStringList{QStringLiteral("dismiss open=0")});

    // Without callbacks each button only closes.
    CustomAlertDialog{.title = QStringLiteral("提示"), .content = QStringLiteral("已完成")}.show();
    advance(200);
    click(button("alertConfirm"));
    advance(200);
    EXPECT_TRUE(DialogLayer::dialogs().isEmpty());
}

TEST_F(AlertDialogTest, UntaggedAlertsKeepSingleAndTaggedOnesStackUnderTheNestedMask)
{
    // The alert is a temporary that ends with this statement while its dialog stays open, so the
    // dialog can't depend on the object.
    CustomAlertDialog{.title = QStringLiteral("第一个")}.show();
    advance(200);
    CustomAlertDialog{.title = QStringLiteral("第二个")}.show();
    advance(200);
    auto open = DialogLayer::dialogs();
    // One dialog after two calls means the second replaced the first; the title below tells which
    // one is left.
    ASSERT_EQ(open.size(), 1);
    auto *frame = dynamic_cast<StandardDialogFrame *>(open[0].content());
    ASSERT_NE(frame, nullptr);
    auto *title = dynamic_cast<OverflowTooltipText *>(frame->titleWidget());
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("第二个"));
    EXPECT_EQ(open[0].maskColor(), ThemeUtil::dialogMaskColor());

    CustomAlertDialog{.title = QStringLiteral("甲"), .tag = QStringLiteral("a")}.show();
    CustomAlertDialog{.title = QStringLiteral("乙"), .tag = QStringLiteral("b")}.show();
    advance(200);
    open = DialogLayer::dialogs();
    // The untagged alert stays at index 0, with a and b above it in the order they were shown.
    ASSERT_EQ(open.size(), 3);
    EXPECT_EQ(open[1].tag(), QStringLiteral("a"));
    EXPECT_EQ(open[2].tag(), QStringLiteral("b"));
    EXPECT_EQ(open[1].maskColor(), ThemeUtil::nestedDialogMaskColor());
    EXPECT_EQ(open[2].maskColor(), ThemeUtil::nestedDialogMaskColor());

    // A tagged alert's buttons close exactly that alert, even when it is not on top.
    QStringList events;
    // Searched inside a's own content, because three open dialogs now have a button with this
    // name.
    auto *confirmA = qobject_cast<QAbstractButton *>(open[1].content()->findChild<QAbstractButton *>(QStringLiteral("alertConfirm")));
    ASSERT_NE(confirmA, nullptr);
    click(confirmA);
    advance(200);
    // dialogs() is read again since `open` holds the earlier list. With a gone, b moves from index
    // 2 to index 1.
    open = DialogLayer::dialogs();
    ASSERT_EQ(open.size(), 2);
    EXPECT_EQ(open[1].tag(), QStringLiteral("b"));
}

TEST_F(AlertDialogTest, MaskAndEscapeAndEnter)
{
    // clickMaskDismiss false: neither the mask nor Escape closes it; Enter does nothing.
    CustomAlertDialog{.title = QStringLiteral("未同步"), .content = QStringLiteral("还有内容未同步。")}.show();
    advance(200);
    clickMask();
    QTest::keyClick(window.get(), Qt::Key_Escape);
    QTest::keyClick(window.get(), Qt::Key_Return);
    DialogLayer::backRequest();
    // Longer than the 200 ms after which a closed alert is gone in the tests above, so a dismissal
    // set off by any of these inputs would show in the count.
    advance(300);
    EXPECT_EQ(DialogLayer::dialogs().size(), 1);
    // Closes the alert from code, leaving the layer empty for the next case.
    settle(DialogLayer::dismiss());

    // clickMaskDismiss true: the mask closes it; Escape still does nothing.
    CustomAlertDialog{.title = QStringLiteral("提示"), .clickMaskDismiss = true}.show();
    advance(200);
    // Tried before the mask click, which removes the dialog that Escape has to leave open.
    QTest::keyClick(window.get(), Qt::Key_Escape);
    advance(300);
    EXPECT_EQ(DialogLayer::dialogs().size(), 1);
    clickMask();
    advance(300);
    EXPECT_TRUE(DialogLayer::dialogs().isEmpty());
}

TEST_F(AlertDialogTest, MessageLayoutAndHiddenCancel)
{
    // Empty message: a content area of height 0; title and buttons still show.
    CustomAlertDialog{.title = QStringLiteral("确认退出"), .content = QString(), .hideCancel = true}.show();
    advance(200);
    auto *message = inDialogs<ParagraphWidget>(QStringLiteral("alertMessage"));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->height(), 0);
    // The card is 350 wide, so 60 remain for the margins beside the message.
    EXPECT_EQ(message->width(), 290);
    EXPECT_EQ(button("alertCancel"), nullptr);
    ASSERT_NE(button("alertConfirm"), nullptr);
    EXPECT_EQ(button("alertConfirm")->size(), QSize(76, 30));
    auto *frame = inDialogs<StandardDialogFrame>(QStringLiteral("customAlertDialog"));
    EXPECT_EQ(frame->cardRect().width(), 350);
    // Confirm sits 20 from the card's right edge and 25 above its bottom.
    const QRect confirm = button("alertConfirm")->geometry();
    // right() and bottom() name the last pixel inside a rectangle; both operands share that
    // offset, so the difference is the true gap. The button's geometry is relative to its parent,
    // so the check needs that parent to share the frame's origin.
    EXPECT_EQ(frame->cardRect().right() - confirm.right(), 20);
    EXPECT_EQ(frame->cardRect().bottom() - confirm.bottom(), 25);
    settle(DialogLayer::dismiss());

    // Longer than ten lines: ten lines shown, the last ending in "…".
    QStringList paragraphs;
    // Fourteen paragraphs take at least fourteen lines, whatever the wrapping, so the limit of ten
    // is exceeded.
    for (int i = 1; i <= 14; ++i) paragraphs << QStringLiteral("第%1行：同步失败的章节会保留在本地。").arg(i);
    CustomAlertDialog{.title = QStringLiteral("同步失败"), .content = paragraphs.join(QLatin1Char('\n'))}.show();
    advance(200);
    // Looked up again, as the earlier pointer belongs to the dialog that was dismissed.
    message = inDialogs<ParagraphWidget>(QStringLiteral("alertMessage"));
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->isTruncated());
    const QStringList lines = message->shownLines();
    ASSERT_EQ(lines.size(), 10);
    EXPECT_TRUE(lines.last().endsWith(QStringLiteral("…")));
    // Ten lines of 14 pixels at line height 1.5 make 210.
    EXPECT_EQ(message->height(), int(std::ceil(10 * 14 * 1.5)));
}
