#include "data/pet/pet_writing_coordinator.h"

#include "data/account/account.h"
#include "data/account/account_request_guard.h"
#include "data/http/cancel_token.h"
#include "data/pet/pet_async.h"
#include "data/pet/pet_clock.h"
#include "data/pet/pet_writing_capture.h"
#include "data/pet/pet_writing_sync.h"
#include "data/pet/pet_writing_transport.h"
#include "core/singletons.h"
#include "event/app_events.h"
#include "event/event_bus.h"
#include "utils/hive_util.h"
#include "utils/id_util.h"
#include "utils/log_util.h"
#include "utils/pending_save_util.h"

namespace {

std::unique_ptr<PetWritingCoordinator> &coordinatorSlot()
{
    static std::unique_ptr<PetWritingCoordinator> slot;
    return slot;
}

bool accountReady()
{
    const Account &account = Account::instance();
    return account.isLogin() && account.sessionReady() && account.accountDataReady();
}

// One synchronization; never raises.
QCoro::Task<bool> synchronizeOnce(std::function<bool()> check, qint64 userId, QString deviceId,
                                  std::shared_ptr<CancelToken> token, std::shared_ptr<PetClock> clock)
{
    try {
        const QString key = PetWritingTransport::noticeKey(userId);
        std::function<void(QString)> notice = [key](QString text) {
            LogUtil::w(text);
            core::spawnDetached(HiveUtil().setString(key, text), QStringLiteral("PetWritingCoordinator.notice"));
        };
        QCoro::Task<bool> draining = PetWritingTransport::drain(token, clock, check, deviceId, userId, notice);
        const bool drained = co_await draining;
        if (!drained || !check()) co_return false;
        if (clock->valid()) co_return true;
        QCoro::Task<bool> asking = PetWritingTransport::requestCalibration(clock, deviceId, token, true, check);
        const bool anchored = co_await asking;
        if (!anchored || !check()) co_return false;
        QCoro::Task<> remembering = PetClockStore::remember(userId, deviceId, *clock);
        co_await remembering;
        co_return check();
    } catch (...) {
        if (check()) {
            LogUtil::w(QString::fromUtf8(PetWritingCoordinator::kSyncWarning) + QStringLiteral(": ")
                       + core::describeException(std::current_exception()));
        }
    }
    co_return false;
}

} // namespace

PetWritingCoordinator &PetWritingCoordinator::instance()
{
    static const bool registered = core::registerSingletonReset([] { coordinatorSlot().reset(); });
    Q_UNUSED(registered);
    auto &slot = coordinatorSlot();
    if (!slot) slot.reset(new PetWritingCoordinator());
    return *slot;
}

PetWritingCoordinator::PetWritingCoordinator()
    : m_guard(std::make_unique<AccountRequestGuard>(AccountRequestGuard::SessionFn{}, accountReady)),
      m_clock(std::make_shared<PetClock>()), m_cancelToken(CancelToken::create())
{
}

PetWritingCoordinator::~PetWritingCoordinator()
{
    m_guard->dispose();
    m_cancelToken->cancel();
}

void PetWritingCoordinator::start()
{
    if (isStarted()) return;
    auto add = [this](EventSubscription subscription) {
        m_subscriptions.push_back(std::make_unique<EventSubscription>(std::move(subscription)));
    };
    add(eventBus.on<AccountSessionChangedEvent>([this](const AccountSessionChangedEvent &) { forget(); }));
    add(eventBus.on<AccountSessionReadyEvent>([this](const AccountSessionReadyEvent &) { adopt(); }));
    add(eventBus.on<LoginSuccessEvent>([this](const LoginSuccessEvent &) { adopt(); }));
    adopt();
}

bool PetWritingCoordinator::ready() const
{
    if (!accountReady() || !m_userId) return false;
    const Account &account = Account::instance();
    return account.userId() == m_userId && account.sessionGeneration() == m_generation;
}

