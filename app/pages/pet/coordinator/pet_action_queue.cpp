/*
 * Keeps at most one action request pending and sends it until the service either confirms or
 * rejects that very request. The storage holds the request's text in memory and in a store, and
 * runs its writes and removals one after another through a chain of turns. begin() records a
 * request, and resolve() then writes it again, sends it, checks that the reply echoes it and
 * clears it. Callers of resolve() during a run share that run's result. After a failure or an
 * unclear reply the request stays pending, so a later resolve() repeats it with the same id.
 */
#include "pages/pet/coordinator/pet_action_queue.h"

#include "pages/pet/coordinator/pet_write_turn.h"
#include "utils/log_util.h"
#include "utils/state_error.h"

// Held by shared pointer, and captured by the queued operations, so they can finish after the
// storage object is gone.
struct PetActionStorage::State {
    Reader reader;
    Writer writer;
    Remover remover;
    // No value means the store has not been read yet; an empty string means it was read and
    // nothing is pending.
    std::optional<QString> pending;
    core::Completer<void> tail;
};

namespace {

// A stored request: a JSON object with a text "requestId" and a text "action".
bool readableActionRequest(const QString &text)
{
    // With exceptions switched off, broken text parses to a discarded value, which is not an
    // object and so fails the test below.
    const core::Json json = core::Json::parse(text.toStdString(), nullptr, false);
    return json.is_object() && json.contains("requestId") && json["requestId"].is_string() && json.contains("action")
           && json["action"].is_string();
}

} // namespace

PetActionStorage::PetActionStorage(Reader reader, Writer writer, Remover remover) : m_state(std::make_shared<State>())
{
    m_state->reader = std::move(reader);
    m_state->writer = std::move(writer);
    m_state->remover = std::move(remover);
    // Starts completed so that the first operation has nothing to wait for.
    m_state->tail.complete();
}

QString PetActionStorage::pending()
{
    // The reader is asked once; later calls answer from memory. Unreadable text counts as nothing
    // pending, so begin() is free to replace it.
    if (!m_state->pending) {
        QString text = m_state->reader ? m_state->reader() : QString();
        if (!text.isEmpty() && !readableActionRequest(text)) {
            LogUtil::w(QStringLiteral("宠物待确认操作无法读取，已忽略"));
            text.clear();
        }
        m_state->pending = text;
    }
    return *m_state->pending;
}

template<typename T>
QCoro::Task<T> PetActionStorage::chained(std::function<QCoro::Task<T>()> operation)
{
    const std::shared_ptr<State> state = m_state;
    // The turn is taken before the first suspension, so operations run in the order they were
    // requested. `operation` lives in this coroutine's frame, which keeps the captures of the
    // lambda coroutine alive while it runs.
    const PetWriteTurn turn = PetWriteTurn::take(state->tail);
    core::Completer<void> mine = turn.mine;
    QCoro::Task<> waiting = petAwaitTurn(turn.previous);
    co_await waiting;
    try {
        QCoro::Task<T> running = operation();
        if constexpr (std::is_void_v<T>) {
            co_await running;
            mine.complete();
        } else {
            T value = co_await running;
            mine.complete();
            co_return value;
        }
    } catch (...) {
        // A failed operation must also end its turn, or those queued behind it would wait forever.
        mine.complete();
        throw;
    }
}

QCoro::Task<> PetActionStorage::begin(core::Json request)
{
    if (!pending().isEmpty()) throw StateError(QString::fromUtf8(kPendingUnconfirmed));
    const QString text = QString::fromStdString(request.dump());
    // Set before the write is awaited, so a second begin() is refused while the first is still
    // writing. If the write fails the text stays pending in memory, and resolve() writes it again.
    m_state->pending = text;
    QCoro::Task<bool> writing = persist(text);
    co_await writing;
}

QCoro::Task<bool> PetActionStorage::persist(QString text)
{
    const std::shared_ptr<State> state = m_state;
    std::function<QCoro::Task<bool>()> operation = [state, text]() -> QCoro::Task<bool> {
        // Checked when the turn comes, not when persist() is called: a clear() queued earlier may
        // have settled the text, and writing it now would bring it back.
        if (state->pending.value_or(QString()) != text || text.isEmpty()) co_return false;
        QCoro::Task<> writing = state->writer(text);
        co_await writing;
        co_return true;
    };
    QCoro::Task<bool> running = chained<bool>(std::move(operation));
    co_return co_await running;
}

QCoro::Task<> PetActionStorage::clear(QString text)
{
    const std::shared_ptr<State> state = m_state;
    std::function<QCoro::Task<>()> operation = [state, text]() -> QCoro::Task<> {
        // If another request has become pending, removing the store would lose that one.
        if (state->pending.value_or(QString()) != text) co_return;
        QCoro::Task<> removing = state->remover();
        co_await removing;
        // Memory is emptied after the removal succeeds. If the remover throws, the request remains
        // pending and can be resolved again.
        if (state->pending.value_or(QString()) == text) state->pending = QString();
    };
    QCoro::Task<> running = chained<void>(std::move(operation));
    co_await running;
}

