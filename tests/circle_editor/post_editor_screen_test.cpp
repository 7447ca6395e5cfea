// The post editor's screen offscreen: the mode table, the busy states, the image tiles
// and their drag, the option rows, the way in from the community page, and shots.

#include "editor_fixture.h"

#include "pages/circle/circle_community_dialog_openers.h"
#include "pages/circle/post_editor/circle_post_editor_dialog.h"
#include "pages/circle/kit/circle_panel_card.h"
#include "pages/circle/post_editor/circle_post_editor_images.h"
#include "pages/circle/post_editor/circle_post_option_dialogs.h"
#include "widget/custom_switch.h"
#include "widget/desktop_text_context_menu.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace editortest {
namespace {

// Adds what the screen tests share: opening the editor through its real dialog, finding it again
// on the layer, and sending mouse events to the image strip in the strip's own coordinates.
class PostEditorScreen : public EditorFixture {
protected:
    // The editor on the layer with the real dialogs, for `post`.
    CirclePostEditorContent *openEditor(std::optional<CirclePostEntity> post = std::nullopt)
    {
        // The dialog object is a temporary that ends with this statement. What stays on the layer
        // is its content, which is why the editor is looked up by tag afterwards. The callback
        // captures the fixture, so the fixture must outlive the open editor.
        CirclePostEditorDialog{std::move(post), [this](const CirclePostEditorSubmitResult &r) { results << r; }}.show();
        advance(300);
        return shown();
    }
    // The cast gives null when the content found is missing or of another type, so a test should
    // check the result before using it.
    CirclePostEditorContent *shown() const
    {
        return dynamic_cast<CirclePostEditorContent *>(DialogLayer::find(QString::fromLatin1(CirclePostEditorDialog::kTag)).content());
    }
    // Sends the event directly, so its effects on the widget are there when this returns. As in
    // Qt's own events, a move names no button of its own, and `buttons` is the state after the
    // event: a release passes NoButton.
    static void mouse(QWidget *w, QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, QPointF(at), w->mapToGlobal(QPointF(at)),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(w, &event);
    }
    // Presses on one tile's centre, moves a little so that the drag begins, then moves to the
    // other centre. Both centres are read before the press, so a change of layout during the drag
    // does not shift the path. With `release` false the drag stays open and the caller must send
    // the release.
    static void drag(CirclePostEditorImageStrip *strip, int from, int to, bool release = true)
    {
        const QPoint start = strip->tileGeometry(from).center();
        const QPoint end = strip->tileGeometry(to).center();
        mouse(strip, QEvent::MouseButtonPress, start, Qt::LeftButton);
        mouse(strip, QEvent::MouseMove, start + QPoint(8, 0), Qt::LeftButton);
        mouse(strip, QEvent::MouseMove, end, Qt::LeftButton);
        if (release) mouse(strip, QEvent::MouseButtonRelease, end, Qt::NoButton);
    }
    void pickThroughScreen(CirclePostEditorContent *content, const QStringList &files)
    {
        dialogs->nextFiles = files;
        content->addImageButton()->click();
        // Both halves are needed. Just after the click the upload may not have begun, so "not
        // uploading" alone could end the wait too early. The image count closes that gap when the
        // editor starts without images, as it does for the callers here.
        ASSERT_TRUE(until([&] { return !content->logic()->uploading() && content->logic()->images().size() >= 1; }));
        advance(400);
    }
};

TEST_F(PostEditorScreen, TheModeDecidesTitlesButtonsAndRows)
{
    const struct {
        const char *name;
        const char *status; // nullptr: a new post
        bool manager;
        QString title;
        QString primary;
        // The rows are compared in order. The community type appears for a manager with a rejected
        // post. Editing a published post drops that row along with author support, poll and red
        // packet, even for a manager.
        QStringList rows;
    } cases[] = {
        {"new post", nullptr, false, QStringLiteral("发布帖子"), QStringLiteral("发布"),
         {QStringLiteral("含AI合成内容声明"), QStringLiteral("开启支持作者"), QStringLiteral("添加话题"), QStringLiteral("添加投票"),
          QStringLiteral("添加积分红包")}},
        {"manager's rejected post", "3", true, QStringLiteral("重新编辑"), QStringLiteral("重新发布"),
         {QStringLiteral("含AI合成内容声明"), QStringLiteral("开启支持作者"), QStringLiteral("社区发布类型"), QStringLiteral("添加话题"),
          QStringLiteral("添加投票"), QStringLiteral("添加积分红包")}},
        {"manager's published post", "2", true, QStringLiteral("编辑帖子"), QStringLiteral("提交审核"),
         {QStringLiteral("含AI合成内容声明"), QStringLiteral("添加话题")}},
    };
    qint64 id = 200;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        accounts->setUserField(7, "communityRole", c.manager ? "1" : "0");
        // The role is changed on the service's side, so the account has to load it again before
        // the editor opens. Otherwise the rows would follow the previous case's role.
        finish(account->updateUserInfo());
        std::optional<CirclePostEntity> post;
        if (c.status) post = ownPost(++id, c.status, 0);
        // Without its topic the post shows "添加话题", so the same row title can be expected in each
        // case.
        if (post) post->topic.reset();
        CirclePostEditorContent *content = openEditor(post);
        ASSERT_TRUE(content);
        EXPECT_EQ(content->titleText(), c.title);
        EXPECT_EQ(content->primaryButton()->text(), c.primary);
        EXPECT_EQ(content->optionRowTitles(), c.rows);
        // The editor is removed before the next round, since shown() finds it by a tag that the
        // next editor shares.
        testenv::await(DialogLayer::dismissAll(false));
        advance(0);
    }
}

