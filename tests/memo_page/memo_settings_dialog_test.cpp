// The memo settings dialog on the real settings store, offscreen: the list, editor and
// toolbar tabs with their stored keys, failures and stores that finish after closing, the
// toolbar order editor, and the dialog reached from the memo page's menu.

#include "await.h"
#include "toast_log.h"
#include "virtual_time.h"

#include "core/async.h"
#include "pages/memo/memo_editor_settings.h"
#include "pages/memo/memo_page_state.h"
#include "pages/memo/settings/memo_settings_dialog.h"
#include "pages/memo/settings/memo_toolbar_order_settings.h"
#include "pages/memo/toolbar/memo_toolbar.h"
#include "pages/memo/toolbar/memo_toolbar_config.h"
#include "pages/memo/memo_editor_components.h"
#include "utils/hive_util.h"
#include "utils/pc_screen_util.h"
#include "utils/theme_util.h"
#include "widget/custom_switch.h"
#include "widget/dialog_layer/app_hud.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/hud_util.h"

#include <QApplication>
#include <QDir>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Display settings in memory: a font list the test sets, writes that may fail.
struct MemoDialogEditorWorld {
    // The JSON text that stands in for the store. The lambdas in make() reach it through this
    // pointer, so the world must stay in place and outlive the settings it makes.
    QString stored;
    bool writeFails = false;
    QList<DynamicFontEntity> fonts;

    // Set stored and fonts before calling this: initialize() is awaited here, so the settings come
    // back already loaded.
    std::shared_ptr<MemoEditorSettings> make()
    {
        MemoEditorSettings::Dependencies d;
        d.readStored = [this] { return stored; };
        d.writeStored = [this](QString json) -> QCoro::Task<> {
            // Thrown before the assignment below, so a failed write leaves stored as it was.
            // Inside a coroutine the exception travels in the task and reaches whoever awaits it.
            if (writeFails) throw std::runtime_error("写入失败");
            stored = json;
            // The only coroutine keyword in the body. Without it the lambda would be a plain
            // function that returns no task.
            co_return;
        };
        d.fontList = [this] { return fonts; };
        d.loadFont = [](DynamicFontEntity) -> QCoro::Task<> { co_return; };
        auto settings = std::make_shared<MemoEditorSettings>(d);
        testenv::await(settings->initialize());
        return settings;
    }
};

class MemoSettingsDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Virtual time goes in first, so the store, window and HUD are all set up under the clock
        // that pump() drives.
        vt = testenv::VirtualTime::install();
        testenv::await(HiveUtil::init());
        // The settings store outlives a single test. Removing the keys, rather than writing
        // defaults, lets each test start from what the code does with nothing stored.
        for (const char *key : {MemoToolbarConfig::kHiddenDefaultsKey, MemoToolbarConfig::kEnabledExtrasKey,
                                MemoToolbarConfig::kOrderKey, MemoPageState::kViewModeKey, MemoPageState::kDateGroupKey,
                                MemoPageState::kSortFieldKey, MemoPageState::kSortDescendingKey})
            testenv::await(HiveUtil().remove(QString::fromLatin1(key)));
        // The writer is static state that outlasts the fixture. Some tests install one that fails,
        // so it is put back both here and in TearDown.
        MemoToolbarConfig::setWriter({});
        window = std::make_unique<QWidget>();
        window->resize(1200, 800);
        host = new DialogLayerHost(window.get());
        host->setGeometry(0, 0, 1200, 800);
        PcScreenUtil::instance().setWindowSize(window->size());
        window->show();
        QApplication::setActiveWindow(window.get());
        HUDUtil::init();
    }
    void TearDown() override
    {
        // The order matters: drop the test's writer first, as it may refer to that test's locals,
        // then dismiss the dialogs while their host window still exists, let the closing run, and
        // only then destroy the window. Timers still pending run last.
        MemoToolbarConfig::setWriter({});
        testenv::await(DialogLayer::dismissAll(false));
        pump();
        window.reset();
        vt->runPending();
    }

    // Returns whether the condition was met in time, so tests wrap it in ASSERT_TRUE; without a
    // condition it just lets queued work and frames run. Toasts are gathered along the way, so one
    // that has vanished again can still be found.
    bool pump(const std::function<bool()> &done = {}, int limitMs = 3000)
    {
        return testenv::pumpFrames(*vt, done, limitMs, [this] { noteToasts(); });
    }
    void noteToasts()
    {
        toastLog.note(toasts);
    }
    // Searches everything gathered so far in the test, and nothing here empties that list. A
    // message already seen matches at once, so the same text cannot prove a second toast. The
    // limit is longer than pump's default, 20000 against 3000.
    bool toasted(const QString &message)
    {
        return pump([&] { return toasts.contains(message); }, 20000);
    }

    // Null when the shown content is not a MemoSettingsContent. A test that keeps its own pointer
    // to the logic can go on using it after the dialog has closed.
    MemoSettingsContent *open(std::shared_ptr<MemoSettingsLogic> logic)
    {
        const DialogHandle handle = MemoSettingsDialog{.logic = logic}.show();
        pump();
        return dynamic_cast<MemoSettingsContent *>(handle.content());
    }
    // Returns the first visible match, or null. Visibility is judged relative to the tab, so a row
    // is found even when the tab itself is not the current one, while rows hidden inside it are
    // skipped. Look rows up again after a change instead of keeping the pointer.
    template<typename T>
    static T *row(QWidget *tab, const std::function<bool(T *)> &match)
    {
        // (the rows have no meta-object of their own: findChildren<T> would match any widget)
        for (QWidget *w : tab->findChildren<QWidget *>())
            if (T *r = dynamic_cast<T *>(w); r && r->isVisibleTo(tab) && match(r)) return r;
        return nullptr;
    }
    static MemoSettingsChoice *choice(QWidget *tab, const QString &key)
    {
        return row<MemoSettingsChoice>(tab, [&](MemoSettingsChoice *c) { return c->params().key == key; });
    }
    static MemoSettingsSwitch *switchRow(QWidget *tab, const QString &title)
    {
        return row<MemoSettingsSwitch>(tab, [&](MemoSettingsSwitch *s) { return s->title() == title; });
    }
    // Matched by prefix because the title grows an explanation in brackets while the list is
    // sorted by title.
    static MemoSettingsSwitch *dateSwitch(QWidget *tab)
    {
        return row<MemoSettingsSwitch>(tab, [](MemoSettingsSwitch *s) { return s->title().startsWith(u"日期分组"); });
    }

    std::shared_ptr<testenv::VirtualTime> vt;
    std::unique_ptr<QWidget> window;
    DialogLayerHost *host = nullptr;
    testenv::ToastLog toastLog;
    QStringList toasts;
};

