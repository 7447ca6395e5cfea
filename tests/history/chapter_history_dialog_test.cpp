// The chapter history dialog on real database files: what it opens on, the list (paging,
// centring and revealing the selection), the reading area with the comparison, busy
// controls, views kept across tab switches, closing (Escape, the mask, a restore), the
// narrow layout with its picker, and the application going to the background.

#include "history_dialog_fixture.h"

#include <QScrollBar>
#include <QTest>

using namespace historytest;

namespace {

using ChapterHistoryDialogTest = HistoryDialogFixture;

TEST_F(ChapterHistoryDialogTest, OpensOnTheNewestVersionBesideItsList)
{
    // 45 versions are one full page and five more, so the list ends in a row for loading the rest:
    // 40 + 1 = 41 rows.
    writeVersions(QStringLiteral("c1"), 45, vt->nowMs() - 1000);
    openDialog();
    EXPECT_EQ(DialogLayer::find(dialogTag).maskColor(), QColor(0, 0, 0, 64));
    EXPECT_FALSE(panel->isNarrow());
    EXPECT_TRUE(panel->listColumn()->isVisible());
    EXPECT_FALSE(panel->tabRowRefresh()->isVisible());
    EXPECT_EQ(panel->frame()->size(), QSize(1000, 720));

    // The first page, newest first, with the load-more row.
    HistoryEntryList *list = panel->entryList();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->model()->rowCount(), 41);
    ASSERT_TRUE(list->loadMoreButton());
    EXPECT_EQ(list->loadMoreButton()->label(), QStringLiteral("加载更早记录"));
    EXPECT_TRUE(list->loadMoreButton()->isEnabled());
    EXPECT_EQ(list->selectedId(), QString::number(newestVersionId()));
    EXPECT_EQ(list->scrollPosition(), 0) << "the newest is the first row";
    // The count is not the length of the string. 版本44 has four characters but counts as 3 字: one
    // each for 版 and 本, and one for the number 44.
    EXPECT_EQ(list->model()->index(0, 0).data(Qt::AccessibleTextRole).toString(),
              HistoryFormat::day(vt->nowMs() - 1000) + QLatin1Char(' ') + HistoryFormat::clock(vt->nowMs() - 1000)
                  + QStringLiteral("，3 字"));

    // The reading area shows it.
    HistoryReadingArea *reading = panel->readingArea();
    ASSERT_TRUE(preview());
    EXPECT_EQ(preview()->bodyText(), QStringLiteral("版本44"));
    EXPECT_EQ(preview()->titleText(), QStringLiteral("第一章"));
    EXPECT_EQ(reading->versionBar()->firstLine(), HistoryFormat::version(vt->nowMs() - 1000));
    EXPECT_EQ(reading->versionBar()->secondLine(), QStringLiteral("3 字 · 只读预览"));
    EXPECT_TRUE(reading->comparisonBar()->isVisible());
    // The comparison is off when the dialog opens, so the plain text is shown and the legend stays
    // hidden.
    EXPECT_FALSE(reading->comparisonSwitch()->value());
    EXPECT_FALSE(reading->legend()->isVisible());
    EXPECT_FALSE(reading->playbackBar()->isVisible());
    EXPECT_TRUE(preview()->field()->isReadOnly());

    // The tabs, the header action and the lines.
    EXPECT_TRUE(panel->backupsTab()->isSelected());
    EXPECT_EQ(panel->backupsTab()->textColor(), ThemeUtil::titleColor());
    EXPECT_FALSE(panel->replayTab()->isSelected());
    EXPECT_EQ(panel->replayTab()->textColor(), ThemeUtil::mutedTextColor());
    EXPECT_TRUE(panel->settingsButton()->isEnabled());
    EXPECT_FALSE(panel->notice()->isVisible());
    EXPECT_FALSE(panel->progressLine()->isRunning());
    EXPECT_TRUE(panel->frame()->closeButton()->isEnabled());
}

