// Everything shown above the pet scene: inline panels in the open courtyard's session,
// dialogs over it owned by that session (or under the plain tag without one), prompts
// that answer true only from their confirm button, and the naming sheet's host.

#include "await.h"
#include "virtual_time.h"

#include "pages/pet/kit/pet_scene_dialogs.h"
#include "pages/pet/pet_dialog_session.h"
#include "pages/pet/kit/pet_kit_controls.h"
#include "pages/pet/kit/pet_panel_frame.h"
#include "pages/pet/kit/pet_scene_kit.h"
#include "utils/theme_util.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/hud_util.h"

#include <QApplication>
#include <QDir>
#include <QTest>
#include <QLabel>

#include <gtest/gtest.h>

namespace {

using Result = std::optional<QVariant>;

// Each test works in one 900 by 700 window whose host carries the dialogs. A test sets a current
// session itself when it wants a courtyard; otherwise none is set.
class PetSceneDialogsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Installed before the window, the host and the first task, so whatever they start finds
        // virtual time already in place.
        vt = testenv::VirtualTime::install();
        window = std::make_unique<QWidget>();
        window->resize(900, 700);
        host = new DialogLayerHost(window.get());
        host->setGeometry(0, 0, 900, 700);
        window->show();
        HUDUtil::init();
    }
    void TearDown() override
    {
        // The current session is static state, so it is cleared here or the next test would begin
        // inside this one's courtyard. The window goes next, and the clock runs last to finish the
        // work its destruction left behind.
        PetDialogSession::setCurrent(nullptr);
        window.reset();
        vt->runPending();
    }
    // Starts a task and keeps its result where the test can read it.
    template<typename T>
    std::shared_ptr<std::optional<T>> start(QCoro::Task<T> &&task)
    {
        // Two levels are kept apart: an empty outer optional means the task still runs, a filled
        // one holds its result. With T as Result, has_value() with an inner nullopt means the
        // panel finished without a value, which the tests read as **slot.
        auto slot = std::make_shared<std::optional<T>>();
        // The lambda captures nothing and takes the task and slot as parameters, because
        // parameters are moved into the coroutine's frame. Captures would stay in the lambda
        // object, which is gone once start() returns while the coroutine may still wait.
        auto waiting = [](QCoro::Task<T> t, std::shared_ptr<std::optional<T>> into) -> QCoro::Task<> {
            *into = co_await std::move(t);
        };
        core::spawnDetached(waiting(std::move(task), slot), QStringLiteral("test"));
        return slot;
    }
    // Returns whether the condition came true. Callers wrap it in ASSERT_TRUE because they
    // dereference the result right after.
    bool settle(const std::function<bool()> &done) { return testenv::pumpFrames(*vt, done); }
    // The confirm prompt's buttons, confirm first.
    QList<PetGameButton *> promptButtons(const QString &tag)
    {
        // Looks the prompt up by its layer tag, so it works with or without a session. A closed
        // handle or missing content gives an empty list, which lets callers poll for the size.
        const DialogHandle handle = DialogLayer::find(PetSceneDialogs::layerTag(tag));
        if (handle.isClosed() || !handle.content()) return {};
        return kitChildren<PetGameButton>(handle.content());
    }
    // The kit's views have no meta-objects of their own: found by their C++ type.
    template<typename T>
    static QList<T *> kitChildren(QWidget *root)
    {
        // The root is tried first because findChildren returns only descendants. The rest follow
        // in Qt's child order, and that order is what lets the tests treat index 0 as the confirm
        // button.
        QList<T *> out;
        if (auto *self = dynamic_cast<T *>(root)) out << self;
        for (QWidget *w : root->findChildren<QWidget *>())
            if (auto *found = dynamic_cast<T *>(w)) out << found;
        return out;
    }

    std::shared_ptr<testenv::VirtualTime> vt;
    std::unique_ptr<QWidget> window;
    DialogLayerHost *host = nullptr;
};

// Passed as a builder, not as a widget: each call makes a new label, so no two panels share one.
QWidget *label()
{
    return new QLabel(QStringLiteral("面板"));
}

} // namespace

