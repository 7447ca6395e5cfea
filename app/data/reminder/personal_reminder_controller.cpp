/*
 * Holds the unread message counts and the number of tasks with a red dot for the signed-in
 * session. Two ReminderSource objects keep the values; this class gives them loaders and session
 * checks, and clears them when the session changes. Bus events lead to syncSession or
 * invalidateTasks, and Qt signals tell listeners of the result. Each beginMessageRead needs its
 * finishMessageRead, because a pending read holds back message refreshes until it is finished or
 * the session is lost.
 */
#include "data/reminder/personal_reminder_controller.h"

#include "data/account/account.h"
#include "data/http/api.h"
#include "data/http/http.h"
#include "data/local/writer_session.h"
#include "entity/http/response_entity.h"
#include "event/app_events.h"
#include "event/event_bus.h"
#include "event/token_invalid_event.h"

#include "core/singletons.h"

#include <algorithm>
#include <limits>

namespace {

// Writing-room packets after which the reward tasks may have moved on.
constexpr int kReminderRoomTaskPacketA = 2003;
constexpr int kReminderRoomTaskPacketB = 2006;

// The slot holds one strong reference; callers of instancePtr can keep a controller alive after a
// reset has emptied it.
std::shared_ptr<PersonalReminderController> &personalReminderSlot()
{
    static std::shared_ptr<PersonalReminderController> controller;
    return controller;
}

const bool kPersonalReminderReset = core::registerSingletonReset([] { personalReminderSlot().reset(); });

// A count as the service may send it: a number or a text of one. Anything else, a
// negative or one beyond an int is none.
std::optional<int> parseReminderCount(const core::Json &value)
{
    // Numbers go through their text so that both forms meet the same checks: 7, "7" and " 7 " all
    // give 7. An unsigned number beyond qint64 then fails to parse instead of wrapping to a
    // negative. A floating 7.0 is refused by type.
    QString text;
    if (value.is_string()) text = QString::fromStdString(value.get<std::string>());
    else if (value.is_number_integer()) text = QString::fromStdString(value.dump());
    else return std::nullopt;
    bool ok = false;
    const qint64 parsed = text.trimmed().toLongLong(&ok);
    if (!ok || parsed < 0 || parsed > std::numeric_limits<int>::max()) return std::nullopt;
    return int(parsed);
}

// Captures the session at the time of the request and returns the reply unjudged; the parse
// functions decide whether it is usable.
QCoro::Task<ResponseEntity> requestReminderEndpoint(API api, std::shared_ptr<CancelToken> token)
{
    HttpRequest request{WriterSession::capture()};
    request.cancelToken = std::move(token);
    QCoro::Task<ResponseEntity> sending = Http::instance().request(std::move(api), std::move(request));
    ResponseEntity reply = co_await std::move(sending);
    co_return reply;
}

// An empty optional means no usable answer, which is different from counts of zero.
QCoro::Task<std::optional<MessageCounts>> loadReminderMessageCounts(std::shared_ptr<CancelToken> token)
{
    QCoro::Task<ResponseEntity> sending = requestReminderEndpoint(API::getCircleMessageUnreadCounts(), token);
    const ResponseEntity reply = co_await std::move(sending);
    co_return PersonalReminderController::parseMessageCounts(reply);
}

QCoro::Task<std::optional<QList<TaskEntity>>> loadReminderTaskList(std::shared_ptr<CancelToken> token)
{
    QCoro::Task<ResponseEntity> sending = requestReminderEndpoint(API::getTaskList(), token);
    const ResponseEntity reply = co_await std::move(sending);
    co_return PersonalReminderController::parseTaskList(reply);
}

} // namespace

PersonalReminderController &PersonalReminderController::instance()
{
    return *instancePtr();
}