TEST_F(ChapterHistoryDialogTest, WhileAnOperationRunsTabsSettingsAndEveryRefreshAreDisabled)
{
    writeVersions(QStringLiteral("c1"), 45, vt->nowMs() - 1000);
    openDialog();
    resizeWindow({640, 600});
    ASSERT_TRUE(panel->isNarrow());
    // The button is hidden in the narrow layout, but click() works on a hidden button as long as
    // it is enabled.
    panel->listRefresh()->click();
    // Narrow: the tab row's refresh shows; the list column's is hidden but follows too.
    ASSERT_TRUE(controller->isBusy());
    for (HistoryTextButton *button : {panel->backupsTab(), panel->replayTab(), panel->settingsButton(),
                                      panel->tabRowRefresh(), panel->listRefresh()}) {
        EXPECT_FALSE(button->isEnabled()) << button->label().toStdString();
        EXPECT_EQ(button->textColor(), ThemeUtil::disabledTextColor()) << button->label().toStdString();
    }
    EXPECT_FALSE(panel->entryList()->loadMoreButton()->isEnabled());
    EXPECT_TRUE(panel->progressLine()->isRunning());
    EXPECT_FALSE(panel->readingArea()->versionBar()->block()->isEnabled()) << "the picker does not open";
    // The picker refuses by itself as well: asked for directly while the controller is busy, it
    // returns a handle that is not open.
    EXPECT_FALSE(HistoryEntryDialog::show(controller).isOpen());
    // A tab pressed meanwhile does nothing.
    panel->changeView(ChapterHistoryView::replay);
    EXPECT_EQ(controller->view(), ChapterHistoryView::backups);

    settleController();
    for (HistoryTextButton *button : {panel->backupsTab(), panel->replayTab(), panel->settingsButton(),
                                      panel->tabRowRefresh(), panel->listRefresh()})
        EXPECT_TRUE(button->isEnabled()) << button->label().toStdString();
    EXPECT_FALSE(panel->progressLine()->isRunning());
}

TEST_F(ChapterHistoryDialogTest, AViewLoadedEarlierKeepsItsListAndSelection)
{
    writeVersions(QStringLiteral("c1"), 5, vt->nowMs() - 60000);
    writeSegment(QStringLiteral("c1"), typing(4), vt->nowMs() - 30000);
    openDialog();
    // Kept for the end of the test, where the row must read the same after a visit to the replay.
    const QString second = panel->entryList()->model()->index(1, 0).data(Qt::AccessibleTextRole).toString();
    // Rows run from the newest down: with five versions row 0 is 版本4 and row 1 is 版本3. Not taking
    // the first row matters, since a reload could select the newest again without being noticed.
    panel->entryList()->activateRow(1);
    settleController();
    ASSERT_EQ(controller->selectedBackup()->content, QStringLiteral("版本3"));
    EXPECT_EQ(preview()->bodyText(), QStringLiteral("版本3"));

    panel->replayTab()->click();
    settleController();
    ASSERT_EQ(controller->view(), ChapterHistoryView::replay);
    EXPECT_EQ(panel->entryList()->view(), ChapterHistoryView::replay) << "a list per view";
    EXPECT_EQ(panel->entryList()->model()->rowCount(), 1);
    HistoryReadingArea *reading = panel->readingArea();
    EXPECT_TRUE(reading->playbackBar()->isVisible());
    EXPECT_FALSE(reading->comparisonBar()->isVisible());
    // The reading area shows one kind of preview at a time. The backup preview is gone in the
    // replay view and is built again on the way back.
    EXPECT_FALSE(reading->backupPreview());
    EXPECT_EQ(reading->replayPreview()->text(), typing(4).last()) << "opens on the latest recorded state";
    EXPECT_EQ(reading->replayTitle(), QStringLiteral("第一章"));
    EXPECT_EQ(reading->playbackBar()->positionText(), QStringLiteral("4 / 4 步"));

    panel->backupsTab()->click();
    // Checked straight after the click, before anything can settle: a read started by the switch
    // would still be running here.
    EXPECT_FALSE(controller->isBusy()) << "switching back reads nothing";
    // One frame, in which the panel shows the list and the preview of the other view.
    advance(16);
    EXPECT_EQ(panel->entryList()->view(), ChapterHistoryView::backups);
    EXPECT_EQ(panel->entryList()->model()->rowCount(), 5);
    EXPECT_EQ(controller->selectedBackup()->content, QStringLiteral("版本3"));
    EXPECT_EQ(panel->entryList()->selectedId(), QString::number(controller->selectedBackup()->id));
    EXPECT_EQ(preview()->bodyText(), QStringLiteral("版本3"));
    EXPECT_EQ(panel->entryList()->model()->index(1, 0).data(Qt::AccessibleTextRole).toString(), second);
}

