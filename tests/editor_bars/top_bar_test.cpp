// The editor's top bar: the tiles' states in each situation, leaving while locked, the
// chapter history's flush, sync events, and the title row.

#include "editor_bars_fixture.h"

#include "data/local/tb_base.h"
#include "event/app_events.h"
#include "pages/book/history/chapter_history_controller.h"
#include "pages/book/history/chapter_history_dialog.h"
#include "pages/book/history/history_dialog_controls.h"
#include "widget/desktop_dialog_action_button.h"
#include "pages/book/statistics/editor_dialog_blocker.h"
#include "pages/book/lock/lock_app_dialog.h"
#include "widget/sync/sync_handle_widget.h"

using namespace editorbars;

namespace {

using Tile = EditorTopBarWidget::Tile;
using TopBarTileState = EditorTopBarWidget::TileState;

// label, drawn disabled, answers taps, selected
TopBarTileState tileOn(const QString &label, bool selected = false)
{
    return {label, false, true, selected};
}
// The tile looks disabled but a tap still reaches its action, so the action itself has to cope
// with having nothing to do. Undo with no steps and history without a chapter are of this kind.
TopBarTileState tileDim(const QString &label)
{
    return {label, true, true, false};
}
// It looks the same as a dimmed tile but ignores taps as well. Only the third field differs from
// tileDim, so taking the wrong helper changes what is asserted about taps, not about looks.
TopBarTileState tileOff(const QString &label)
{
    return {label, true, false, false};
}

class TopBarTest : public EditorBarsTest {
protected:
    // Compares just the tiles named in the map, so a step can list what it is about and leave out
    // the rest; a tile that is left out goes unchecked even if it changed. The situation serves
    // the failure message only.
    void expectTiles(const char *situation, const QMap<Tile, TopBarTileState> &expected)
    {
        for (auto it = expected.begin(); it != expected.end(); ++it)
            EXPECT_EQ(topBar()->tileState(it.key()), it.value())
                << situation << ", tile " << int(it.key()) << " " << it.value().label.toStdString() << " got "
                << topBar()->tileState(it.key()).label.toStdString();
    }
};

// One editor goes through all the situations in turn, and each block starts from the state the one
// before left behind. Moving or dropping a block therefore changes what the later ones expect.
TEST_F(TopBarTest, TileStatesWithAndWithoutAChapterLockedAndImmersive)
{
    openEditor();
    ASSERT_NE(topBar(), nullptr);
    // The state right after opening: undo and redo are the only dimmed tiles, since nothing has
    // been typed, and the catalogue is the only selected one.
    const QMap<Tile, TopBarTileState> withChapter = {
        {Tile::back, tileOn(QStringLiteral("返回"))},          {Tile::catalogue, tileOn(QStringLiteral("目录"), true)},
        {Tile::undo, tileDim(QStringLiteral("撤销"))},         {Tile::redo, tileDim(QStringLiteral("重做"))},
        {Tile::format, tileOn(QStringLiteral("一键排版"))},     {Tile::findReplace, tileOn(QStringLiteral("查找替换"))},
        {Tile::fullSearch, tileOn(QStringLiteral("全文搜索"))}, {Tile::history, tileOn(QStringLiteral("章节历史"))},
        {Tile::speech, tileOn(QStringLiteral("语音朗读"))},     {Tile::correction, tileOn(QStringLiteral("智能纠错"))},
        {Tile::sensitive, tileOn(QStringLiteral("敏感词"))},    {Tile::randomName, tileOn(QStringLiteral("随机取名"))},
        {Tile::lock, tileOn(QStringLiteral("小黑屋"))},         {Tile::reference, tileOn(QStringLiteral("参考"))},
        {Tile::font, tileOn(QStringLiteral("字体"))},           {Tile::layout, tileOn(QStringLiteral("排版"))},
        {Tile::theme, tileOn(QStringLiteral("主题"))},          {Tile::more, tileOn(QStringLiteral("更多"))},
    };
    expectTiles("with a chapter", withChapter);
    EXPECT_TRUE(topBar()->toolRow()->isVisible());

    // Typing makes undo available; undoing makes redo available.
    typeIntoChapter(QStringLiteral("雨"));
    pump();
    expectTiles("after typing", {{Tile::undo, tileOn(QStringLiteral("撤销"))}, {Tile::redo, tileDim(QStringLiteral("重做"))}});
    topBar()->tapTile(Tile::undo);
    pump();
    expectTiles("after undo", {{Tile::undo, tileDim(QStringLiteral("撤销"))}, {Tile::redo, tileOn(QStringLiteral("重做"))}});

    // Selected tiles follow the catalogue, the search box and the side bar.
    topBar()->tapTile(Tile::catalogue);
    // The catalogue starts out selected, so its tap clears it, while the same single tap selects
    // the search box and the theme tile. The search box and the side bar do not exclude each
    // other, so both can be selected at once.
    topBar()->tapTile(Tile::findReplace);
    topBar()->tapTile(Tile::theme);
    pump();
    expectTiles("toggled", {{Tile::catalogue, tileOn(QStringLiteral("目录"))},
                            {Tile::findReplace, {QStringLiteral("查找替换"), false, true, true}},
                            {Tile::theme, tileOn(QStringLiteral("主题"), true)}});
    // Full search and theme share the side bar, so opening one deselects the other without a
    // second tap on the theme tile.
    topBar()->tapTile(Tile::fullSearch);
    pump();
    expectTiles("full search", {{Tile::fullSearch, tileOn(QStringLiteral("全文搜索"), true)},
                                {Tile::theme, tileOn(QStringLiteral("主题"))}});
    // A guest is asked to log in before the correction; the side bar stays as it was.
    topBar()->tapTile(Tile::correction);
    pump();
    EXPECT_TRUE(dialogTexts().contains(QStringLiteral("此功能需要登录后才能使用")));
    expectTiles("correction", {{Tile::correction, tileOn(QStringLiteral("智能纠错"))},
                               {Tile::fullSearch, tileOn(QStringLiteral("全文搜索"), true)}});
    run(DialogLayer::dismissAll(false));
    // Second taps undo the toggles above: the search box and the full search close and the
    // catalogue is selected again. The checks below that no box is shown and no panel is open
    // depend on this starting point.
    topBar()->tapTile(Tile::findReplace);
    topBar()->tapTile(Tile::fullSearch);
    topBar()->tapTile(Tile::catalogue);
    pump();

    // Without a chapter: search, speech and correction ignore taps, the rest is dimmed.
    tab()->clearDeletedChapter(QStringLiteral("c1"));
    pump();
    // Full search and back are listed among the dimmed tiles because they must stay fully usable
    // when no chapter is shown.
    expectTiles("without a chapter",
                {{Tile::undo, tileDim(QStringLiteral("撤销"))}, {Tile::redo, tileDim(QStringLiteral("重做"))},
                 {Tile::format, tileDim(QStringLiteral("一键排版"))}, {Tile::findReplace, tileOff(QStringLiteral("查找替换"))},
                 {Tile::history, tileDim(QStringLiteral("章节历史"))}, {Tile::speech, tileOff(QStringLiteral("语音朗读"))},
                 {Tile::correction, tileOff(QStringLiteral("智能纠错"))}, {Tile::fullSearch, tileOn(QStringLiteral("全文搜索"))},
                 {Tile::back, tileOn(QStringLiteral("返回"))}});
    // Taps both kinds of disabled tile: find, speech and correction ignore the tap, while history
    // and format receive it and must do nothing. The box, the panel, the speech loading and the
    // toast are then checked for any trace of an effect.
    for (Tile t : {Tile::findReplace, Tile::speech, Tile::correction, Tile::history, Tile::format})
        topBar()->tapTile(t);
    pump();
    EXPECT_FALSE(Get::find<EditorSearchBoxLogic>()->isShown());
    EXPECT_EQ(sidebar()->currentPanel(), FeaturePanelType::none);
    EXPECT_FALSE(sidebar()->isSpeechLoading());
    EXPECT_EQ(toastText(), QString()) << "the history does nothing without a chapter";

    // Locked: the tile counts down in red, taps open nothing.
    lockFor(100);
    // Nothing has been typed since the lock began, so the label shows the whole target:
    // lockFor(100) gives 100字.
    expectTiles("locked", {{Tile::lock, tileOn(QStringLiteral("100字"))}});
    EXPECT_EQ(topBar()->tile(Tile::lock)->labelColor(), ThemeUtil::errorColor());
    topBar()->tapTile(Tile::lock);
    // Gives a dialog time to open, so that its absence in the next check means the tap was refused
    // and not merely that it was checked too early.
    advance(300);
    EXPECT_FALSE(DialogLayer::isShowing(LockAppDialog::kTag));

    // Immersive: only the title row.
    editor()->onEditorHotKey(HotKeyType::immersiveMode, std::nullopt);
    pump();
    EXPECT_FALSE(topBar()->toolRow()->isVisible());
    EXPECT_TRUE(topBar()->titleBar()->isVisible());
    // The same hot key enters and leaves the mode, so this second call must bring the tool row
    // back.
    editor()->onEditorHotKey(HotKeyType::immersiveMode, std::nullopt);
    pump();
    EXPECT_TRUE(topBar()->toolRow()->isVisible());
}

// A key tells the bar only when undo or redo became (un)available: the other keys leave
// its tiles as they were and it does not rebuild them.
TEST_F(TopBarTest, KeysThatLeaveUndoAndRedoAsTheyWereDoNotRefreshTheBar)
{
    openEditor();
    ASSERT_NE(topBar(), nullptr);
    // Counts over the whole test and is never reset between steps. It is declared before the
    // subscription, so it outlives the listener that refers to it.
    int told = 0;
    // The notices about undo and redo arrive on the lock logic's change stream, so that is where
    // they are counted. The subscription is kept in a local so that it lasts through all the
    // steps.
    auto subscription = lockLogic()->changes().listen([&told] { ++told; });
    struct Step {
        const char *name;
        std::function<void()> act;
        // The running total expected after the step, not the number of notices the step itself
        // sends.
        int told;
        bool undo;
        bool redo;
    };
    // The steps build on each other. Three keys are typed before the undo, so one undo leaves
    // earlier steps to take back and both tiles are on. The next key clears redo only. The totals
    // run 1, 1, 2, 3.
    const Step steps[] = {
        {"the first key makes undo available", [this] { typeIntoChapter(QStringLiteral("雨")); }, 1, true, false},
        {"more keys change nothing the bar shows", [this] {
             // Two keys in one step: had either of them sent a notice, the total would have passed
             // 1.
             typeIntoChapter(QStringLiteral("夜"));
             typeIntoChapter(QStringLiteral("灯"));
         }, 1, true, false},
        {"undo makes redo available", [this] { topBar()->tapTile(Tile::undo); }, 2, true, true},
        {"a key drops the redo steps", [this] { typeIntoChapter(QStringLiteral("火")); }, 3, true, false},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        pump();
        EXPECT_EQ(told, step.told);
        expectTiles(step.name, {{Tile::undo, step.undo ? tileOn(QStringLiteral("撤销")) : tileDim(QStringLiteral("撤销"))},
                                {Tile::redo, step.redo ? tileOn(QStringLiteral("重做")) : tileDim(QStringLiteral("重做"))}});
    }
}

// Each chapter has its own undo steps: after a switch the tiles follow the new chapter's
// history from its first key, whatever the chapter before had.
TEST_F(TopBarTest, UndoAndRedoFollowTheShownChaptersHistoryAfterASwitch)
{
    openEditor();
    ASSERT_NE(topBar(), nullptr);
    const auto expectUndoRedo = [this](const char *situation, bool undo, bool redo) {
        expectTiles(situation, {{Tile::undo, undo ? tileOn(QStringLiteral("撤销")) : tileDim(QStringLiteral("撤销"))},
                                {Tile::redo, redo ? tileOn(QStringLiteral("重做")) : tileDim(QStringLiteral("重做"))}});
    };
    typeIntoChapter(QStringLiteral("雨"));
    expectUndoRedo("typed in the first chapter", true, false);
    // Both switches leave a chapter that still has an undo step: the first chapter has its typed
    // key, and each round ends with a redo, so c2 has one when c3 opens. A history carried over
    // would show up in the "switched" check.
    for (const QString &chapter : {QStringLiteral("c2"), QStringLiteral("c3")}) {
        SCOPED_TRACE(chapter.toStdString());
        run(tab()->updateEditChapterInfo(chapter));
        // The keys below must land in the new chapter, so the test stops here if it never appears.
        ASSERT_TRUE(pump([&] { return showsChapter(chapter); }));
        pump();
        expectUndoRedo("switched", false, false);
        typeIntoChapter(QStringLiteral("夜"));
        expectUndoRedo("the first key of the new chapter", true, false);
        // Kept so that the undo is judged by the text as well: a tile could change its look
        // without any key being taken back.
        const QString typed = tab()->bodyController().text();
        topBar()->tapTile(Tile::undo);
        pump();
        EXPECT_NE(tab()->bodyController().text(), typed) << "the tile undoes the key";
        expectUndoRedo("undone", false, true);
        topBar()->tapTile(Tile::redo);
        pump();
        expectUndoRedo("redone", true, false);
    }
}

TEST_F(TopBarTest, LeavingWhileLockedShowsOneButtonAndTheTitleRowOffersTheBookSwitch)
{
    openEditor();
    EditorTitleBarWidget *title = topBar()->titleBar();
    EXPECT_EQ(title->nameText(), QStringLiteral("《长夜行》"));
    EXPECT_EQ(title->height(), EditorTitleBarWidget::kHeight);
    EXPECT_TRUE(title->isDragArea());
    EXPECT_FALSE(title->switchControl()->isVisible());

    // The lock swaps the two roles of the title row: it stops being a drag area and shows the book
    // switch instead. Releasing the lock at the end of the test swaps them back.
    lockFor(100);
    EXPECT_FALSE(title->isDragArea());
    EXPECT_TRUE(title->switchControl()->isVisible());
    EXPECT_TRUE(title->isSwitchEnabled());

    topBar()->tapTile(Tile::back);
    advance(300);
    const QStringList texts = dialogTexts();
    EXPECT_TRUE(texts.contains(QStringLiteral("小黑屋开启期间无法退出，完成设定的目标后将自动解除锁定。")));
    EXPECT_TRUE(texts.contains(QStringLiteral("我知道了")));
    EXPECT_FALSE(texts.contains(QStringLiteral("取消"))) << "one button";
    EXPECT_TRUE(neighbours->steps.isEmpty()) << "the editor stays open";
    run(DialogLayer::dismissAll(false));

    // The book switch opens the picker below it; writing time waits while it is up.
    QTest::mouseClick(title->switchControl(), Qt::LeftButton, {}, title->switchControl()->rect().center());
    const QString pickerTag = title->switchControl()->dialog().tag();
    EXPECT_TRUE(pump([&] { return DialogLayer::isShowing(pickerTag); }));
    // Pauses are counted, so opening the picker adds one and closing it has to take exactly that
    // one back; the check for 0 below guards the balance.
    EXPECT_EQ(lockLogic()->pauseCount(), 1);
    run(DialogLayer::dismiss(pickerTag));
    // The pause count is read only once the switch itself sees its dialog as closed.
    EXPECT_TRUE(pump([&] { return !title->switchControl()->dialog().isShowing(); }));
    EXPECT_EQ(lockLogic()->pauseCount(), 0);
    EXPECT_TRUE(title->switchControl()->isUsable());

    // Unlocked, "返回" leaves the editor after saving.
    run(lockLogic()->releaseLock(QStringLiteral("test")));
    pump();
    EXPECT_TRUE(title->isDragArea());
    EXPECT_FALSE(title->switchControl()->isVisible());
    topBar()->tapTile(Tile::back);
    EXPECT_TRUE(pump([&] { return neighbours->backs == 1; }));
}

TEST_F(TopBarTest, ChapterHistoryOpensOnlyAfterThePaneIsSaved)
{
    bool resolving = false;
    // The service reads the flag through a reference on each call, so setting resolving later
    // changes its answer for a pane that is already open.
    paneServices = [&resolving] {
        EditorPaneServices services;
        services.isResolvingConflictChapter = [&resolving](const QString &) { return resolving; };
        return services;
    };
    openEditor();
    // Two stored versions of the chapter, the newer one a minute ago.
    for (const auto &[content, ago] : {std::pair{QStringLiteral("较早的版本"), 120000}, {QStringLiteral("最新的版本"), 60000}}) {
        // Times are taken from the test's virtual clock, so the versions are two minutes (120000
        // ms) and one minute (60000 ms) old however long the test runs.
        const qint64 at = vt->nowMs() - ago;
        testenv::await(TBBase(session()).rawUpdate(
            QStringLiteral("INSERT INTO book_chapter_history(chapterId,title,content,wordCount,createdAt,updatedAt) "
                           "VALUES('c1','第一章',?,5,?,?)"),
            core::sqlArgs(content, at, at)));
    }

    // Saved first, then the dialog opens on the newest version.
    typeIntoChapter(QStringLiteral("雨"));
    topBar()->tapTile(Tile::history);
    // Searches by prefix because the rest of the tag is not known here. An empty handle stands for
    // "no dialog": the wait below goes on polling, and the last check of the test expects it not
    // to be open.
    auto historyDialog = [] {
        for (const DialogHandle &dialog : DialogLayer::dialogs())
            if (dialog.tag().startsWith(QStringLiteral("chapter-history-dialog-"))) return dialog;
        return DialogHandle();
    };
    // Waits for the panel, for the end of its loading and for a selected version, because the
    // lines below dereference all of these.
    ASSERT_TRUE(pump([&] {
        auto *panel = dynamic_cast<ChapterHistoryPanel *>(historyDialog().content());
        return panel && !panel->controller()->isBusy() && panel->controller()->selectedBackup();
    }));
    EXPECT_TRUE(storedChapter(QStringLiteral("c1"))->content.contains(QStringLiteral("雨")));
    auto *panel = dynamic_cast<ChapterHistoryPanel *>(historyDialog().content());
    EXPECT_EQ(panel->controller()->selectedBackup()->content, QStringLiteral("最新的版本"));
    EXPECT_TRUE(panel->controller()->chapter().content.contains(QStringLiteral("雨")))
        << "the dialog compares with what the author sees";
    EXPECT_TRUE(EditorDialogBlocker::blockingReason().has_value()) << "the editor counts it as an open dialog";
    run(DialogLayer::dismissAll(false));
    pump();

    // The chapter cannot be saved while the sync resolves its conflict: nothing opens.
    resolving = true;
    // A fresh key gives the pane something to save; with the conflict unresolved that save cannot
    // go through, so the tap ends in the toast instead of the dialog.
    typeIntoChapter(QStringLiteral("风"));
    topBar()->tapTile(Tile::history);
    EXPECT_TRUE(toastShows(QStringLiteral("当前章节尚未保存，请稍后重试")));
    EXPECT_FALSE(historyDialog().isOpen());
    resolving = false;
}

TEST_F(TopBarTest, TheHistoryDialogRestoresAVersionIntoTheEditor)
{
    openEditor();
    const qint64 at = vt->nowMs() - 60000;
    testenv::await(TBBase(session()).rawUpdate(
        QStringLiteral("INSERT INTO book_chapter_history(chapterId,title,content,wordCount,createdAt,updatedAt) "
                       "VALUES('c1','第一章','一分钟前的正文',7,?,?)"),
        core::sqlArgs(at, at)));
    typeIntoChapter(QStringLiteral("雨"));
    topBar()->tapTile(Tile::history);
    ChapterHistoryPanel *panel = nullptr;
    ASSERT_TRUE(pump([&] {
        // Cleared on every poll so that a panel found in an earlier round is not used after its
        // dialog has gone. The variable lives outside the lambda because the test goes on with the
        // panel.
        panel = nullptr;
        for (const DialogHandle &dialog : DialogLayer::dialogs())
            if (dialog.tag().startsWith(QStringLiteral("chapter-history-dialog-")))
                panel = dynamic_cast<ChapterHistoryPanel *>(dialog.content());
        return panel && !panel->controller()->isBusy() && panel->controller()->selectedBackup();
    }));
    auto controller = panel->controller();
    auto *restore = panel->findChild<DesktopDialogActionButton *>(QStringLiteral("historyRestoreButton"));
    ASSERT_TRUE(restore);
    EXPECT_EQ(restore->text(), QStringLiteral("恢复该版本"));
    ASSERT_TRUE(restore->isEnabled());

    // The button asks first; the version is written only on "恢复版本".
    QTest::mouseClick(restore, Qt::LeftButton);
    // The tag is derived from the controller and the action's name, so it has to be built from
    // this dialog's own controller to find its question.
    const QString confirmTag = HistoryDialogTags::of(controller.get(), QStringLiteral("restore"));
    ASSERT_TRUE(pump([&] { return DialogLayer::isShowing(confirmTag); }));
    QWidget *confirm = DialogLayer::find(confirmTag).content();
    auto *confirmButton = confirm->findChild<QAbstractButton *>(QStringLiteral("alertConfirm"));
    ASSERT_TRUE(confirmButton);
    EXPECT_EQ(confirmButton->text(), QStringLiteral("恢复版本"));
    EXPECT_FALSE(tab()->bodyController().text() == QStringLiteral("一分钟前的正文"));
    QTest::mouseClick(confirmButton, Qt::LeftButton);

    // The pane shows the version, the store holds it, the dialog closes before the toast.
    EXPECT_TRUE(toastShows(QStringLiteral("已恢复该版本，原正文已备份")));
    // No more waiting is needed here: the toast is the last step of the restore, so the pane, the
    // store and the list of dialogs are already final.
    EXPECT_EQ(tab()->bodyController().text(), QStringLiteral("一分钟前的正文"));
    EXPECT_EQ(storedChapter(QStringLiteral("c1"))->content, QStringLiteral("一分钟前的正文"));
    for (const DialogHandle &dialog : DialogLayer::dialogs())
        EXPECT_FALSE(dialog.tag().startsWith(QStringLiteral("chapter-history-dialog-")));
}

TEST_F(TopBarTest, AFinishedSyncReloadsTheBookAndSyncedChaptersReloadTheirPanes)
{
    openEditor();
    // The second pane shows a chapter that the sync does not touch, to prove that it is left
    // alone.
    ASSERT_TRUE(run(manager()->openChapterInNewPane(QStringLiteral("c2"))));
    pump();

    // Chapters changed by the sync: only the panes showing them reload.
    auto c1 = *storedChapter(QStringLiteral("c1"));
    c1.content = QStringLiteral("云端的新正文。");
    // The store is changed before the event is sent, because the event carries only ids and the
    // pane reloads its text from the local database.
    run(TBChapter(session()).updateChapter(c1, ChapterUpdateOptions{.containsContent = true, .isSyncData = true}));
    auto c3 = *storedChapter(QStringLiteral("c3"));
    c3.content = QStringLiteral("未打开的章节。");
    run(TBChapter(session()).updateChapter(c3, ChapterUpdateOptions{.containsContent = true, .isSyncData = true}));
    const QString secondBefore = tab(QStringLiteral("pane_2"))->bodyController().text();
    // The status is still syncing, so open chapters reload without waiting for the end of the
    // sync. Of the two ids, c1 is open in the first pane and c3 in none.
    topBar()->onSyncCallback(SyncStateUpdateEvent(QString(), SyncStatus::syncing,
                                                  {.syncDataCategory = SyncDataCategory::chapter,
                                                   .syncDataIdList = QStringList{QStringLiteral("c1"), QStringLiteral("c3")}}));
    EXPECT_TRUE(pump([&] { return tab()->bodyController().text() == QStringLiteral("云端的新正文。"); }));
    EXPECT_EQ(tab(QStringLiteral("pane_2"))->bodyController().text(), secondBefore);
    EXPECT_TRUE(logs.contains(QStringLiteral("同步了已打开的编辑章节，从本地数据库中重新加载章节 id=c1")));

    // A finished sync reads the book again.
    auto book = liveBook(QStringLiteral("b1"));
    book.name = QStringLiteral("长夜行（修订）");
    run(TBBook(session()).updateBook(book, true));
    topBar()->onSyncCallback(SyncStateUpdateEvent(QString(), SyncStatus::finished));
    EXPECT_TRUE(pump([&] { return editor()->book().name.value() == QStringLiteral("长夜行（修订）"); }));
    // Waited for separately, since the title row has to follow the editor's book. It wraps the
    // name in 《》, so 长夜行（修订） becomes 《长夜行（修订）》.
    EXPECT_TRUE(pump([&] { return topBar()->titleBar()->nameText() == QStringLiteral("《长夜行（修订）》"); }));
    EXPECT_TRUE(logs.contains(QStringLiteral("同步完成，更新当前书籍信息")));
}

} // namespace