std::shared_ptr<PersonalReminderController> PersonalReminderController::instancePtr()
{
    auto &slot = personalReminderSlot();
    if (!slot) {
        // The sources and subscriptions are set up here rather than in the constructor, because a
        // weak handle can be taken only once a shared_ptr owns the object.
        slot = std::shared_ptr<PersonalReminderController>(new PersonalReminderController());
        // The sources reach back through a weak handle: a load may outlive a reset.
        std::weak_ptr<PersonalReminderController> weak = slot;
        ReminderSourceHooks hooks;
        hooks.sessionGeneration = [] { return Account::instance().sessionGeneration(); };
        hooks.isSessionReady = [weak] {
            const auto controller = weak.lock();
            return controller && controller->isSessionReady();
        };
        hooks.notify = [weak] {
            if (const auto controller = weak.lock()) emit controller->changed();
        };
        slot->m_messages = std::make_shared<ReminderSource<MessageCounts>>(MessageCounts{}, loadReminderMessageCounts, hooks);
        // Loads through the controller rather than a fixed request, so a loader bound later is
        // used by the next load.
        slot->m_tasks = std::make_shared<ReminderSource<int>>(
            0,
            [weak](std::shared_ptr<CancelToken> token) -> QCoro::Task<std::optional<int>> {
                // The capture is read before the first wait. From then on the local strong pointer
                // keeps the controller alive until the load ends.
                const auto controller = weak.lock();
                if (!controller) co_return std::nullopt;
                QCoro::Task<std::optional<int>> loading = controller->loadTasks(std::move(token));
                const std::optional<int> count = co_await std::move(loading);
                co_return count;
            },
            hooks);
        // Recorded before listening, so the first event is compared with the real state and an
        // unchanged session clears nothing.
        slot->m_sessionState = {slot->sessionGeneration(), slot->isSessionReady()};
        slot->listen();
    }
    return slot;
}

PersonalReminderController::PersonalReminderController() = default;
PersonalReminderController::~PersonalReminderController() = default;

// The handlers capture a bare `this`, which relies on the subscriptions being members that go away
// with the controller.
void PersonalReminderController::listen()
{
    auto add = [this](EventSubscription subscription) {
        m_subscriptions.push_back(std::make_unique<EventSubscription>(std::move(subscription)));
    };
    add(eventBus.on<AccountSessionChangedEvent>([this](const AccountSessionChangedEvent &) { syncSession(); }));
    add(eventBus.on<LogoutSuccessEvent>([this](const LogoutSuccessEvent &) { syncSession(); }));
    add(eventBus.on<AccountSessionReadyEvent>([this](const AccountSessionReadyEvent &event) {
        // A late ready event of an earlier session is ignored.
        if (event.generation == sessionGeneration()) syncSession();
    }));
    add(eventBus.on<TokenInvalidEvent>([this](const TokenInvalidEvent &event) {
        // An expired login reported by a request of an earlier session says nothing
        // about the session now in place.
        if (event.sessionGeneration != sessionGeneration()) return;
        // Remembers which session was refused. isSessionReady then stays false for this generation
        // even if Account still reports a login, and recovers once the generation number changes.
        m_invalidatedGeneration = sessionGeneration();
        syncSession();
    }));
    add(eventBus.on<UserInfoUpdatedEvent>([this](const UserInfoUpdatedEvent &) { invalidateTasks(); }));
    // Passes the generation on, so a check-in made under an earlier session does not touch the
    // present one.
    add(eventBus.on<CircleCheckInChangedEvent>(
        [this](const CircleCheckInChangedEvent &event) { invalidateTasks(event.generation); }));
    add(eventBus.on<WebSocketReceivedDataEvent>([this](const WebSocketReceivedDataEvent &event) {
        if (event.command == kReminderRoomTaskPacketA || event.command == kReminderRoomTaskPacketB) invalidateTasks();
    }));
}

qint64 PersonalReminderController::sessionGeneration() const
{
    return Account::instance().sessionGeneration();
}

// Ready needs three things: Account has finished setting up the session, a user is logged in, and
// no expired login was reported for this generation.
bool PersonalReminderController::isSessionReady() const
{
    const Account &account = Account::instance();
    if (!account.isSessionReadyNow() || !account.isLogin()) return false;
    return m_invalidatedGeneration != account.sessionGeneration();
}

bool PersonalReminderController::isCurrentSession(qint64 generation) const
{
    return isSessionReady() && generation == sessionGeneration();
}

// Compares the session with the last recorded one and does nothing when they are equal, so callers
// may run it before any work.
void PersonalReminderController::syncSession()
{
    const SessionState now{sessionGeneration(), isSessionReady()};
    if (now == m_sessionState) return;
    // Becoming ready within one generation keeps the values: (5, not ready) to (5, ready) only
    // signals, while (5, ready) to (5, not ready) or to generation 6 clears.
    if (now.generation != m_sessionState.generation || !now.ready) {
        // Dropped operations are no longer found by finishMessageRead, so their late results
        // change nothing.
        m_pendingReads.clear();
        m_messages->clear();
        m_tasks->clear();
    }
    // Stored before the signal, so a listener that calls back into syncSession finds no difference
    // and the call ends there.
    m_sessionState = now;
    emit sessionStateChanged();
}