TEST_F(PostEditorScreen, NineImagesDisableAddingAndUploadingMakesTheScreenBusy)
{
    CirclePostEditorContent *content = openEditor();
    ASSERT_TRUE(content);
    pickThroughScreen(content, pictures(9));
    EXPECT_EQ(content->imageCountText(), QStringLiteral("图片 9/9"));
    EXPECT_FALSE(content->addImageButton()->isEnabled());
    ASSERT_EQ(content->imageStrip()->tiles().size(), 9);
    EXPECT_TRUE(content->imageStrip()->tiles()[0]->isCover());
    EXPECT_EQ(content->imageStrip()->tiles()[1]->editLabel(), QStringLiteral("编辑"));
    EXPECT_EQ(content->imageStrip()->tiles()[0]->editLabel(), QStringLiteral("编辑首图"));

    // Removing by the tile's cross enables adding again.
    CirclePostEditorImageStrip *strip = content->imageStrip();
    // removeRect() is relative to the tile, while mouse() expects strip coordinates, so the tile's
    // top left corner is added. The strip receives the events itself and works out which tile and
    // which part of it were hit.
    const QPoint cross = strip->tileGeometry(8).topLeft() + strip->tiles()[8]->removeRect().center();
    mouse(strip, QEvent::MouseButtonPress, cross, Qt::LeftButton);
    mouse(strip, QEvent::MouseButtonRelease, cross, Qt::NoButton);
    advance(0);
    EXPECT_EQ(content->imageCountText(), QStringLiteral("图片 8/9"));
    EXPECT_TRUE(content->addImageButton()->isEnabled());

    // While an upload runs.
    holdUploads(*content->logic());
    // Reset after the nine earlier uploads, so that the wait below is for the late file.
    uploadsWaiting() = 0;
    dialogs->nextFiles = pictures(1, QStringLiteral("late"));
    content->addImageButton()->click();
    ASSERT_TRUE(until([&] { return uploadsWaiting() > 0; }));
    advance(0);
    EXPECT_EQ(content->addImageButton()->text(), QStringLiteral("上传中"));
    EXPECT_FALSE(content->addImageButton()->isEnabled());
    EXPECT_FALSE(content->cancelButton()->isEnabled());
    EXPECT_TRUE(content->primaryButton()->isEnabled()) << "pressing it says why";
    EXPECT_TRUE(content->busySpinner()->isVisible());
    // Unlike the cancel button, the cross stays enabled while busy. Clicking it does not close the
    // editor but shows the busy toast checked below.
    EXPECT_TRUE(content->closeButton()->isEnabled());
    toasts.clear();
    content->closeButton()->click();
    drag(strip, 3, 1);
    advance(0);
    EXPECT_FALSE(content->logic()->draggingIndex()) << "tiles are plain while busy";
    // One toast, from the cross. The attempted drag adds none, because while busy it does not
    // begin at all.
    EXPECT_EQ(shownToasts(), QStringList{QStringLiteral("正在处理，请稍后")});

    releaseUploads();
    ASSERT_TRUE(until([&] { return !content->logic()->uploading(); }));
    advance(0);
    EXPECT_EQ(content->addImageButton()->text(), QStringLiteral("添加图片"));
    // Eight images and the late one make nine, so the button has its normal text back but stays
    // disabled because of the limit.
    EXPECT_FALSE(content->addImageButton()->isEnabled()) << "nine again";
}

