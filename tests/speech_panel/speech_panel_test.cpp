// The speech panel and its playback controls on a real session over doubles, shown
// offscreen in a window with the dialog layer; and the editor's side bar opening,
// hiding and closing the session. Screens in build/shots/speech_panel_*.png.

#include "speech_fixture.h"

#include "event/app_events.h"
#include "event/event_bus.h"
#include "pages/book/bars/right_sidebar_logic.h"
#include "widget/dialog/dropdown_dialog.h"
#include "pages/book/speech/speech_action.h"
#include "pages/book/speech/speech_help_dialog.h"
#include "pages/book/speech/speech_panel.h"
#include "pages/book/speech/speech_playback_controls.h"
#include "utils/text_scale.h"
#include "utils/theme_util.h"
#include "widget/dialog_layer/app_hud.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/hud_util.h"

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QTest>

namespace {

using namespace speechpanel;

// Four sentences closed by three different terminators. No test using this text asserts how many
// sentences it splits into; the tests that check counts use twelveSentences().
const QString kPanelText = QStringLiteral("第一句。第二句！第三句？第四句。");

// Builds "第1句。第2句。" and so on up to "第12句。", so a sentence names its own one-based number. Session
// indexes start at zero, hence index 2 is the sentence "第3句。" and is shown as 3/12.
QString twelveSentences()
{
    QString text;
    for (int i = 1; i <= 12; ++i) text += QStringLiteral("第") + QString::number(i) + QStringLiteral("句。");
    return text;
}

// Adds a shown window with a dialog host and a page to the session fixture. A test normally calls
// openWith() first, because showPanel() and controls() hand the current session to the widget they
// build. Many tests write session and download fields directly, so they must build new controls or
// cause a notification before reading the widgets.
class SpeechWidgetTest : public SpeechSessionFixture {
protected:
    void SetUp() override
    {
        // The base runs first; the system and download doubles used by the tests come from it.
        SpeechSessionFixture::SetUp();
        window = std::make_unique<QWidget>();
        window->resize(900, 820);
        host = new DialogLayerHost(window.get());
        page = new QWidget;
        host->setPage(page);
        window->show();
        QApplication::setActiveWindow(window.get());
        HUDUtil::init();
    }
    void TearDown() override
    {
        // Dialogs are dismissed and awaited while their host still exists. The panel goes next: it
        // was created with page as its parent, so if the window's tree deleted it first, the
        // unique_ptr would delete it a second time.
        testenv::await(DialogLayer::dismissAll(false));
        panel.reset();
        window.reset();
        SpeechSessionFixture::TearDown();
    }

    // Replaces the session member without closing the previous one. Tests that open sessions in a
    // loop therefore close the old session at the end of a round.
    std::shared_ptr<SpeechSession> openWith(const QString &text)
    {
        RichTextEditingController &controller = makeController(text);
        session = open(controller);
        return session;
    }
    // Places the panel against the right edge: with the 900 px window and the default width of 300
    // it starts at x = 600. The new panel is constructed before the assignment destroys the old
    // one, so a caller that must not have both at once resets panel first.
    SpeechPanel *showPanel(QSize size = {300, 800})
    {
        panel = std::make_unique<SpeechPanel>(session, [this] { ++closeRequests; }, page);
        panel->setGeometry(QRect(QPoint(window->width() - size.width(), 0), size));
        panel->show();
        pump();
        return panel.get();
    }
    // Commands sent by the controls are queued in actions instead of being run, so a test can
    // count them and choose when they take effect. The caller owns the result, and as a local it
    // is destroyed before TearDown() removes the page.
    std::unique_ptr<SpeechPlaybackControls> controls()
    {
        auto c = std::make_unique<SpeechPlaybackControls>(
            session, [this](std::function<QCoro::Task<>()> action) { actions << action; }, page);
        return c;
    }
    // Searches the descendants at any depth, not root itself, and matches the whole text. The same
    // label can occur in several package groups, so pass the group as root when the package
    // matters.
    template<typename W = SpeechAction>
    static QList<W *> actionsIn(QWidget *root, const QString &label)
    {
        QList<W *> found;
        for (W *a : root->findChildren<W *>())
            if (a->text() == label) found << a;
        return found;
    }
    // Takes the first match when several exist, and returns null when none does.
    static SpeechAction *action(QWidget *root, const QString &label)
    {
        const auto list = actionsIn(root, label);
        return list.isEmpty() ? nullptr : list.first();
    }
    // Transport buttons are matched by accessible name, not by text as in actionsIn().
    static SpeechTransportButton *transport(QWidget *root, const QString &label)
    {
        for (auto *b : root->findChildren<SpeechTransportButton *>())
            if (b->accessibleName() == label) return b;
        return nullptr;
    }
    static QStringList labelTexts(QWidget *root, const QString &objectName)
    {
        QStringList texts;
        for (QLabel *l : root->findChildren<QLabel *>(objectName)) texts << l->text();
        return texts;
    }
    // Lists the voice rows that currently exist under root, so voices left out by a collapsed list
    // do not appear.
    static QStringList rowNames(QWidget *root)
    {
        QStringList names;
        for (auto *row : root->findChildren<SpeechVoiceRow *>()) names << row->params().name;
        return names;
    }
    // Null counts as not tappable. EXPECT_FALSE thus accepts an action that is absent as well as
    // one that is disabled, while EXPECT_TRUE needs it present and enabled.
    static bool tappable(SpeechAction *a) { return a && a->isTappable(); }
    // The toast widget may be the dialog content itself or sit inside it, so both places are
    // tried. An empty string means no toast was found, which the tests use to wait for one to
    // disappear.
    static QString toastText()
    {
        const DialogHandle toast = DialogLayer::currentToast();
        if (auto *message = dynamic_cast<AppHudToast *>(toast.content())) return message->message();
        if (toast.content())
            if (auto *inner = toast.content()->findChild<AppHudToast *>()) return inner->message();
        return {};
    }
    // Grabs the whole window unless a widget is given, so open dialogs are in the picture too. The
    // name "idle" in the light theme gives speech_panel_idle_light.png. The check is that the file
    // could be saved; pixels are not compared.
    void shot(const QString &name, QWidget *what = nullptr)
    {
        // Pending layout and paint work has to finish first, or the grab could show the previous
        // state.
        pump();
        const QString dir = QStringLiteral(SORV_SHOTS_DIR);
        QDir().mkpath(dir);
        const QString suffix = ThemeUtil::isDarkMode() ? QStringLiteral("dark") : QStringLiteral("light");
        QWidget *target = what ? what : window.get();
        EXPECT_TRUE(target->grab().toImage().save(dir + QStringLiteral("/speech_panel_%1_%2.png").arg(name, suffix)));
    }