QCoro::Task<bool> PersonalReminderController::refreshMessages(bool force)
{
    // Keeps the controller alive across the wait, even if the singleton is reset meanwhile.
    auto self = shared_from_this();
    syncSession();
    // While a read is pending the service may still count that message as unread, and a fresh load
    // would bring the old number back. The last finishMessageRead reloads instead.
    if (!m_refreshEnabled || !m_pendingReads.empty()) co_return false;
    QCoro::Task<bool> refreshing = m_messages->refresh(force);
    const bool loaded = co_await std::move(refreshing);
    co_return loaded;
}

QCoro::Task<bool> PersonalReminderController::refreshTasks(bool force)
{
    auto self = shared_from_this();
    syncSession();
    // Pending message reads do not matter here, since they change no task.
    if (!m_refreshEnabled) co_return false;
    QCoro::Task<bool> refreshing = m_tasks->refresh(force);
    const bool loaded = co_await std::move(refreshing);
    co_return loaded;
}

void PersonalReminderController::invalidateTasks(std::optional<qint64> generation)
{
    // Without an argument the current generation is taken, so only readiness is tested. Otherwise
    // an event of another session ends here.
    if (!isCurrentSession(generation.value_or(sessionGeneration()))) return;
    m_tasks->invalidate();
    ++m_taskInvalidations;
    emit taskInvalidationsChanged(m_taskInvalidations);
}

void PersonalReminderController::setRefreshEnabled(bool enabled)
{
    if (enabled == m_refreshEnabled) return;
    m_refreshEnabled = enabled;
    // Switching off marks both values stale; switching on loads nothing by itself and leaves that
    // to the next refresh.
    if (!enabled) {
        m_messages->invalidate();
        m_tasks->invalidate();
    }
}

// Replaces the task loader and returns a function that undoes just this binding. Both changes mark
// the tasks stale, since the value came from the other loader.
std::function<void()> PersonalReminderController::bindTaskLoader(TaskLoader loader)
{
    // Only the identity of this pointer matters, not its number. After bind A and bind B,
    // releasing A finds its token replaced and leaves B in place.
    auto binding = std::make_shared<int>(0);
    m_bindingToken = binding;
    m_boundTaskLoader = std::move(loader);
    m_tasks->invalidate();
    std::weak_ptr<PersonalReminderController> weak = weak_from_this();
    // Held weakly so that m_bindingToken stays the lasting owner: a replaced or released token
    // expires, and calling the release twice has no effect.
    std::weak_ptr<int> weakBinding = binding;
    return [weak, weakBinding] {
        const auto controller = weak.lock();
        const auto binding = weakBinding.lock();
        if (!controller || !binding || controller->m_bindingToken != binding) return;
        controller->m_bindingToken.reset();
        controller->m_boundTaskLoader = nullptr;
        controller->m_tasks->invalidate();
    };
}

QCoro::Task<std::optional<int>> PersonalReminderController::loadTasks(std::shared_ptr<CancelToken> token)
{
    auto self = shared_from_this();
    // The loader bound at the moment of loading answers, or the task list request.
    const TaskLoader loader = m_boundTaskLoader ? m_boundTaskLoader : TaskLoader(loadReminderTaskList);
    // `loader` is a copy, so unbinding during the wait does not destroy the function whose
    // coroutine is still running.
    QCoro::Task<std::optional<QList<TaskEntity>>> loading = loader(std::move(token));
    const std::optional<QList<TaskEntity>> tasks = co_await std::move(loading);
    // A failed load is passed on as none; counting it as 0 would look like a confirmed absence of
    // tasks.
    if (!tasks) co_return std::nullopt;
    co_return countRedDots(*tasks);
}

int PersonalReminderController::systemUnreadCount() const
{
    return m_messages->value().system;
}

int PersonalReminderController::userUnreadCount() const
{
    return m_messages->value().user;
}

