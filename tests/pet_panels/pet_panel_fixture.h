/*
 * Gives each test a fresh window, session and scene around a fake coordinator that the test
 * controls. A test changes fake.homeValue and calls fake.notify() to make what is open follow;
 * results come back through the fake's records, toasts and confirms. open() asks for a panel and
 * hands over to mount(), which builds a surface only when none is alive, so a test deletes the
 * surface before it mounts another panel. The service callbacks read the fixture's members, so the
 * scene is taken down before they go.
 */
#pragma once

// The panels' test fixture: a courtyard session made current, a scene over a scripted
// coordinator, and the panel stack mounted the way the courtyard host mounts it (the
// session's panel inside an inline surface), offscreen under virtual time.

#include "await.h"
#include "fake_pet_coordinator.h"
#include "virtual_time.h"

#include "pages/pet/panels/pet_scene_panel.h"
#include "pages/pet/pet_dialog_session.h"
#include "pages/pet/courtyard/pet_scene_logic.h"
#include "pages/pet/kit/pet_kit_controls.h"
#include "pages/pet/kit/pet_panel_frame.h"
#include "pages/pet/kit/pet_scene_kit.h"
#include "utils/hive_util.h"
#include "utils/theme_util.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/hud_util.h"

#include <QLabel>
#include <QPointer>

#include <gtest/gtest.h>

// GoogleTest makes a new object for each test, so the members start from their defaults. The theme
// and the current session outlive the object, which is why TearDown puts them back.
class PetPanelFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Installed before anything else, so that whatever is started below already runs on
        // virtual time.
        vt = testenv::VirtualTime::install();
        testenv::await(HiveUtil::init());
        window = std::make_unique<QWidget>();
        window->resize(440, 720);
        // A raw pointer because the window owns it as its parent; it goes when TearDown resets the
        // window.
        layerHost = new DialogLayerHost(window.get());
        layerHost->setGeometry(0, 0, 440, 720);
        window->show();
        HUDUtil::init();
        fake.homeValue = FakePetCoordinator::hatched(100);
        session = PetDialogSession::create();
        PetDialogSession::setCurrent(session);
        PetSceneLogic::Services s;
        s.coordinator = &fake;
        // Reads the member on each call, so a test that assigns another generation makes an open
        // panel see a different account session.
        s.sessionGeneration = [this] { return generation; };
        s.userId = [] { return std::optional<qint64>(7); };
        s.toast = [this](const QString &text) { toasts << text; };
        s.progressWriter = [](QString, QString) -> QCoro::Task<> { co_return; };
        s.closeSession = [] {};
        // Answers yes at once and counts the question, so a test can tell how often the user would
        // have been asked.
        s.confirm = [this](QString, QString, QString, QString, QString) -> QCoro::Task<bool> {
            ++confirms;
            co_return true;
        };
        scene = PetSceneLogic::create(session, s);
    }
    void TearDown() override
    {
        if (ThemeUtil::isDarkMode()) testenv::await(ThemeUtil::switchThemeMode());
        // The surface goes first, while the scene its panel uses still exists. The pointer is null
        // if a test has already deleted it, and deleting null does nothing.
        delete surface.data();
        // A test may have disposed the scene itself, so dispose() has to bear a second call.
        if (scene) scene->dispose();
        scene.reset();
        PetDialogSession::setCurrent(nullptr);
        window.reset();
        vt->runPending();
    }
    // Opens the stack and mounts its panel as the courtyard host does.
    PetPanelStack *open(PetScenePanel panel, std::optional<PetJournalTarget> target = std::nullopt,
                        PetPanelBodies bodies = &petPanelBody)
    {
        // Started without being awaited. mount() reads the session straight afterwards, so the
        // panel has to be registered before the request first waits for anything.
        core::spawnDetached(showPetScenePanel(scene, panel, std::move(target), std::move(bodies)), QStringLiteral("test"));
        return mount();
    }
    PetPanelStack *mount()
    {
        // No panel in the session means the request was turned down; tests compare with null to
        // check this.
        if (session->panels().isEmpty()) return nullptr;
        if (!surface) {
            surface = new PetInlineSurface(session->panels().last().builder(), window.get());
            surface->setGeometry(0, 0, 440, 720);
            surface->show();
            vt->runPending();
        }
        return dynamic_cast<PetPanelStack *>(surface->findChild<PetPanelStack *>());
    }
    QString title(PetPanelStack *stack) const
    {
        // Takes the first label in the frame that has text, so it relies on the title coming
        // before any other text in there.
        for (QLabel *label : stack->frame()->findChildren<QLabel *>())
            if (!label->text().isEmpty()) return label->text();
        return {};
    }
    // The frame's back arrow, as the author presses it.
    void pressBack(PetPanelStack *stack)
    {
        // A failed ASSERT leaves this helper only; the test that called it carries on.
        ASSERT_NE(stack->frame()->backIcon(), nullptr);
        stack->frame()->backIcon()->pressable()->tap();
        vt->runPending();
    }
    // The kit's views have no meta-objects of their own: found by their C++ type.
    template <typename T>
    static QList<T *> kitChildren(QWidget *root)
    {
        QList<T *> out;
        for (QWidget *w : root->findChildren<QWidget *>())
            if (auto *found = dynamic_cast<T *>(w); found && found->isVisibleTo(root)) out << found;
        return out;
    }
    // Finds text held in labels only. Text a widget paints by itself, such as an item card's
    // lines, has to be read from that widget.
    static QStringList visibleTexts(QWidget *root)
    {
        QStringList out;
        for (QLabel *l : root->findChildren<QLabel *>())
            if (l->isVisibleTo(root) && !l->text().isEmpty()) out << l->text();
        return out;
    }
    bool stackOpen() const { return session->contains(QStringLiteral("pet.scene.panel")); }

    std::shared_ptr<testenv::VirtualTime> vt;
    std::unique_ptr<QWidget> window;
    DialogLayerHost *layerHost = nullptr;
    FakePetCoordinator fake;
    std::shared_ptr<PetDialogSession> session;
    std::shared_ptr<PetSceneLogic> scene;
    // Becomes null by itself when the surface is deleted, which is how mount() knows that it has
    // to build a new one.
    QPointer<QWidget> surface;
    qint64 generation = 3;
    QStringList toasts;
    int confirms = 0;
};

