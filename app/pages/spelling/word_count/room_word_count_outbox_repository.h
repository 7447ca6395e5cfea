#pragma once

// Reads and writes the room word-count outbox of a user in the settings store, under
// "roomWordCountOutboxV2:<userId>". Writes and deletions go through one serial queue:
// each starts once the one before it has finished (successfully or not), so the stored
// record follows the order of the saves; the caller's result completes when its own
// operation is on disk (or failed). Reading is direct and never queued.

#include "core/async.h"
#include "pages/spelling/word_count/room_word_count_outbox.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// Where the outbox is kept: the settings store unless a test puts in another.
struct RoomWordCountOutboxStore {
    // The stored text; none when the key is absent. Throws when the value is no text.
    std::function<std::optional<QString>(const QString &key)> read;
    std::function<QCoro::Task<>(QString key, QString text)> write;
    std::function<QCoro::Task<>(QString key)> remove;

    static RoomWordCountOutboxStore settings();
};

class RoomWordCountOutboxRepository {
public:
    static constexpr const char *kKeyPrefix = "roomWordCountOutboxV2:";
    static QString storageKey(qint64 userId);

    explicit RoomWordCountOutboxRepository(RoomWordCountOutboxStore store = RoomWordCountOutboxStore::settings());

    // Stamps `outbox.updatedAt` now, takes its text at once and queues writing it.
    QCoro::Task<> save(RoomWordCountOutbox &outbox);
    // Queues removing the user's record.
    QCoro::Task<> remove(qint64 userId);
    // Completes when every operation queued so far has finished (failures ignored).
    QCoro::Task<> flush();
    // The stored outbox, or none. A record that cannot be read is logged
    // ("读取拼字房字数补报缓存失败: …"), its key deleted, and the answer is none.
    std::optional<RoomWordCountOutbox> load(qint64 userId);

private:
    QCoro::Task<> enqueue(std::function<QCoro::Task<>()> operation);

    RoomWordCountOutboxStore m_store;
    core::Completer<void> m_writeQueueTail;
};