    std::unique_ptr<QWidget> window;
    DialogLayerHost *host = nullptr;
    QWidget *page = nullptr;
    std::shared_ptr<SpeechSession> session;
    // Held here although page is its parent as well; destroying it explicitly detaches it from the
    // page, which is safe as long as the page is still alive.
    std::unique_ptr<SpeechPanel> panel;
    // Commands captured by controls(), oldest first, not yet started.
    QList<std::function<QCoro::Task<>()>> actions;
    int closeRequests = 0;
};

// ---- playback controls ------------------------------------------------------------------

TEST_F(SpeechWidgetTest, WithoutAVoiceNothingReadsAndStopFollowsTheState)
{
    // No voice is selected in this test, which is why the three reading actions and both transport
    // buttons are expected to be off.
    openWith(kPanelText);
    auto c = controls();
    EXPECT_EQ(c->voiceName(), QStringLiteral("请选择音色"));
    EXPECT_EQ(c->statusText(), QString());
    for (const QString &label : {QStringLiteral("开始朗读"), QStringLiteral("从头读"), QStringLiteral("从光标读")})
        EXPECT_FALSE(tappable(action(c.get(), label))) << label.toStdString();
    EXPECT_FALSE(transport(c.get(), QStringLiteral("上一句"))->isTappable());
    EXPECT_FALSE(transport(c.get(), QStringLiteral("下一句"))->isTappable());

    struct Case {
        const char *name;
        bool active, paused, preparing;
        bool stop;
    };
    const QList<Case> cases = {{"idle", false, false, false, false},
                               {"active", true, false, false, true},
                               {"paused", false, true, false, true},
                               {"preparing", false, false, true, true}};
    // The flags are set one at a time, and stop is expected as soon as any one of them is true.
    // New controls are built per case because plain field writes notify nobody.
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        session->active = k.active;
        session->paused = k.paused;
        session->preparing = k.preparing;
        auto built = controls();
        EXPECT_EQ(tappable(action(built.get(), QStringLiteral("停止"))), k.stop);
    }
    // Leaves the session idle before the fixture is torn down.
    session->active = session->paused = session->preparing = false;
}

