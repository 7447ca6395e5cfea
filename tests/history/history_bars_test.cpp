// The version bar, the restore confirmation and the playback bar of the chapter history
// dialog on real database files and virtual time: restore rules, the replay without
// segments, the transport rules at the ends of segments and pages, the timeline moved
// while playing, the speed menu, the replay preview within the dialog (stepped frames,
// the wheel pausing playback), and Enter and Escape in the confirmation.

#include "history_dialog_fixture.h"

#include "pages/book/speech/speech_action.h"
#include "widget/desktop_dialog_action_button.h"
#include "widget/dialog/dropdown_dialog.h"

#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>

using namespace historytest;

namespace {

// A segment through `frames` (the first its baseline), with their carets.
void writeSegmentFrames(const QString &chapterId, const QList<ReplayFrame> &frames)
{
    // All the writes share this one id, which makes them steps of a single segment.
    const QString segmentId = IDUtil::getId();
    QList<ReplayWrite> writes;
    // Each write holds the edit from the frame before it, so the loop starts at 1. With 21 frames
    // it makes 20 writes numbered 1 to 20, each repeating the first frame as the baseline. A list
    // of one frame gives no write at all.
    for (qsizetype i = 1; i < frames.size(); ++i)
        writes.append(ReplayWrite{segmentId, chapterId, QStringLiteral("正文更新"), frames.first(),
                                  ReplayEdit::between(frames.at(i - 1), frames.at(i), i)});
    // The lambda holds its own copy of the list, so the append does not depend on this function's
    // local.
    run(WriterDB::instance().useCurrentDatabase(
        [writes](WriterDB::Handle db) { return TBChapterReplay(db).append(writes); }, WriterSession::capture()));
}

// Drives the bars through their real widgets and checks the result on the controller, the widgets
// and the stored tables. The helpers go through the current panel on each call and keep no widget
// pointers, because a test may close the dialog and open another, and the timeline is replaced
// when another segment is shown.
class HistoryBarsTest : public HistoryDialogFixture {
protected:
    // The view is changed only once the dialog exists, and the controller is then left to settle,
    // so a test can read the loaded segments and the document as soon as this returns. Segments
    // must be written before the call to be listed without a refresh.
    void openReplay()
    {
        openDialog();
        panel->changeView(ChapterHistoryView::replay);
        settleController();
    }

    HistoryVersionBar *versionBar() const { return panel->readingArea()->versionBar(); }
    HistoryPlaybackBar *playbackBar() const { return panel->readingArea()->playbackBar(); }
    ReplayPreview *replayPreview() const { return panel->readingArea()->replayPreview(); }
    // Gives -1 while no document is loaded, so a replay that failed to load cannot pass for one
    // standing at step 0.
    int position() const { return controller->document() ? controller->document()->position : -1; }
    QString restoreTag() const { return HistoryDialogTags::of(controller.get(), QStringLiteral("restore")); }

    // Finds a button of an open dialog by its object name. The result is null when the tagged
    // dialog has no content or no button of that name, so the confirmation has to be opened before
    // its buttons are asked for.
    QAbstractButton *confirmButton(const QString &tag, const char *name) const
    {
        const DialogHandle dialog = DialogLayer::find(tag);
        return dialog.content() ? dialog.content()->findChild<QAbstractButton *>(QString::fromLatin1(name)) : nullptr;
    }

    void mouse(QWidget *target, QEvent::Type type, double x, Qt::MouseButtons buttons)
    {
        // Only x varies and y stays at half the height, so a series of these events is a purely
        // horizontal drag.
        const QPointF local(x, target->height() / 2.0);
        // The buttons argument is what is still held down after the event: the left button for a
        // press or a move, none for a release.
        QMouseEvent event(type, local, target->mapToGlobal(local), Qt::LeftButton, buttons, Qt::NoModifier);
        // The event is delivered before sendEvent returns, so a test can check its effect on the
        // next line without advancing the clock.
        QCoreApplication::sendEvent(target, &event);
    }