void PetWritingCoordinator::adopt()
{
    if (!accountReady() || ready()) return;
    const Account &account = Account::instance();
    m_userId = account.userId();
    m_generation = account.sessionGeneration();
    HiveUtil hive;
    QString device = hive.preferenceString(QString::fromUtf8(kDeviceKey));
    if (device.isEmpty()) {
        device = IDUtil::getId();
        core::spawnDetached(hive.setString(QString::fromUtf8(kDeviceKey), device),
                            QStringLiteral("PetWritingCoordinator.device"));
    }
    m_deviceId = device;
    m_periodic = core::Scheduler::instance().every(kPeriodMs, [this] {
        core::spawnDetached(refresh(), QStringLiteral("PetWritingCoordinator.periodic"));
    });
    core::spawnDetached(refresh(), QStringLiteral("PetWritingCoordinator.adopt"));
}

void PetWritingCoordinator::forget()
{
    m_guard->invalidate();
    m_cancelToken->cancel();
    m_cancelToken = CancelToken::create();
    m_periodic.cancel();
    m_saveTimer.cancel();
    m_userId.reset();
    m_generation = -1;
    m_inFlight.reset();
    m_clock = std::make_shared<PetClock>();
    m_changes.notify();
}

std::optional<PetWritingEventEntity> PetWritingCoordinator::capture()
{
    if (!ready()) return std::nullopt;
    return PetWritingCapture::capture(*m_clock, m_deviceId, IDUtil::getId(), *m_userId);
}

void PetWritingCoordinator::onSaved()
{
    if (!ready() || m_saveTimer.isActive()) return;
    m_saveTimer = core::Scheduler::instance().after(kAfterSaveMs, [this] {
        core::spawnDetached(refresh(), QStringLiteral("PetWritingCoordinator.onSaved"));
    });
}

QCoro::Task<bool> PetWritingCoordinator::synchronize()
{
    if (!ready()) co_return false;
    core::Completer<bool> running;
    if (m_inFlight) {
        running = *m_inFlight;
    } else {
        const quint64 serial = ++m_syncSerial;
        m_inFlight = running;
        QCoro::Task<bool> work = runSynchronization();
        // The slot is cleared by this run only: after a switch it may hold another's.
        auto finishing = [](QCoro::Task<bool> task, core::Completer<bool> into, quint64 serial) -> QCoro::Task<> {
            const bool result = co_await std::move(task);
            auto &self = PetWritingCoordinator::instance();
            if (self.m_syncSerial == serial) self.m_inFlight.reset();
            into.complete(result);
        };
        core::spawnDetached(finishing(std::move(work), running, serial),
                            QStringLiteral("PetWritingCoordinator.synchronize"));
    }
    co_return co_await running;
}

QCoro::Task<bool> PetWritingCoordinator::runSynchronization()
{
    const AccountRequestGuard::Check check = m_guard->start();
    const qint64 userId = *m_userId;
    QCoro::Task<bool> once = synchronizeOnce(check, userId, m_deviceId, m_cancelToken, m_clock);
    co_return co_await once;
}

QCoro::Task<> PetWritingCoordinator::refresh()
{
    QCoro::Task<bool> running = synchronize();
    co_await running;
}

QCoro::Task<bool> PetWritingCoordinator::synchronizeAfterSave()
{
    const AccountRequestGuard::Check check = m_guard->start();
    if (const std::optional<core::Completer<bool>> running = m_inFlight) {
        try {
            co_await *running;
        } catch (...) {
        }
    }
    if (!check()) co_return false;
    QCoro::Task<bool> fresh = instance().synchronize();
    co_return co_await fresh;
}

QCoro::Task<> PetWritingCoordinator::flushBeforeExit()
{
    QCoro::Task<> finishing = PetWritingSync::finish([] { return PetWritingCoordinator::instance().inFlight(); },
                                                     [] { return PetWritingCoordinator::instance().refresh(); },
                                                     [] { return PendingSaveUtil::flushAll(); });
    co_await finishing;
}

SessionEndStep PetWritingCoordinator::prepareSessionEnd()
{
    std::optional<qint64> user = m_userId;
    if (!user) user = Account::instance().userId();
    return PetWritingTransport::closing(m_clock, m_deviceId, user);
}