TEST_F(ChapterHistoryDialogTest, EmptyViewsSayWhatIsMissing)
{
    openDialog();
    HistoryReadingArea *reading = panel->readingArea();
    EXPECT_EQ(panel->entryList()->placeholderText(), QStringLiteral("暂无记录"));
    EXPECT_EQ(reading->bodyMessage(), QStringLiteral("暂无历史备份\n正文有变化时，会自动保存备份。"));
    EXPECT_FALSE(reading->comparisonBar()->isVisible());
    EXPECT_EQ(reading->versionBar()->firstLine(), QStringLiteral("选择历史备份"));
    EXPECT_EQ(reading->versionBar()->secondLine(), QStringLiteral("仅保存在当前设备"));

    panel->changeView(ChapterHistoryView::replay);
    settleController();
    EXPECT_EQ(reading->bodyMessage(), QStringLiteral("暂无写作回放\n在本机编辑后，会自动记录写作过程。"));
    EXPECT_TRUE(reading->playbackBar()->isVisible()) << "the playback bar stays below the hint";
    EXPECT_EQ(reading->playbackBar()->positionText(), QStringLiteral("0 / 0 步"));
    EXPECT_EQ(reading->versionBar()->firstLine(), QStringLiteral("选择回放时间"));

    // The hint for an empty replay depends on whether recording is on. The preference is changed
    // outside the dialog, so a refresh brings the new hint into view.
    run(ReplayPreferences::setEnabled(false));
    panel->listRefresh()->click();
    settleController();
    EXPECT_EQ(reading->bodyMessage(), QStringLiteral("暂无写作回放\n可在设置中开启“记录写作过程”。"));
}

TEST_F(ChapterHistoryDialogTest, TheComparisonMarksInsertedAndDeletedTextOfTitleAndBody)
{
    // The older version has an empty body and ends up in row 1. The newer one, with another title,
    // is what the dialog opens on.
    insertVersion(QStringLiteral("第一章"), QString(), vt->nowMs() - 20000);
    insertVersion(QStringLiteral("序章"), QStringLiteral("旧的正文"), vt->nowMs() - 10000);
    openDialog();
    ASSERT_TRUE(preview());
    EXPECT_EQ(preview()->bodyText(), QStringLiteral("旧的正文"));

    // On: the version is the old text, the chapter the new one.
    controller->toggleDiff(true);
    EXPECT_TRUE(panel->readingArea()->comparisonSwitch()->value());
    // The comparison is computed in the background, so the marks appear some time after the switch
    // is already on.
    waitFor([this] { return preview()->isComparisonShown(); });
    using Kind = core::TextDiffSegment::Kind;
    // 旧的正文 against 当前正文: the shared ending 正文 stays equal, and in front of it the deleted text
    // comes before the inserted one. The title works the same way, with 章 shared by 序章 and 第一章.
    const QList<core::TextDiffSegment> body = {{Kind::deleted, QStringLiteral("旧的")},
                                               {Kind::inserted, QStringLiteral("当前")},
                                               {Kind::equal, QStringLiteral("正文")}};
    EXPECT_EQ(preview()->bodySegments(), body);
    // The shown text joins all segments, the deleted ones included: 2 + 2 + 2 = 6 characters,
    // which is the range checked for styles below.
    EXPECT_EQ(preview()->bodyText(), QStringLiteral("旧的当前正文"));
    const QList<core::TextDiffSegment> title = {{Kind::deleted, QStringLiteral("序")},
                                                {Kind::inserted, QStringLiteral("第一")},
                                                {Kind::equal, QStringLiteral("章")}};
    EXPECT_EQ(preview()->titleSegments(), title);
    EXPECT_TRUE(panel->readingArea()->legend()->isVisible());
    // Deleted runs struck through on their background, inserted ones on theirs.
    const auto runs = preview()->text().runsInRange(0, 6, EditorTextStyle(), false);
    ASSERT_EQ(runs.size(), 3);
    EXPECT_EQ(runs[0].style.backgroundColor, ThemeUtil::diffDeletedBackgroundColor());
    EXPECT_TRUE(runs[0].style.hasLineThrough());
    EXPECT_EQ(runs[1].style.backgroundColor, ThemeUtil::diffAddedBackgroundColor());
    EXPECT_FALSE(runs[1].style.hasLineThrough());
    EXPECT_FALSE(runs[2].style.backgroundColor.has_value());

    // An empty version compared with a text shows all of it as inserted; the flag stays on
    // across selections.
    panel->entryList()->activateRow(1);
    settleController();
    // Selecting another version replaces the preview, so the pointer is fetched and checked anew
    // on each try.
    waitFor([this] { return preview() && preview()->isComparisonShown(); });
    EXPECT_EQ(preview()->bodySegments(), (QList<core::TextDiffSegment>{{Kind::inserted, QStringLiteral("当前正文")}}));
    // The version is empty, but the comparison has text to show, so the hint for an empty body
    // must not cover it.
    EXPECT_FALSE(preview()->showsEmptyBody());

    // Off: the empty version says so.
    controller->toggleDiff(false);
    // No waiting here: switching off needs no computation and takes effect at once.
    EXPECT_TRUE(preview()->showsEmptyBody());
    EXPECT_EQ(preview()->bodyText(), QString());
    EXPECT_FALSE(panel->readingArea()->legend()->isVisible());
}

