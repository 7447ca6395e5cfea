// The history settings on real database files and virtual time: opened from the dialog's
// "设置", the usage figures before and after they load, the clean-up menu without replay,
// the backups-per-chapter and capacity menus with their confirmation rules, cancelling,
// the recording switch against a replay recorder fed as a pane feeds it, and Escape.

#include "history_dialog_fixture.h"

#include "data/chapter_history/backup_preferences.h"
#include "widget/dialog/dropdown_dialog.h"
#include "widget/overflow_tooltip_text.h"

#include <QTest>

using namespace historytest;

namespace {

// Bytes in one MiB. Stored sizes are given in it so that they divide evenly by the capacity: 50 *
// kMiB against 200 MB is a share of 0.25.
constexpr qint64 kMiB = 1048576;

// Drives the settings the way a user does: click, let virtual time run, then look up the open
// dialog or menu in DialogLayer by its tag. The helpers use `controller` and `panel`, which
// openDialog() sets, so a test calls that before any of them.
class HistorySettingsTest : public HistoryDialogFixture {
protected:
    // Tags are built from the controller pointer, so they can be formed only once openDialog() has
    // filled `controller`.
    QString settingsTag() const { return HistoryDialogTags::of(controller.get(), QStringLiteral("settings")); }
    QString confirmTag() const { return HistoryDialogTags::of(controller.get(), QStringLiteral("storage-confirm")); }

    // Opens the settings from the dialog's header and waits for the usage figures.
    HistorySettings *openSettings(bool waitForUsage = true)
    {
        // A real click on the header button, then 250 ms of virtual time before the lookup. The
        // result is null if the dialog did not open, which is why callers assert on it.
        panel->settingsButton()->click();
        advance(250);
        const DialogHandle dialog = DialogLayer::find(settingsTag());
        EXPECT_TRUE(dialog.isOpen());
        if (!dialog.content()) return nullptr;
        // Pass false while holdDatabase() is in force: the controller stays busy until the
        // database is released, so settling here could not finish.
        if (waitForUsage) settleController();
        return dialog.content()->findChild<HistorySettings *>();
    }

    // The settings must be open, since the content is used without a check.
    HistoryDialogFrame *settingsFrame() const
    {
        return DialogLayer::find(settingsTag()).content()->findChild<HistoryDialogFrame *>();
    }

    // Chooses entry `index` of the open attached menu tagged `name`.
    void choose(const QString &name, int index)
    {
        // The menu must have been opened already by a click and some virtual time. An ASSERT in
        // this helper returns from the helper only, so the test itself carries on and `lastMenu`
        // keeps its earlier value.
        const DialogHandle menu = DialogLayer::find(HistoryDialogTags::of(controller.get(), name));
        ASSERT_TRUE(menu.isOpen()) << name.toStdString();
        auto *list = dynamic_cast<DropdownList *>(menu.content());
        ASSERT_TRUE(list);
        // Copied before the selection, so the test can compare items, sizes and the marked entry
        // after the menu has been used.
        lastMenu = list->params();
        list->select(index);
        // Gives the choice time to take effect, whether it opens a confirmation or starts an
        // operation directly.
        advance(300);
    }

    // Title of the open confirmation, or an empty string when none is open, so a comparison with
    // the expected title also proves that the question was asked.
    QString confirmTitle() const
    {
        const DialogHandle dialog = DialogLayer::find(confirmTag());
        if (!dialog.content()) return {};
        // findChild() looks at descendants only. When the content is itself the frame, the search
        // finds nothing and the content is taken instead.
        auto *frame = dialog.content()->findChild<QWidget *>(QStringLiteral("historyConfirmDialog"));
        if (!frame) frame = dialog.content();
        auto *title = dynamic_cast<OverflowTooltipText *>(static_cast<StandardDialogFrame *>(frame)->titleWidget());
        return title ? title->text() : QString();
    }