TEST_F(MemoSettingsDialogTest, TheListTabStoresEachChoiceAndFollowsTheSortField)
{
    // Declared before the logic, whose reload callback holds a reference to it.
    int reloads = 0;
    MemoSettingsContent *content = open(makeMemoSettingsLogic([&reloads] { ++reloads; }));
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->currentIndex(), 0);
    EXPECT_EQ(DialogLayer::find(QStringLiteral("memo-settings")).content(), content);
    QWidget *tab = content->listTab();
    EXPECT_EQ(choice(tab, QStringLiteral("view-mode"))->shownValue(), QStringLiteral("列表"));
    EXPECT_TRUE(dateSwitch(tab)->toggle()->value());
    EXPECT_EQ(choice(tab, QStringLiteral("sort-field"))->shownValue(), QStringLiteral("编辑日期"));
    EXPECT_EQ(choice(tab, QStringLiteral("sort-direction"))->shownValue(), QStringLiteral("最新在前"));

    // Each choice: the stored value, then the page's reload.
    choice(tab, QStringLiteral("sort-direction"))->params().onChanged(1); // 最旧在前
    ASSERT_TRUE(pump([&] { return reloads == 1; }));
    // The fallback is true, so this passes only if false was really stored. With a date field the
    // first option is newest first, so index 1 means not descending.
    EXPECT_FALSE(HiveUtil().getBool(QString::fromLatin1(MemoPageState::kSortDescendingKey), true));
    dateSwitch(tab)->toggle()->setValue(false);
    ASSERT_TRUE(pump([&] { return reloads == 1; }));
    // (setValue does not report; the row's callback does)
    choice(tab, QStringLiteral("view-mode"))->params().onChanged(1);
    // The running count tells the stores apart: 1 for the direction, 2 for the view mode, 3 for
    // the sort field and 4 for the second direction change.
    ASSERT_TRUE(pump([&] { return reloads == 2; }));
    EXPECT_EQ(HiveUtil().getInt(QString::fromLatin1(MemoPageState::kViewModeKey)), 1);

    // Sorted by title: the date switch greys, shows off and says why; the direction reads
    // 升序 / 降序; the stored grouping stays for another field.
    choice(tab, QStringLiteral("sort-field"))->params().onChanged(2);
    // Waits for the rebuilt row as well as the reload, since the two need not land on the same
    // frame. The null check covers a moment when no date row is visible.
    ASSERT_TRUE(pump([&] {
        MemoSettingsSwitch *s = dateSwitch(content->listTab());
        return reloads == 3 && s && s->title().contains(u"标题排序");
    }));
    tab = content->listTab();
    MemoSettingsSwitch *grouping = dateSwitch(tab);
    EXPECT_EQ(grouping->title(), QStringLiteral("日期分组（标题排序时不显示）"));
    EXPECT_FALSE(grouping->isInteractive());
    // Off is only how the row looks here. The stored grouping is checked separately below.
    EXPECT_FALSE(grouping->toggle()->value());
    // The same row now maps its indexes the other way round. By date, index 1 stored descending as
    // false; by title, index 0 is ascending and index 1 stores true. The false stored earlier
    // therefore shows as the first option.
    MemoSettingsChoice *direction = choice(tab, QStringLiteral("sort-direction"));
    EXPECT_EQ(direction->params().options, (QStringList{QStringLiteral("升序"), QStringLiteral("降序")}));
    EXPECT_EQ(direction->shownValue(), QStringLiteral("升序")) << "stored ascending above";
    direction->params().onChanged(1); // 降序
    ASSERT_TRUE(pump([&] { return reloads == 4; }));
    EXPECT_TRUE(HiveUtil().getBool(QString::fromLatin1(MemoPageState::kSortDescendingKey), false));
    // Nothing in this test stores the grouping key, so the fallback true must come back. A false
    // written while the switch was greyed would show up here.
    EXPECT_TRUE(HiveUtil().preferenceBool(QString::fromLatin1(MemoPageState::kDateGroupKey), true))
        << "the grouping choice is not touched";

    // The drop-down opens under its own tag.
    choice(content->listTab(), QStringLiteral("view-mode"))->open();
    pump();
    // The tag is the dialog's own tag, then "-choice-", then the row's key.
    EXPECT_TRUE(DialogLayer::isShowing(QStringLiteral("memo-settings-choice-view-mode")));
}

TEST_F(MemoSettingsDialogTest, FailuresToastAndAStoreFinishingAfterClosingStillReloads)
{
    int reloads = 0;
    bool fail = false;
    // Holds the store open until the test completes it. It is completed once, and the second store
    // further down relies on passing straight through.
    core::Completer<void> gate;
    const auto logic = makeMemoSettingsLogic([&reloads] { ++reloads; }, {},
                                             [&](QString key, HiveValue value) -> QCoro::Task<> {
                                                 // The flag is read after the wait, so its value when
                                                 // the store resumes decides the outcome, not its
                                                 // value when the row was changed.
                                                 co_await gate;
                                                 if (fail) throw std::runtime_error("磁盘已满");
                                                 co_await HiveUtil().setBool(key, value);
                                             });
    MemoSettingsContent *content = open(logic);
    ASSERT_NE(content, nullptr);
    choice(content->listTab(), QStringLiteral("view-mode"))->params().onChanged(1);
    // No condition to wait for: this only lets the store start and stop at the gate, so the busy
    // state can be seen.
    pump();
    EXPECT_TRUE(logic->isBusy(MemoSettingsSection::list));
    EXPECT_FALSE(choice(content->listTab(), QStringLiteral("sort-field"))->isInteractive()) << "busy: all rows locked";
    // Closed with its own close button while the store runs.
    content->closeButton()->setFocus();
    QTest::mouseClick(content->closeButton(), Qt::LeftButton);
    EXPECT_TRUE(pump([] { return !DialogLayer::isShowing(QStringLiteral("memo-settings")); }));
    // Completed only once the dialog is gone, so the rest of the store and the reload run without
    // any content to update. The test's own pointer keeps the logic alive.
    gate.complete();
    ASSERT_TRUE(pump([&] { return reloads == 1; }));
    EXPECT_EQ(HiveUtil().getInt(QString::fromLatin1(MemoPageState::kViewModeKey)), 1);

    fail = true;
    // The same logic serves a second dialog, so the count stays at 1 from the first store and must
    // not move when this one fails.
    content = open(logic);
    choice(content->listTab(), QStringLiteral("view-mode"))->params().onChanged(0);
    EXPECT_TRUE(toasted(QStringLiteral("保存设置失败，请重试")));
    EXPECT_EQ(reloads, 1) << "no reload after a failed store";

    MemoToolbarConfig::setWriter([](QString, QStringList) -> QCoro::Task<> {
        throw std::runtime_error("磁盘已满");
        // Never reached, but it makes the lambda a coroutine. Without it the exception would leave
        // at the call itself instead of through the returned task.
        co_return;
    });
    content->setCurrentIndex(2);
    switchRow(content->toolbarTab(), QStringLiteral("字号"))->toggle()->setValue(true);
    // setValue on the line above only moves the switch, so the change is sent through the logic by
    // hand. The refused write must leave the item hidden.
    logic->changeToolbar([] { return MemoToolbarConfig::setVisible(QStringLiteral("fontSize"), true); });
    EXPECT_TRUE(toasted(QStringLiteral("保存工具栏设置失败，请重试")));
    EXPECT_FALSE(MemoToolbarConfig::isVisible(QStringLiteral("fontSize")));
}