TEST_F(ChapterHistoryDialogTest, AStaleComparisonIsDropped)
{
    // Long enough that the worker is still busy when the author moves on.
    QString older;
    QString newer;
    for (int i = 0; i < 3000; ++i) {
        older += QStringLiteral("第%1段，旧的句子。\n").arg(i);
        newer += QStringLiteral("第%1段，新的说法。\n").arg(i);
    }
    insertVersion(QStringLiteral("第一章"), older, vt->nowMs() - 20000);
    insertVersion(QStringLiteral("第一章"), newer, vt->nowMs() - 10000);
    openDialog();
    controller->toggleDiff(true);
    // A QPointer turns null when its object is deleted. That is how the test sees later that the
    // first preview is gone.
    QPointer<HistoryBackupPreview> first = preview();
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->isComparisonShown());

    // Another version before the first comparison came back.
    panel->entryList()->activateRow(1);
    settleController();
    waitFor([this] { return preview() && preview()->isComparisonShown(); });
    EXPECT_FALSE(first) << "the first version's view went with its selection";
    // Deleted and equal segments together give back the old text, inserted and equal ones the new.
    // Had the late result for the first version been accepted, the old side would be `newer`.
    EXPECT_EQ(core::TextDiff::oldTextOf(preview()->bodySegments()), older);
    EXPECT_EQ(core::TextDiff::newTextOf(preview()->bodySegments()), QStringLiteral("当前正文"));

    // In one view: a result for inputs that have changed since is refused.
    const QList<core::TextDiffSegment> shown = preview()->bodySegments();
    // Off and on again starts another comparison of the same two texts, so its result must equal
    // the one saved above.
    controller->toggleDiff(false);
    controller->toggleDiff(true);
    // Inputs are numbered, and 0 is no longer the current number. The false return says the result
    // was refused; the final check shows that 别的 did not get into the view.
    EXPECT_FALSE(preview()->acceptComparison(0, {{core::TextDiffSegment::Kind::equal, QStringLiteral("别的")}}));
    waitFor([this] { return preview()->isComparisonShown(); });
    EXPECT_EQ(preview()->bodySegments(), shown);
}