TEST_F(SpeechWidgetTest, ControlsFollowTheSessionState)
{
    openWith(twelveSentences());
    // With a voice chosen, the differences between the cases below come from the session state
    // alone.
    run(session->selectSystem(system->voices.at(0)));
    struct Case {
        const char *name;
        std::function<void(SpeechSession &)> set;
        QString status;
        QString main;
        bool mainEnabled;
        bool previous;
        bool next;
    };
    // The index is zero-based: 2 gives 3/12, and 11 gives 12/12, where next is off because no
    // sentence follows. Buffering takes precedence in the status over the active flag set with it.
    // A preview turns the main action into its stop button, which stays enabled even when isValid
    // returns false, while both transport buttons go off.
    const QList<Case> cases = {
        {"idle at the first", [](SpeechSession &s) { s.index = 0; }, QStringLiteral("共 12 句"), QStringLiteral("开始朗读"), true,
         false, true},
        {"paused at 3 of 12",
         [](SpeechSession &s) {
             s.index = 2;
             s.paused = true;
         },
         QStringLiteral("已暂停 · 3/12 句"), QStringLiteral("继续朗读"), true, true, true},
        {"reading the last",
         [](SpeechSession &s) {
             s.index = 11;
             s.active = true;
         },
         QStringLiteral("朗读中 · 12/12 句"), QStringLiteral("暂停朗读"), true, true, false},
        {"buffering", [](SpeechSession &s) {
             s.index = 4;
             s.active = s.preparing = s.buffering = true;
         }, QStringLiteral("缓冲中…"), QStringLiteral("暂停朗读"), true, true, true},
        {"previewing while unauthorised",
         [](SpeechSession &s) {
             s.index = 5;
             s.active = s.previewing = true;
             s.previewVoiceId = QStringLiteral("system:zh-2");
             s.isValid = [] { return false; };
         },
         QStringLiteral("试听中"), QStringLiteral("停止试听"), true, false, false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // The cases share one session, so whatever a setter may have changed is put back first.
        // Otherwise the paused flag of the second case would still be set in the third.
        session->index = 0;
        session->active = session->paused = session->preparing = session->buffering = session->previewing = false;
        session->previewVoiceId.clear();
        session->isValid = [] { return true; };
        k.set(*session);
        auto c = controls();
        EXPECT_EQ(c->statusText(), k.status);
        SpeechAction *main = c->findChild<SpeechAction *>(QStringLiteral("SpeechMainAction"));
        ASSERT_TRUE(main);
        EXPECT_EQ(main->text(), k.main);
        EXPECT_EQ(main->isTappable(), k.mainEnabled);
        EXPECT_EQ(transport(c.get(), QStringLiteral("上一句"))->isTappable(), k.previous);
        EXPECT_EQ(transport(c.get(), QStringLiteral("下一句"))->isTappable(), k.next);
    }
    // The previewed voice's name shows while previewing.
    session->previewing = true;
    // The id carries the "system:" prefix and resolves to the name of a system voice, not to that
    // of the selected one.
    session->previewVoiceId = QStringLiteral("system:zh-2");
    EXPECT_EQ(controls()->voiceName(), QStringLiteral("美嘉"));
    session->previewing = false;
    session->active = false;
    session->isValid = [] { return true; };
    // Paused: the current sentence is shown.
    session->paused = true;
    // Zero-based again: index 2 must show the third sentence.
    session->index = 2;
    auto c = controls();
    EXPECT_EQ(labelTexts(c.get(), QStringLiteral("SpeechCurrentSentence")), QStringList{QStringLiteral("第3句。")});
    session->paused = false;
}

TEST_F(SpeechWidgetTest, AnEmptyChapterAndAMissingCaretDisableReading)
{
    // A null string makes an empty chapter. A voice is selected next, so the disabled actions
    // below are due to the text and not to the voice.
    openWith(QString());
    run(session->selectSystem(system->voices.at(0)));
    auto empty = controls();
    EXPECT_EQ(empty->statusText(), QStringLiteral("正文为空"));
    EXPECT_FALSE(tappable(action(empty.get(), QStringLiteral("开始朗读"))));
    EXPECT_FALSE(tappable(action(empty.get(), QStringLiteral("从头读"))));

    // Gives the same session real text and a caret, after which reading from the caret becomes
    // possible.
    session->controller->setText(kPanelText, 3);
    pump();
    session->message.clear();
    EXPECT_TRUE(tappable(action(controls().get(), QStringLiteral("从光标读"))));
    // Offsets of -1 mean there is no caret or selection. Reading from the caret goes off, while
    // reading from the start needs no caret and stays on.
    session->controller->setValue(TextEditingValue{kPanelText, -1, -1});
    pump();
    EXPECT_FALSE(tappable(action(controls().get(), QStringLiteral("从光标读"))));
    EXPECT_TRUE(tappable(action(controls().get(), QStringLiteral("从头读"))));
}

TEST_F(SpeechWidgetTest, SpeedChipAndList)
{
    struct Label {
        double speed;
        const char *text;
    };
    // Labels drop trailing zeros, so 1.0 becomes "1" and 1.5 stays "1.5".
    for (const Label &l : QList<Label>{{1.0, "1"}, {2.0, "2"}, {0.75, "0.75"}, {1.5, "1.5"}, {1.25, "1.25"}, {0.8, "0.8"}})
        EXPECT_EQ(SpeechPlaybackControls::speedLabel(l.speed), QString::fromLatin1(l.text));
    EXPECT_EQ(SpeechPlaybackControls::speedRows(),
              (QStringList{QStringLiteral("0.75×"), QStringLiteral("1×（正常）"), QStringLiteral("1.25×"),
                           QStringLiteral("1.5×"), QStringLiteral("2×")}));
    // Rows count from zero, so normal speed is row 1. A speed without a row, such as 0.8, gives
    // -1.
    EXPECT_EQ(SpeechPlaybackControls::speedRowFor(1.0), 1);
    EXPECT_EQ(SpeechPlaybackControls::speedRowFor(0.8), -1);

    openWith(kPanelText);
    auto c = controls();
    EXPECT_EQ(c->speedChip()->text(), QStringLiteral("1×"));
    EXPECT_EQ(c->speedChip()->accessibleName(), QStringLiteral("朗读语速 1× 倍"));
    // A speed outside the list still has to appear on the chip as it is.
    session->speed = 0.8;
    auto other = controls();
    EXPECT_EQ(other->speedChip()->text(), QStringLiteral("0.8×"));

    // The list opens under its tag; a choice goes through the session.
    session->speed = 1.0;
    auto shown = controls();
    // The controls are shown at a real position here because the test clicks the chip and the list
    // opens relative to it.
    shown->setGeometry(600, 0, 300, 200);
    shown->show();
    QTest::mouseClick(shown->speedChip(), Qt::LeftButton);
    pump();
    EXPECT_TRUE(DialogLayer::isShowing(QString::fromLatin1(SpeechPlaybackControls::kSpeedTag)));
    auto *list = dynamic_cast<DropdownList *>(DialogLayer::find(QString::fromLatin1(SpeechPlaybackControls::kSpeedTag)).content());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->params().selectedIndex, std::optional<int>(1));
    // Row 3 is the fourth entry, 1.5×.
    list->select(3);
    pump();
    // Choosing a row queues exactly one command. The speed changes when the test runs that
    // command, which the last check confirms.
    ASSERT_EQ(actions.size(), 1);
    run(actions.takeFirst()());
    EXPECT_EQ(session->speed, 1.5);
}

// ---- the panel ----------------------------------------------------------------------------