TEST_F(MemoSettingsDialogTest, TheEditorTabUpdatesThePreferencesAndShowsAVanishedFont)
{
    // Declared before the settings, which keep a pointer to it, so it is destroyed after them.
    MemoDialogEditorWorld world;
    DynamicFontEntity font;
    font.fontName = QStringLiteral("霞鹜文楷");
    font.fontFamily = QStringLiteral("LXGW");
    font.type = 1;
    font.path = QStringLiteral("fonts/lxgw.ttf");
    world.fonts = {font};
    // A family that the font list does not contain, which is the vanished font this test is about.
    world.stored = QStringLiteral(R"({"fontFamily":"Gone","displayScale":1})");
    const auto settings = world.make();
    const auto logic = makeMemoSettingsLogic([] {}, settings);
    MemoSettingsContent *content = open(logic);
    ASSERT_NE(content, nullptr);
    content->setCurrentIndex(1);
    QWidget *tab = content->editorTab();
    MemoSettingsChoice *fontRow = choice(tab, QStringLiteral("font"));
    EXPECT_EQ(fontRow->shownValue(), QStringLiteral("字体不可用，已使用默认"));
    // Index 0 is the entry that follows the interface font. The row falls back to it, while the
    // preference itself still says "Gone", as checked after the scale change.
    EXPECT_EQ(fontRow->params().selected, 0);
    EXPECT_EQ(fontRow->params().options, (QStringList{QStringLiteral("跟随界面字体"), QStringLiteral("霞鹜文楷")}));
    MemoSettingsReset *reset = row<MemoSettingsReset>(tab, [](MemoSettingsReset *r) {
        return r->title() == u"恢复显示默认设置";
    });
    ASSERT_NE(reset, nullptr);
    EXPECT_TRUE(reset->isInteractive());

    choice(tab, QStringLiteral("scale"))->params().onChanged(4);
    ASSERT_TRUE(pump([&] { return settings->preferences().displayScaleIndex == 4; }));
    // Storing another setting must not replace the missing font with the fallback the row is
    // showing.
    EXPECT_EQ(settings->preferences().fontFamily, std::optional<QString>(QStringLiteral("Gone")));
    choice(content->editorTab(), QStringLiteral("font"))->params().onChanged(1);
    // Option 0 is the fallback entry, so option 1 is the first font in the list. The preference
    // holds its family, LXGW, while the row shows its name.
    ASSERT_TRUE(pump([&] { return settings->preferences().fontFamily == std::optional<QString>(QStringLiteral("LXGW")); }));
    ASSERT_TRUE(pump([&] { return choice(content->editorTab(), QStringLiteral("font"))->shownValue() == u"霞鹜文楷"; }));

    world.writeFails = true;
    choice(content->editorTab(), QStringLiteral("line"))->params().onChanged(2);
    EXPECT_TRUE(toasted(QStringLiteral("应用设置失败，请重试或选择默认字体")));
    // The change to index 2 must not stay in memory when the write fails.
    EXPECT_EQ(settings->preferences().lineHeightIndex, 0);
    // Allowed again before the reset, which has to write too.
    world.writeFails = false;
    row<MemoSettingsReset>(content->editorTab(), [](MemoSettingsReset *r) {
        return r->title() == u"恢复显示默认设置";
    })->trigger();
    ASSERT_TRUE(pump([&] { return settings->preferences() == MemoEditorPreferences(); }));
    ASSERT_TRUE(pump([&] {
        MemoSettingsReset *r = row<MemoSettingsReset>(content->editorTab(), [](MemoSettingsReset *r) {
            return r->title() == u"恢复显示默认设置";
        });
        return r && !r->isInteractive();
    })) << "nothing to reset at the defaults";
}

