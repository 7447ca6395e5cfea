// The settings dialog: its frame, the general tab by login state, the app-lock row, the
// bookshelf and auto-sync rows, hot key capture, the database diagnostics and the log
// export, each against the real stores; and every tab on screen in both themes.

#include "preferences_fixture.h"

#include "data/account/account.h"
#include "data/local/writer_db.h"
#include "data/sync/sync_util.h"
#include "event/app_events.h"
#include "event/event_bus.h"
#include "pages/bookshelf/logics/bookshelf_setting_util.h"
#include "platform/hot_key_util.h"
#include "utils/file_util.h"
#include "utils/hive_util.h"
#include "utils/log_util.h"
#include "widget/accessible_info.h"
#include "widget/settings_list_item_widget.h"

#include <QDir>
#include <QLabel>

using namespace preferences;

namespace {

// The widgets of a class without its own meta-object, which findChildren cannot tell apart.
template<typename T>
QList<T *> childrenOfType(QWidget *root)
{
    QList<T *> found;
    // The search is recursive and also returns hidden widgets, but not root itself. It
    // dereferences root, so callers must pass a real widget.
    for (QWidget *w : root->findChildren<QWidget *>())
        if (auto *t = dynamic_cast<T *>(w)) found << t;
    return found;
}

// Reads the dialog the way a user sees it, by row titles and by clicks on its chips, and prepares
// or inspects the files that the diagnostic export works with.
class SettingsDialogTest : public PreferencesTest {
protected:
    QList<SettingsListItemWidget *> rowsOf(QWidget *page) const
    {
        // An empty list has three causes here: the page is not a SettingsTabPage, its rows() is
        // still null because the tab has not been built, or it holds no rows.
        auto *tab = dynamic_cast<SettingsTabPage *>(page);
        return tab && tab->rows() ? childrenOfType<SettingsListItemWidget>(tab->rows()) : QList<SettingsListItemWidget *>{};
    }
    QStringList titlesOf(QWidget *page) const
    {
        QStringList titles;
        // Visibility is judged relative to the page, not the screen, so a row counts even while
        // another tab is in front; only rows hidden within the page itself are left out.
        for (SettingsListItemWidget *row : rowsOf(page))
            if (row->isVisibleTo(page)) titles << row->title();
        return titles;
    }
    void loginAs7()
    {
        addUser(7, QStringLiteral("青山"));
        login(7);
    }
    // Clicks the middle of the widget and then lets timers and queued work run, so a menu or
    // selection that the click causes can be inspected straight afterwards. A null chip fails the
    // assertion, but that returns only from this helper; the calling test carries on.
    void clickChip(QWidget *chip)
    {
        ASSERT_NE(chip, nullptr);
        QTest::mouseClick(chip, Qt::LeftButton, {}, chip->rect().center());
        advance(300);
        settle(3);
    }
    // The local database folder holds one small file, which the snapshot copies.
    void snapshotOneFile()
    {
        QDir().mkpath(WriterDB::databaseFolder());
        QFile guest(WriterDB::databaseFolder() + QStringLiteral("/writer_database_0.db"));
        guest.open(QIODevice::WriteOnly);
        guest.write("sqlite");
        // Closing writes the buffered bytes out, so the file has its content on disk before an
        // export reads the folder.
        guest.close();
    }
    // Counts the export's work folders left in the temporary directory. Zero after an export means
    // that it removed what it had unpacked or copied there.
    static int diagnosticWorkFolders()
    {
        return int(QDir(FileUtil::directoryPath(DirectoryType::temporary))
                       .entryList({QStringLiteral("writer-diagnostic-*")}, QDir::Dirs | QDir::NoDotAndDotDot)
                       .size());
    }
};

} // namespace