TEST_F(SpeechWidgetTest, SystemVoicesShowFourAndExpand)
{
    const QList<SystemSpeechVoice> all = {systemVoice("v1", "一号"), systemVoice("v2", "二号"), systemVoice("v3", "三号"),
                                          systemVoice("v4", "四号"), systemVoice("v5", "五号")};
    struct Case {
        int count;
        int rows;
        QString expand;
    };
    // Up to four voices are listed in full. The fifth brings the expand button while four rows
    // stay visible; its label gives the total of 5, not the number hidden.
    for (const Case &k : QList<Case>{{0, 0, {}}, {4, 4, {}}, {5, 4, QStringLiteral("展开全部（5）")}}) {
        SCOPED_TRACE(k.count);
        // The voices are set before the session opens, so that the session starts out with this
        // list.
        system->voices = all.mid(0, k.count);
        openWith(kPanelText);
        SpeechPanel *p = showPanel();
        EXPECT_EQ(rowNames(p).size(), k.rows);
        EXPECT_EQ(labelTexts(p, QStringLiteral("SpeechNote")).contains(QStringLiteral("暂无可用中文音色")), k.count == 0);
        SpeechAction *expand = p->findChild<SpeechAction *>(QStringLiteral("SpeechExpandVoices"));
        // Without a button both sides are empty strings, so this line also checks that four voices
        // or fewer offer nothing to expand.
        EXPECT_EQ(expand ? expand->text() : QString(), k.expand);
        if (expand) {
            QTest::mouseClick(expand, Qt::LeftButton);
            pump();
            EXPECT_EQ(rowNames(p).size(), 5);
            // Looked up again because expanding may rebuild the list and leave the earlier pointer
            // dangling.
            expand = p->findChild<SpeechAction *>(QStringLiteral("SpeechExpandVoices"));
            ASSERT_TRUE(expand);
            EXPECT_EQ(expand->text(), QStringLiteral("收起音色"));
        }
        // The panel is removed before its session is closed; the next round opens a new pair.
        panel.reset();
        run(session->close());
    }
}

TEST_F(SpeechWidgetTest, PackagesByState)
{
    SpeechPackageEntity listed = package(1, 'a', QStringLiteral("清风"), {3, 4});
    // One of the two voices is switched off, so the note must say one voice, and the group must
    // have a single row.
    listed.voices[1].enabled = false;
    SpeechPackageEntity old = package(9, 'c', QStringLiteral("本机旧包"), {1});
    SpeechPackageEntity incompatible = package(2, 'b', QStringLiteral("新格式"), {5}, false);
    SpeechPackageEntity withTask = package(3, 'd', QStringLiteral("续传"), {6});
    openWith(kPanelText);
    // Checked before the catalog and the installed packages are filled, while the list is still
    // empty.
    EXPECT_TRUE(labelTexts(showPanel(), QStringLiteral("SpeechNote")).contains(QStringLiteral("暂无音色包")));
    panel.reset();

    session->catalog.packages = {listed, incompatible, withTask};
    // This package is installed but not in the catalog. It has to be listed all the same, after
    // the three catalog packages, which makes it groups[3].
    install(old);
    // A stored task is enough to turn download into resume and to offer ending the task. It has no
    // status yet, so the note reads as unfinished, without a size.
    download->tasks[withTask.id] = core::Json::object();
    SpeechPanel *p = showPanel();
    const auto groups = p->findChildren<SpeechPackageGroup *>();
    ASSERT_EQ(groups.size(), 4);
    EXPECT_EQ(labelTexts(groups[3], QStringLiteral("SpeechPackageName")), QStringList{QStringLiteral("本机旧包")});
    EXPECT_EQ(labelTexts(groups[0], QStringLiteral("SpeechPackageNote")),
              QStringList{QStringLiteral("1 个音色 · 150.0 MB")}) << "enabled voices only";
    EXPECT_EQ(labelTexts(groups[3], QStringLiteral("SpeechPackageNote")), QStringList{QStringLiteral("1 个音色 · 已下载")});
    EXPECT_EQ(labelTexts(groups[1], QStringLiteral("SpeechPackageIncompatible")), QStringList{QStringLiteral("需更新客户端")});
    EXPECT_FALSE(tappable(action(groups[1], QStringLiteral("下载"))));
    EXPECT_TRUE(tappable(action(groups[0], QStringLiteral("下载"))));
    EXPECT_TRUE(tappable(action(groups[2], QStringLiteral("继续下载"))));
    EXPECT_EQ(labelTexts(groups[2], QStringLiteral("SpeechPackageTask")), QStringList{QStringLiteral("未完成")});
    EXPECT_TRUE(tappable(action(groups[2], QStringLiteral("结束任务"))));
    EXPECT_TRUE(tappable(action(groups[3], QStringLiteral("移除"))));
    EXPECT_EQ(action(groups[3], QStringLiteral("移除"))->accessibleName(), QStringLiteral("移除本机旧包"));

    // A voice of a package not installed, without a preview source, cannot be chosen or heard.
    const auto rows = groups[0]->findChildren<SpeechVoiceRow *>();
    ASSERT_EQ(rows.size(), 1);
    // An empty callback is how a row marks an operation as unavailable, so testing the
    // std::function for emptiness tests the offer itself.
    EXPECT_FALSE(rows[0]->params().onSelect);
    EXPECT_FALSE(rows[0]->params().onPreview);
    EXPECT_EQ(labelTexts(rows[0], QStringLiteral("SpeechPreviewHint")), QStringList{QStringLiteral("下载后试听")});
    EXPECT_TRUE(groups[3]->findChildren<SpeechVoiceRow *>().value(0)->params().onSelect);

    // Bytes of the task arrived.
    download->statuses[withTask.id] = SpeechDownloadStatus{SpeechDownloadPhase::paused, 1048576, 0, {}};
    // The double's maps were written directly, which tells the panel nothing; stopping the session
    // makes it refresh. 1048576 bytes are 1.0 MB, and with a total of 0 no percentage is shown.
    run(session->stop());
    EXPECT_EQ(labelTexts(p->findChildren<SpeechPackageGroup *>()[2], QStringLiteral("SpeechPackageTask")),
              QStringList{QStringLiteral("已下载 1.0 MB")});

    // An installed package that is not compatible shows neither the note nor a download.
    old.compatible = false;
    // The map holds its own copy, so changing the local old is not enough. Inserting under the
    // same sha256 replaces the entry.
    download->installed.insert(old.sha256, old);
    run(session->stop());
    EXPECT_TRUE(labelTexts(p->findChildren<SpeechPackageGroup *>()[3], QStringLiteral("SpeechPackageIncompatible")).isEmpty());
}