TEST_F(MemoSettingsDialogTest, TheToolbarTabCountsAndSwitchesItems)
{
    MemoSettingsContent *content = open(makeMemoSettingsLogic([] {}));
    ASSERT_NE(content, nullptr);
    content->setCurrentIndex(2);
    // Looks the row up on each call, because it may be replaced when the toolbar changes. The
    // waits below also check it for null.
    const auto action = [&] {
        return row<MemoSettingsAction>(content->toolbarTab(), [](MemoSettingsAction *) { return true; });
    };
    EXPECT_EQ(action()->value(), QStringLiteral("已启用 12 项"));
    const auto resetRow = [&] {
        return row<MemoSettingsReset>(content->toolbarTab(), [](MemoSettingsReset *r) {
            return r->title() == u"恢复默认工具栏";
        });
    };
    EXPECT_FALSE(resetRow()->isInteractive());
    QStringList titles;
    // Goes through all children, hidden ones included, unlike row(). The 22 titles cover every
    // switch, of which 12 are on by default.
    for (QWidget *w : content->toolbarTab()->rows()->findChildren<QWidget *>())
        if (auto *s = dynamic_cast<MemoSettingsSwitch *>(w)) titles << s->title();
    EXPECT_EQ(titles.size(), 22);
    EXPECT_EQ(titles.mid(0, 10), (QStringList{"加粗", "斜体", "下划线", "删除线", "字体", "字号", "文字颜色", "背景色",
                                              "下标", "上标"}));

    MemoSettingsSwitch *size = switchRow(content->toolbarTab(), QStringLiteral("字号"));
    ASSERT_TRUE(size->isInteractive());
    // A real click on the switch, so the row's own reporting is tested too. One more item turns 12
    // into 13.
    QTest::mouseClick(size->toggle(), Qt::LeftButton);
    ASSERT_TRUE(pump([&] { return action() && action()->value() == u"已启用 13 项"; }));
    EXPECT_TRUE(MemoToolbarConfig::isVisible(QStringLiteral("fontSize")));
    EXPECT_TRUE(resetRow()->isInteractive());
    resetRow()->trigger();
    ASSERT_TRUE(pump([&] { return action() && action()->value() == u"已启用 12 项"; }));
    EXPECT_TRUE(MemoToolbarConfig::isDefault());

    action()->trigger();
    pump();
    // The order editor exists only while it is open: the action creates it, and its done action
    // takes it away again.
    ASSERT_NE(content->toolbarTab()->orderSettings(), nullptr);
    content->toolbarTab()->orderSettings()->doneAction()->trigger();
    pump();
    EXPECT_EQ(content->toolbarTab()->orderSettings(), nullptr);
}

