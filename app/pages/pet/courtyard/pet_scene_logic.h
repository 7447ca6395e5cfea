#pragma once

// The controller of one open courtyard: the author's own pet as the courtyard shows it.
// It keeps no pet state (that is the coordinator's home); it adds which animation plays,
// what the pet says and for how long, whether the scene is in front, whether the author
// may act now, and the short feedback after each action. It owns the scene's purchase,
// nest and boarding controllers and shows their prompts over itself. Every wait notes
// the account session and drops its result when the session changed or the scene was
// disposed. UI thread only.

#include "core/clock.h"
#include "core/json/json.h"
#include "data/pet/pet_change_notifier.h"
#include "pages/pet/coordinator/pet_progress_memory.h"
#include "pages/pet/kit/pet_change_source.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class PetBoardingLogic;
class PetCoordinatorApi;
class PetDialogSession;
class PetNestLogic;
class PetPurchaseLogic;
struct PetHomeEntity;
struct PetItemEntity;
struct PetOutfitEntity;

class PetSceneLogic : public PetChangeSource, public std::enable_shared_from_this<PetSceneLogic> {
public:
    static constexpr qint64 kSpeechMs = 4000;
    static constexpr const char *kActionFailed = "操作未完成，请稍后重试";

    // A prompt over the scene: confirm label, message, tag, title, cancel label.
    using Confirm = std::function<QCoro::Task<bool>(QString, QString, QString, QString, QString)>;
    // Asks for the pet's name: for hatching (the current name empty) or renaming.
    using AskName = std::function<QCoro::Task<std::optional<QString>>(bool hatching, QString current)>;

    // What the scene uses of its surroundings; tests replace any of them.
    struct Services {
        PetCoordinatorApi *coordinator = nullptr;          // none: the process's coordinator
        std::function<qint64()> sessionGeneration;        // none: the account's
        std::function<std::optional<qint64>()> userId;    // none: the account's user
        std::function<void(const QString &)> toast;       // none: the application's toast
        Confirm confirm;                                  // none: nothing is confirmed
        std::function<void(const QString &tag)> dismissPrompt; // closes a prompt by its tag
        AskName askName;                                  // none: nothing is asked
        PetProgressStore::Writer progressWriter;          // none: the settings store
        // Closes the courtyard (none: the session's close, with everything it owns).
        std::function<void()> closeSession;
    };

    // The dialog host passes the scene's prompts (PetScenePrompts::sceneServices()) and
    // the naming sheet.
    static std::shared_ptr<PetSceneLogic> create(std::shared_ptr<PetDialogSession> session, Services services);
    ~PetSceneLogic();
    PetSceneLogic(const PetSceneLogic &) = delete;
    PetSceneLogic &operator=(const PetSceneLogic &) = delete;

    // ---- read by the views ----
    const std::shared_ptr<PetDialogSession> &session() const { return m_session; }
    PetCoordinatorApi &coordinator() const { return *m_coordinator; }
    PetBoardingLogic &boarding() const { return *m_boarding; }
    PetNestLogic &nests() const { return *m_nests; }
    PetPurchaseLogic &purchases() const { return *m_purchases; }
    bool disposed() const { return m_disposed; }
    qint64 generation() const { return m_generation; }
    // The account session generation now (the one a wait compares with).
    qint64 sessionGeneration() const { return currentGeneration(); }
    const std::optional<PetHomeEntity> &home() const;
    bool active() const;
    bool canAct() const;
    bool alive() const;
    bool canRest() const;
    bool sleeping() const;
    std::optional<QString> speech() const;
    QString animation() const;
    const std::optional<QString> &requestedAnimation() const { return m_requested; }
    int animationVersion() const { return m_animationVersion; }
    bool hatching() const { return m_hatching; }
    int coverCount() const { return m_coverCount; }
    bool foreground() const { return m_foreground; }
    bool visible() const { return m_visible; }
    const std::optional<QString> &lastStatus() const { return m_lastStatus; }
    PetProgressStore &progress() { return m_progress; }

    // ---- what the views do ----
    void setVisible(bool visible);
    void setForeground(bool foreground);
    // Shows `open` (a prompt, dialog or panel) over the scene: speech waits until the last
    // such cover closed. None when disposed.
    template <typename T>
    QCoro::Task<std::optional<T>> surface(std::function<QCoro::Task<T>()> open);
    QCoro::Task<> hatch();
    QCoro::Task<> stroke();
    void toggleSleep();
    QCoro::Task<> rename();
    QCoro::Task<> startRevival();
    QCoro::Task<bool> equipOutfit(QString slot, QString code);
    QCoro::Task<> revivePaid();
    QCoro::Task<> buy(PetItemEntity item);
    QCoro::Task<> buyOutfit(PetOutfitEntity outfit);
    // One pet action; true when it was confirmed in this session.
    QCoro::Task<bool> run(QString action, core::Json args = core::Json::object(),
                          std::optional<QString> animation = std::nullopt);
    void animationFinished(int version);
    void dispose();

    // The covers' bookkeeping (surface's two halves, public for the template).
    void _cover();
    void _uncover();

private:
    PetSceneLogic(std::shared_ptr<PetDialogSession> session, Services services);
    void init();
    void changed();
    std::optional<QString> recordProgress(const PetHomeEntity &home);
    void say(const QString &line);
    void startSpeechTimer();
    void clearSpeech();
    void request(std::optional<QString> animation);
    void notify();
    void updatePresence();
    // Sets one of the two flags that put the courtyard in sight (visible, in front).
    void setPresence(bool &flag, bool on);
    void closeSession();
    void loadProgress();
    void toast(const QString &text) const;
    qint64 currentGeneration() const;
    int nextVariant() { return m_lineVariant++; }
    QCoro::Task<std::optional<QString>> askName(bool hatching, QString current);
    QCoro::Task<bool> confirm(QString confirmLabel, QString message, QString tag, QString title, QString cancel);

    std::shared_ptr<PetDialogSession> m_session;
    PetCoordinatorApi *m_coordinator;
    Services m_services;
    std::shared_ptr<PetBoardingLogic> m_boarding;
    std::shared_ptr<PetNestLogic> m_nests;
    std::shared_ptr<PetPurchaseLogic> m_purchases;
    bool m_disposed = false;
    qint64 m_generation = 0;
    std::optional<QString> m_lastStatus;
    std::optional<QString> m_lastFeeling;
    std::optional<bool> m_lastBoarding;
    PetProgressStore m_progress;
    bool m_progressBaseline = true;
    bool m_hatching = false;
    std::optional<QString> m_speechText;
    core::TimerHandle m_speechTimer;
    std::optional<QString> m_requested;
    int m_animationVersion = 0;
    int m_lineVariant = 0;
    int m_coverCount = 0;
    bool m_foreground = true;
    bool m_visible = true;
    PetChangeNotifier::Subscription m_coordinatorSubscription;
    PetChangeNotifier::Subscription m_boardingSubscription;
    PetChangeNotifier::Subscription m_nestsSubscription;
    PetChangeNotifier::Subscription m_purchasesSubscription;
};

template <typename T>
QCoro::Task<std::optional<T>> PetSceneLogic::surface(std::function<QCoro::Task<T>()> open)
{
    if (m_disposed) co_return std::nullopt;
    const std::shared_ptr<PetSceneLogic> self = shared_from_this();
    _cover();
    std::optional<T> result;
    std::exception_ptr error;
    try {
        QCoro::Task<T> opened = open();
        result = co_await std::move(opened);
    } catch (...) {
        error = std::current_exception();
    }
    _uncover();
    if (error) std::rethrow_exception(error);
    co_return result;
}