PetActionQueue::PetActionQueue(std::shared_ptr<PetActionStorage> storage, std::function<bool()> sessionCheck, Send send)
    : m_storage(std::move(storage)), m_check(std::move(sessionCheck)), m_send(std::move(send)),
      m_inFlight(std::make_shared<std::optional<core::Completer<std::optional<PetActionReceipt>>>>())
{
}

bool PetActionQueue::echoMatches(const core::Json &echo, const core::Json &request)
{
    if (!echo.is_object() || !request.is_object()) return false;
    for (const char *key : {"requestId", "action"}) {
        if (!echo.contains(key) || !request.contains(key) || echo[key] != request[key]) return false;
    }
    // The target is compared when the request names one. A request without it accepts an echo that
    // carries one.
    if (request.contains("targetUserId") && (!echo.contains("targetUserId") || echo["targetUserId"] != request["targetUserId"]))
        return false;
    return true;
}

QCoro::Task<std::optional<PetActionReceipt>> PetActionQueue::resolve()
{
    if (!m_check() || m_storage->pending().isEmpty()) co_return std::nullopt;
    auto slot = m_inFlight;
    core::Completer<std::optional<PetActionReceipt>> running;
    if (*slot) {
        running = **slot;
    } else {
        *slot = running;
        // The coroutine's inputs are parameters, not captures: parameters are kept in its frame,
        // while the lambda object is destroyed at the end of this block.
        auto driving = [](QCoro::Task<std::optional<PetActionReceipt>> work,
                          core::Completer<std::optional<PetActionReceipt>> done,
                          std::shared_ptr<std::optional<core::Completer<std::optional<PetActionReceipt>>>> slot)
            -> QCoro::Task<> {
            try {
                std::optional<PetActionReceipt> receipt = co_await std::move(work);
                // Emptied before the waiters are woken, so one that calls resolve() again at once
                // starts a new run instead of joining the finished one.
                slot->reset();
                done.complete(std::move(receipt));
            } catch (...) {
                slot->reset();
                done.fail(std::current_exception());
            }
        };
        core::spawnDetached(driving(run(m_storage, m_check, m_send), running, slot),
                            QStringLiteral("PetActionQueue.resolve"));
    }
    co_return co_await running;
}

QCoro::Task<std::optional<PetActionReceipt>> PetActionQueue::run(std::shared_ptr<PetActionStorage> storage,
                                                                 std::function<bool()> check, Send send)
{
    const QString text = storage->pending();
    if (text.isEmpty()) co_return std::nullopt;
    // Waits behind any write still queued by begin() and makes sure the request is stored before
    // it is sent, so a restart in between can still find it.
    QCoro::Task<bool> persisting = storage->persist(text);
    const bool persisted = co_await persisting;
    if (!persisted) co_return std::nullopt; // settled meanwhile
    if (!check()) co_return std::nullopt;
    const core::Json request = core::Json::parse(text.toStdString(), nullptr, false);
    QCoro::Task<ResponseEntity> sending = send(request);
    const ResponseEntity reply = co_await sending;
    // Asked again after the wait, since the answer may have changed. Returning here leaves the
    // request pending.
    if (!check()) co_return std::nullopt;

    if (reply.status == 200 && reply.data.is_object() && reply.data.contains("actionFeedback")
        && echoMatches(reply.data["actionFeedback"], request)) {
        // The service took this very request: it is settled whatever else the reply holds.
        // Sending it again would only bring back the same answer, so a feedback that does
        // not read is replaced by the bare echo, and the snapshot is the caller's to take.
        std::optional<PetActionReceipt> receipt;
        try {
            receipt = PetActionReceipt{reply.data, PetActionFeedbackEntity::fromJson(reply.data["actionFeedback"])};
        } catch (const std::exception &e) {
            LogUtil::w(QStringLiteral("宠物操作结果无法读取，按已完成处理: ") + QString::fromUtf8(e.what()));
            PetActionFeedbackEntity bare;
            bare.requestId = QString::fromStdString(request["requestId"].get<std::string>());
            bare.action = QString::fromStdString(request["action"].get<std::string>());
            receipt = PetActionReceipt{reply.data, bare};
        }
        // Cleared before the next check, because the request is settled even if the result may no
        // longer be handed over.
        QCoro::Task<> clearing = storage->clear(text);
        co_await clearing;
        if (!check()) co_return std::nullopt;
        co_return receipt;
    }
    // A rejection settles the request too, but only with the matching echo; a plain 400 falls
    // through and leaves it pending.
    if (reply.failureKind == HttpFailureKind::none && reply.status == 400 && reply.data.is_object()
        && reply.data.contains("actionRejected") && echoMatches(reply.data["actionRejected"], request)) {
        QCoro::Task<> clearing = storage->clear(text);
        co_await clearing;
        throw StateError(reply.message.isEmpty() ? QString::fromUtf8(kRefusedDefault) : reply.message);
    }
    // Reached for failed sends, other statuses and echoes of a different request. Nothing is
    // cleared, so begin() goes on refusing new requests until this one is settled.
    throw StateError(QString::fromUtf8(PetActionStorage::kPendingUnconfirmed));
}