TEST_F(SettingsDialogTest, TheFrameHoldsFourTabsAndOnlyItsButtonClosesIt)
{
    SettingsDialogView *view = openSettings();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->selectedIndex(), 0);
    EXPECT_LE(view->cardRect().width(), SettingsDialog::kMaxWidth);
    // The height limit is the smaller of 620 and three quarters of the window: a window 800 high
    // allows 600, while one 1000 high would give 750 and is held to 620.
    EXPECT_LE(view->cardRect().height(), qMin(620, int(0.75 * window->height())));
    QStringList labels;
    for (int i = 0; i < 4; ++i) labels << view->tabItem(i)->accessibleName();
    EXPECT_EQ(labels, (QStringList{"通用设置", "数据备份", "设置热键", "关于我们"}));
    EXPECT_NE(page<SettingsTabHotKeyPage>(2), nullptr) << "every page is made at opening";

    // The daily backup is always on: a ticked check box that cannot be changed.
    view->select(1);
    // The tab has to be selected before this search, because its chips do not exist until its rows
    // are built. The pointer stays null when no chip bears the name, which the assertion below
    // catches.
    settings_ui::Chip *automatic = nullptr;
    for (settings_ui::Chip *chip : childrenOfType<settings_ui::Chip>(view->page(1)))
        if (chip->accessibleName() == QStringLiteral("每日自动备份")) automatic = chip;
    ASSERT_NE(automatic, nullptr);
    EXPECT_FALSE(automatic->isEnabled());
    EXPECT_EQ(AccessibleInfo::role(automatic), QAccessible::CheckBox);
    EXPECT_TRUE(AccessibleInfo::isChecked(automatic));

    // This goes through a real mouse click on the tab, where the step above called select()
    // directly, so both ways of changing tabs are exercised.
    clickChip(view->tabItem(2));
    EXPECT_EQ(view->selectedIndex(), 2);
    EXPECT_TRUE(view->page(2)->isVisible());
    EXPECT_FALSE(view->page(0)->isVisible());

    QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
    QTest::mouseClick(host, Qt::LeftButton, {}, QPoint(5, 5));
    // Had either input started to close the dialog, this gives the closing time to finish, so that
    // the next check would notice it.
    advance(500);
    ASSERT_NE(settings(), nullptr) << "neither Escape nor a click beside it closes it";
    QTest::mouseClick(view->closeButton(), Qt::LeftButton);
    // The view pointer must not be used after this point; the reopened dialog is fetched afresh.
    EXPECT_TRUE(pumpUntil([&] { return settings() == nullptr; }));

    // Reopening starts again at the general tab.
    EXPECT_EQ(openSettings()->selectedIndex(), 0);
}

TEST_F(SettingsDialogTest, EachTabBuildsItsRowsWhenFirstShownAndKeysStillDoWhatTheyDid)
{
    // Login comes before opening because the general tab's rows depend on it: a guest gets only
    // one of the three titles expected below.
    loginAs7();
    SettingsDialogView *view = openSettings();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(titlesOf(view->page(0)), (QStringList{"应用加锁", "码字台加号", "自动云端同步"}));
    // A null rows() is the mark of a tab that exists as a page but has not been shown yet.
    for (int i = 1; i < 4; ++i) EXPECT_EQ(dynamic_cast<SettingsTabPage *>(view->page(i))->rows(), nullptr) << "tab " << i;

    // The backup tab's folder was read at opening; the tab shows it once reached.
    settle(3);
    struct Case {
        int tab;
        QStringList titles;
    } cases[] = {
        {1, {"自动备份", "内容格式", "数据库诊断包", "最近备份", "备份位置", "本地数据"}},
        {2, {"老板键", "同步数据", "本章查找替换", "全书查找替换", "一键排版", "沉浸模式", "快捷输入"}},
        {3, {"用户协议", "隐私政策", "反馈与咨询", "官方网站", "官方微博", "微信订阅号", "当前版本", "诊断日志"}},
    };
    for (const Case &c : cases) {
        clickChip(view->tabItem(c.tab));
        EXPECT_EQ(titlesOf(view->page(c.tab)), c.titles) << "tab " << c.tab;
        // Neither key closes the dialog or acts on the page, built late or not.
        QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
        QTest::keyClick(window->windowHandle(), Qt::Key_Return);
        advance(500);
        // Comparing with the original pointer is stricter than checking for null: a dialog that
        // had closed and been replaced by a new one would fail too. The assertion also stops the
        // test before view is used again.
        ASSERT_EQ(settings(), view) << "tab " << c.tab;
        EXPECT_EQ(view->selectedIndex(), c.tab);
    }
    auto *bak = page<SettingsTabBakPage>(1);
    ASSERT_TRUE(bak->bakPath().has_value());
    auto *path = bak->rows()->findChild<QLabel *>(QStringLiteral("bakPath"));
    ASSERT_NE(path, nullptr);
    EXPECT_FALSE(path->text().isEmpty()) << "the folder read at opening";

    // The hot key tab, built on its first showing, still takes a combination.
    view->select(2);
    clickChip(page<SettingsTabHotKeyPage>(2)->box(HotKeyType::sync));
    EXPECT_EQ(page<SettingsTabHotKeyPage>(2)->selectedType(), std::optional(HotKeyType::sync));
}

