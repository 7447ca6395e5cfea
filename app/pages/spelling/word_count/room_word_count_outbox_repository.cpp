/*
 * Stores each user's outbox as JSON text under a key of its own and chains the writes and
 * deletions. The chain is just its last completer: every new operation waits for the previous tail
 * and leaves its own completer as the next one. Loading bypasses the chain and reads the store
 * directly, but the deletion of an unreadable record joins it.
 */
#include "pages/spelling/word_count/room_word_count_outbox_repository.h"

#include "core/clock.h"
#include "utils/hive_util.h"
#include "utils/log_util.h"

namespace {

// Runs `operation` once `previous` has finished, whatever its outcome, and reports its
// own outcome through `done`.
QCoro::Task<> runQueuedOutboxOperation(core::Completer<void> previous, std::function<QCoro::Task<>()> operation,
                                       core::Completer<void> done)
{
    try {
        co_await previous;
    } catch (...) {
        // The one before failed; this one runs all the same.
    }
    try {
        QCoro::Task<> running = operation();
        co_await std::move(running);
        done.complete();
    } catch (...) {
        done.fail(std::current_exception());
    }
}

} // namespace

RoomWordCountOutboxStore RoomWordCountOutboxStore::settings()
{
    RoomWordCountOutboxStore store;
    store.read = [](const QString &key) -> std::optional<QString> {
        const HiveUtil hive;
        if (!hive.containsKey(key)) return std::nullopt;
        return hive.getString(key);
    };
    store.write = [](QString key, QString text) { return HiveUtil().setString(key, text); };
    store.remove = [](QString key) { return HiveUtil().remove(key); };
    return store;
}

QString RoomWordCountOutboxRepository::storageKey(qint64 userId)
{
    return QString::fromLatin1(kKeyPrefix) + QString::number(userId);
}

RoomWordCountOutboxRepository::RoomWordCountOutboxRepository(RoomWordCountOutboxStore store) : m_store(std::move(store))
{
    // The tail starts out completed; otherwise the first operation would wait forever.
    m_writeQueueTail.complete();
}

QCoro::Task<> RoomWordCountOutboxRepository::enqueue(std::function<QCoro::Task<>()> operation)
{
    // The old tail is taken and the new one put in place before the operation starts, so an
    // operation queued in the meantime lines up behind this one.
    const core::Completer<void> previous = m_writeQueueTail;
    core::Completer<void> done;
    m_writeQueueTail = done;
    core::spawnDetached(runQueuedOutboxOperation(previous, std::move(operation), done),
                        QStringLiteral("RoomWordCountOutboxRepository"));
    return done.future();
}

QCoro::Task<> RoomWordCountOutboxRepository::save(RoomWordCountOutbox &outbox)
{
    // This is a plain function, not a coroutine: the stamp and the text are made during the call,
    // even if the task is awaited much later. Changes to `outbox` after that do not reach this
    // write.
    outbox.updatedAt = core::Clock::instance().nowMs();
    const QString key = storageKey(outbox.userId);
    const QString text = QString::fromStdString(outbox.toJson().dump());
    // The queued lambda holds copies of the function, key and text, so it needs neither this
    // repository nor the caller's outbox when its turn comes.
    auto write = m_store.write;
    return enqueue([write, key, text]() { return write(key, text); });
}

QCoro::Task<> RoomWordCountOutboxRepository::remove(qint64 userId)
{
    const QString key = storageKey(userId);
    auto erase = m_store.remove;
    return enqueue([erase, key]() { return erase(key); });
}

QCoro::Task<> RoomWordCountOutboxRepository::flush()
{
    // Waits for the tail of this moment; operations queued during the wait are not covered.
    const core::Completer<void> tail = m_writeQueueTail;
    try {
        co_await tail;
    } catch (...) {
        // Failures are the savers' to report.
    }
}

std::optional<RoomWordCountOutbox> RoomWordCountOutboxRepository::load(qint64 userId)
{
    const QString key = storageKey(userId);
    try {
        const std::optional<QString> text = m_store.read(key);
        if (!text || text->isEmpty()) return std::nullopt;
        // With exceptions switched off, broken text parses to a discarded value, which fails the
        // object check below and ends in the same handler as every other bad record.
        const core::Json json = core::Json::parse(text->toStdString(), nullptr, false);
        if (!json.is_object()) throw RoomWordCountOutboxFormatError("outbox is not a json object");
        return RoomWordCountOutbox::fromJson(json);
    } catch (const std::exception &e) {
        LogUtil::e(QStringLiteral("读取拼字房字数补报缓存失败: ") + QString::fromUtf8(e.what()),
                   QStringLiteral("RoomWordCountOutboxRepository.load"));
    }
    // Reached only after a failure, since the other paths have returned. The deletion runs
    // detached because `load` answers without waiting.
    core::spawnDetached(remove(userId), QStringLiteral("RoomWordCountOutboxRepository.load"));
    return std::nullopt;
}
