#pragma once

// One pet action at a time, never lost. The request is written to the settings store
// ("pet.action.<userId>") before it is sent and stays there until a reply that echoes
// its request id (and action, and target) has been matched; after a lost reply, a crash
// or a restart the same request, with the same id, is sent again.
//
// PetActionStorage is per user and lives as long as the process: the pending text is
// read once and kept; writes and removals run one after another, and each compares
// the text first, so a late write never brings back a settled action.
// PetActionQueue is per session: it resolves the pending action, sharing one
// resolution among its callers.

#include "core/async.h"
#include "core/json/json.h"
#include "entity/http/response_entity.h"
#include "entity/pet/pet_action_feedback_entity.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class PetActionStorage {
public:
    using Reader = std::function<QString()>;
    using Writer = std::function<QCoro::Task<>(QString text)>;
    using Remover = std::function<QCoro::Task<>()>;

    static constexpr const char *kPendingUnconfirmed = "上次操作待确认，请刷新";

    PetActionStorage(Reader reader, Writer writer, Remover remover);

    // The pending request's text; "" when none. Read from the store on first use; a
    // stored value that is not a request is logged and read as none.
    QString pending();
    // Makes `request` the pending action and writes it. Throws "上次操作待确认，请刷新"
    // while another is pending.
    QCoro::Task<> begin(core::Json request);
    // Writes `text` when it is still the pending one: true; false when it was settled.
    QCoro::Task<bool> persist(QString text);
    // Settles `text` when it is still the pending one: the key is removed.
    QCoro::Task<> clear(QString text);

private:
    struct State;
    // Runs `operation` after every earlier one has ended.
    template<typename T>
    QCoro::Task<T> chained(std::function<QCoro::Task<T>()> operation);

    std::shared_ptr<State> m_state;
};

struct PetActionReceipt {
    core::Json reply; // the new home snapshot
    PetActionFeedbackEntity feedback;
};

class PetActionQueue {
public:
    using Send = std::function<QCoro::Task<ResponseEntity>(core::Json request)>;

    static constexpr const char *kRefusedDefault = "操作未完成，请重试";

    PetActionQueue(std::shared_ptr<PetActionStorage> storage, std::function<bool()> sessionCheck, Send send);

    const std::shared_ptr<PetActionStorage> &storage() const { return m_storage; }
    bool hasPending() const { return !m_storage->pending().isEmpty(); }

    // Settles the pending action: its receipt when the service took it; none when nothing
    // is pending or the session ended. Throws the service's message (or "操作未完成，请重试")
    // when it refused the action, and "上次操作待确认，请刷新" when the reply settled nothing.
    QCoro::Task<std::optional<PetActionReceipt>> resolve();

    // The reply's echo names this request.
    static bool echoMatches(const core::Json &echo, const core::Json &request);

private:
    static QCoro::Task<std::optional<PetActionReceipt>> run(std::shared_ptr<PetActionStorage> storage,
                                                            std::function<bool()> check, Send send);

    std::shared_ptr<PetActionStorage> m_storage;
    std::function<bool()> m_check;
    Send m_send;
    std::shared_ptr<std::optional<core::Completer<std::optional<PetActionReceipt>>>> m_inFlight;
};