    // `button` is an object name, such as "alertCancel" or "alertConfirm". The helper returns
    // after the controller has settled, so tables and preferences can be read straight away.
    void pressConfirm(const char *button)
    {
        const DialogHandle dialog = DialogLayer::find(confirmTag());
        ASSERT_TRUE(dialog.content());
        auto *pressed = dialog.content()->findChild<QAbstractButton *>(QString::fromLatin1(button));
        ASSERT_TRUE(pressed);
        pressed->click();
        advance(300);
        settleController();
    }

    // Counts the toasts with `text` shown while time runs on.
    bool toastShows(const QString &text)
    {
        // Looks first and advances after, so a toast already on screen counts at once. A miss uses
        // up 100 steps of 20 ms, so a false result means that no matching toast was seen at any
        // step over two seconds.
        for (int i = 0; i < 100; ++i) {
            if (toastText() == text) return true;
            advance(20);
        }
        return false;
    }

    static qint64 versions(const QString &chapterId)
    {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM book_chapter_history WHERE chapterId=?"), core::sqlArgs(chapterId));
    }

    // Parameters of the menu last used by choose(). Its `selectedIndex` is the entry marked when
    // the menu opened, not the one just chosen.
    DropdownDialog lastMenu;
};

TEST_F(HistorySettingsTest, WithoutReplayTheCleanUpIsDisabledAndTheUsageReadsZero)
{
    openDialog();
    controller->changeView(ChapterHistoryView::replay);
    // Settled before the database is held, so the view change is finished and the busy state
    // checked below belongs to the settings.
    settleController();

    // Before the figures arrive.
    holdDatabase();
    // No waiting here: the usage read is stuck behind the held transaction, which keeps the
    // loading texts and disabled buttons visible for the checks.
    HistorySettings *settings = openSettings(false);
    ASSERT_TRUE(settings);
    EXPECT_EQ(settingsFrame()->title(), QStringLiteral("历史设置"));
    EXPECT_EQ(settingsFrame()->size(), QSize(440, 540));
    EXPECT_EQ(DialogLayer::find(settingsTag()).maskColor(), ThemeUtil::nestedDialogMaskColor());
    EXPECT_TRUE(controller->isBusy());
    EXPECT_EQ(settings->usageText(), QStringLiteral("正在统计空间…"));
    EXPECT_EQ(settings->chapterHint(), QStringLiteral("统计当前账号在本机的记录"));
    EXPECT_EQ(settings->backupHint(), QStringLiteral("正文有变化时，约每分钟保存一次。"));
    // The capacity is shown even while the database is held; only the used amount has to wait.
    EXPECT_EQ(settings->capacityText(), QStringLiteral("共 200 MB"));
    EXPECT_FALSE(settings->cleanupButton()->isEnabled());
    EXPECT_FALSE(settings->capacityButton()->isEnabled()) << "nothing while an operation runs";
    EXPECT_FALSE(settings->recordingSwitch()->isInteractive());
    EXPECT_FALSE(settingsFrame()->closeButton()->isEnabled());

    releaseDatabase();
    // releaseDatabase() waits just for the holding transaction to end. The usage read that queued
    // behind it still has to run.
    settleController();
    EXPECT_EQ(settings->usageText(), QStringLiteral("已用 0.0 KB"));
    EXPECT_EQ(settings->chapterHint(), QStringLiteral("其中本章 0.0 KB"));
    EXPECT_TRUE(settings->backupHint().startsWith(QStringLiteral("本机约 ")));
    EXPECT_TRUE(settings->backupHint().endsWith(QStringLiteral("。正文有变化时，约每分钟保存一次。")));
    EXPECT_FALSE(settings->cleanupButton()->isEnabled()) << "nothing to clean";
    EXPECT_EQ(settings->cleanupButton()->label(), QStringLiteral("选择范围"));
    EXPECT_TRUE(settings->capacityButton()->isEnabled());
    EXPECT_EQ(settings->capacityButton()->label(), QStringLiteral("200 MB"));
    EXPECT_EQ(settings->backupLimitButton()->label(), QStringLiteral("1000 份"));
    EXPECT_TRUE(settings->recordingSwitch()->value());
    EXPECT_TRUE(settings->recordingSwitch()->isInteractive());
    EXPECT_EQ(settings->recordingSwitch()->accessibleName(), QStringLiteral("记录写作过程"));
    EXPECT_DOUBLE_EQ(settings->usageShare(), 0);
    EXPECT_FALSE(settings->clearBackupsButton()->isEnabled()) << "no backup of this chapter";

    // The usage of replay once some is stored, and the clean-up menu.
    writeSegment(QStringLiteral("c1"), typing(3), vt->nowMs() - 60000);
    // The stored pieces of its starting text count besides the segment's own bytes.
    exec(QStringLiteral("UPDATE book_chapter_replay SET byteCount=?-(SELECT COALESCE(SUM(length(bytes)+48),0) FROM "
                        "book_chapter_replay_piece)"),
         core::sqlArgs(qint64(50 * kMiB)));
    // The rows were written straight into the tables, so the figures are loaded again by hand. The
    // update subtracts the pieces, each counted as its length plus 48, so segment and pieces
    // together come to exactly 50 MiB.
    run(controller->loadUsage());
    advance(16);
    EXPECT_EQ(settings->usageText(), QStringLiteral("已用 50.0 MB"));
    // 50 MiB of the 200 MB capacity: 50 / 200 = 0.25.
    EXPECT_DOUBLE_EQ(settings->usageShare(), 0.25);
    ASSERT_TRUE(settings->cleanupButton()->isEnabled());
    settings->cleanupButton()->click();
    advance(250);
    // Taken with the menu open but nothing chosen, so the comparison covers both the choice and
    // the cancelled question.
    const QStringList before = tableDump();
    choose(QStringLiteral("cleanup"), 1);
    EXPECT_EQ(lastMenu.items, (QStringList{QStringLiteral("清理本章回放"), QStringLiteral("清理 30 天前回放"),
                                           QStringLiteral("清空本机回放")}));
    // This menu lists actions rather than values of a setting, so no entry is marked as current.
    EXPECT_FALSE(lastMenu.selectedIndex);
    EXPECT_EQ(lastMenu.itemHeight, 36);
    EXPECT_EQ(lastMenu.width, 200);
    EXPECT_EQ(confirmTitle(), QStringLiteral("清理较早回放"));
    pressConfirm("alertCancel");
    EXPECT_EQ(tableDump(), before) << "cancelling changes nothing";
}

TEST_F(HistorySettingsTest, LoweringTheBackupsKeptAsksFirstAndRaisingItDoesNot)
{
    // A second chapter shows that the limit reaches beyond the one whose history is open. Both
    // counts, 320 and 305, lie above the 300 chosen later.
    replaytest::insertChapter(QStringLiteral("c2"));
    writeVersions(QStringLiteral("c1"), 320, vt->nowMs() - 1000);
    writeVersions(QStringLiteral("c2"), 305, vt->nowMs() - 1000);
    openDialog();
    HistorySettings *settings = openSettings();
    ASSERT_TRUE(settings);
    EXPECT_TRUE(settings->clearBackupsButton()->isEnabled());

    settings->backupLimitButton()->click();
    advance(250);
    choose(QStringLiteral("backup-limit"), 1);
    EXPECT_EQ(lastMenu.items, (QStringList{QStringLiteral("100 份"), QStringLiteral("300 份"), QStringLiteral("500 份"),
                                           QStringLiteral("1000 份"), QStringLiteral("3000 份"), QStringLiteral("5000 份")}));
    // Index 3 is "1000 份", the limit in force before any change.
    EXPECT_EQ(lastMenu.selectedIndex, 3);
    EXPECT_EQ(lastMenu.itemHeight, 34);
    EXPECT_EQ(lastMenu.width, 120);
    ASSERT_EQ(confirmTitle(), QStringLiteral("调整备份保留数量"));
    auto *message = DialogLayer::find(confirmTag()).content()->findChild<ParagraphWidget *>(QStringLiteral("alertMessage"));
    ASSERT_TRUE(message);
    // The paragraph may wrap, so its lines are joined without a separator before comparing.
    EXPECT_EQ(message->shownLines().join(QString()),
              QStringLiteral("当前账号在本机的每章最多保留 300 份备份，超出的较早备份将被清理，无法找回。"));

    // Cancelled: nothing changes.
    const QStringList before = tableDump();
    pressConfirm("alertCancel");
    EXPECT_EQ(tableDump(), before);
    EXPECT_EQ(BackupPreferences::maxCount(), 1000);

    // Confirmed: every chapter keeps its newest 300, then "已完成".
    settings->backupLimitButton()->click();
    advance(250);
    choose(QStringLiteral("backup-limit"), 1);
    const DialogHandle confirmation = DialogLayer::find(confirmTag());
    auto *confirm = confirmation.content()->findChild<QAbstractButton *>(QStringLiteral("alertConfirm"));
    ASSERT_TRUE(confirm);
    EXPECT_EQ(confirm->text(), QStringLiteral("调整并清理"));
    pressConfirm("alertConfirm");
    EXPECT_TRUE(toastShows(QStringLiteral("已完成")));
    EXPECT_EQ(BackupPreferences::maxCount(), 300);
    // c1 loses 20 of its 320 versions and c2 loses 5 of its 305.
    EXPECT_EQ(versions(QStringLiteral("c1")), 300);
    EXPECT_EQ(versions(QStringLiteral("c2")), 300);
    EXPECT_EQ(settings->backupLimitButton()->label(), QStringLiteral("300 份"));
    // Lets the "已完成" toast run out; otherwise the later check that raising the limit shows none
    // could find this one.
    advance(3000);

    // Raising: at once, without a question or a toast.
    settings->backupLimitButton()->click();
    advance(250);
    // Index 4 is "3000 份", above the current 300, so there is nothing to remove and nothing to
    // ask.
    choose(QStringLiteral("backup-limit"), 4);
    EXPECT_FALSE(DialogLayer::isShowing(confirmTag()));
    settleController();
    EXPECT_EQ(BackupPreferences::maxCount(), 3000);
    EXPECT_EQ(settings->backupLimitButton()->label(), QStringLiteral("3000 份"));
    EXPECT_FALSE(toastShows(QStringLiteral("已完成")));
    // Raising the limit does not bring back the versions removed earlier.
    EXPECT_EQ(versions(QStringLiteral("c1")), 300);
}

TEST_F(HistorySettingsTest, LoweringTheCapacityAsksOnlyBelowTheReplayStored)
{
    // Stored before the dialog opens, so the settings start from 500 MB and there is room to lower
    // the capacity twice.
    run(ReplayPreferences::setMaxMiB(500));
    writeSegment(QStringLiteral("c1"), typing(3), vt->nowMs() - 60000);
    // The stored pieces of its starting text count besides the segment's own bytes.
    exec(QStringLiteral("UPDATE book_chapter_replay SET byteCount=?-(SELECT COALESCE(SUM(length(bytes)+48),0) FROM "
                        "book_chapter_replay_piece)"),
         core::sqlArgs(qint64(150 * kMiB)));
    openDialog();
    HistorySettings *settings = openSettings();
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->usageText(), QStringLiteral("已用 150.0 MB"));
    EXPECT_EQ(settings->capacityText(), QStringLiteral("共 500 MB"));
    // 150 MiB of 500 MB: 150 / 500 = 0.3.
    EXPECT_DOUBLE_EQ(settings->usageShare(), 0.3);