TEST_F(SettingsDialogTest, TheGeneralTabShowsItsRowsByLoginState)
{
    openSettings();
    EXPECT_EQ(titlesOf(page<SettingsGeneralMePage>(0)), (QStringList{"码字台加号"})) << "a guest";
    // The guest's dialog is taken down first, so that the next opening builds its rows for the
    // logged-in account.
    drive(DialogLayer::dismissAll(false));

    loginAs7();
    openSettings();
    EXPECT_EQ(titlesOf(page<SettingsGeneralMePage>(0)), (QStringList{"应用加锁", "码字台加号", "自动云端同步"}));
}

// Works through the lock's states in order, each part relying on what the one before left in the
// store: no lock, a digit lock, the same lock after a cancelled close, and no lock again after a
// confirmed one.
TEST_F(SettingsDialogTest, TheLockMenuOffersWhatFitsTheStoredLock)
{
    loginAs7();
    struct Case {
        const char *name;
        QList<int> digits;
        QStringList items;
        std::optional<int> highlighted;
        const char *status;
    } cases[] = {
        {"no lock", {}, {"手势密码", "6位数字密码"}, std::nullopt, "未开启"},
        {"digit lock", {1, 2, 3, 4, 5, 6}, {"手势密码", "6位数字密码", "关闭应用锁"}, 1, "6位数字密码"},
    };
    for (const Case &c : cases) {
        // Empty digits mean that the store is left alone, so the first case must run before any
        // lock is set. The second case stores 1 to 6, which adds a third menu entry and highlights
        // index 1, the digit password.
        if (!c.digits.isEmpty()) testenv::await(AppLockUtil::setDigitPassword(c.digits));
        openSettings();
        auto *general = page<SettingsGeneralMePage>(0);
        EXPECT_EQ(general->lockChip()->findChild<QLabel *>(QStringLiteral("appLockStatus"))->text(), QString::fromUtf8(c.status));
        clickChip(general->lockChip());
        DropdownList *menu = dropdown(QStringLiteral("settings-app-lock-menu"));
        ASSERT_NE(menu, nullptr) << c.name;
        EXPECT_EQ(menu->params().items, c.items) << c.name;
        EXPECT_EQ(menu->params().selectedIndex, c.highlighted) << c.name;
        drive(DialogLayer::dismissAll(false));
    }

    // Cancelling the close question keeps the lock; confirming removes it.
    for (const char *answer : {"取消", "关闭"}) {
        openSettings();
        clickChip(page<SettingsGeneralMePage>(0)->lockChip());
        // Index 2 is the entry that closes the lock, and it is offered only while a lock is
        // stored. That is why the cancelling answer runs first: after the confirming one the menu
        // would have just two entries.
        dropdown(QStringLiteral("settings-app-lock-menu"))->select(2);
        advance(400);
        QAbstractButton *button = alertButton(QString::fromUtf8(answer));
        ASSERT_NE(button, nullptr) << answer;
        QTest::mouseClick(button, Qt::LeftButton);
        advance(400);
        settle(5);
        const bool kept = QString::fromUtf8(answer) == QStringLiteral("取消");
        // When the lock is kept the condition holds at once and nothing is waited for; otherwise
        // this waits for the removal to reach the store.
        pumpUntil([&] { return kept || AppLockUtil::type() == AppLockType::none; }, 3000);
        // The label is looked up on every call because the row is rebuilt after the write, and a
        // pointer saved earlier could refer to a widget that is gone.
        auto status = [&] {
            return page<SettingsGeneralMePage>(0)->lockChip()->findChild<QLabel *>(QStringLiteral("appLockStatus"))->text();
        };
        if (!kept) pumpUntil([&] { return status() == QStringLiteral("未开启"); }, 3000); // rebuilt after the write
        EXPECT_EQ(AppLockUtil::type(), kept ? AppLockType::digit : AppLockType::none) << answer;
        EXPECT_EQ(status(), kept ? QStringLiteral("6位数字密码") : QStringLiteral("未开启")) << answer;
        drive(DialogLayer::dismissAll(false));
    }

    // Choosing a kind opens its dialog in set mode.
    openSettings();
    clickChip(page<SettingsGeneralMePage>(0)->lockChip());
    dropdown(QStringLiteral("settings-app-lock-menu"))->select(0);
    advance(400);
    EXPECT_NE(dialogContent<GesturePasswordPanel>(QString::fromLatin1(GesturePasswordDialog::kTag)), nullptr);
}

