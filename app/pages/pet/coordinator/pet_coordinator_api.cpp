/*
 * Forwards every call on the coordinator interface to the one PetCoordinator instance, and gives
 * the interface's optional coroutines their default bodies. `real()` hands out a stateless
 * adapter, while a double may override only what it needs. `petActCaught` works on top of either
 * one and turns the exceptions of `act` into a value the caller can inspect.
 */
#include "pages/pet/coordinator/pet_coordinator_api.h"

#include "entity/pet/pet_action_feedback_entity.h"
#include "entity/pet/pet_home_entity.h"
#include "pages/pet/coordinator/pet_coordinator.h"
#include "utils/state_error.h"

namespace {

// The instance is looked up again on each call, so nothing here can go out of date. A virtual with
// a default body that is added to the interface must be forwarded here too, or the app silently
// gets the default.
class PetRealCoordinator final : public PetCoordinatorApi {
public:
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
        return c().listen(std::move(listener));
    }
    void observe(const QString &kind) override { c().observe(kind); }
    QCoro::Task<> updateSocialSettings(PetSocialSettings settings) override { return c().updateSocialSettings(settings); }
    QCoro::Task<> markSocialRead(qint64 cursor) override { return c().markSocialRead(cursor); }
    QCoro::Task<> markJournalRead(qint64 cursor) override { return c().markJournalRead(cursor); }
    QString overlayMode() const override { return c().mode(); }
    bool overlayRight() const override { return c().right(); }
    double overlayX() const override { return c().x(); }
    double overlayY() const override { return c().y(); }
    QCoro::Task<> setOverlay(QString mode, std::optional<bool> right, std::optional<double> x,
                             std::optional<double> y) override
    {
        return c().setOverlay(std::move(mode), right, x, y);
    }
    // Changes only the set of visible scenes; no refresh starts from here, the next one reads the
    // set for its query.
    void setCourtyardVisible(const void *scene, bool visible) override { c().presence().setVisible(scene, visible); }
    bool catalogLoaded() const override { return c().catalogLoaded(); }
    void setCatalogVisible(bool visible) override { c().setCatalogVisible(visible); }
    qint64 pendingWords() const override { return c().pendingWords(); }
    QString writingNotice() const override { return c().writingNotice(); }
    QCoro::Task<> dismissWritingNotice(QString text) override { return c().dismissWritingNotice(std::move(text)); }
};

} // namespace

QCoro::Task<> PetCoordinatorApi::setOverlay(QString, std::optional<bool>, std::optional<double>, std::optional<double>)
{
    co_return;
}

QCoro::Task<> PetCoordinatorApi::dismissWritingNotice(QString)
{
    co_return;
}

PetCoordinatorApi &PetCoordinatorApi::real()
{
    // Built on the first call and alive until the process ends, so callers may keep the reference.
    static PetRealCoordinator coordinator;
    return coordinator;
}

QCoro::Task<> PetCoordinatorApi::updateSocialSettings(PetSocialSettings)
{
    // Thrown inside a coroutine, so the error reaches the caller at its co_await. The co_return
    // below is never reached but makes this function a coroutine; without it the throw would leave
    // the call itself.
    throw StateError(QStringLiteral("请稍后再试"));
    co_return;
}

QCoro::Task<> PetCoordinatorApi::markSocialRead(qint64)
{
    co_return;
}

QCoro::Task<> PetCoordinatorApi::markJournalRead(qint64)
{
    co_return;
}

QCoro::Task<PetActOutcome> petActCaught(PetCoordinatorApi &coordinator, QString action, core::Json payload)
{
    PetActOutcome outcome;
    try {
        QCoro::Task<std::optional<PetActionFeedbackEntity>> acting = coordinator.act(std::move(action), std::move(payload));
        outcome.feedback = co_await std::move(acting);
    } catch (const StateError &error) {
        // A refusal sets both `failed` and the message; any other exception sets only `failed`, so
        // a caller can tell displayable text from an unknown fault.
        outcome.failed = true;
        outcome.stateMessage = error.message();
    } catch (...) {
        outcome.failed = true;
    }
    co_return outcome;
}