TEST_F(PetSceneDialogsTest, InlinePanelsBelongToTheSessionAndOthersAreOwnedDialogs)
{
    // The session has to be current before showPanel is called, since the call takes no session
    // argument.
    auto session = PetDialogSession::create();
    PetDialogSession::setCurrent(session);
    auto panel = start(PetSceneDialogs::showPanel(label, QStringLiteral("pet.scene.panel")));
    // No frames are pumped first: the inline panel is registered in the session by the time
    // start() returns.
    EXPECT_TRUE(session->contains(QStringLiteral("pet.scene.panel")));
    EXPECT_TRUE(PetSceneDialogs::exists(QStringLiteral("pet.scene.panel")));
    // The same inline tag again: none at once, the open panel stays.
    auto again = start(PetSceneDialogs::showPanel(label, QStringLiteral("pet.scene.panel")));
    ASSERT_TRUE(again->has_value());
    EXPECT_EQ(**again, std::nullopt);
    EXPECT_EQ(session->panels().size(), 1);

    // Any other tag opens a dialog owned by the session.
    auto gift = start(PetSceneDialogs::showPanel(label, QStringLiteral("pet.scene.visit.confirm.1")));
    // The layer knows the dialog as session id, dot, tag: an id of "s1" would give
    // "s1.pet.scene.visit.confirm.1". PetSceneDialogs calls keep taking the short tag.
    const QString full = session->id() + QStringLiteral(".pet.scene.visit.confirm.1");
    EXPECT_TRUE(DialogLayer::isShowing(full));
    // One entry, although two things are open: the inline panel is counted in panels(), not in
    // owned().
    ASSERT_EQ(session->owned().size(), 1);
    EXPECT_EQ(session->owned()[0].first, full);
    EXPECT_EQ(DialogLayer::find(full).maskColor(), ThemeUtil::nestedDialogMaskColor());
    EXPECT_TRUE(PetSceneDialogs::exists(QStringLiteral("pet.scene.visit.confirm.1")));

    // Closing with a result completes each with it.
    testenv::await(PetSceneDialogs::close(QStringLiteral("pet.scene.visit.confirm.1"), QVariant(7)));
    // The dialog may need further frames after close() before its caller gets the value. The
    // inline panel below is checked without pumping, so its result must be there once close() has
    // been awaited.
    ASSERT_TRUE(settle([&] { return gift->has_value(); }));
    EXPECT_EQ(**gift, QVariant(7));
    EXPECT_FALSE(PetSceneDialogs::exists(QStringLiteral("pet.scene.visit.confirm.1")));
    testenv::await(PetSceneDialogs::close(QStringLiteral("pet.scene.panel"), QVariant(QStringLiteral("好"))));
    ASSERT_TRUE(panel->has_value());
    EXPECT_EQ(**panel, QVariant(QStringLiteral("好")));

    // A closing courtyard: a new panel or dialog yields none at once.
    auto open = start(PetSceneDialogs::showPanel(label, QStringLiteral("pet.scene.story")));
    // Both are left unanswered, so only the dismissal below can finish them.
    auto over = start(PetSceneDialogs::showPanel(label, QStringLiteral("pet.scene.name")));
    testenv::await(PetSceneDialogs::dismissOwned(session));
    ASSERT_TRUE(settle([&] { return open->has_value() && over->has_value(); }));
    EXPECT_EQ(**open, std::nullopt);
    EXPECT_EQ(**over, std::nullopt);
    // The session is still the current one here, but it has been dismissed. The call therefore
    // finishes inside start() and puts nothing on the layer.
    auto late = start(PetSceneDialogs::showPanel(label, QStringLiteral("pet.scene.hint")));
    ASSERT_TRUE(late->has_value());
    EXPECT_EQ(**late, std::nullopt);
    EXPECT_FALSE(DialogLayer::isShowing(session->id() + QStringLiteral(".pet.scene.hint")));
}