TEST_F(SettingsDialogTest, TheCreateEntryAndAutoSyncRowsWriteTheirStoresAtOnce)
{
    loginAs7();
    int createEntryEvents = 0;
    auto subscription = eventBus.on<BookshelfCreateEntryChangedEvent>([&](const auto &) { ++createEntryEvents; });
    testenv::await(SyncUtil::instance().setAutoSyncDuration(5));
    SyncUtil::instance().checkAutoSyncTimer();
    // The timer must be running at the start, or the later check that it has stopped would prove
    // nothing.
    ASSERT_TRUE(SyncUtil::instance().isAutoSyncTimerActive());

    openSettings();
    auto *general = page<SettingsGeneralMePage>(0);
    EXPECT_TRUE(BookshelfSettingUtil::showCreateBookEntry()) << "on when never stored";
    EXPECT_TRUE(general->createEntryChip()->property("ticked").toBool());
    clickChip(general->createEntryChip());
    // Waits for both the event and the rebuilt row, asking for the chip anew each time since the
    // click replaces it. The result is ignored because the expectations below report separately
    // which part did not happen.
    pumpUntil([&] { return createEntryEvents == 1 && !general->createEntryChip()->property("ticked").toBool(); });
    EXPECT_FALSE(BookshelfSettingUtil::showCreateBookEntry()) << "the first click turns it off";
    EXPECT_EQ(createEntryEvents, 1);
    EXPECT_FALSE(general->createEntryChip()->property("ticked").toBool()) << "the row is built again";

    EXPECT_EQ(general->autoSyncSelector()->accessibleName(), QStringLiteral("5分钟"));
    clickChip(general->autoSyncSelector());
    DropdownList *menu = dropdown(QStringLiteral("settings-auto-sync-menu"));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->params().items.size(), 7);
    // Of the seven choices, five minutes sits at index 3. Index 0, chosen next, turns syncing off
    // and is stored as a duration of 0.
    EXPECT_EQ(menu->params().selectedIndex, 3);
    menu->select(0);
    advance(400);
    pumpUntil([&] { return general->autoSyncSelector()->accessibleName() == QStringLiteral("不自动同步"); });
    // Reads the stored value by its key instead of asking SyncUtil, which shows that the choice
    // was written and not merely held in memory.
    EXPECT_EQ(HiveUtil().getInt(QStringLiteral("autoSyncDuration")), 0);
    EXPECT_FALSE(SyncUtil::instance().isAutoSyncTimerActive()) << "the periodic sync stops";
    EXPECT_EQ(general->autoSyncSelector()->accessibleName(), QStringLiteral("不自动同步"));

    // An interval that is none of the choices still shows.
    testenv::await(SyncUtil::instance().setAutoSyncDuration(7));
    // The duration was set behind the dialog's back, so the page has to be rebuilt before the
    // selector can show it.
    general->rebuild();
    EXPECT_EQ(general->autoSyncSelector()->accessibleName(), QStringLiteral("7分钟"));
}