TEST_F(SpeechWidgetTest, ADownloadDisablesTheOtherPackagesAndShowsItsStrip)
{
    SpeechPackageEntity a = package(1, 'a', QStringLiteral("清风"), {3});
    SpeechPackageEntity b = package(2, 'b', QStringLiteral("晚霞"), {5});
    SpeechPackageEntity c = package(3, 'c', QStringLiteral("本机"), {7});
    openWith(kPanelText);
    session->catalog.packages = {a, b, c};
    // One package is being downloaded, one has a waiting task and one is installed, so the busy
    // state can be checked against resume, end and remove.
    install(c);
    download->tasks[a.id] = core::Json::object();
    download->tasks[b.id] = core::Json::object();
    download->statuses[a.id] = SpeechDownloadStatus{SpeechDownloadPhase::failed, 0, 0, QStringLiteral("下载连接失败")};
    download->busy = true;
    // Tasks, statuses and the active package are keyed by package id, whereas installed packages
    // are keyed by sha256.
    download->activePackageId = a.id;

    struct Case {
        SpeechDownloadPhase phase;
        QString detail;
        bool pause;
    };
    const QList<Case> cases = {
        {SpeechDownloadPhase::confirming, QStringLiteral("准备下载…"), true},
        {SpeechDownloadPhase::transferring, QStringLiteral("1.0 MB / 4.0 MB · 25%"), true},
        {SpeechDownloadPhase::installing, QStringLiteral("校验并安装…"), true},
        {SpeechDownloadPhase::finishing, QStringLiteral("完成安装…"), false},
        {SpeechDownloadPhase::pausing, QStringLiteral("暂停中…"), false},
    };
    SpeechPanel *p = showPanel();
    for (const Case &k : cases) {
        SCOPED_TRACE(int(k.phase));
        // 1048576 of 4194304 bytes is the 25% expected while transferring. The failure text is
        // left in the status on purpose: outside the failed phase the group must not show it.
        download->statuses[a.id] = SpeechDownloadStatus{k.phase, 1048576, 4194304, QStringLiteral("下载连接失败")};
        run(session->stop());
        auto *summary = p->findChild<SpeechDownloadSummary *>();
        ASSERT_TRUE(summary);
        EXPECT_EQ(summary->detailText(), k.detail);
        EXPECT_EQ(labelTexts(summary, QStringLiteral("SpeechDownloadTitle")), QStringList{QStringLiteral("清风")});
        // The pause action must be absent, not merely disabled, in the finishing and pausing
        // phases; action() then returns null.
        EXPECT_EQ(bool(action(summary, QStringLiteral("暂停"))), k.pause);
    }
    const auto groups = p->findChildren<SpeechPackageGroup *>();
    ASSERT_EQ(groups.size(), 3);
    // The strip carries the controls of the running download, so its group has neither an action
    // nor a task note. The other groups keep theirs, but disabled while the download is busy.
    EXPECT_EQ(groups[0]->findChild<SpeechAction *>(QStringLiteral("SpeechPackageAction")), nullptr) << "the active group has no action";
    EXPECT_TRUE(labelTexts(groups[0], QStringLiteral("SpeechPackageFailure")).isEmpty());
    EXPECT_TRUE(labelTexts(groups[0], QStringLiteral("SpeechPackageTask")).isEmpty());
    EXPECT_FALSE(tappable(action(groups[1], QStringLiteral("继续下载"))));
    EXPECT_FALSE(tappable(action(groups[1], QStringLiteral("结束任务"))));
    EXPECT_FALSE(tappable(action(groups[2], QStringLiteral("移除"))));

    // Once it failed, the failure shows under the package.
    download->busy = false;
    // activePackageId still names this package; with busy off, the strip must empty itself and the
    // group take over the message.
    download->statuses[a.id] = SpeechDownloadStatus{SpeechDownloadPhase::failed, 0, 0, QStringLiteral("下载连接失败")};
    run(session->stop());
    // The strip widget stays in the panel after the download and reports itself as empty, so it is
    // tested with isEmptyStrip() and not for null.
    EXPECT_TRUE(p->findChild<SpeechDownloadSummary *>()->isEmptyStrip());
    EXPECT_EQ(labelTexts(p->findChildren<SpeechPackageGroup *>()[0], QStringLiteral("SpeechPackageFailure")),
              QStringList{QStringLiteral("下载连接失败")});
}