// For example, -3 and 5 give 5, and 2147483647 and 1 give 2147483647.
int PersonalReminderController::addReminderCounts(int a, int b)
{
    // Counts are never negative; a sum past the int range saturates instead of wrapping.
    const qint64 sum = qint64(std::max(0, a)) + qint64(std::max(0, b));
    return int(std::min<qint64>(sum, std::numeric_limits<int>::max()));
}

int PersonalReminderController::pendingTaskCount() const
{
    return m_tasks->value();
}

// Registers a read before its request is sent. A null result means nothing was registered: the
// session is not ready, or the same message id is already pending.
std::shared_ptr<MessageReadOperation> PersonalReminderController::beginMessageRead(int type, bool all,
                                                                                   std::optional<QString> messageId)
{
    syncSession();
    if (!isSessionReady()) return nullptr;
    // Only operations with an id are compared; reads without one may overlap.
    if (messageId) {
        for (const auto &pending : m_pendingReads)
            if (pending->messageId == messageId) return nullptr;
    }
    // Counts loaded before this read no longer fit once it succeeds, so they are marked stale
    // first.
    m_messages->invalidate();
    auto operation = std::make_shared<MessageReadOperation>();
    operation->generation = sessionGeneration();
    operation->type = type;
    operation->all = all;
    operation->messageId = std::move(messageId);
    m_pendingReads.push_back(operation);
    return operation;
}

QCoro::Task<bool> PersonalReminderController::finishMessageRead(std::shared_ptr<MessageReadOperation> operation,
                                                                bool success)
{
    auto self = shared_from_this();
    const auto found = std::find(m_pendingReads.begin(), m_pendingReads.end(), operation);
    // A null operation, a second finish and one dropped by a session change all end here without
    // effect.
    if (!operation || found == m_pendingReads.end()) co_return false;
    m_pendingReads.erase(found);
    // Tested after the removal, so a stale operation does not stay behind and block refreshes.
    if (!isCurrentSession(operation->generation)) co_return false;
    // A failed read leaves the counts as they were, but still leads to the reload below.
    if (success) {
        MessageCounts next = m_messages->value();
        // Reading all gives 0. A single read turns 3 into 2 and leaves 0 at 0.
        const auto lower = [all = operation->all](int count) { return all ? 0 : std::max(0, count - 1); };
        if (operation->type == MessageReadOperation::allKinds || operation->type == MessageReadOperation::userMessages)
            next.user = lower(next.user);
        if (operation->type == MessageReadOperation::allKinds || operation->type == MessageReadOperation::systemMessages)
            next.system = lower(next.system);
        m_messages->updateConfirmed(next);
    }
    // refreshMessages would refuse while other reads are pending. With A and B open, finishing A
    // adjusts the counts and returns true; finishing B reloads them from the service.
    if (!m_pendingReads.empty()) co_return true;
    QCoro::Task<bool> reloading = refreshMessages(true);
    const bool reloaded = co_await std::move(reloading);
    co_return reloaded;
}

std::optional<MessageCounts> PersonalReminderController::parseMessageCounts(const ResponseEntity &reply)
{
    if (reply.status != 200 || !reply.data.is_object()) return std::nullopt;
    const auto user = reply.data.find("user");
    const auto system = reply.data.find("system");
    // Both counts must be present and valid. A half reply is refused as a whole rather than filled
    // with a zero.
    if (user == reply.data.end() || system == reply.data.end()) return std::nullopt;
    const std::optional<int> userCount = parseReminderCount(*user);
    const std::optional<int> systemCount = parseReminderCount(*system);
    if (!userCount || !systemCount) return std::nullopt;
    // MessageCounts takes the system count first, the reverse of the order in which they are read
    // above.
    return MessageCounts{*systemCount, *userCount};
}

std::optional<QList<TaskEntity>> PersonalReminderController::parseTaskList(const ResponseEntity &reply)
{
    if (reply.status != 200 || !reply.data.is_array()) return std::nullopt;
    QList<TaskEntity> tasks;
    for (const core::Json &item : reply.data) {
        // One entry that is not an object refuses the whole list, as skipping it could give too
        // low a count. An empty array is valid and counts as 0.
        if (!item.is_object()) return std::nullopt;
        tasks << TaskEntity::fromJson(item);
    }
    return tasks;
}

int PersonalReminderController::countRedDots(const QList<TaskEntity> &tasks)
{
    return int(std::count_if(tasks.begin(), tasks.end(), [](const TaskEntity &task) { return task.shouldShowRedDot(); }));
}
