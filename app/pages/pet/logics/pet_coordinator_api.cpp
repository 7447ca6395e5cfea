/*
 * Puts the one PetCoordinator behind the PetCoordinatorApi interface. The adapter has no state of
 * its own: calls are passed straight on, and errors and tasks come back as the coordinator gives
 * them. Courtyard visibility is the exception in route, as it goes to the coordinator's presence
 * object.
 */
#include "pages/pet/logics/pet_coordinator_api.h"

#include "entity/pet/pet_action_feedback_entity.h"
#include "entity/pet/pet_home_entity.h"
#include "pages/pet/logics/pet_coordinator.h"

namespace {

class PetRealCoordinator final : public PetCoordinatorApi {
public:
    // Looked up at every call, so the adapter keeps no reference to the coordinator.
    static PetCoordinator &c() { return PetCoordinator::instance(); }
    bool ready() const override { return c().ready(); }
    const std::optional<PetHomeEntity> &home() const override { return c().home(); }
    bool loading() const override { return c().loading(); }
    bool acting() const override { return c().acting(); }
    bool stale() const override { return c().stale(); }
    QString error() const override { return c().error(); }
    bool hasPendingAction() const override { return c().hasPendingAction(); }
    QString clockNotice() const override { return c().clockNotice(); }
    QCoro::Task<bool> refresh() override { return c().refresh(); }
    QCoro::Task<std::optional<PetActionFeedbackEntity>> act(QString action, core::Json payload) override
    {
        return c().act(std::move(action), std::move(payload));
    }
    PetChangeNotifier::Subscription listen(std::function<void()> listener) override
    {
        // The subscription is the coordinator's own; nothing is registered in the adapter.
        return c().listen(std::move(listener));
    }
    void observe(const QString &kind) override { c().observe(kind); }
    void setCourtyardVisible(const void *scene, bool visible) override { c().presence().setVisible(scene, visible); }
};

} // namespace

PetCoordinatorApi &PetCoordinatorApi::real()
{
    // Built at the first call and alive until the program exits, so callers may keep the
    // reference.
    static PetRealCoordinator coordinator;
    return coordinator;
}