TEST_F(PetSceneDialogsTest, WithoutACourtyardThePlainTagIsUsed)
{
    // SetUp sets no session, so the layer tag and the short tag are the same string here.
    auto shown = start(PetSceneDialogs::showPanel(label, QStringLiteral("pet.scene.panel")));
    EXPECT_TRUE(DialogLayer::isShowing(QStringLiteral("pet.scene.panel")));
    EXPECT_TRUE(PetSceneDialogs::exists(QStringLiteral("pet.scene.panel")));
    testenv::await(PetSceneDialogs::close(QStringLiteral("pet.scene.panel"), QVariant(true)));
    ASSERT_TRUE(settle([&] { return shown->has_value(); }));
    EXPECT_EQ(**shown, QVariant(true));
    EXPECT_FALSE(PetSceneDialogs::exists(QStringLiteral("pet.scene.panel")));

    // A back handler decides first; answering false lets the dialog close.
    bool handle = true;
    // The handler captures both locals by reference, so they must outlive the dialog. Changing
    // handle between the two requests changes its next answer.
    int asked = 0;
    auto guarded = start(PetSceneDialogs::showPanel(label, QStringLiteral("pet.scene.gift"), [&]() -> QCoro::Task<bool> {
        ++asked;
        co_return handle;
    }));
    // True means the request was taken, not that the dialog closed: it is true both times, though
    // the first leaves the dialog open. The handler is a coroutine, so pending work runs before
    // its effect is checked.
    EXPECT_TRUE(DialogLayer::backRequest());
    vt->runPending();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(DialogLayer::isShowing(QStringLiteral("pet.scene.gift")));
    handle = false;
    EXPECT_TRUE(DialogLayer::backRequest());
    ASSERT_TRUE(settle([&] { return guarded->has_value(); }));
    EXPECT_EQ(**guarded, std::nullopt);
}

TEST_F(PetSceneDialogsTest, ConfirmIsTrueOnlyFromItsConfirmButton)
{
    const QString tag = QStringLiteral("pet.scene.purchase.confirm.1");
    // One value for each way out of the prompt. Only the confirm button, tapped or pressed by key,
    // may answer true; every other way must give a plain false.
    enum class Way { confirm, enterKey, cancel, closeButton, backKey, sessionClose };
    const struct {
        const char *name;
        Way way;
        bool expected;
    } cases[] = {{"confirm", Way::confirm, true},
                 {"enter key", Way::enterKey, true},
                 {"cancel", Way::cancel, false},
                 {"close button", Way::closeButton, false},
                 {"back key", Way::backKey, false},
                 {"courtyard closing", Way::sessionClose, false}};
    for (const auto &c : cases) {
        // Each round needs its own session, because the last case closes it and a closing session
        // opens no more dialogs.
        auto session = PetDialogSession::create();
        PetDialogSession::setCurrent(session);
        auto answer = start(PetSceneDialogs::confirm(QStringLiteral("300 积分 · 购买"), QStringLiteral("买下这顶小帽子？\n买了就能换上"), tag,
                                                     QStringLiteral("确认购买")));
        // Waits for both buttons so that the indexing below is within range.
        ASSERT_TRUE(settle([&] { return promptButtons(tag).size() == 2; })) << c.name;
        const QList<PetGameButton *> buttons = promptButtons(tag);
        EXPECT_TRUE(buttons[0]->highlighted());
        EXPECT_EQ(buttons[1]->labelWidget()->text(), QStringLiteral("再想想"));
        const QList<PetPanelFrame *> frames = kitChildren<PetPanelFrame>(DialogLayer::find(PetSceneDialogs::layerTag(tag)).content());
        ASSERT_EQ(frames.size(), 1);
        PetPanelFrame *frame = frames.first();
        EXPECT_EQ(frame->width(), PetPanelFrame::kCompact);
        if (c.way == Way::confirm) {
            buttons[0]->pressable()->tap();
        } else if (c.way == Way::enterKey) {
            QWidget *focused = QApplication::focusWidget();
            // The key is sent to whichever widget has focus, so this also proves that the prompt
            // opens with its confirm button focused. ASSERT stops a null focus widget from
            // reaching keyClick.
            ASSERT_EQ(focused, buttons[0]->pressable());
            QTest::keyClick(focused, Qt::Key_Return);
        } else if (c.way == Way::cancel) {
            buttons[1]->pressable()->tap();
        } else if (c.way == Way::closeButton) {
            frame->closeIcon()->pressable()->tap();
        } else if (c.way == Way::backKey) {
            EXPECT_TRUE(DialogLayer::backRequest());
        } else {
            // The closing is started but not awaited; the settle calls below pump the frames that
            // it and the answer need.
            QCoro::Task<> closing = session->close();
            Q_UNUSED(closing);
        }
        ASSERT_TRUE(settle([&] { return answer->has_value(); })) << c.name;
        EXPECT_EQ(**answer, c.expected) << c.name;
        // The answer can arrive before the dialog has left the layer. This wait must come before
        // the session is cleared, because layerTag() would then give another tag and the check
        // would look for the wrong dialog.
        ASSERT_TRUE(settle([&] { return !DialogLayer::isShowing(PetSceneDialogs::layerTag(tag)); })) << c.name;
        PetDialogSession::setCurrent(nullptr);
    }
}