    // 500 MB → 200 MB with 150 MiB stored: at once.
    settings->capacityButton()->click();
    advance(250);
    // Index 2 is "200 MB". It is lower than 500 but still holds the 150 MiB stored, so the change
    // needs no question.
    choose(QStringLiteral("capacity"), 2);
    EXPECT_EQ(lastMenu.items, (QStringList{QStringLiteral("50 MB"), QStringLiteral("100 MB"), QStringLiteral("200 MB"),
                                           QStringLiteral("500 MB"), QStringLiteral("1 GB")}));
    EXPECT_EQ(lastMenu.selectedIndex, 3);
    EXPECT_FALSE(DialogLayer::isShowing(confirmTag()));
    settleController();
    EXPECT_EQ(ReplayPreferences::maxMiB(), 200);
    EXPECT_EQ(settings->capacityText(), QStringLiteral("共 200 MB"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM book_chapter_replay")), 1) << "nothing trimmed";
    EXPECT_FALSE(toastShows(QStringLiteral("已完成")));

    // → 100 MB: asks first; cancelled, nothing changes.
    settings->capacityButton()->click();
    advance(250);
    // Index 1 is "100 MB", less than the 150 MiB stored, so replay would be lost and the question
    // comes up.
    choose(QStringLiteral("capacity"), 1);
    ASSERT_EQ(confirmTitle(), QStringLiteral("调整回放容量"));
    const QStringList before = tableDump();
    pressConfirm("alertCancel");
    EXPECT_EQ(tableDump(), before);
    EXPECT_EQ(ReplayPreferences::maxMiB(), 200);

    // Confirmed: the oldest replay beyond it goes.
    settings->capacityButton()->click();
    advance(250);
    choose(QStringLiteral("capacity"), 1);
    pressConfirm("alertConfirm");
    EXPECT_TRUE(toastShows(QStringLiteral("已完成")));
    EXPECT_EQ(ReplayPreferences::maxMiB(), 100);
    // The single segment holds all 150 MiB. It goes as a whole, so the usage drops to zero rather
    // than to 100 MB.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM book_chapter_replay")), 0);
    EXPECT_EQ(settings->usageText(), QStringLiteral("已用 0.0 KB"));
}

TEST_F(HistorySettingsTest, TheRecordingSwitchTurnedOffKeepsAPanesTypingOutOfTheReplay)
{
    // A replay recorder fed as an editor pane feeds it.
    QString text = QStringLiteral("开头");
    auto recorder = ChapterReplayRecorder::create();
    // Gives the recorder its chapter and the text "开头" that the first recorded keystroke builds
    // on.
    recorder->reset(QStringLiteral("c1"), QStringLiteral("第一章"), text);
    // Types one character at a time, recording after each with the caret at the end, so three
    // characters make three steps. `text` is shared between calls and grows even while recording
    // is off.
    auto type = [&](const QString &piece) {
        for (const QChar c : piece) {
            text += c;
            recorder->record(QStringLiteral("第一章"), replaytest::caretAtEnd(text), false);
        }
        // Steps wait in the recorder's queue until flushed; without this the count read from the
        // table could lag behind the typing.
        run(ChapterReplayRecorder::flushAll());
    };
    auto steps = [] { return scalar(QStringLiteral("SELECT COUNT(*) FROM book_chapter_replay_step")); };
    type(QStringLiteral("一二三"));
    ASSERT_EQ(steps(), 3);

    openDialog();
    HistorySettings *settings = openSettings();
    ASSERT_TRUE(settings);
    CustomSwitch *recording = settings->recordingSwitch();
    ASSERT_TRUE(recording->value());
    // The mouse events go to a real widget, so the window has to be exposed first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QTest::mouseClick(recording, Qt::LeftButton, {}, recording->rect().center());
    settleController();
    EXPECT_FALSE(ReplayPreferences::enabled());
    EXPECT_FALSE(recording->value()) << "the switch shows the stored setting";

    type(QStringLiteral("四五六七"));
    EXPECT_EQ(steps(), 3) << "typing after the switch went off adds no step";

    // Back on: the pane's typing is recorded again, in a new segment.
    QTest::mouseClick(recording, Qt::LeftButton, {}, recording->rect().center());
    settleController();
    EXPECT_TRUE(ReplayPreferences::enabled());
    type(QStringLiteral("八九"));
    // Asks only for more than the three earlier steps and leaves open how many the resumed typing
    // adds.
    EXPECT_GT(steps(), 3);
    recorder->dispose();
}

TEST_F(HistorySettingsTest, EscapeClosesTheSettingsButNotWhileAnOperationRuns)
{
    writeVersions(QStringLiteral("c1"), 2, vt->nowMs() - 1000);
    openDialog();
    HistorySettings *settings = openSettings();
    ASSERT_TRUE(settings);

    holdDatabase();
    // Started detached because waiting for it would block: the load cannot finish before
    // releaseDatabase().
    core::spawnDetached(controller->loadUsage(), QStringLiteral("test"));
    ASSERT_TRUE(controller->isBusy());
    QTest::keyClick(settings, Qt::Key_Escape);
    // Long enough for a closing dialog to disappear, as the last Escape of this test shows with
    // the same 300 ms.
    advance(300);
    EXPECT_TRUE(DialogLayer::isShowing(settingsTag())) << "not while the figures load";
    releaseDatabase();
    settleController();

    // Enter on a focused drop-down button opens its menu, as a click does.
    settings->backupLimitButton()->setFocus();
    QTest::keyClick(settings->backupLimitButton(), Qt::Key_Return);
    advance(250);
    EXPECT_TRUE(DialogLayer::isShowing(HistoryDialogTags::of(controller.get(), QStringLiteral("backup-limit"))));
    // Sent to whichever widget has the focus now that the menu is open. This Escape closes the
    // menu alone and leaves the settings beneath it open.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    advance(300);
    EXPECT_FALSE(DialogLayer::isShowing(HistoryDialogTags::of(controller.get(), QStringLiteral("backup-limit"))));
    EXPECT_TRUE(DialogLayer::isShowing(settingsTag()));

    QTest::keyClick(settings, Qt::Key_Escape);
    advance(300);
    EXPECT_FALSE(DialogLayer::isShowing(settingsTag()));
    EXPECT_TRUE(handle.isOpen()) << "the history dialog stays";
}

TEST_F(HistorySettingsTest, ClosingTheHistoryDialogClosesTheSettingsAndItsChildren)
{
    writeVersions(QStringLiteral("c1"), 2, vt->nowMs() - 1000);
    openDialog();
    HistorySettings *settings = openSettings();
    ASSERT_TRUE(settings);
    // Opens the confirmation above the settings, giving three dialogs in a stack before the lowest
    // one is closed.
    settings->clearBackupsButton()->click();
    advance(250);
    ASSERT_TRUE(DialogLayer::isShowing(confirmTag()));
    EXPECT_EQ(confirmTitle(), QStringLiteral("清空本章备份"));
    // Both tags are taken before the close, so the checks afterwards look for exactly the dialogs
    // that were open.
    const QString settings_ = settingsTag();
    const QString confirm_ = confirmTag();
    // Only the history dialog is asked to close; the settings and the confirmation have to follow
    // without being touched.
    panel->requestClose();
    advance(1000);
    EXPECT_FALSE(DialogLayer::isShowing(settings_));
    EXPECT_FALSE(DialogLayer::isShowing(confirm_));
    // Closing the confirmation this way counts as no consent: both versions are still stored.
    EXPECT_EQ(versions(QStringLiteral("c1")), 2);

    // Nothing opens for a controller that is gone or busy.
    EXPECT_FALSE(HistorySettingsDialog::show(controller).isOpen());
}

} // namespace