TEST_F(MemoSettingsDialogTest, TheOrderEditorMovesSavesAndRollsBack)
{
    // Hidden ids between the first two shown ones: undo, [redo hidden], [fontFamily,
    // fontSize extras], bold …
    testenv::await(MemoToolbarConfig::setVisible(QStringLiteral("redo"), false));
    bool done = false;
    // Used on its own, without the dialog. The callback sets a local flag, so done must be
    // declared first.
    MemoToolbarOrderSettings editor([&done] { done = true; });
    editor.resize(480, 600);
    editor.show();
    EXPECT_EQ(editor.visibleIds().mid(0, 2), (QStringList{"undo", "bold"}));
    EXPECT_FALSE(editor.upAction(0)->isInteractive());
    editor.downAction(0)->trigger();
    pump([&] { return !editor.isSaving(); });
    QStringList expected = MemoToolbarConfig::defaultOrder();
    // With undo, redo, fontFamily, fontSize, bold, moving undo down gives bold, redo, fontFamily,
    // fontSize, undo. The hidden ids between them keep their places, so they reappear where they
    // were when switched on.
    expected.swapItemsAt(expected.indexOf(QStringLiteral("undo")), expected.indexOf(QStringLiteral("bold")));
    EXPECT_EQ(editor.order(), expected) << "only the two shown ids swap";
    EXPECT_EQ(MemoToolbarConfig::orderedIds(), expected);

    // A drop in place stores nothing and unlocks.
    const qint64 revision = MemoToolbarConfig::revision();
    editor.startDrag(1);
    EXPECT_TRUE(editor.isLocked());
    // The argument is a gap between rows, not a row. Row 1 lies between gaps 1 and 2, so dropping
    // it at either one changes nothing.
    editor.dropAt(2); // just below itself
    pump();
    EXPECT_FALSE(editor.isLocked());
    EXPECT_EQ(MemoToolbarConfig::revision(), revision);
    // A drag to the top moves the row there.
    editor.startDrag(2);
    editor.dropAt(0);
    pump([&] { return !editor.isSaving(); });
    // Compares with the full order, so the row must also come before any hidden id and not just
    // before the other shown rows.
    EXPECT_EQ(editor.visibleIds().first(), editor.order().first());
    // Escape cancels a drag.
    editor.startDrag(0);
    editor.cancelDrag();
    EXPECT_FALSE(editor.isDragging());

    // A refused store puts the order back and says so.
    const QStringList before = editor.order();
    core::Completer<void> refusal;
    MemoToolbarConfig::setWriter([&refusal](QString, QStringList) -> QCoro::Task<> {
        co_await refusal;
        throw std::runtime_error("磁盘已满");
    });
    // The writer is waiting on refusal, so the new order has to show before the store has
    // answered.
    editor.move(0, 3);
    EXPECT_NE(editor.order(), before) << "shown at once";
    EXPECT_TRUE(editor.isSaving());
    // A second move while the first is still being saved. After the refusal the order must equal
    // the one taken before both moves.
    editor.move(1, 2);
    refusal.complete();
    EXPECT_TRUE(toasted(QStringLiteral("保存顺序失败，请重试")));
    EXPECT_EQ(editor.order(), before);
    // Cleared at once, since the writer refers to the local refusal and the reset below needs a
    // store that works.
    MemoToolbarConfig::setWriter({});

    // Reset: the default order at once, an empty stored order.
    ASSERT_TRUE(editor.resetRow()->isInteractive());
    editor.resetRow()->trigger();
    // Checked without pumping, so the list must change inside trigger() and not when the store
    // finishes.
    EXPECT_EQ(editor.order(), MemoToolbarConfig::defaultOrder());
    pump([&] { return !editor.isSaving(); });
    // The default is stored as an empty list rather than a written-out order.
    EXPECT_TRUE(HiveUtil().getStringList(QString::fromLatin1(MemoToolbarConfig::kOrderKey)).isEmpty());
    EXPECT_FALSE(editor.resetRow()->isInteractive());
    editor.doneAction()->trigger();
    EXPECT_TRUE(done);
}

TEST_F(MemoSettingsDialogTest, TheOrderEditorWithOneOrNoShownItem)
{
    // Leaves image as the only shown item. These choices go to the real store and are removed by
    // the next SetUp.
    for (const MemoToolbarItem &item : MemoToolbarConfig::catalogue())
        if (item.id != u"image") testenv::await(MemoToolbarConfig::setVisible(item.id, false));
    {
        // Scoped so that this editor is gone before the last item is hidden and a new one is
        // built.
        MemoToolbarOrderSettings editor([] {});
        EXPECT_EQ(editor.visibleIds(), QStringList{QStringLiteral("image")});
        EXPECT_FALSE(editor.canDrag());
        EXPECT_FALSE(editor.upAction(0)->isInteractive());
        EXPECT_FALSE(editor.downAction(0)->isInteractive());
    }
    testenv::await(MemoToolbarConfig::setVisible(QStringLiteral("image"), false));
    MemoToolbarOrderSettings editor([] {});
    EXPECT_TRUE(editor.visibleIds().isEmpty());
    // With no rows, asking for the first handle must give null and not reach past the end.
    EXPECT_EQ(editor.handle(0), nullptr);
    QStringList notes;
    for (MemoSettingsNote *note : editor.notes()) notes << note->noteText();
    EXPECT_EQ(notes, (QStringList{QStringLiteral("拖动右侧手柄或使用上移、下移。修改会自动保存，隐藏的工具保留位置。"),
                                  QStringLiteral("请先在工具栏设置中开启需要的工具。")}));
    // The reset row stays available even when there is nothing to arrange.
    ASSERT_NE(editor.resetRow(), nullptr);
}