TEST_F(PostEditorScreen, DraggingATileOntoAnotherReordersAndOntoItselfDoesNothing)
{
    CirclePostEditorContent *content = openEditor();
    pickThroughScreen(content, pictures(5));
    CirclePostEditorImageStrip *strip = content->imageStrip();
    // The order before any drag. The drops below are checked against these keys, so a tile that
    // was merely repainted elsewhere would not pass.
    const QStringList original = keysOf(content->logic()->images());

    // Under the pointer: the zoom veil; on the handle, "拖拽排序" after 800 ms.
    mouse(strip, QEvent::MouseMove, strip->tileGeometry(3).center(), Qt::NoButton);
    EXPECT_TRUE(strip->tiles()[3]->showsVeil());
    EXPECT_FALSE(strip->tiles()[2]->showsVeil());
    mouse(strip, QEvent::MouseMove, strip->tileGeometry(3).topLeft() + strip->tiles()[3]->handleRect().center(), Qt::NoButton);
    // The two waits stand on either side of the 800 ms delay: at 700 ms the tip must still be
    // hidden, and at 850 ms it must be there.
    advance(700);
    EXPECT_FALSE(strip->handleToolTipShown());
    advance(150);
    EXPECT_TRUE(strip->handleToolTipShown());
    // Moves the pointer off the handle again, so the drags below start without the tip.
    mouse(strip, QEvent::MouseMove, strip->tileGeometry(3).center(), Qt::NoButton);

    // Over itself: no border, the drop changes nothing.
    drag(strip, 2, 2, false);
    // While the pointer is over the dragged tile itself, the drag is on but there is no hover
    // index. The drop border follows that index, so no tile shows one.
    EXPECT_EQ(content->logic()->draggingIndex(), 2);
    EXPECT_FALSE(content->logic()->hoverIndex());
    for (auto *tile : strip->tiles()) EXPECT_FALSE(tile->isDropTarget());
    ASSERT_TRUE(strip->floatingTile());
    // During a drag the tile in the strip changes to a plain form, and a separate floating tile
    // exists beside it until the drop.
    EXPECT_TRUE(strip->tiles()[2]->isDraggingForm());
    EXPECT_TRUE(strip->tiles()[2]->removeRect().isEmpty()) << "the dragging form has no buttons";
    mouse(strip, QEvent::MouseButtonRelease, strip->tileGeometry(2).center(), Qt::NoButton);
    EXPECT_EQ(keysOf(content->logic()->images()), original);
    EXPECT_FALSE(content->logic()->draggingIndex());

    // The last onto the second, with the border shown while over it.
    drag(strip, 4, 1, false);
    // Held near the target's corner so the border shows beside the dragged copy.
    mouse(strip, QEvent::MouseMove, strip->tileGeometry(1).topLeft() + QPoint(12, 12), Qt::LeftButton);
    // The drag is still open here, so the hover state can be read and photographed before the
    // release ends it.
    EXPECT_EQ(content->logic()->hoverIndex(), 1);
    EXPECT_TRUE(strip->tiles()[1]->isDropTarget());
    shoot(QStringLiteral("post_editor_drop_target_light"), content);
    mouse(strip, QEvent::MouseButtonRelease, strip->tileGeometry(1).center(), Qt::NoButton);
    // The fifth key is taken out and put in at index 1, and the former second to fourth move one
    // place to the right.
    EXPECT_EQ(keysOf(content->logic()->images()),
              (QStringList{original[0], original[4], original[1], original[2], original[3]}));
    // The drop must clear the hover index and the floating tile, or the next drag would begin with
    // the remains of this one.
    EXPECT_FALSE(content->logic()->hoverIndex());
    EXPECT_FALSE(strip->floatingTile());
}

TEST_F(PostEditorScreen, CaptionsOfTheOptionRowsAndTheLongImageBadge)
{
    CirclePostEditorContent *content = openEditor();
    CirclePostEditorLogic &logic = *content->logic();
    // The settings go straight into the logic without the dialogs, so the captions are checked
    // alone. The rows are read after advance(0), which lets the screen take up the change.
    logic.setPollData(core::Json{{"title", "选哪个"}, {"multipleChoice", true}, {"durationDays", 30},
                                 {"optionList", {"甲", "乙", "丙"}}});
    logic.setRedPacketData(core::Json{{"totalGold", 100}, {"totalCount", 3}, {"expireDays", 7}});
    logic._setTopic(QStringLiteral("都市"));
    advance(0);
    // A duration of 30 days is written as one month. The option count is the length of the list.
    EXPECT_EQ(content->optionRowCaption(QStringLiteral("poll")), QStringLiteral("多选 · 3个选项 · 1个月"));
    // Each share is the whole part of 100 / 3, which is 33, and the point left over is not
    // mentioned in the caption. Seven days stay written in days.
    EXPECT_EQ(content->optionRowCaption(QStringLiteral("redPacket")), QStringLiteral("3份 · 每人33积分 · 7天"));
    EXPECT_TRUE(content->optionRowTitles().contains(QStringLiteral("100积分红包")));
    EXPECT_TRUE(content->optionRowTitles().contains(QStringLiteral("#都市")));
    ASSERT_TRUE(content->optionButton(QStringLiteral("topic"), QStringLiteral("更换")));
    content->optionButton(QStringLiteral("poll"), QStringLiteral("移除"))->click();
    advance(0);
    EXPECT_FALSE(logic.pollData());
    // With the poll gone the caption returns to the invitation, so the row serves for adding and
    // for showing a poll.
    EXPECT_EQ(content->optionRowCaption(QStringLiteral("poll")), QStringLiteral("可添加单选或多选投票"));

    // At 20 by 100 the picture is five times as high as it is wide, which makes it a long image.
    // As the first one it is the cover too, so one tile has to carry both badges.
    pickThroughScreen(content, {writePicture(QStringLiteral("long.png"), "png", 20, 100)});
    CirclePostEditorTile *tile = content->imageStrip()->tiles().first();
    EXPECT_TRUE(tile->isCover() && tile->isLong());
    EXPECT_EQ(tile->longBadgeRect().top(), 30) << "below the cover badge";
    EXPECT_LE(tile->localPicture().width(), 192) << "a long image is decoded narrow";

    // The mention bar and the counter.
    content->contentField()->textCursor().insertText(QStringLiteral("你好"));
    advance(0);
    // The counter counts characters, not bytes: the two Chinese characters count as 2.
    EXPECT_EQ(content->counterText(), QStringLiteral("2/15000"));
    EXPECT_EQ(content->mentionCaption(), QStringLiteral("可提及互关好友"));
}