TEST_F(PetSceneDialogsTest, NamingSheetHost)
{
    // The sheet is at most 360 by 620 and otherwise 48 less than the space each way: 300 by 500
    // gives 252 by 452. A space of 20 would give -28, which is held at 0.
    EXPECT_EQ(PetSceneDialogs::sheetSize({1280, 800}), QSize(360, 620));
    EXPECT_EQ(PetSceneDialogs::sheetSize({300, 500}), QSize(252, 452));
    EXPECT_EQ(PetSceneDialogs::sheetSize({20, 20}), QSize(0, 0));
    auto named = start(PetSceneDialogs::name(QStringLiteral("pet.scene.hatch"), [] { return new QLabel(QStringLiteral("奎洛")); }));
    EXPECT_TRUE(DialogLayer::isShowing(QStringLiteral("pet.scene.hatch")));
    testenv::await(PetSceneDialogs::close(QStringLiteral("pet.scene.hatch"), QVariant(QStringLiteral("团子"))));
    ASSERT_TRUE(settle([&] { return named->has_value(); }));
    EXPECT_EQ(**named, std::optional<QString>(QStringLiteral("团子")));
    // An empty builder is accepted too. Dismissing carries no value, so the caller gets nullopt,
    // not an empty name.
    auto dropped = start(PetSceneDialogs::name(QStringLiteral("pet.scene.name"), {}));
    PetSceneDialogs::dismiss(QStringLiteral("pet.scene.name"));
    ASSERT_TRUE(settle([&] { return dropped->has_value(); }));
    EXPECT_EQ(**dropped, std::nullopt);
}

TEST_F(PetSceneDialogsTest, ConfirmScreens)
{
    const QString dir = QStringLiteral(SORV_SHOTS_DIR);
    ASSERT_TRUE(QDir().mkpath(dir));
    const QString tag = QStringLiteral("pet.scene.purchase.confirm.2");
    for (bool dark : {false, true}) {
        // The switch is a toggle, so it is called only when the current mode differs from the
        // wanted one.
        if (ThemeUtil::isDarkMode() != dark) testenv::await(ThemeUtil::switchThemeMode());
        ThemeUtil::applyTheme();
        auto answer = start(PetSceneDialogs::confirm(QStringLiteral("300 积分 · 购买"), QStringLiteral("买下这顶小帽子？\n买了就能换上"),
                                                     tag, QStringLiteral("购买小草帽")));
        // Waits for full opacity, or the picture would catch the dialog half faded in. The plain
        // tag finds it because no session is current.
        ASSERT_TRUE(settle([&] {
            const DialogHandle h = DialogLayer::find(tag);
            return h.isOpen() && h.opacity() >= 1.0;
        }));
        EXPECT_TRUE(window->grab().save(dir + QStringLiteral("/pet_confirm_%1.png").arg(dark ? "dark" : "light")));
        EXPECT_TRUE(DialogLayer::backRequest()); // Escape closes it
        ASSERT_TRUE(settle([&] { return answer->has_value(); }));
        EXPECT_EQ(**answer, false);
    }
    // The theme outlives the fixture and TearDown does not reset it. The last round leaves it
    // dark, so it is put back for the tests that follow.
    if (ThemeUtil::isDarkMode()) testenv::await(ThemeUtil::switchThemeMode());
}
