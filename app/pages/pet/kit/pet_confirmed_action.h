#pragma once

// The shape every pet purchase-like controller follows: confirm, re-check, act, report.
// An operation asks the author through the owner's prompt, checks again that the pet is
// still in the state the author confirmed, runs the pet action through the coordinator
// and says how it went in a toast. One operation at a time per controller; a change of
// the account session, a newer operation or disposal makes a running one harmless (it
// shows nothing and leaves `busy` alone). UI thread only.

#include "core/json/json.h"
#include "data/pet/pet_change_notifier.h"
#include "pages/pet/kit/pet_change_source.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class PetCoordinatorApi;
struct PetHomeEntity;

class PetConfirmedAction : public PetChangeSource, public std::enable_shared_from_this<PetConfirmedAction> {
public:
    // What a controller uses of its surroundings; tests replace any of them.
    struct Services {
        PetCoordinatorApi *coordinator = nullptr;        // none: the process's coordinator
        std::function<qint64()> sessionGeneration;      // none: the account's
        // Closes the prompt with the tag (the scene gives PetScenePrompts::dismiss); none: nothing.
        std::function<void(const QString &tag)> dismiss;
        std::function<void(const QString &text)> toast;  // none: the application's toast
    };

    virtual ~PetConfirmedAction();
    PetConfirmedAction(const PetConfirmedAction &) = delete;
    PetConfirmedAction &operator=(const PetConfirmedAction &) = delete;

    bool busy() const { return m_busy; }
    bool disposed() const { return m_disposed; }
    // The tag of this controller's prompt: its prefix and a number unique in the process.
    const QString &tag() const { return m_tag; }

    // Ends the controller: a waiting operation ends silently, the prompt closes.
    void dispose();

protected:
    PetConfirmedAction(const QString &tagPrefix, Services services);
    // Follows the coordinator's changes; called once the controller is owned.
    void attach();
    // Owns a new controller and attaches it (what every controller's create() does).
    template<typename Controller>
    static std::shared_ptr<Controller> owned(Controller *controller)
    {
        std::shared_ptr<Controller> result(controller);
        static_cast<PetConfirmedAction *>(controller)->attach();
        return result;
    }

    // The coordinator is ready with a home, idle, without a pending action, and (when
    // asked) the pet has hatched.
    bool ready(bool needsHatched) const;
    const std::optional<PetHomeEntity> &home() const;
    PetCoordinatorApi &coordinator() const { return *m_coordinator; }

    struct Operation {
        QString action;
        core::Json args;
        // Asks the author; true only when confirmed.
        std::function<QCoro::Task<bool>()> confirm;
        // After the author confirmed: still the state the author saw.
        std::function<bool()> recheck;
        QString recheckToast;
        QString successToast; // empty: none
    };
    QCoro::Task<> perform(Operation operation);

private:
    void onCoordinatorChanged();
    void setBusy(bool busy);
    void toast(const QString &text) const;

    PetCoordinatorApi *m_coordinator;
    std::function<qint64()> m_session;
    std::function<void(const QString &)> m_dismiss;
    std::function<void(const QString &)> m_toast;
    QString m_tag;
    qint64 m_generation = 0;
    quint64 m_serial = 0;
    bool m_busy = false;
    bool m_disposed = false;
    PetChangeNotifier::Subscription m_coordinatorSubscription;
};
