#pragma once

// The courtyard: the pet's own dialog over the main window. `PetDialog::show` opens it
// (one at a time): it pauses the editor's writing time and hot keys when the editor is
// open, takes the keyboard focus away, flushes the pending saves and shows the root
// dialog "pet.root"; when it closes it gives all of that back, each only when it is still
// safe to. `PetDialogHost` is the view inside: a title bar, the backdrop, the own
// courtyard, a friend's courtyard during a visit, the panels of the session, and the
// transition card while it moves between courtyards. UI thread only.

#include "data/pet/pet_change_notifier.h"
#include "pages/pet/courtyard/pet_scene_preparation.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class PetCourtyard;
class PetDialogSession;
class PetEditorFocus;
class PetSceneBackground;
class PetSceneJourney;
class PetSceneLogic;
class PetSceneTransitionLoad;
class QLabel;
class QScrollArea;
class PetGameButton;

// A friend's courtyard as the host uses it; the visit feature provides it.
class PetVisitScene {
public:
    virtual ~PetVisitScene() = default;
    // Loads the friend's courtyard (and the own home first).
    virtual QCoro::Task<> refresh() = 0;
    virtual bool hasSnapshot() const = 0;
    virtual QString errorText() const = 0;
    virtual PetSceneVisual visual() const = 0;
    virtual void setActivity(bool foreground, std::optional<bool> visible) = 0;
    virtual void setCovered(bool covered) = 0;
    virtual bool active() const = 0;
    virtual void dispose() = 0;
    virtual QWidget *buildCourtyard(std::function<void()> onBack) = 0;
    [[nodiscard]] virtual PetChangeNotifier::Subscription listen(std::function<void()> listener) = 0;
};

class PetDialog {
public:
    static constexpr const char *kOpenFailed = "暂时无法打开小院，请稍后重试";
    static constexpr const char *kNotReady = "账号数据正在准备，请稍后再试";
    // Said to a guest beside the login dialog the courtyard opens instead.
    static constexpr const char *kLoginFirst = "请先登录后使用宠物小院";

    // Opens the courtyard unless one is open or opening; completes when it has closed
    // again (at once when it did not open). `restoreFocus`: a snapshot taken earlier.
    static QCoro::Task<> show(std::shared_ptr<PetEditorFocus> restoreFocus = nullptr);
    // The same, not awaited (menus and settings rows).
    static void open(std::shared_ptr<PetEditorFocus> restoreFocus = nullptr);
    static bool opening();
};

class PetDialogHost : public QWidget {
public:
    static constexpr int kMaxWidth = 440;
    static constexpr int kMaxHeight = 720;
    static constexpr int kTitleHeight = 32;
    static constexpr int kCornerRadius = 8;
    static constexpr int kMinCourtyardHeight = 530;

    // The visit and the friends panel come from the features that own them (tests may
    // replace them); the friends panel is PetFriendsPanel unless replaced.
    static std::function<std::shared_ptr<PetVisitScene>(qint64 userId)> &visitFactory();
    static std::function<QWidget *(std::function<void(qint64 userId)> onVisit)> &friendsPanelFactory();

    PetDialogHost(std::shared_ptr<PetDialogSession> session, std::function<void()> onWrite, QWidget *parent = nullptr);
    // How the host makes its scene (tests: with a scripted coordinator); unset, with the
    // application's services.
    static std::function<std::shared_ptr<PetSceneLogic>(std::shared_ptr<PetDialogSession>)> &sceneFactory();
    ~PetDialogHost() override;

    // The courtyard's size in a window of `window`.
    static QSize sizeFor(QSize window);

    const std::shared_ptr<PetSceneLogic> &scene() const { return m_scene; }
    bool preparing() const { return m_preparing; }
    bool goingHome() const { return m_goingHome; }
    PetVisitScene *visit() const { return m_visit.get(); }
    PetSceneTransitionLoad *load() const { return m_load.get(); }
    PetCourtyard *courtyard() const { return m_courtyard; }
    QScrollArea *courtyardScroll() const { return m_scroll; }
    PetSceneBackground *background() const { return m_background; }
    QWidget *transitionCard() const { return m_card; }
    QLabel *transitionText() const { return m_cardText; }
    PetGameButton *retryButton() const { return m_retry; }
    PetGameButton *leaveButton() const { return m_leave; }
    PetSceneJourney *journey() const { return m_journey; }
    QWidget *closeButton() const { return m_close; }
    bool current() const;

    void _friends();
    void _visit(qint64 userId);
    void _home();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _prepare();
    void _activity();
    void _panelActivity();
    void rebuild();
    void layoutBody();
    void syncPanels();
    void recordRect();
    PetSceneVisual ownVisual() const;
    QCoro::Task<> runLoader(std::shared_ptr<PetSceneTransitionLoad> load);
    QCoro::Task<> runPrepare(std::shared_ptr<PetSceneTransitionLoad> load);

    std::shared_ptr<PetDialogSession> m_session;
    std::function<void()> m_onWrite;
    std::shared_ptr<PetSceneLogic> m_scene;
    qint64 m_generation = 0;
    std::shared_ptr<PetVisitScene> m_visit;
    bool m_preparing = false;
    bool m_goingHome = false;
    std::shared_ptr<PetSceneTransitionLoad> m_load;
    quint64 m_loadSerial = 0;
    bool m_disposed = false;

    QWidget *m_title = nullptr;
    QWidget *m_close = nullptr;
    QWidget *m_body = nullptr;
    PetSceneBackground *m_background = nullptr;
    QScrollArea *m_scroll = nullptr;
    PetCourtyard *m_courtyard = nullptr;
    QWidget *m_visitView = nullptr;
    QHash<quint64, QPointer<QWidget>> m_panels;
    QWidget *m_card = nullptr;
    PetSceneJourney *m_journey = nullptr;
    QLabel *m_cardText = nullptr;
    PetGameButton *m_retry = nullptr;
    PetGameButton *m_leave = nullptr;

    PetChangeNotifier::Subscription m_sceneSubscription;
    PetChangeNotifier::Subscription m_windowSubscription;
    PetChangeNotifier::Subscription m_sessionSubscription;
    PetChangeNotifier::Subscription m_loadSubscription;
    PetChangeNotifier::Subscription m_visitSubscription;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