// The content field's right click opens the desktop text menu over the dialog, with the
// rows its selection allows; a row acts on the field.
TEST_F(PostEditorScreen, TheContentFieldsRightClickOpensTheDesktopTextMenu)
{
    CirclePostEditorContent *content = openEditor();
    QPlainTextEdit *field = content->contentField();
    field->setFocus();
    field->setPlainText(QStringLiteral("今天写了五千字"));
    QTextCursor cursor = field->textCursor();
    // Setting the position and then moving it with KeepAnchor selects the characters between 0 and
    // 2, here "今天". Cut and copy depend on this selection.
    cursor.setPosition(0);
    cursor.setPosition(2, QTextCursor::KeepAnchor);
    field->setTextCursor(cursor);
    // With an empty clipboard there is nothing to paste, so the menu below lists cut, copy and
    // select all.
    QApplication::clipboard()->clear();
    EXPECT_EQ(field->contextMenuPolicy(), Qt::CustomContextMenu);
    const QPoint at(20, 12);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, field->viewport()->mapToGlobal(at));
    // A scroll area takes its input through the viewport, so the event is sent there and its
    // position is in viewport coordinates. The field's custom policy turns it into a signal
    // instead of Qt's standard menu.
    QApplication::sendEvent(field->viewport(), &event);
    QWidget *window = field->window();
    // The menu may delete itself once it closes, so it is held through a QPointer, which then
    // becomes null.
    QPointer<DesktopTextContextMenu> menu(DesktopTextContextMenu::current(window));
    ASSERT_FALSE(menu.isNull());
    QStringList rows;
    for (QWidget *row : menu->rowWidgets()) rows << row->accessibleName();
    EXPECT_EQ(rows, (QStringList{QStringLiteral("剪切，快捷键 Ctrl+X"), QStringLiteral("复制，快捷键 Ctrl+C"),
                                 QStringLiteral("全选，快捷键 Ctrl+A")}));
    // The card opens with its corner exactly at the click, once the viewport position is mapped
    // into the window.
    EXPECT_EQ(menu->cardGeometry().topLeft(), field->viewport()->mapTo(window, at));
    // childAt returns the topmost widget at a point. If the dialog lay above the menu, it would be
    // found here instead.
    QWidget *top = window->childAt(menu->cardGeometry().center());
    EXPECT_TRUE(top == menu || menu->isAncestorOf(top)) << "above the dialog";
    QTest::mouseClick(menu->rowWidgets().value(0), Qt::LeftButton);
    advance(300);
    EXPECT_EQ(field->toPlainText(), QStringLiteral("写了五千字"));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("今天"));
    // The logic must follow a cut made through the menu just as it follows typing, since this is
    // the text that gets submitted.
    EXPECT_EQ(content->logic()->content(), QStringLiteral("写了五千字"));
}