TEST_F(SettingsDialogTest, AHotKeyBoxTakesTheNextCombinationAsPressed)
{
    openSettings();
    // The page can be fetched before its tab is selected because all pages are made at opening.
    // Its boxes need the selection on the next line, which builds the rows.
    auto *keys = page<SettingsTabHotKeyPage>(2);
    settings()->select(2);
    // The cases share one store. A modifier alone must leave the record as it was, while the same
    // box then accepts Super+Shift+F, stored as meta followed by shift. A key without modifiers is
    // accepted as well, and the expected scope differs by hot key type, not by the keys pressed.
    struct Case {
        const char *name;
        HotKeyType type;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool stored;
        QStringList storedModifiers;
        QString scope;
    } cases[] = {
        {"Super alone", HotKeyType::format, Qt::Key_Meta, Qt::MetaModifier, false, {}, {}},
        {"Super+Shift+F", HotKeyType::format, Qt::Key_F, Qt::MetaModifier | Qt::ShiftModifier, true, {"meta", "shift"}, "system"},
        {"a plain letter", HotKeyType::sync, Qt::Key_K, Qt::NoModifier, true, {}, "system"},
        {"in the application only", HotKeyType::immersiveMode, Qt::Key_J, Qt::ControlModifier, true, {"control"}, "inapp"},
    };
    for (const Case &c : cases) {
        // Taken before the press, so a refused combination can be shown to have changed nothing.
        const HotKeyRecord before = HotKeyUtil::getHotKey(c.type);
        clickChip(keys->box(c.type));
        EXPECT_EQ(keys->selectedType(), c.type) << c.name;
        // Hot keys are paused during capture, so that pressing a combination already in use
        // records it instead of running its action.
        EXPECT_TRUE(HotKeyUtil::instance().paused()) << c.name;
        pressKey(c.key, c.modifiers);
        const HotKeyRecord after = HotKeyUtil::getHotKey(c.type);
        if (!c.stored) {
            EXPECT_TRUE(isSameHotKey(before, after)) << c.name;
            continue;
        }
        EXPECT_EQ(after.physicalKey(), HotKeyKeys::fromQtKey(c.key)) << c.name;
        EXPECT_EQ(after.modifierList(), c.storedModifiers) << c.name;
        EXPECT_EQ(after.scope, c.scope) << c.name;
        // Finds the label again on each call, since storing a combination rebuilds the boxes.
        auto shown = [&] { return keys->box(c.type)->findChild<QLabel *>(QStringLiteral("hotKeyText"))->text(); };
        pumpUntil([&] { return shown() == hotKeyDesc(after); }); // rebuilt once the store has written
        EXPECT_EQ(shown(), hotKeyDesc(after)) << c.name;
        EXPECT_EQ(keys->selectedType(), c.type) << "the row stays selected: " << c.name;
    }

    // A click beside the boxes ends the capture.
    QTest::mouseClick(keys, Qt::LeftButton, {}, QPoint(2, 2));
    advance(100);
    EXPECT_EQ(keys->selectedType(), std::nullopt);
    EXPECT_FALSE(HotKeyUtil::instance().paused());

    // Closing the dialog while a row is selected lets the boss key work again.
    clickChip(keys->box(HotKeyType::boos));
    EXPECT_TRUE(HotKeyUtil::instance().paused());
    QTest::mouseClick(settings()->closeButton(), Qt::LeftButton);
    EXPECT_TRUE(pumpUntil([&] { return settings() == nullptr; }));
    // Lets work queued by the closing finish before the pause is checked, because the dialog's
    // disappearance alone does not show that the capture has been released.
    settle(3);
    EXPECT_FALSE(HotKeyUtil::instance().paused());
}