TEST_F(SpeechWidgetTest, FailuresBecomeToastsOnlyWhileShownAndConfirmationsCheckTheAccount)
{
    openWith(kPanelText);
    SpeechPanel *p = showPanel();
    p->run([]() -> QCoro::Task<> {
        throw StateError(QStringLiteral("请先手动选择一个音色"));
        // Never reached, but needed: co_return makes the lambda a coroutine, so the exception is
        // kept in the task and surfaces when the panel awaits it, not at the call.
        co_return;
    });
    EXPECT_TRUE(testenv::pumpFrames(*vt, [] { return toastText() == QStringLiteral("请先手动选择一个音色"); }, 500));
    // Waits until the first toast has gone. Otherwise the check after hiding the panel would find
    // the old message and fail.
    ASSERT_TRUE(testenv::pumpFrames(*vt, [] { return toastText().isEmpty(); }, 10000));

    p->hide();
    p->run([]() -> QCoro::Task<> {
        throw StateError(QStringLiteral("不该出现"));
        co_return;
    });
    // The expected result is a timeout: no toast may appear during the whole wait while the panel
    // is hidden.
    EXPECT_FALSE(testenv::pumpFrames(*vt, [] { return !toastText().isEmpty(); }, 500));
    p->show();

    const SpeechPackageEntity c = package(3, 'c', QStringLiteral("本机"), {7});
    install(c);
    // Refreshes the panel so that the package just installed appears with its remove action.
    run(session->stop());
    QTest::mouseClick(action(p, QStringLiteral("移除")), Qt::LeftButton);
    pump();
    ASSERT_TRUE(DialogLayer::isShowing(QString::fromLatin1(SpeechPanel::kConfirmTag)));
    // The account is cleared between opening the confirmation and pressing its button, so the
    // dialog outlives the login it was opened under.
    testenv::await(Account::instance().clear());
    QWidget *dialog = DialogLayer::find(QString::fromLatin1(SpeechPanel::kConfirmTag)).content();
    ASSERT_TRUE(dialog);
    // Searched inside the dialog, because the package group behind it has an action with the same
    // text.
    QAbstractButton *confirm = nullptr;
    for (auto *b : dialog->findChildren<QAbstractButton *>())
        if (b->text() == QStringLiteral("移除")) confirm = b;
    ASSERT_TRUE(confirm);
    QTest::mouseClick(confirm, Qt::LeftButton);
    pump();
    EXPECT_TRUE(download->installed.contains(c.sha256)) << "nothing happens after a logout";
}

TEST_F(SpeechWidgetTest, DisposingThePanelClosesItsDialogs)
{
    openWith(kPanelText);
    SpeechPanel *p = showPanel();
    // Opened by a static call and not through the panel, yet destroying the panel must close it as
    // well.
    SpeechHelpDialog::show();
    pump();
    EXPECT_TRUE(DialogLayer::isShowing(QString::fromLatin1(SpeechHelpDialog::kTag)));
    QTest::mouseClick(p->findChild<SpeechAction *>(QStringLiteral("SpeechSpeedChip")), Qt::LeftButton);
    pump();
    EXPECT_TRUE(DialogLayer::isShowing(QString::fromLatin1(SpeechPlaybackControls::kSpeedTag)));
    // Both dialogs are open at this point, so one reset has to close the two of them while leaving
    // the session open.
    panel.reset();
    pump();
    EXPECT_FALSE(DialogLayer::isShowing(QString::fromLatin1(SpeechHelpDialog::kTag)));
    EXPECT_FALSE(DialogLayer::isShowing(QString::fromLatin1(SpeechPlaybackControls::kSpeedTag)));
    EXPECT_FALSE(session->closed) << "the session goes on";
}

TEST_F(SpeechWidgetTest, TheLayoutSwitchesWithTheHeightLeft)
{
    openWith(kPanelText);
    EXPECT_TRUE(showPanel({300, 800})->isWideLayout());
    panel->resize(300, 420);
    pump();
    EXPECT_FALSE(panel->isWideLayout());
    // At this width a height of 420 is too low for the wide layout and 475 is enough, so the
    // switch lies between the two. The same panel is resized, which also checks that the layout
    // changes back.
    panel->resize(300, 55 + 420);
    pump();
    EXPECT_TRUE(panel->isWideLayout());
}

// ---- through the side bar -----------------------------------------------------------------

TEST_F(SpeechWidgetTest, TheSideBarOpensHidesAndClosesTheSession)
{
    // Here the side bar creates its sessions through the source, so the fixture's own session
    // member stays empty.
    auto sidebar = std::make_shared<RightSidebarLogic>(SpeechSession::source());
    RichTextEditingController &a = makeController(kPanelText);
    // The same text as the first controller; the side bar must tell the two panes apart by
    // controller, not by content.
    RichTextEditingController &b = makeController(kPanelText);
    run(sidebar->toggleSpeech(&a, [] { return true; }));
    // The side bar hands out a more general type, and the cast gives access to the fields checked
    // below. This shared pointer also keeps the session readable after the side bar has dropped
    // it.
    auto opened = std::dynamic_pointer_cast<SpeechSession>(sidebar->speechSession());
    ASSERT_TRUE(opened);
    EXPECT_EQ(sidebar->currentPanel(), FeaturePanelType::speech);
    run(opened->selectSystem(system->voices.at(0)));
    run(opened->start(true));

    // Hiding keeps reading; showing again reuses the session.
    run(sidebar->toggleSpeech(&a, [] { return true; }));
    EXPECT_EQ(sidebar->currentPanel(), FeaturePanelType::none);
    EXPECT_TRUE(opened->active);
    run(sidebar->toggleSpeech(&a, [] { return true; }));
    EXPECT_EQ(sidebar->speechSession(), opened);
    // Opened, hidden and shown again, the session was still acquired a single time.
    EXPECT_EQ(*acquireCount, 1);

    // Another pane's closing changes nothing; this pane's closes the session.
    sidebar->closeSpeechFor(&b);
    EXPECT_FALSE(opened->closed);
    sidebar->closeSpeechFor(&a);
    pump();
    EXPECT_TRUE(opened->closed);
    EXPECT_EQ(sidebar->speechSession(), nullptr);

    // A book switch closes it too; the session's own end closes the panel.
    run(sidebar->toggleSpeech(&b, [] { return true; }));
    auto second = std::dynamic_pointer_cast<SpeechSession>(sidebar->speechSession());
    ASSERT_TRUE(second);
    sidebar->resetForBook();
    pump();
    EXPECT_TRUE(second->closed);
    run(sidebar->toggleSpeech(&b, [] { return true; }));
    auto third = std::dynamic_pointer_cast<SpeechSession>(sidebar->speechSession());
    ASSERT_TRUE(third);
    // Announces a change of the account session. The test does not call the side bar here: the
    // session closes itself, and the side bar must then drop it and hide its panel.
    eventBus.fire(AccountSessionChangedEvent(Account::instance().sessionGeneration()));
    pump();
    EXPECT_TRUE(third->closed);
    EXPECT_EQ(sidebar->speechSession(), nullptr);
    EXPECT_EQ(sidebar->currentPanel(), FeaturePanelType::none);
    sidebar->onClose();
}