TEST_F(PostEditorScreen, PollDialogStartsFromTheEditorsSettingsAndChecksOnSave)
{
    std::optional<core::Json> saved;
    // Builds the content without the dialog layer. The caller owns the raw pointer that is
    // returned, and `saved` is captured by reference, so it has to outlive each content made here.
    const auto open = [&](std::optional<core::Json> initial) {
        return new CirclePollDialogContent(std::move(initial), [&](core::Json data) { saved = data; });
    };
    std::unique_ptr<CirclePollDialogContent> empty(open(std::nullopt));
    EXPECT_TRUE(empty->titleField()->text().isEmpty());
    EXPECT_EQ(empty->optionFields().size(), 2);
    EXPECT_TRUE(empty->removeButtons().isEmpty()) << "two rows: no remove buttons";
    EXPECT_FALSE(empty->multipleSwitch()->value());
    EXPECT_EQ(empty->durationDays(), 3);
    EXPECT_EQ(empty->optionFields()[1]->accessibleName(), QStringLiteral("选项 2"));

    // A single stored option is filled up to the minimum of two rows. The stored 14 days are not
    // taken over, and the duration falls back to 3.
    std::unique_ptr<CirclePollDialogContent> one(open(core::Json{{"optionList", {"只有一个"}}, {"durationDays", 14}}));
    EXPECT_EQ(one->optionFields().size(), 2);
    EXPECT_EQ(one->optionFields()[0]->text(), QStringLiteral("只有一个"));
    EXPECT_EQ(one->durationDays(), 3);
    one->_addOption();
    // With a third row each of the three gets its remove button, since taking one away still
    // leaves two.
    EXPECT_EQ(one->removeButtons().size(), 3);
    // The duration has to be a number: the text "7" is not converted, and the default of 3
    // applies.
    std::unique_ptr<CirclePollDialogContent> textDays(open(core::Json{{"durationDays", "7"}}));
    EXPECT_EQ(textDays->durationDays(), 3);

    std::unique_ptr<CirclePollDialogContent> eleven(open(core::Json{
        {"optionList", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"}}, {"title", "多"}}));
    EXPECT_EQ(eleven->optionFields().size(), 11) << "rows beyond ten are kept";
    EXPECT_TRUE(eleven->addButton()->isInert());
    // The click is sent although the button is inert. The row count shows that the limit holds in
    // behaviour and not just in looks.
    eleven->addButton()->click();
    EXPECT_EQ(eleven->optionFields().size(), 11);

    // Saving: the refusals, then Yes, empty, No.
    std::unique_ptr<CirclePollDialogContent> dialog(open(std::nullopt));
    // A third row leaves the middle one blank throughout, which shows on saving that blank rows
    // are skipped.
    dialog->_addOption();
    // A title of spaces counts as empty. It is refused before the options matter, since those are
    // fine at this point.
    dialog->titleField()->setText(QStringLiteral("  "));
    dialog->optionFields()[0]->setText(QStringLiteral("Yes"));
    dialog->optionFields()[2]->setText(QStringLiteral("No"));
    EXPECT_FALSE(dialog->_save());
    dialog->titleField()->setText(QStringLiteral("投票"));
    // The comparison ignores case and outer spaces, so "yes " and " Yes" count as the same option.
    dialog->optionFields()[2]->setText(QStringLiteral("yes "));
    dialog->optionFields()[0]->setText(QStringLiteral(" Yes"));
    EXPECT_FALSE(dialog->_save());
    dialog->optionFields()[2]->setText(QStringLiteral("No"));
    dialog->optionFields()[0]->setText(QStringLiteral("Yes"));
    // The third chip stands for 30 days, as the saved data shows.
    dialog->durationChips()[2]->click();
    EXPECT_TRUE(dialog->_save());
    // Two refusals give two toasts, in the order of the attempts. The successful save adds none.
    EXPECT_EQ(shownToasts(), (QStringList{QStringLiteral("请输入投票标题"), QStringLiteral("投票选项不能重复")}));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->dump(), R"({"title":"投票","multipleChoice":false,"durationDays":30,"optionList":["Yes","No"]})");
}

TEST_F(PostEditorScreen, RedPacketDialogShowsTheShareAndChecksThePoints)
{
    std::optional<core::Json> saved;
    std::unique_ptr<CircleRedPacketDialogContent> dialog(
        new CircleRedPacketDialogContent(std::nullopt, [&](core::Json data) { saved = data; }));
    EXPECT_EQ(dialog->balanceText(), QStringLiteral("500"));
    EXPECT_TRUE(dialog->hintText().isEmpty());
    EXPECT_EQ(dialog->expireDays(), 3);
    const struct {
        const char *total;
        const char *count;
        QString hint;
    } hints[] = {
        {"10", "3", QStringLiteral("每人回复可领3积分，剩余1积分结束时退回。")},
        {"9", "3", QStringLiteral("每人回复可领3积分。")},
        {"2", "3", QString()},
        {"007", "7", QStringLiteral("每人回复可领1积分。")},
    };
    // The share is a whole-number division: 10 / 3 gives 3 each with 1 returned, and 9 / 3 leaves
    // nothing, so that half of the sentence goes. 2 / 3 would be 0 each, so there is no hint.
    // Leading zeros are harmless: "007" is read as 7.
    for (const auto &h : hints) {
        dialog->totalField()->setText(QString::fromLatin1(h.total));
        dialog->countField()->setText(QString::fromLatin1(h.count));
        EXPECT_EQ(dialog->hintText(), h.hint) << h.total << "/" << h.count;
    }

    // Digits only, nine at most.
    dialog->totalField()->clear();
    dialog->totalField()->setFocus();
    // Typed key by key, because a line edit's validator is not applied to setText(). The letter is
    // dropped, which leaves ten digits, and the tenth, the final 0, no longer fits.
    QTest::keyClicks(dialog->totalField(), QStringLiteral("12a34567890"));
    EXPECT_EQ(dialog->totalField()->text(), QStringLiteral("123456789"));

    const struct {
        const char *total;
        const char *count;
        bool ok;
    } saves[] = {{"5", "0", false}, {"2", "3", false}, {"501", "3", false}, {"500", "3", true}};
    // The rows go through the checks in turn: no shares, fewer points than shares, and one point
    // over the balance of 500. Spending the whole balance is allowed, so 500 passes.
    for (const auto &s : saves) {
        dialog->totalField()->setText(QString::fromLatin1(s.total));
        dialog->countField()->setText(QString::fromLatin1(s.count));
        EXPECT_EQ(dialog->_save(), s.ok) << s.total << "/" << s.count;
    }
    EXPECT_EQ(shownToasts(), (QStringList{QStringLiteral("请输入红包积分和份数"), QStringLiteral("红包总积分不能小于份数"),
                                          QStringLiteral("红包总积分不能超过当前积分")}));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->dump(), R"({"totalGold":500,"totalCount":3,"expireDays":3})");

    // A guest has a balance of 0, so even the stored 5 points are too many and saving fails. The
    // stored expiry of 7 days is still shown.
    logout();
    std::unique_ptr<CircleRedPacketDialogContent> guest(new CircleRedPacketDialogContent(
        core::Json{{"totalGold", 5}, {"totalCount", 1}, {"expireDays", 7}}, [](core::Json) {}));
    EXPECT_EQ(guest->balanceText(), QStringLiteral("0"));
    EXPECT_EQ(guest->expireDays(), 7);
    EXPECT_FALSE(guest->_save());
}

TEST_F(PostEditorScreen, EnterConfirmsAndEscapeClosesWithoutLosingAnything)
{
    // Escape on an untouched editor closes it; on a written one it asks first.
    openEditor();
    // backRequest() stands for the Escape key. It returns true when a dialog took the request,
    // whether that dialog closes or asks first.
    EXPECT_TRUE(DialogLayer::backRequest());
    advance(400);
    EXPECT_FALSE(DialogLayer::isShowing(QString::fromLatin1(CirclePostEditorDialog::kTag)));
    CirclePostEditorContent *content = openEditor();
    content->titleField()->insert(QStringLiteral("写了一半"));
    EXPECT_TRUE(DialogLayer::backRequest());
    advance(400);
    // The confirmation opens above the editor and does not replace it, so both tags are on the
    // layer at once.
    EXPECT_TRUE(DialogLayer::isShowing(QString::fromLatin1(CirclePostEditorDialog::kTag)));
    ASSERT_TRUE(DialogLayer::isShowing(QString::fromLatin1(CirclePostEditorLogic::kDiscardTag)));
    // Escape leaves the confirmation, and the editor keeps its text.
    EXPECT_TRUE(DialogLayer::backRequest());
    advance(400);
    EXPECT_FALSE(DialogLayer::isShowing(QString::fromLatin1(CirclePostEditorLogic::kDiscardTag)));
    EXPECT_EQ(content->logic()->title(), QStringLiteral("写了一半"));

    // The poll dialog: Escape hands back nothing, Enter saves.
    int saves = 0;
    // Both poll dialogs below raise the same counter. The total of 1 at the end therefore proves
    // that Escape on the first one saved nothing.
    CirclePollDialog{core::Json{{"title", "投票"}, {"optionList", {"甲", "乙"}}}, [&](core::Json) { ++saves; }}.show();
    advance(300);
    EXPECT_TRUE(DialogLayer::backRequest());
    advance(400);
    EXPECT_FALSE(DialogLayer::isShowing(QString::fromLatin1(CirclePollDialog::kTag)));
    CirclePollDialog{core::Json{{"title", "投票"}, {"optionList", {"甲", "乙"}}}, [&](core::Json) { ++saves; }}.show();
    advance(300);
    QWidget *poll = DialogLayer::find(QString::fromLatin1(CirclePollDialog::kTag)).content();
    ASSERT_TRUE(poll);
    // The key goes to the dialog's content and not to a text field, so Enter saves without a field
    // having the focus. The poll is complete, with a title and two different options, so no check
    // stops it.
    QTest::keyClick(poll, Qt::Key_Return);
    advance(400);
    EXPECT_EQ(saves, 1);
    EXPECT_FALSE(DialogLayer::isShowing(QString::fromLatin1(CirclePollDialog::kTag)));
}

TEST_F(PostEditorScreen, EnterOnTheDiscardConfirmationKeepsTheDraft)
{
    CirclePostEditorContent *content = openEditor();
    content->titleField()->insert(QStringLiteral("写了一半"));
    // Qt reports the main Return key and the keypad's Enter as different keys, so both are tried.
    // The second round also shows that the confirmation can be opened again after it was left.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        SCOPED_TRACE(int(key));
        content->logic()->_requestClose();
        advance(300);
        QWidget *confirm = DialogLayer::find(QString::fromLatin1(CirclePostEditorLogic::kDiscardTag)).content();
        ASSERT_TRUE(confirm);
        // Enter is the safe choice: the confirmation goes, the editor and its text stay.
        QTest::keyClick(confirm, key);
        advance(400);
        EXPECT_FALSE(DialogLayer::isShowing(QString::fromLatin1(CirclePostEditorLogic::kDiscardTag)));
        ASSERT_TRUE(DialogLayer::isShowing(QString::fromLatin1(CirclePostEditorDialog::kTag)));
        // The same pointer means that the editor was kept, not closed and built again from its
        // text.
        EXPECT_EQ(shown(), content);
        EXPECT_EQ(content->logic()->title(), QStringLiteral("写了一半"));
    }
    // Only "放弃" discards.
    content->logic()->_requestClose();
    advance(300);
    QWidget *confirm = DialogLayer::find(QString::fromLatin1(CirclePostEditorLogic::kDiscardTag)).content();
    ASSERT_TRUE(confirm);
    QAbstractButton *discard = nullptr;
    // The button is found by its label, so a change of that text makes the assertion below fail
    // instead of pressing some other button.
    for (auto *button : confirm->findChildren<QAbstractButton *>())
        if (button->text() == QStringLiteral("放弃")) discard = button;
    ASSERT_TRUE(discard);
    discard->click();
    ASSERT_TRUE(until([&] { return !DialogLayer::isShowing(QString::fromLatin1(CirclePostEditorDialog::kTag)); }));
}

TEST_F(PostEditorScreen, ThePostButtonPublishesAPostWithImagesAndAPollIntoTheFeed)
{
    // The review answers with the published status, so the submit ends with a post that can enter
    // the feed.
    posts->reviewScript = {QStringLiteral("2")};
    std::optional<CirclePostEditorSubmitResult> result;
    // The test keeps no reference to the openers object, so the editor has to work and report back
    // without its caller holding it. `result` is captured by reference and stays empty until the
    // submit has finished.
    std::make_shared<CircleCommunityDialogOpeners>()->openPostEditor([&](const CirclePostEditorSubmitResult &r) { result = r; });
    advance(300);
    CirclePostEditorContent *content = shown();
    ASSERT_TRUE(content);
    content->titleField()->insert(QStringLiteral("我的新帖"));
    content->contentField()->textCursor().insertText(QStringLiteral("今天写了五千字"));
    pickThroughScreen(content, pictures(2));

    // The poll row's button reads "设置" as long as no poll is set. Clicking it opens the real poll
    // dialog above the editor.
    content->optionButton(QStringLiteral("poll"), QStringLiteral("设置"))->click();
    advance(300);
    auto *poll = dynamic_cast<CirclePollDialogContent *>(DialogLayer::find(QString::fromLatin1(CirclePollDialog::kTag)).content());
    ASSERT_TRUE(poll);
    poll->titleField()->insert(QStringLiteral("明天写多少"));
    poll->optionFields()[0]->insert(QStringLiteral("三千"));
    poll->optionFields()[1]->insert(QStringLiteral("一万"));
    poll->saveButton()->click();
    advance(300);
    EXPECT_FALSE(DialogLayer::isShowing(QString::fromLatin1(CirclePollDialog::kTag)));

    // The editor may already be deleted when the result arrives. The QPointer then turns null and
    // the check on the closing dialog is skipped.
    const QPointer<CirclePostEditorContent> fading(content);
    content->primaryButton()->click();
    ASSERT_TRUE(until([&] { return result.has_value(); }));
    advance(0);
    if (fading) {
        // The closing dialog takes no second post.
        EXPECT_FALSE(fading->primaryButton()->isEnabled());
        fading->primaryButton()->click();
    }
    advance(400);
    // One submission in total: the second click on the closing dialog, if it was made, had no
    // effect.
    ASSERT_EQ(posts->submissions.size(), 1);
    EXPECT_EQ(posts->submissions[0]["images"].size(), 2u);
    EXPECT_EQ(posts->submissions[0]["poll"]["optionList"].dump(), R"(["三千","一万"])");
    ASSERT_TRUE(result->post);
    // The published post stands first in the feed without a reload by the test, and its id is the
    // one handed to the callback.
    EXPECT_EQ(world->feedIds().first(), *result->post->id);
    EXPECT_FALSE(DialogLayer::isShowing(QString::fromLatin1(CirclePostEditorDialog::kTag)));
    EXPECT_TRUE(orphans().isEmpty());
}

TEST_F(PostEditorScreen, ShotsOfTheThreeModesTheDialogsAndTheDiscardConfirmation)
{
    // As a manager the account also gets the community type row, so the shots include it.
    accounts->setUserField(7, "communityRole", "1");
    finish(account->updateUserInfo());
    for (const bool dark : {false, true}) {
        setDark(dark);
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");

        CirclePostEditorContent *content = openEditor();
        content->titleField()->insert(QStringLiteral("第一次写长篇的心得"));
        content->contentField()->textCursor().insertText(QStringLiteral("分享一下这个月的写作进度。"));
        // The theme is part of the file names, so the dark round writes its own pictures and does
        // not overwrite those of the light one.
        pickThroughScreen(content, pictures(9, QStringLiteral("shot") + theme));
        content->logic()->setPollData(core::Json{{"title", "下一章写谁"}, {"multipleChoice", false}, {"durationDays", 7},
                                                  {"optionList", {"主角", "配角"}}});
        content->logic()->setRedPacketData(core::Json{{"totalGold", 100}, {"totalCount", 3}, {"expireDays", 3}});
        shoot(QStringLiteral("post_editor_new_") + theme);
        // The content field's desktop text menu over the dialog.
        {
            QPlainTextEdit *field = content->contentField();
            field->setFocus();
            QTextCursor cursor = field->textCursor();
            cursor.setPosition(0);
            cursor.setPosition(4, QTextCursor::KeepAnchor);
            field->setTextCursor(cursor);
            // The clipboard holds text here, unlike in the menu test above, which empties it
            // first. The shot can therefore show pasting as well.
            QApplication::clipboard()->setText(QStringLiteral("剪贴板"));
            const QPoint at(60, 14);
            QContextMenuEvent event(QContextMenuEvent::Mouse, at, field->viewport()->mapToGlobal(at));
            QApplication::sendEvent(field->viewport(), &event);
            QPointer<DesktopTextContextMenu> menu(DesktopTextContextMenu::current(field->window()));
            ASSERT_FALSE(menu.isNull());
            shoot(QStringLiteral("post_editor_content_menu_") + theme);
            // The menu is dismissed and given time to go, or it would cover the shots that follow.
            menu->dismiss();
            advance(300);
        }
        // The option panel, scrolled into view.
        for (auto *scroll : content->findChildren<QScrollArea *>()) scroll->verticalScrollBar()->setValue(100000);
        // The scroll bar limits 100000 to its own maximum, so this shot shows the end of the panel
        // whatever its height is.
        shoot(QStringLiteral("post_editor_new_options_") + theme);
        // The editor has text and images by now, so the request opens the confirmation instead of
        // closing it.
        content->logic()->_requestClose();
        advance(300);
        ASSERT_TRUE(DialogLayer::isShowing(QString::fromLatin1(CirclePostEditorLogic::kDiscardTag)));
        shoot(QStringLiteral("post_editor_discard_") + theme);
        // Dismissing the whole layer removes the editor and the confirmation together, without an
        // answer to the question.
        testenv::await(DialogLayer::dismissAll(false));
        advance(0);

        // The two themes use different post ids, so the dark round does not meet the post made for
        // the light one.
        openEditor(ownPost(dark ? 301 : 300, "3", 3));
        shoot(QStringLiteral("post_editor_republish_") + theme);
        testenv::await(DialogLayer::dismissAll(false));
        openEditor(ownPost(dark ? 311 : 310, "2", 2));
        shoot(QStringLiteral("post_editor_published_edit_") + theme);
        testenv::await(DialogLayer::dismissAll(false));

        // The callback is an empty function. That is enough here, because the dialog is
        // photographed and dismissed without being saved.
        CirclePollDialog{core::Json{{"title", "选一个"}, {"optionList", {"甲", "乙", "丙"}}, {"durationDays", 7}}, {}}.show();
        shoot(QStringLiteral("post_editor_poll_") + theme);
        testenv::await(DialogLayer::dismissAll(false));
        // Ten points for three shares leave one over, so the shot shows the longer hint. No expiry
        // is given, which leaves the dialog to its default.
        CircleRedPacketDialog{core::Json{{"totalGold", 10}, {"totalCount", 3}}, {}}.show();
        shoot(QStringLiteral("post_editor_red_packet_") + theme);
        testenv::await(DialogLayer::dismissAll(false));
        advance(0);
    }
    // Puts the light theme back, so that what runs after this test does not start in the dark one.
    setDark(false);
}

} // namespace
} // namespace editortest