TEST_F(ChapterHistoryDialogTest, EachBackupKeepsItsScrollPosition)
{
    QString longText;
    for (int i = 0; i < 400; ++i) longText += QStringLiteral("第%1段，很长的一段正文，写了又写。\n").arg(i);
    // The two versions differ in their last character, and both are long enough for the scroll
    // positions used here.
    insertVersion(QStringLiteral("第一章"), longText + QStringLiteral("甲"), vt->nowMs() - 20000);
    insertVersion(QStringLiteral("第一章"), longText + QStringLiteral("乙"), vt->nowMs() - 10000);
    openDialog();
    ASSERT_TRUE(preview());
    const qint64 newest = preview()->backupId();
    preview()->setScrollY(900);
    // A tolerance of one pixel allows for rounding between the requested and the actual position.
    EXPECT_NEAR(preview()->scrollY(), 900, 1);

    panel->entryList()->activateRow(1);
    settleController();
    EXPECT_NE(preview()->backupId(), newest);
    EXPECT_NEAR(preview()->scrollY(), 0, 1) << "a backup not shown before opens at its start";
    // A different position from the first one. If the versions shared a single value, the newest
    // would come back at 300 instead of 900.
    preview()->setScrollY(300);

    panel->entryList()->activateRow(0);
    settleController();
    EXPECT_EQ(preview()->backupId(), newest);
    EXPECT_NEAR(preview()->scrollY(), 900, 1);
    // Positions are stored by version id. The newest has been left once, so an entry for it exists
    // and can be dereferenced.
    EXPECT_NEAR(*panel->readingArea()->storedScroll(newest), 900, 1);
}

TEST_F(ChapterHistoryDialogTest, TheListCentresTheSelectionAndRevealsAPartlyHiddenOne)
{
    // Forty versions a second apart: one day, one page (with the load-more row).
    writeVersions(QStringLiteral("c1"), 40, vt->nowMs() - 1000);
    openDialog();
    const QList<HistoryEntity> versions = controller->backups();
    ASSERT_EQ(versions.size(), 40);
    // A list of its own in a holder of fixed size, so that the scroll positions can be worked out
    // by hand. The holder has to outlive the lists, because a QWidget deletes the children it
    // still has.
    QWidget holder(window.get());
    holder.setGeometry(0, 0, 220, 300);
    holder.show();
    auto listFor = [&](int selected) {
        // The selection is made before the list is built: centring happens when a list first
        // shows, while later selections are merely brought into view.
        run(controller->selectBackup(versions[selected]));
        auto list = std::make_unique<HistoryEntryList>(controller, std::function<void()>(), &holder);
        list->setGeometry(0, 0, 220, 300);
        list->show();
        // Delivers the posted layout events and paints at once, so the scroll position is settled
        // before it is read.
        QCoreApplication::sendPostedEvents();
        list->viewport()->repaint();
        return list;
    };
    // Header 32, rows of 54, the load-more row 42: 2,234 in all, 300 shown.
    struct Case {
        int selected;
        int scroll;
    };
    // Row 20 starts at 32 + 1,080 = 1,112; less the 123 above a centred row that gives 989. Row 1
    // would need 86 − 123 = −37 and stops at 0. Row 39 would need 2,138 − 123 = 2,015 and stops at
    // the end, 1,934.
    for (const Case &c : {Case{20, 32 + 20 * 54 - (300 - 54) / 2}, Case{1, 0}, Case{39, 2234 - 300}}) {
        SCOPED_TRACE(c.selected);
        auto list = listFor(c.selected);
        EXPECT_EQ(list->geometry().total, 2234);
        EXPECT_EQ(list->scrollPosition(), c.scroll);
    }

    // At the top, row 4 (248 … 302) is cut off by 2 px: selecting it moves just those 2
    // px, after the next frame.
    auto list = listFor(0);
    ASSERT_EQ(list->scrollPosition(), 0);
    list->activateRow(4);
    settleController();
    vt->runPending();
    EXPECT_EQ(list->scrollPosition(), 2);
    // A row in sight stays where it is.
    list->activateRow(2);
    settleController();
    vt->runPending();
    EXPECT_EQ(list->scrollPosition(), 2);
    // A row above the view comes to its top edge.
    list->verticalScrollBar()->setValue(500);
    list->activateRow(3);
    settleController();
    vt->runPending();
    EXPECT_EQ(list->scrollPosition(), 32 + 3 * 54);
}