// ---- screens ------------------------------------------------------------------------------

TEST_F(SpeechWidgetTest, Screens)
{
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // switchThemeMode() toggles, so it is called only when the current theme differs from the
        // wanted one.
        if (ThemeUtil::isDarkMode() != dark) run(ThemeUtil::switchThemeMode());
        system->voices = {systemVoice("v1", "婷婷"), systemVoice("v2", "美嘉", "zh-TW"), systemVoice("v3", "善怡", "zh-HK"),
                          systemVoice("v4", "云健"), systemVoice("v5", "晓晓")};
        openWith(twelveSentences());
        SpeechPackageEntity a = package(1, 'a', QStringLiteral("清风女声"), {3, 7});
        SpeechPackageEntity b = package(2, 'b', QStringLiteral("晚霞男声"), {5});
        SpeechPackageEntity c = package(3, 'c', QStringLiteral("新格式音色"), {9}, false);
        session->catalog.packages = {a, b, c};
        // Installed before one of its voices is selected, since the panel offers no choice for a
        // voice that has yet to be downloaded.
        install(a);
        run(session->selectLocal(a, a.voices[0]));
        showPanel({320, 800});
        shot(QStringLiteral("idle"));

        session->index = 2;
        session->active = true;
        // Direct field writes send no signal, so the change is announced by hand before the
        // picture is taken.
        session->changes().notify();
        pump();
        shot(QStringLiteral("reading"));
        session->active = false;

        download->tasks[b.id] = core::Json::object();
        download->busy = true;
        download->activePackageId = b.id;
        // 31457280 of 104857600 bytes is 30 MB of 100 MB, or 30%.
        download->statuses[b.id] = SpeechDownloadStatus{SpeechDownloadPhase::transferring, 31457280, 104857600, {}};
        run(session->stop());
        shot(QStringLiteral("downloading"));

        download->busy = false;
        download->statuses[b.id] = SpeechDownloadStatus{SpeechDownloadPhase::failed, 31457280, 104857600,
                                                        QStringLiteral("下载连接失败，请检查网络后继续当前任务")};
        run(session->stop());
        shot(QStringLiteral("failed"));

        SpeechHelpDialog::show();
        pump();
        shot(QStringLiteral("help"));
        SpeechHelpDialog::close();
        pump();

        // 400 is below the height of 420 at which the layout test no longer finds the wide layout.
        panel->resize(320, 400);
        pump();
        shot(QStringLiteral("narrow"));

        // The download double serves both rounds, so the light round must not leave its failed
        // task in the dark pictures.
        download->tasks.clear();
        download->statuses.clear();
        panel.reset();
        run(session->close());
    }
    // The theme outlives the test; going back to light keeps later tests independent of this one.
    if (ThemeUtil::isDarkMode()) run(ThemeUtil::switchThemeMode());
}

} // namespace

namespace {

using namespace speechpanel;

// Gives the help tests a suite name of their own. Deriving from the fixture shares its set-up and
// does not run the tests of the base suite again.
class SpeechHelpTest : public SpeechWidgetTest {};

TEST_F(SpeechHelpTest, OpensOnceAndClosesByEnterEscapeOrItsButtons)
{
    struct Case {
        const char *name;
        std::function<void(QWidget *)> close;
    };
    // A closer receives the dialog's card. Escape ignores it and goes through the dialog layer's
    // back request, while the others send input to the card or a button on it.
    const QList<Case> cases = {
        {"enter", [](QWidget *card) { QTest::keyClick(card, Qt::Key_Return); }},
        {"escape", [](QWidget *) { DialogLayer::backRequest(); }},
        {"知道了",
         [](QWidget *card) {
             for (auto *b : card->findChildren<QAbstractButton *>())
                 if (b->text() == QStringLiteral("知道了") || b->accessibleName() == QStringLiteral("知道了"))
                     QTest::mouseClick(b, Qt::LeftButton);
         }},
        {"close button",
         [](QWidget *card) {
             for (auto *b : card->findChildren<QAbstractButton *>())
                 if (b->accessibleName() == QStringLiteral("关闭朗读说明")) QTest::mouseClick(b, Qt::LeftButton);
         }},
    };
    const QString tag = QString::fromLatin1(SpeechHelpDialog::kTag);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SpeechHelpDialog::show();
        // The second call comes before any events are processed and must not stack another dialog,
        // hence the count of one below.
        SpeechHelpDialog::show();
        pump();
        ASSERT_TRUE(DialogLayer::isShowing(tag));
        EXPECT_EQ(DialogLayer::dialogs().size(), 1) << "one help at a time";
        QWidget *card = DialogLayer::find(tag).content();
        ASSERT_TRUE(card);
        c.close(card);
        pump();
        EXPECT_FALSE(DialogLayer::isShowing(tag));
    }
}

} // namespace

#include "pages/book/bars/right_sidebar_widget.h"
#include "core/locator.h"