TEST_F(SettingsDialogTest, ADiagnosticExportEndsSilentlyAfterAnAccountSwitchAndReleasesItsFiles)
{
    snapshotOneFile();
    openSettings();
    settings()->select(1); // builds its rows
    // Going back to the general tab keeps the backup rows built but hides them. This matters
    // below: alertButton takes the first visible button with a given text, and the row's export
    // button has the same text as the alert's confirm button.
    settings()->select(0);
    auto *bak = page<SettingsTabBakPage>(1);
    ASSERT_NE(bak->diagnosticAction(), nullptr);

    // The account switch in the first case is not undone, so the other two cases run as user 8.
    // The bad name must end in an error toast and the switch in no toast at all, and neither may
    // leave a file.
    struct Case {
        const char *name;
        bool switchWhileChoosing;
        QString target;
        QStringList toasts;
        bool saved;
    } cases[] = {
        {"an account switch before the save", true, QStringLiteral("/diag.zip"), {}, false},
        {"a name without .zip", false, QStringLiteral("/diag.txt"), {"数据库诊断包导出失败，请检查存储空间后重试"}, false},
        {"a good path", false, QStringLiteral("/diag.zip"), {"数据库诊断包已保存"}, true},
    };
    for (const Case &c : cases) {
        // The toasts are compared as a whole list, so those of the previous case have to go first.
        toasts.clear();
        const QString target = testenv::testRoot() + c.target;
        files->answer = target;
        // The hook runs inside getSaveLocation, after the export has asked for a path and before
        // it gets one, so the switch lands in the middle of the export. An empty function is
        // skipped there, which gives the other cases an undisturbed dialog.
        files->whileOpen = c.switchWhileChoosing ? std::function<void()>([this] {
            addUser(8, QStringLiteral("远山"));
            login(8);
        })
                                                 : std::function<void()>();
        QAbstractButton *exportButton = bak->diagnosticAction()->row()->button();
        ASSERT_NE(exportButton, nullptr);
        EXPECT_EQ(exportButton->text(), QStringLiteral("导出"));
        QTest::mouseClick(exportButton, Qt::LeftButton);
        advance(400);
        QAbstractButton *confirm = alertButton(QStringLiteral("导出"));
        ASSERT_NE(confirm, nullptr) << c.name;
        QTest::mouseClick(confirm, Qt::LeftButton);
        // Not being busy is also true before the export begins, so the wait additionally requires
        // that the save dialog was asked. This works only because suggestedNames is emptied at the
        // end of each pass.
        EXPECT_TRUE(pumpUntil([&] { return !files->suggestedNames.isEmpty() && !bak->diagnosticAction()->state()->busy; }))
            << c.name;
        settle(10);
        // For a case without toasts this is true immediately, so the settling above is what gives
        // an unwanted toast the chance to appear.
        pumpUntil([&] { return toasts.size() >= c.toasts.size(); }); // after the toasts before it
        EXPECT_EQ(toasts, c.toasts) << c.name;
        EXPECT_EQ(QFile::exists(target), c.saved) << c.name;
        EXPECT_EQ(diagnosticWorkFolders(), 0) << "released: " << c.name;
        EXPECT_EQ(files->groups.last().first().label, QStringLiteral("数据库诊断包"));
        files->suggestedNames.clear();
        // The first and third cases use the same path, so a file left behind by one could be
        // mistaken for the result of the other.
        QFile::remove(target);
    }
}

TEST_F(SettingsDialogTest, ExportingLogsWithoutRecentLogsSaysSoAndOpensNoSaveDialog)
{
    testenv::await(LogUtil::clearLogs());
    openSettings();
    settings()->select(3);
    const QList<LogActionsWidget *> found = childrenOfType<LogActionsWidget>(settings()->page(3));
    // Exactly one widget is required, which also makes first() below valid.
    ASSERT_EQ(found.size(), 1);
    LogActionsWidget *logs = found.first();
    QTest::mouseClick(logs->buttons().at(1), Qt::LeftButton);
    EXPECT_TRUE(toastShown(QStringLiteral("最近7天暂无日志")));
    // The fake chooser records a suggested name whenever it is asked for a save location, so an
    // empty list shows that it was not asked.
    EXPECT_TRUE(files->suggestedNames.isEmpty());
    // The early end must still clear the busy state, or the log buttons would stay in their
    // working state.
    EXPECT_TRUE(pumpUntil([&] { return !logs->state()->busy; }));
}

TEST_F(SettingsDialogTest, SettingsScreens)
{
    loginAs7();
    // With a lock stored, the general tab is pictured with a lock status other than the
    // switched-off one.
    testenv::await(AppLockUtil::setDigitPassword({1, 2, 3, 4, 5, 6}));
    for (bool dark : {false, true}) {
        // The theme is set before the dialog opens, and the dialog is dismissed at the end of each
        // pass, so both sets of pictures come from a freshly built dialog.
        setDark(dark);
        openSettings();
        // The names follow the tab order, as i indexes both. Tab 0 in the light pass is saved as
        // settings_general_light.png.
        const char *names[] = {"general", "backup", "hot_keys", "about"};
        for (int i = 0; i < 4; ++i) {
            settings()->select(i);
            // Selecting a box first puts the capture state into the hot key picture.
            if (i == 2) clickChip(page<SettingsTabHotKeyPage>(2)->box(HotKeyType::format));
            shot(QString::fromLatin1(names[i]));
        }
        drive(DialogLayer::dismissAll(false));
        settle(3);
    }
    // The loop ends in the dark theme, so light is restored before the test finishes.
    setDark(false);
}