TEST_F(ChapterHistoryDialogTest, TheLoadMoreRowReadsTheNextPage)
{
    writeVersions(QStringLiteral("c1"), 45, vt->nowMs() - 1000);
    openDialog();
    HistoryEntryList *list = panel->entryList();
    list->verticalScrollBar()->setValue(400);
    ASSERT_TRUE(list->loadMoreButton());
    list->loadMoreButton()->click();
    // The label and the disabled state change with the click itself, before the page has been
    // read.
    EXPECT_EQ(list->loadMoreButton()->label(), QStringLiteral("正在读取…"));
    EXPECT_FALSE(list->loadMoreButton()->isEnabled());
    settleController();
    // The second page brings five rows and the load-more row leaves: 41 + 5 − 1 = 45. A page that
    // is not full ends the paging at once, without a further empty read.
    EXPECT_EQ(list->model()->rowCount(), 45) << "the last page ends the paging";
    EXPECT_FALSE(list->loadMoreButton());
    EXPECT_EQ(list->scrollPosition(), 400) << "a page loaded keeps the list where it was";
}

TEST_F(ChapterHistoryDialogTest, EscapeClosesTheDialogButNeitherTheMaskNorEscapeDuringARestore)
{
    writeVersions(QStringLiteral("c1"), 2, vt->nowMs() - 1000);
    openDialog();
    // A click on the mask does nothing.
    QTest::mouseClick(handle.overlay(), Qt::LeftButton, {}, QPoint(5, 5));
    // Long enough for a closing animation to finish, so a handle still open means that no closing
    // was begun.
    advance(300);
    EXPECT_TRUE(handle.isOpen());

    // While a restore is written, neither Escape nor the close control closes it.
    uitest::Tracked restoring(controller->restore(*controller->frame(), false));
    ASSERT_TRUE(controller->isRestoring());
    EXPECT_FALSE(panel->frame()->closeButton()->isEnabled());
    QTest::keyClick(panel, Qt::Key_Escape);
    advance(300);
    EXPECT_TRUE(handle.isOpen());
    waitFor([&] { return restoring.done(); });
    // One more frame lets the panel take over the end of the restore and enable its close control
    // again.
    advance(16);
    EXPECT_TRUE(panel->frame()->closeButton()->isEnabled());

    QTest::keyClick(panel, Qt::Key_Escape);
    advance(300);
    EXPECT_TRUE(handle.isClosed());
    EXPECT_TRUE(controller->isDisposed());
}

TEST_F(ChapterHistoryDialogTest, ARestoreClosesTheDialogBeforeTheToast)
{
    writeVersions(QStringLiteral("c1"), 2, vt->nowMs() - 1000);
    openDialog();
    // Children opened over the dialog go with it.
    DialogLayer::show({.builder = uitest::cardBuilder({300, 200}),
                       .tag = HistoryDialogTags::of(controller.get(), QStringLiteral("restore"))});
    advance(250);
    const bool restored = run(controller->restore(*controller->frame(), false));
    ASSERT_TRUE(restored);
    EXPECT_EQ(storedChapter(QStringLiteral("c1")).content, QStringLiteral("版本1"));

    // The restore above wrote the chapter but left the dialog open. This call is the panel's part
    // after a success: it closes the dialog, disposing the controller at once, and shows the toast
    // afterwards.
    panel->restored();
    EXPECT_TRUE(controller->isDisposed());
    bool toastBeforeClose = false;
    bool toastSeen = false;
    // Goes forward in steps of 10 ms, at most one second, and stops when the toast is first seen.
    // The state of the handle at that moment tells which of the two came first.
    for (int i = 0; i < 100 && !toastSeen; ++i) {
        advance(10);
        if (toastText() == QStringLiteral("已恢复该版本，原正文已备份")) {
            toastSeen = true;
            toastBeforeClose = !handle.isClosed();
        }
    }
    EXPECT_TRUE(toastSeen);
    EXPECT_FALSE(toastBeforeClose) << "the dialog is gone before the toast shows";
    EXPECT_FALSE(DialogLayer::isShowing(HistoryDialogTags::of(controller.get(), QStringLiteral("restore"))));
}