namespace {

using namespace speechpanel;

// Runs the real side bar widget, so the panels here are created by that widget; the fixture's
// showPanel() and panel are not used.
class SpeechSidebarViewTest : public SpeechWidgetTest {
protected:
    // The frame the side bar shows (an old one goes once its events have returned).
    static SpeechPanel *shownPanel(QWidget *view)
    {
        // Takes the first panel that is not hidden itself. A null result means the side bar shows
        // none, which is what the test expects after closing it.
        for (auto *panel : view->findChildren<SpeechPanel *>())
            if (!panel->isHidden()) return panel;
        return nullptr;
    }
};

TEST_F(SpeechSidebarViewTest, TheSideBarShowsThePanelOfItsSessionAndANewSessionGetsANewPanel)
{
    // The widget is not given the logic by its constructor, so the logic is registered in the
    // locator before the widget is created.
    auto sidebar = Get::put(std::make_shared<RightSidebarLogic>(SpeechSession::source()));
    auto *view = new RightSidebarWidget(page);
    view->setGeometry(600, 0, 300, 800);
    view->show();
    RichTextEditingController &a = makeController(kPanelText);
    RichTextEditingController &b = makeController(kPanelText);

    run(sidebar->toggleSpeech(&a, [] { return true; }));
    pump();
    SpeechPanel *first = shownPanel(view);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->session(), sidebar->speechSession());
    EXPECT_EQ(view->panelTitle(), QStringLiteral("语音朗读"));
    EXPECT_TRUE(view->findChildren<QLabel *>(QStringLiteral("RightSidebarPanelBody")).isEmpty()) << "no stand-in";

    // The panel's close button hides it; the session stays.
    for (auto *b2 : first->findChildren<QAbstractButton *>())
        if (b2->accessibleName() == QStringLiteral("收起朗读面板")) QTest::mouseClick(b2, Qt::LeftButton);
    pump();
    EXPECT_EQ(sidebar->currentPanel(), FeaturePanelType::none);
    EXPECT_EQ(shownPanel(view), nullptr);
    // Hiding the panel leaves the session registered and open; it ends with closeSpeechFor()
    // below.
    EXPECT_FALSE(std::dynamic_pointer_cast<SpeechSession>(sidebar->speechSession())->closed);

    // The first session must end before the second pane opens its own, so that a new panel bound
    // to the new session is needed.
    sidebar->closeSpeechFor(&a);
    run(sidebar->toggleSpeech(&b, [] { return true; }));
    pump();
    SpeechPanel *second = shownPanel(view);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->session(), sidebar->speechSession());
    // Compares addresses: both controllers hold the same text, so only identity proves that the
    // new session reads the second pane.
    EXPECT_EQ(second->session()->controller, &b);

    sidebar->onClose();
    pump();
    // Deleted by hand although page is its parent, so that the widget is gone before its logic
    // leaves the locator.
    delete view;
    Get::remove<RightSidebarLogic>();
}

} // namespace

namespace {

using namespace speechpanel;

class SpeechNarrowTest : public SpeechWidgetTest {};

TEST_F(SpeechNarrowTest, NarrowRowsAndGroupsPutTheirActionsUnderTheName)
{
    struct Case {
        int width;
        bool stacked;
    };
    // 219 and 220 are the two sides of the limit: below 220 px the row stacks, from 220 on it
    // stays on one line.
    for (const Case &c : QList<Case>{{219, true}, {220, false}, {300, false}}) {
        SCOPED_TRACE(c.width);
        // A row needs no session, just its texts, flags and two callbacks. Both callbacks are set,
        // so select and preview are both on offer and take up room.
        SpeechVoiceRow row({QStringLiteral("婷婷"), QStringLiteral("中文"), false, false, [] {}, [] {}}, page);
        row.resize(c.width, 60);
        row.show();
        pump();
        EXPECT_EQ(row.isStacked(), c.stacked);
    }
    openWith(kPanelText);
    SpeechPackageGroup group(session, package(1, 'a', QStringLiteral("清风"), {3}), [](auto) {}, [] {}, [] {}, [] {}, page);
    // A group stacks at 200 px and not at 260; the exact limit between them is not pinned down
    // here. Resizing the same group checks that it also returns to one line.
    group.resize(200, 200);
    group.show();
    pump();
    EXPECT_TRUE(group.isStacked());
    group.resize(260, 200);
    pump();
    EXPECT_FALSE(group.isStacked());
}

TEST_F(SpeechNarrowTest, LargeTextStacksRowsAndGroupsAndDropsTheWideLayout)
{
    // 14 px drawn beyond 20 px (a text scale over 1.43) stacks whatever the width.
    struct Case {
        double scale;
        bool large;
    };
    openWith(kPanelText);
    // 14 × 1.42 is 19.88, still within 20, while 14 × 1.43 is 20.02 and over it. The two middle
    // cases therefore sit right at the limit.
    for (const Case &c : QList<Case>{{1.0, false}, {1.42, false}, {1.43, true}, {2.0, true}}) {
        SCOPED_TRACE(c.scale);
        // Set before the widgets are built, so that they are laid out with this scale from the
        // start.
        TextScale::setFactor(c.scale);
        SpeechVoiceRow row({QStringLiteral("婷婷"), QStringLiteral("中文"), false, false, [] {}, [] {}}, page);
        // 300 px is wide enough for rows and groups to stay on one line at normal scale, so
        // stacking here can only come from the text size.
        row.resize(300, 60);
        row.show();
        SpeechPackageGroup group(session, package(1, 'a', QStringLiteral("清风"), {3}), [](auto) {}, [] {}, [] {}, [] {},
                                 page);
        group.resize(300, 200);
        group.show();
        pump();
        EXPECT_EQ(row.isStacked(), c.large);
        EXPECT_EQ(group.isStacked(), c.large);
        // Removes the panel of the previous scale before the next one is built.
        panel.reset();
        // 300 × 800 gives the wide layout at normal scale, so losing it is due to the text scale
        // and not to the height.
        EXPECT_EQ(showPanel({300, 800})->isWideLayout(), !c.large) << "the list wants 14 px text within 20 px";
    }
    // The factor is global and would otherwise change the layout in later tests.
    TextScale::setFactor(1.0);
}

} // namespace
