#pragma once

// What the pet scene's controllers use of the pet coordinator: its readiness, home and
// flags, its change notifications, refresh and actions. The running app passes the
// coordinator itself (`real`); tests pass a scripted double.

#include "data/pet/pet_change_notifier.h"
#include "core/json/json.h"
#include "entity/pet/pet_action_feedback_entity.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

struct PetHomeEntity;
struct PetSocialSettings;

class PetCoordinatorApi {
public:
    virtual ~PetCoordinatorApi() = default;

    virtual bool ready() const = 0;
    virtual const std::optional<PetHomeEntity> &home() const = 0;
    // A refresh runs.
    virtual bool loading() const = 0;
    // An action runs.
    virtual bool acting() const = 0;
    // The last refresh failed (true until the first confirmed reply).
    virtual bool stale() const = 0;
    virtual QString error() const = 0;
    virtual bool hasPendingAction() const = 0;
    virtual QString clockNotice() const = 0;

    virtual QCoro::Task<bool> refresh() = 0;
    // Runs a pet action; none when the session ended meanwhile. Refusals throw StateError.
    virtual QCoro::Task<std::optional<PetActionFeedbackEntity>> act(QString action, core::Json payload) = 0;
    [[nodiscard]] virtual PetChangeNotifier::Subscription listen(std::function<void()> listener) = 0;
    // Records what the author saw ("home", "visit", ...); never throws.
    virtual void observe(const QString &kind) { (void)kind; }
    // Saves what friends may do in the own courtyard and takes over the home of the
    // reply; throws a StateError ("请稍后再试" while busy, else the service's message).
    virtual QCoro::Task<> updateSocialSettings(PetSocialSettings settings);
    // Queues the visitor records' read cursor; sent later.
    virtual QCoro::Task<> markSocialRead(qint64 cursor);
    // Raises the journal's read cursor; sent later.
    virtual QCoro::Task<> markJournalRead(qint64 cursor);
    // Adds or removes a courtyard scene from those on screen.
    virtual void setCourtyardVisible(const void *scene, bool visible)
    {
        (void)scene;
        (void)visible;
    }

    // The floating pet's preference: "shown", "edge" or "hidden", its side and ratios.
    virtual QString overlayMode() const { return QStringLiteral("shown"); }
    virtual bool overlayRight() const { return true; }
    virtual double overlayX() const { return 1.0; }
    virtual double overlayY() const { return 0.55; }
    // Applies at once, then stores; a storing failure reaches the caller.
    virtual QCoro::Task<> setOverlay(QString mode, std::optional<bool> right = std::nullopt,
                                     std::optional<double> x = std::nullopt, std::optional<double> y = std::nullopt);

    // The catalogue: whether the last home came with it, and whether a panel that needs
    // it is shown (turning that on refreshes the home).
    virtual bool catalogLoaded() const { return false; }
    virtual void setCatalogVisible(bool visible) { (void)visible; }
    // Words written that wait for the service, and the writing sync's note to the author.
    virtual qint64 pendingWords() const { return 0; }
    virtual QString writingNotice() const { return {}; }
    virtual QCoro::Task<> dismissWritingNotice(QString text);

    // The process's coordinator.
    static PetCoordinatorApi &real();
};

// What an action came to: its feedback (none: the coordinator dropped it), or that it
// failed, with the message of a state error.
struct PetActOutcome {
    std::optional<PetActionFeedbackEntity> feedback;
    bool failed = false;
    std::optional<QString> stateMessage;
};
// Runs the action through `coordinator`; a failure becomes the outcome, never a throw.
QCoro::Task<PetActOutcome> petActCaught(PetCoordinatorApi &coordinator, QString action, core::Json payload);
