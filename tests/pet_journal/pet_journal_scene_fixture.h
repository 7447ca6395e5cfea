#pragma once

// The journal's views inside a courtyard: the journal fixture (fake service, scripted
// coordinator) plus a courtyard session made current, a scene over the coordinator and
// the panel stack mounted as the courtyard host mounts it, offscreen.

#include "pet_journal_fixture.h"

#include "pages/pet/kit/pet_scene_dialogs.h"
#include "pages/pet/panels/pet_scene_panel.h"
#include "pages/pet/pet_dialog_session.h"
#include "pages/pet/courtyard/pet_scene_logic.h"
#include "pages/pet/kit/pet_kit_controls.h"
#include "pages/pet/kit/pet_panel_frame.h"
#include "pages/pet/kit/pet_scene_kit.h"
#include "utils/theme_util.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/hud_util.h"

#include <QLabel>
#include <QPointer>

namespace pettest {

class PetJournalSceneFixture : public PetJournalFixture {
protected:
    void SetUp() override
    {
        PetJournalFixture::SetUp();
        window = std::make_unique<QWidget>();
        window->resize(440, 720);
        layerHost = new DialogLayerHost(window.get());
        layerHost->setGeometry(0, 0, 440, 720);
        window->show();
        HUDUtil::init();
        coordinator.homeValue = FakePetCoordinator::hatched(100);
        coordinator.catalog = true;
        session = PetDialogSession::create();
        PetDialogSession::setCurrent(session);
        PetSceneLogic::Services s;
        s.coordinator = &coordinator;
        s.sessionGeneration = [this] { return generation; };
        s.userId = [] { return std::optional<qint64>(7); };
        s.toast = [this](const QString &text) { toasts << text; };
        s.progressWriter = [](QString, QString) -> QCoro::Task<> { co_return; };
        s.closeSession = [] {};
        scene = PetSceneLogic::create(session, s);
    }
    void TearDown() override
    {
        if (ThemeUtil::isDarkMode()) testenv::await(ThemeUtil::switchThemeMode());
        for (const QPointer<QWidget> &s : surfaces) delete s.data();
        if (scene) scene->dispose();
        scene.reset();
        PetDialogSession::setCurrent(nullptr);
        window.reset();
        vt->runPending();
        PetJournalFixture::TearDown();
    }
    // Mounts the session's newest panel (stack, story dialog) as the courtyard host does.
    QWidget *mountNewest()
    {
        vt->runPending();
        if (session->panels().size() <= surfaces.size()) return nullptr;
        auto *surface = new PetInlineSurface(session->panels().last().builder(), window.get());
        surface->setGeometry(0, 0, 440, 720);
        surface->show();
        surfaces << surface;
        vt->runPending();
        return surface;
    }
    PetPanelStack *openJournal(std::optional<PetJournalTarget> target = std::nullopt)
    {
        core::spawnDetached(showPetScenePanel(scene, PetScenePanel::journal, std::move(target)), QStringLiteral("test"));
        QWidget *surface = mountNewest();
        return findKit<PetPanelStack>(surface);
    }
    void pump(const std::function<bool()> &done) { ASSERT_TRUE(testenv::pumpFrames(*vt, done)); }
    // Waits for the journal's replies to come back over the loopback with virtual time
    // standing: only due work and next frames run. A request's time-out runs on virtual
    // time, so turning 16 ms frames while a loaded machine is slow to answer would carry
    // the clock past it before the reply came.
    bool answered(const std::function<bool()> &done)
    {
        return testenv::waitUntil(
            [&] {
                vt->advance(0);
                QCoreApplication::sendPostedEvents();
                return done();
            },
            20000);
    }
    // The views have no meta-objects of their own: found by their C++ type.
    template <typename T>
    static T *findKit(QWidget *root)
    {
        if (!root) return nullptr;
        for (QWidget *w : root->findChildren<QWidget *>())
            if (auto *found = dynamic_cast<T *>(w)) return found;
        return nullptr;
    }
    template <typename T>
    static QList<T *> kitChildren(QWidget *root)
    {
        QList<T *> out;
        for (QWidget *w : root->findChildren<QWidget *>())
            if (auto *found = dynamic_cast<T *>(w); found && found->isVisibleTo(root)) out << found;
        return out;
    }
    static QStringList visibleTexts(QWidget *root)
    {
        QStringList out;
        for (QLabel *l : root->findChildren<QLabel *>())
            if (l->isVisibleTo(root) && !l->text().isEmpty()) out << l->text();
        return out;
    }

    std::unique_ptr<QWidget> window;
    DialogLayerHost *layerHost = nullptr;
    std::shared_ptr<PetDialogSession> session;
    std::shared_ptr<PetSceneLogic> scene;
    QList<QPointer<QWidget>> surfaces;
    QStringList toasts;
};

} // namespace pettest