TEST_F(ChapterHistoryDialogTest, TheNarrowLayoutPicksVersionsInAPicker)
{
    writeVersions(QStringLiteral("c1"), 5, vt->nowMs() - 1000);
    resizeWindow({640, 600});
    openDialog();
    // The window less 48 px in both directions: 640 − 48 = 592 and 600 − 48 = 552. In the wide
    // layout the frame measures 1000 × 720 instead.
    EXPECT_EQ(panel->frame()->size(), QSize(592, 552));
    ASSERT_TRUE(panel->isNarrow());
    EXPECT_FALSE(panel->listColumn()->isVisible());
    EXPECT_TRUE(panel->tabRowRefresh()->isVisible());

    // With the list column hidden, the block in the version bar is the way to the other versions.
    // It has to report itself as a button to assistive tools.
    QAbstractButton *block = panel->readingArea()->versionBar()->block();
    EXPECT_TRUE(block->isEnabled());
    EXPECT_EQ(AccessibleInfo::role(block), QAccessible::Button);
    block->click();
    advance(250);
    const QString pickerTag = HistoryDialogTags::of(controller.get(), QStringLiteral("times"));
    // The picker is a dialog of its own, found by a tag that belongs to this controller. It
    // therefore has its own handle, and closing it leaves the history dialog open.
    DialogHandle picker = DialogLayer::find(pickerTag);
    ASSERT_TRUE(picker.isOpen());
    EXPECT_EQ(picker.maskColor(), ThemeUtil::nestedDialogMaskColor());
    auto *frame = picker.content()->findChild<HistoryDialogFrame *>();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->title(), QStringLiteral("选择历史备份"));
    EXPECT_EQ(frame->size(), QSize(360, 520));
    auto *list = picker.content()->findChild<HistoryEntryList *>();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->model()->rowCount(), 5);

    // A chosen version closes the picker.
    list->activateRow(2);
    settleController();
    advance(300);
    EXPECT_EQ(controller->selectedBackup()->content, QStringLiteral("版本2"));
    EXPECT_TRUE(picker.isClosed());

    // Large text makes the layout narrow in a wide window too.
    resizeWindow({1150, 800});
    EXPECT_FALSE(panel->isNarrow());
    HistoryTextScale::setFactor(1.6);
    // The resize makes the panel work out its layout again, now with the larger text factor.
    resizeWindow({1000, 800});
    EXPECT_TRUE(panel->isNarrow());
}

TEST_F(ChapterHistoryDialogTest, AnErrorShowsInTheNoticeAndRetryReloads)
{
    writeVersions(QStringLiteral("c1"), 3, vt->nowMs() - 1000);
    openDialog();
    // The version is cleaned away meanwhile: selecting it fails.
    const HistoryEntity gone = controller->backups()[2];
    exec(QStringLiteral("DELETE FROM book_chapter_history WHERE id=?"), core::sqlArgs(gone.id));
    panel->entryList()->activateRow(2);
    settleController();
    ASSERT_TRUE(panel->notice()->isVisible());
    EXPECT_EQ(panel->notice()->message(), QStringLiteral("这份备份已被清理，请刷新列表"));
    EXPECT_TRUE(panel->notice()->retryButton()->isEnabled());

    panel->notice()->retryButton()->click();
    // Checked before settling: the notice goes when the retry starts, not when it succeeds.
    EXPECT_FALSE(panel->notice()->isVisible()) << "an operation clears the error";
    settleController();
    // The retry reads the list again, so the deleted version is no longer in it.
    EXPECT_EQ(panel->entryList()->model()->rowCount(), 2);
}

TEST_F(ChapterHistoryDialogTest, PlaybackPausesWhenTheApplicationGoesAway)
{
    writeSegment(QStringLiteral("c1"), typing(6), vt->nowMs() - 30000);
    openDialog();
    panel->changeView(ChapterHistoryView::replay);
    settleController();
    controller->togglePlay();
    ASSERT_TRUE(controller->isPlaying());

    // Signals of QGuiApplication can be emitted from outside, which stands in for a real change to
    // the background. The playback has to stop within the emission, as nothing is awaited here.
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_FALSE(controller->isPlaying());
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(controller->view(), ChapterHistoryView::replay) << "still current: the replay stays";

    // Closed: the panel no longer listens.
    panel->requestClose();
    advance(300);
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_TRUE(controller->isDisposed());
}

} // namespace