// Screens for a person to look at, in both appearances: build/shots/memo_settings_*.png
// (the three tabs and the order editor).
TEST_F(MemoSettingsDialogTest, Screens)
{
    const QString dir = QStringLiteral(SORV_SHOTS_DIR);
    QDir().mkpath(dir);
    testenv::await(MemoToolbarConfig::setVisible(QStringLiteral("fontSize"), true));
    for (bool dark : {false, true}) {
        // The call toggles, so it is made only when the current appearance differs from the wanted
        // one.
        if (ThemeUtil::isDarkMode() != dark) testenv::await(ThemeUtil::switchThemeMode());
        const QString suffix = dark ? QStringLiteral("dark") : QStringLiteral("light");
        MemoSettingsContent *content = open(makeMemoSettingsLogic([] {}));
        ASSERT_NE(content, nullptr);
        // Pumps, moves the clock on by 400 ms and pumps again, so that animations have moved on
        // and the new frame is drawn before the grab. The names come out as
        // memo_settings_list_light.png and so on.
        const auto shoot = [&](const QString &name) {
            pump();
            vt->advance(400);
            pump();
            window->grab().toImage().save(dir + QStringLiteral("/memo_settings_") + name + QLatin1Char('_') + suffix +
                                          QStringLiteral(".png"));
        };
        shoot(QStringLiteral("list"));
        content->setCurrentIndex(1);
        shoot(QStringLiteral("editor"));
        content->setCurrentIndex(2);
        shoot(QStringLiteral("toolbar"));
        content->toolbarTab()->openOrder();
        shoot(QStringLiteral("order"));
        // Closed before the next appearance opens its own dialog in the same window.
        testenv::await(DialogLayer::dismissAll(false));

        // The toolbar strip scrolled to its middle: both marks.
        for (const MemoToolbarItem &item : MemoToolbarConfig::extraItems())
            testenv::await(MemoToolbarConfig::setVisible(item.id, true));
        // The order of these locals matters. The toolbar lives on the stack but has bar as its
        // parent, so it must be destroyed first. Declared the other way round, bar would try to
        // delete it as a child.
        RichTextController controller;
        QWidget bar;
        // Narrow on purpose: with every extra item shown the strip must be wider than this, or
        // there would be nothing to scroll.
        bar.resize(360, 52);
        QPalette palette = bar.palette();
        palette.setColor(QPalette::Window, ThemeUtil::containerColor());
        bar.setPalette(palette);
        // The bar is a window of its own, outside the themed one, so it has to paint the container
        // colour itself to match the appearance.
        bar.setAutoFillBackground(true);
        MemoToolbar toolbar(&controller, [] {}, &bar);
        toolbar.setGeometry(0, 0, 360, 52);
        bar.show();
        QScrollBar *scroll = toolbar.strip()->scrollArea()->horizontalScrollBar();
        // The scroll range is known only after layout. Setting the value while the maximum is
        // still 0 would leave the strip at its start.
        ASSERT_TRUE(pump([&] { return scroll->maximum() > 0; }));
        scroll->setValue(scroll->maximum() / 2);
        // Halfway there is room on both sides: with a maximum of 200 the value is 100. Both marks
        // can then appear in the same picture.
        ASSERT_TRUE(pump([&] { return toolbar.strip()->canScrollLeft() && toolbar.strip()->canScrollRight(); }));
        bar.grab().toImage().save(dir + QStringLiteral("/memo_toolbar_strip_") + suffix + QStringLiteral(".png"));
        // Back to the defaults plus fontSize, the state before the loop, so the dark pictures show
        // the same items as the light ones.
        testenv::await(MemoToolbarConfig::reset());
        testenv::await(MemoToolbarConfig::setVisible(QStringLiteral("fontSize"), true));
    }
    // The loop ends in dark, and SetUp does not touch the appearance, so it is switched back here
    // for the tests that follow.
    if (ThemeUtil::isDarkMode()) testenv::await(ThemeUtil::switchThemeMode());
}

} // namespace