    // The three transport buttons and the speed button are enabled.
    QList<bool> controlsEnabled() const
    {
        // The order is previous, play, next, speed, and last whether the timeline accepts input. A
        // comparison with this list has to give five values in that order.
        return {playbackBar()->previousButton()->isEnabled(), playbackBar()->playButton()->isEnabled(),
                playbackBar()->nextButton()->isEnabled(), playbackBar()->speedButton()->isEnabled(),
                playbackBar()->timeline()->isInteractive()};
    }
};

TEST_F(HistoryBarsTest, ABackupEqualToTheChapterCannotBeRestored)
{
    // The newer version has the chapter's own text and the older one differs. The dialog opens on
    // the newest, so the first checks concern the equal version, and row 1 is the older one that
    // can be restored.
    insertVersion(QStringLiteral("第一章"), QStringLiteral("旧的正文"), vt->nowMs() - 20000);
    insertVersion(QStringLiteral("第一章"), QStringLiteral("当前正文"), vt->nowMs() - 10000);
    openDialog();
    EXPECT_EQ(versionBar()->secondLine(), QStringLiteral("4 字 · 与当前正文一致"));
    EXPECT_FALSE(versionBar()->restoreButton()->isEnabled());
    // Calling show directly goes round the disabled button, so this proves that the confirmation
    // itself also refuses to open for an equal version.
    EXPECT_FALSE(HistoryRestoreDialog::show(controller, {}).isOpen()) << "nothing to confirm";

    panel->entryList()->activateRow(1);
    settleController();
    EXPECT_EQ(versionBar()->secondLine(), QStringLiteral("4 字 · 只读预览"));
    EXPECT_TRUE(versionBar()->restoreButton()->isEnabled());
    EXPECT_EQ(versionBar()->restoreButton()->cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(HistoryBarsTest, AReplayWithoutSegmentsShowsNothingToPlayAndDisablesEveryControl)
{
    openReplay();
    EXPECT_EQ(versionBar()->firstLine(), QStringLiteral("选择回放时间"));
    EXPECT_EQ(versionBar()->secondLine(), QStringLiteral("仅保存在当前设备"));
    EXPECT_FALSE(versionBar()->restoreButton()->isEnabled());
    EXPECT_TRUE(playbackBar()->isVisible());
    EXPECT_EQ(playbackBar()->timeText(), QStringLiteral("写作回放"));
    EXPECT_EQ(playbackBar()->positionText(), QStringLiteral("0 / 0 步"));
    // With no segment there is no document either, so the timeline has to refuse input along with
    // the four buttons.
    EXPECT_EQ(controlsEnabled(), (QList<bool>{false, false, false, false, false}));
    // The greyed colours and the arrow cursor are checked apart from the enabled flags, since a
    // disabled control could still be drawn as if it were live.
    EXPECT_EQ(playbackBar()->playButton()->iconColor(), ThemeUtil::disabledTextColor());
    EXPECT_EQ(playbackBar()->playButton()->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(playbackBar()->speedButton()->textColor(), ThemeUtil::disabledTextColor());
}

TEST_F(HistoryBarsTest, AtTheLatestEndPlayStartsTheSegmentOverAndTheButtonsSaySo)
{
    // typing(4) stands for a baseline and four steps, so an index into its list is also a replay
    // position. The replay opens at the end of the newest segment, here position 4.
    writeSegment(QStringLiteral("c1"), typing(4), vt->nowMs() - 60000);
    openReplay();
    ASSERT_EQ(position(), 4);
    SpeechTransportButton *play = playbackBar()->playButton();
    EXPECT_EQ(play->label(), QStringLiteral("从头播放本段"));
    EXPECT_EQ(play->icon(), QStringLiteral("assets/svgs/speech_play.svg"));
    EXPECT_EQ(AccessibleInfo::role(play), QAccessible::Button);
    EXPECT_EQ(play->accessibleName(), QStringLiteral("从头播放本段"));
    EXPECT_TRUE(play->isEnabled());
    // Nothing newer exists to go on to, so next is disabled at the end, while previous still has
    // four steps to go back through.
    EXPECT_FALSE(playbackBar()->nextButton()->isEnabled());
    EXPECT_TRUE(playbackBar()->previousButton()->isEnabled());
    EXPECT_EQ(playbackBar()->positionText(), QStringLiteral("4 / 4 步"));
    // The steps lie one second apart, so the fourth carries the segment's start time plus 4000 ms.
    EXPECT_EQ(playbackBar()->timeText(), HistoryFormat::version(vt->nowMs() - 60000 + 4000));

    // Playing from the last step first returns to position 0 and shows that frame. The first step
    // follows only after a full interval.
    play->click();
    EXPECT_TRUE(controller->isPlaying());
    EXPECT_EQ(position(), 0) << "from the segment's start";
    EXPECT_EQ(play->label(), QStringLiteral("暂停回放"));
    EXPECT_EQ(play->icon(), QStringLiteral("assets/svgs/speech_pause.svg"));
    EXPECT_EQ(playbackBar()->positionText(), QStringLiteral("0 / 4 步"));
    // At the normal speed one step takes 500 ms, so this advance covers exactly one.
    advance(500);
    EXPECT_EQ(position(), 1);
    EXPECT_EQ(play->label(), QStringLiteral("暂停回放"));
    play->click();
    EXPECT_FALSE(controller->isPlaying());
    // Paused at step 1 of 4 the button offers to go on. The label about starting over belongs to
    // the end of the segment alone.
    EXPECT_EQ(play->label(), QStringLiteral("播放写作过程"));

    // The steps: previous and next, one each.
    playbackBar()->nextButton()->click();
    EXPECT_EQ(position(), 2);
    playbackBar()->previousButton()->click();
    EXPECT_EQ(position(), 1);
    EXPECT_EQ(replayPreview()->text(), typing(4).at(1));
}

TEST_F(HistoryBarsTest, AtTheStartOfTheOldestLoadedSegmentPreviousNeedsMoreToLoad)
{
    // Two segments, both loaded: nothing before the oldest.
    writeSegment(QStringLiteral("c1"), typing(2), vt->nowMs() - 90000);
    // The second segment is the newer one, so it takes row 0 of the list and the older one row 1.
    writeSegment(QStringLiteral("c1"), typing(3, QStringLiteral("再写")), vt->nowMs() - 60000);
    openReplay();
    ASSERT_EQ(controller->segments().size(), 2);
    panel->entryList()->activateRow(1);
    settleController();
    controller->seek(0);
    // The controller has moved already; the short advance gives the bar time to follow before its
    // buttons are read.
    advance(16);
    EXPECT_FALSE(playbackBar()->previousButton()->isEnabled());
    EXPECT_TRUE(playbackBar()->nextButton()->isEnabled());
    // The dialog is closed and its controller dropped before the tables are emptied, so that the
    // second half starts from a new controller and not from the two segments already loaded.
    panel->requestClose();
    advance(300);
    controller.reset();

    // A page and one more: the oldest loaded segment can still reach back.
    exec(QStringLiteral("DELETE FROM book_chapter_replay_step"));
    // The segments go after their steps, which refer to them by segmentId.
    exec(QStringLiteral("DELETE FROM book_chapter_replay"));
    // The segments are written oldest first, ten seconds apart, so ids.first() is the one that
    // does not fit on the first page. The start lies 1000 seconds back, which keeps up to 100 such
    // segments in the past.
    const qint64 start = vt->nowMs() - 1000000;
    QStringList ids;
    for (int i = 0; i < ChapterHistoryController::kPageSize + 1; ++i)
        ids << writeSegment(QStringLiteral("c1"), typing(2, QStringLiteral("段%1").arg(i)), start + i * 10000);
    openReplay();
    ASSERT_EQ(controller->segments().size(), ChapterHistoryController::kPageSize);
    ASSERT_TRUE(controller->hasMoreSegments());
    // The last loaded segment is the oldest on the page. At its step 0 the previous button can
    // only go on by loading more.
    run(controller->selectSegment(controller->segments().last()));
    advance(16);
    controller->seek(0);
    advance(16);
    ASSERT_EQ(position(), 0);
    ASSERT_TRUE(playbackBar()->previousButton()->isEnabled());
    // One click has to load the next page, select the older segment and put it at its last step.
    // That includes a database read, hence the settling before the checks.
    playbackBar()->previousButton()->click();
    settleController();
    EXPECT_EQ(controller->segments().size(), ChapterHistoryController::kPageSize + 1);
    EXPECT_EQ(controller->selectedSegment()->id, ids.first()) << "the next older segment";
    EXPECT_EQ(position(), 2) << "at its end";
    EXPECT_EQ(replayPreview()->text(), typing(2, QStringLiteral("段0")).last());
}

TEST_F(HistoryBarsTest, ASegmentWithoutStepsAndNothingNewerCannotPlay)
{
    // A segment that only holds its baseline (as a clean-up can leave one): one step
    // recorded, then its steps gone.
    const QString id = writeSegment(QStringLiteral("c1"), typing(1), vt->nowMs() - 60000);
    exec(QStringLiteral("DELETE FROM book_chapter_replay_step WHERE segmentId=?"), core::sqlArgs(id));
    // The count is stored with the segment, apart from the step rows, so both are changed to keep
    // them in agreement.
    exec(QStringLiteral("UPDATE book_chapter_replay SET stepCount=0 WHERE id=?"), core::sqlArgs(id));
    openReplay();
    // Unlike a replay without segments, this one has a document. It just holds no edits, so play
    // has to be disabled by the missing steps and not by a missing document.
    ASSERT_TRUE(controller->document());
    ASSERT_EQ(controller->document()->edits.size(), 0);
    EXPECT_FALSE(playbackBar()->playButton()->isEnabled());
    EXPECT_FALSE(playbackBar()->timeline()->isInteractive()) << "no steps: the timeline ignores input";
    EXPECT_EQ(playbackBar()->positionText(), QStringLiteral("0 / 0 步"));
}

TEST_F(HistoryBarsTest, DraggingTheTimelineWhilePlayingStopsBeforeItSeeks)
{
    // Thirty steps leave plenty of room on both sides of position 5, so neither the drag nor the
    // wheel runs into an end of the segment.
    writeSegment(QStringLiteral("c1"), typing(30), vt->nowMs() - 60000);
    openReplay();
    controller->seek(5);
    advance(16);
    ReplayTimeline *timeline = playbackBar()->timeline();
    ASSERT_TRUE(timeline);
    EXPECT_EQ(timeline->params().position, 5);
    EXPECT_EQ(timeline->params().total, 30);
    EXPECT_TRUE(timeline->isInteractive());
    controller->togglePlay();
    ASSERT_TRUE(controller->isPlaying());

    // 36 px to the left: three steps forward, and no more automatic steps.
    const double centre = timeline->width() / 2.0;
    mouse(timeline, QEvent::MouseButtonPress, centre, Qt::LeftButton);
    // Three pixels are less than the 12 that make up a step, so playback has to stop when the drag
    // begins and not when it first changes the position.
    mouse(timeline, QEvent::MouseMove, centre - 3, Qt::LeftButton);
    EXPECT_FALSE(controller->isPlaying()) << "stopped as the drag began";
    mouse(timeline, QEvent::MouseMove, centre - 36, Qt::LeftButton);
    mouse(timeline, QEvent::MouseButtonRelease, centre - 36, Qt::NoButton);
    // The distance counts from the press: 36 px at 12 px a step are 3 steps, and 5 + 3 = 8.
    EXPECT_EQ(position(), 8);
    EXPECT_EQ(playbackBar()->positionText(), QStringLiteral("8 / 30 步"));
    // Two seconds would be four steps at 500 ms each if a timer had survived the drag.
    advance(2000);
    EXPECT_EQ(position(), 8);
    EXPECT_FALSE(controller->isPlaying());

    // The wheel too.
    controller->togglePlay();
    const QPointF at(centre, 20);
    // Each event is worth half a step, so the two together move the position by one, from 8 to 9,
    // and leave no remainder.
    for (int i = 0; i < 2; ++i) {
        QWheelEvent wheel(at, timeline->mapToGlobal(at), QPoint(0, -6), QPoint(0, -12), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(timeline, &wheel);
    }
    EXPECT_FALSE(controller->isPlaying());
    EXPECT_EQ(position(), 9);

    // Another segment gets a fresh timeline, without the half step left over.
    {
        QWheelEvent half(at, timeline->mapToGlobal(at), QPoint(0, -6), QPoint(0, -12), Qt::NoButton, Qt::NoModifier,
                         Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(timeline, &half);
    }
    EXPECT_DOUBLE_EQ(timeline->wheelRemainder(), 0.5);
    // The guarded pointer turns null when its widget is deleted. That shows the timeline was
    // replaced and not merely reset, and it means the plain pointer above must not be used after
    // the segment changes.
    const QPointer<ReplayTimeline> first = timeline;
    writeSegment(QStringLiteral("c1"), typing(3, QStringLiteral("又")), vt->nowMs() - 1000);
    // The new segment was written while the dialog was open, so the list needs a refresh before
    // row 0 can stand for it.
    panel->listRefresh()->click();
    settleController();
    panel->entryList()->activateRow(0);
    settleController();
    ASSERT_EQ(controller->document()->edits.size(), 3);
    EXPECT_FALSE(first) << "the first segment's timeline went";
    EXPECT_DOUBLE_EQ(playbackBar()->timeline()->wheelRemainder(), 0);
    EXPECT_EQ(playbackBar()->timeline()->params().total, 3);
}

TEST_F(HistoryBarsTest, TheSpeedMenuListsTheSpeedsAndAChoiceSetsIt)
{
    writeSegment(QStringLiteral("c1"), typing(12), vt->nowMs() - 60000);
    openReplay();
    controller->seek(0);
    HistoryTextButton *speed = playbackBar()->speedButton();
    EXPECT_EQ(speed->label(), QStringLiteral("1×"));
    // Playback starts before the menu opens, so the later check can tell whether opening it paused
    // the replay.
    controller->togglePlay();
    speed->click();
    advance(250);
    const QString menuTag = HistoryDialogTags::of(controller.get(), QStringLiteral("speed"));
    const DialogHandle menu = DialogLayer::find(menuTag);
    ASSERT_TRUE(menu.isOpen());
    auto *list = dynamic_cast<DropdownList *>(menu.content());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->params().items, (QStringList{QStringLiteral("0.5×"), QStringLiteral("1×"), QStringLiteral("1.5×"),
                                                 QStringLiteral("2×"), QStringLiteral("3×"), QStringLiteral("5×"),
                                                 QStringLiteral("10×")}));
    // The current speed is marked by its place in the list: 1× is at index 1.
    EXPECT_EQ(list->params().selectedIndex, 1);
    EXPECT_EQ(list->params().itemHeight, 32);
    EXPECT_EQ(list->params().width, 110);
    EXPECT_EQ(list->params().maxVisibleCount, 7);
    EXPECT_TRUE(controller->isPlaying()) << "the menu does not pause";

    // Index 6 is the last entry, 10×.
    list->select(6);
    advance(250);
    EXPECT_FALSE(menu.isOpen());
    EXPECT_EQ(controller->speed(), 10.0);
    EXPECT_EQ(speed->label(), QStringLiteral("10×"));
    // From the next step on, one every 50 ms.
    const int at = position();
    advance(500);
    const int after = position();
    // 500 ms at 50 ms a step are ten steps, with one either way allowed for the moment the sample
    // falls on. The 500 ms spent in the menu are one step at the old pace, so about 11 of the 12
    // steps are used and the end does not cut the count short.
    EXPECT_GE(after - at, 9);
    EXPECT_LE(after - at, 11);
}

TEST_F(HistoryBarsTest, TheConfirmationRestoresTheFrameCapturedWhenItOpened)
{
    const QStringList texts = typing(6);
    writeSegment(QStringLiteral("c1"), texts, vt->nowMs() - 60000);
    openReplay();
    controller->seek(0);
    controller->togglePlay();
    // Three steps of 500 ms, so the frame on show when the confirmation opens is texts.at(3).
    advance(1500);
    ASSERT_EQ(position(), 3);
    ASSERT_TRUE(controller->isPlaying());

    versionBar()->restoreButton()->click();
    advance(250);
    ASSERT_TRUE(DialogLayer::isShowing(restoreTag()));
    EXPECT_FALSE(controller->isPlaying()) << "paused as it opened";
    auto *message = DialogLayer::find(restoreTag()).content()->findChild<ParagraphWidget *>(QStringLiteral("alertMessage"));
    ASSERT_TRUE(message);
    // This dialog lies on top of the history dialog, so it uses the mask colour for nested
    // dialogs.
    EXPECT_EQ(DialogLayer::find(restoreTag()).maskColor(), ThemeUtil::nestedDialogMaskColor());
    EXPECT_EQ(confirmButton(restoreTag(), "alertConfirm")->text(), QStringLiteral("恢复版本"));

    // The replay moves on meanwhile (a key on the timeline): the captured frame stands.
    controller->seek(5);
    advance(16);
    confirmButton(restoreTag(), "alertConfirm")->click();
    // The waits follow the chain of effects: the confirmation closes, the controller finishes the
    // restore, and then the history dialog closes.
    advance(300);
    settleController();
    advance(400);
    EXPECT_FALSE(DialogLayer::isShowing(restoreTag()));
    // The text of step 3 is stored although the replay stood at step 5 when the button was
    // clicked.
    EXPECT_EQ(storedChapter(QStringLiteral("c1")).content, texts.at(3));
    EXPECT_TRUE(handle.isClosed()) << "a restore closes the dialog";
}

TEST_F(HistoryBarsTest, EscapeCancelsTheConfirmationAndEnterConfirmsIt)
{
    insertVersion(QStringLiteral("第一章"), QStringLiteral("旧的正文"), vt->nowMs() - 20000);
    openDialog();
    // Taken once the dialog is open, so a later difference can only come from the confirmation and
    // not from opening the history.
    const QStringList before = tableDump();
    versionBar()->restoreButton()->click();
    advance(250);
    ASSERT_TRUE(DialogLayer::isShowing(restoreTag()));
    QWidget *focused = QApplication::focusWidget();
    ASSERT_TRUE(focused);
    // isAncestorOf is false for the widget itself, so focus on the content has to be allowed for
    // separately.
    EXPECT_TRUE(DialogLayer::find(restoreTag()).content()->isAncestorOf(focused)
                || DialogLayer::find(restoreTag()).content() == focused)
        << "the confirmation takes the keys";
    QTest::keyClick(focused, Qt::Key_Escape);
    advance(300);
    EXPECT_FALSE(DialogLayer::isShowing(restoreTag()));
    EXPECT_TRUE(handle.isOpen()) << "Escape closes the confirmation, not the dialog below";
    EXPECT_EQ(tableDump(), before) << "cancelling changes nothing";

    // The cancel button as well.
    versionBar()->restoreButton()->click();
    advance(250);
    confirmButton(restoreTag(), "alertCancel")->click();
    advance(300);
    EXPECT_FALSE(DialogLayer::isShowing(restoreTag()));
    EXPECT_EQ(tableDump(), before);

    // Enter confirms, as the button does.
    versionBar()->restoreButton()->click();
    advance(250);
    // The key goes to whatever holds the focus now, since the earlier focus widget belonged to a
    // confirmation that has been closed.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    advance(300);
    settleController();
    advance(400);
    EXPECT_EQ(storedChapter(QStringLiteral("c1")).content, QStringLiteral("旧的正文"));
    EXPECT_TRUE(handle.isClosed());
}

TEST_F(HistoryBarsTest, TheReplayPreviewStepsItsTextAndTheWheelPausesPlaybackUntilTheNextStep)
{
    // A long chapter written in its middle: the caret sits far down the text.
    QStringList paragraphs;
    for (int i = 0; i < 300; ++i) paragraphs << QStringLiteral("\u3000\u3000第%1段，夜色渐深。").arg(i);
    QStringList texts{paragraphs.join(QLatin1Char('\n'))};
    const qint64 start = vt->nowMs() - 60000;
    QList<ReplayFrame> frames{textFrame(texts.first(), start)};
    for (int i = 0; i < 20; ++i) {
        // Every step adds one new character to the end of paragraph 150, so neighbouring frames
        // differ by a single insertion far from both ends of the text.
        paragraphs[150] += QChar(u'字' + i);
        texts << paragraphs.join(QLatin1Char('\n'));
        ReplayFrame frame = textFrame(texts.last(), start + (i + 1) * 1000);
        // The three characters before the heading of paragraph 151 are a line break and two
        // ideographic spaces. Taking them off puts the caret at the end of paragraph 150, right
        // behind the character just added.
        frame.caretOffset = texts.last().indexOf(QStringLiteral("第151段")) - 3;
        frames << frame;
    }
    writeSegmentFrames(QStringLiteral("c1"), frames);
    // The scroll position and the caret are read after real repaints, so the window has to be on
    // screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    openReplay();
    ReplayPreview *preview = replayPreview();
    // Runs one whole frame by hand: waiting events, the paint, virtual timers that are due, then
    // whatever those posted. The scroll position and caret should be read only after it.
    auto drawn = [&] {
        QCoreApplication::processEvents();
        window->repaint();
        vt->runPending();
        QCoreApplication::sendPostedEvents();
    };
    drawn();
    // Opening the replay may already have replaced ranges of text, so the later check compares
    // with this count and not with zero.
    const int ranged = preview->rangedFrames();
    EXPECT_GT(preview->field()->scrollY(), 0) << "the caret in paragraph 150 is in view";

    controller->seek(10);
    controller->togglePlay();
    for (int i = 0; i < 3; ++i) {
        advance(500);
        drawn();
    }
    ASSERT_EQ(position(), 13);
    EXPECT_EQ(preview->text(), texts.at(13));
    // A jump such as the seek replaces a range, while each automatic step applies its recorded
    // edit. Three steps and one seek must therefore show up as 3 and 1 in the separate counters.
    EXPECT_EQ(preview->steppedFrames(), 3) << "each automatic step is the recorded edit";
    EXPECT_EQ(preview->rangedFrames(), ranged + 1) << "the seek";
    // The rectangle is in viewport coordinates, so lying between 0 and the viewport's height means
    // that the caret is fully visible.
    const QRectF followed = *preview->caret()->caretRect();
    EXPECT_GE(followed.top(), 0);
    EXPECT_LE(followed.bottom(), preview->field()->viewport()->height());

    // The author scrolls up: playback pauses and the view stays where it was put.
    const QPointF at(200, 100);
    // A positive delta scrolls towards the start of the text, away from the caret.
    QWheelEvent wheel(at, preview->field()->viewport()->mapToGlobal(at), QPoint(0, 240), QPoint(0, 480), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(preview->field()->viewport(), &wheel);
    EXPECT_FALSE(controller->isPlaying());
    drawn();
    const qreal put = preview->field()->scrollY();
    EXPECT_LT(put, 100000);
    // Long enough for four steps, had playback gone on and pulled the view back to the caret.
    advance(2000);
    drawn();
    EXPECT_EQ(position(), 13);
    EXPECT_DOUBLE_EQ(preview->field()->scrollY(), put);

    // The next step brings the caret back.
    playbackBar()->nextButton()->click();
    drawn();
    EXPECT_NE(preview->field()->scrollY(), put);
    const QRectF back = *preview->caret()->caretRect();
    // The caret returns with its bottom edge a third of the way down: in a viewport 600 px high, a
    // caret of 20 px would have its top at 180. One pixel is allowed for rounding.
    EXPECT_NEAR(back.top(), preview->field()->viewport()->height() / 3.0 - back.height(), 1);
}

} // namespace
