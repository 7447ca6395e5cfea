/*
 * Keeps one pending operation per user, kind and item as JSON text in the settings store. A caller
 * builds a record with `create`, hands it to `save`, gets it back through `read` and drops it with
 * `clear` or `clearAfterAnswer`; these four storage calls go through `key`, so they agree on where
 * a record lives. The store object holds no records itself, only the optional test writer.
 * `resolveYouthRegistrationResumeState` then turns a record that was read into the starting state
 * of a form.
 */
#include "pages/youth/data/youth_pending_operation_store.h"

#include "core/clock.h"
#include "core/singletons.h"
#include "data/account/account.h"
#include "utils/hive_util.h"
#include "utils/log_util.h"

#include <QUuid>

namespace {

// The static flag registers the reset on the first call only. After a reset the slot is empty and
// `instance` builds a new store, so a writer set for a test does not outlive it.
std::unique_ptr<YouthPendingOperationStore> &youthPendingSlot()
{
    static std::unique_ptr<YouthPendingOperationStore> slot;
    static const bool registered = core::registerSingletonReset([] { youthPendingSlot().reset(); });
    Q_UNUSED(registered);
    return slot;
}

QString youthPendingText(const core::Json &value)
{
    if (value.is_string()) return QString::fromStdString(value.get<std::string>());
    // Integers are tested before numbers in general, because `is_number` is true for them too and
    // a double would round large ones. A stored 42 becomes "42"; null, arrays and objects fall
    // through to the empty text, which `fromJson` rejects.
    if (value.is_number_integer()) return QString::number(value.get<qint64>());
    if (value.is_number()) return QString::number(value.get<double>());
    if (value.is_boolean()) return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    return {};
}

} // namespace

core::Json YouthPendingOperation::toJson() const
{
    core::Json json = core::Json::object();
    json["requestNo"] = requestNo.toStdString();
    json["answers"] = answers.is_object() ? answers : core::Json::object();
    json["createdAt"] = createdAt.toLocalTime().toString(Qt::ISODateWithMs).toStdString();
    return json;
}

std::optional<YouthPendingOperation> YouthPendingOperation::fromJson(const core::Json &json)
{
    if (!json.is_object()) return std::nullopt;
    YouthPendingOperation operation;
    const auto requestNo = json.find("requestNo");
    if (requestNo != json.end()) operation.requestNo = youthPendingText(*requestNo).trimmed();
    const auto created = json.find("createdAt");
    if (created != json.end() && created->is_string())
        operation.createdAt = QDateTime::fromString(QString::fromStdString(created->get<std::string>()), Qt::ISODateWithMs);
    // Number and date are both required: without the number nothing can be confirmed, and without
    // the date `read` could not work out an age. Answers are optional, and a missing or non-object
    // value leaves the empty object.
    if (operation.requestNo.isEmpty() || !operation.createdAt.isValid()) return std::nullopt;
    const auto answers = json.find("answers");
    if (answers != json.end() && answers->is_object()) operation.answers = *answers;
    return operation;
}

YouthPendingOperationStore &YouthPendingOperationStore::instance()
{
    auto &slot = youthPendingSlot();
    if (!slot) slot.reset(new YouthPendingOperationStore());
    return *slot;
}

YouthPendingOperation YouthPendingOperationStore::create(core::Json answers) const
{
    YouthPendingOperation operation;
    operation.requestNo = QStringLiteral("app-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    operation.answers = answers.is_object() ? std::move(answers) : core::Json::object();
    operation.createdAt = core::Clock::instance().now().toLocalTime();
    return operation;
}

// The account is asked anew on each call. When the login may change between `save` and `clear`,
// pass the same id to both, or they can address different users' records.
std::optional<qint64> YouthPendingOperationStore::userOr(std::optional<qint64> userId)
{
    if (userId) return userId;
    return Account::instance().userId();
}

std::optional<QString> YouthPendingOperationStore::key(const QString &kind, qint64 id, std::optional<qint64> userId)
{
    if (!userId || id < 1) return std::nullopt;
    if (kind != QLatin1String(kClaim) && kind != QLatin1String(kRegistration)) return std::nullopt;
    // User 7 claiming item 42 gives "youthHomePendingOperation:7:claim:42". `kind` has been
    // checked against the two constants by now, so it cannot contain a % marker that the last
    // `arg` would fill. Changing this format orphans the records already stored.
    return QStringLiteral("%1:%2:%3:%4").arg(QLatin1String(kKeyPrefix)).arg(*userId).arg(kind).arg(id);
}

QCoro::Task<std::optional<YouthPendingOperation>> YouthPendingOperationStore::read(qint64 id, QString kind,
                                                                                   std::optional<qint64> userId) const
{
    const std::optional<QString> k = key(kind, id, userOr(userId));
    if (!k) co_return std::nullopt;
    const std::optional<HiveValue> stored = HiveUtil().value(*k);
    if (!stored) co_return std::nullopt;
    QString text;
    // A stored value of another type leaves `text` empty and is deleted below like any unreadable
    // record.
    if (const auto *held = std::get_if<QString>(&stored->storage())) text = *held;
    std::optional<YouthPendingOperation> operation;
    if (!text.isEmpty()) {
        // With exceptions turned off, broken JSON comes back as a discarded value instead of
        // throwing out of the read.
        const core::Json json = core::Json::parse(text.toStdString(), nullptr, false);
        if (!json.is_discarded()) operation = YouthPendingOperation::fromJson(json);
    }
    if (operation) {
        const qint64 ageMs = operation->createdAt.msecsTo(core::Clock::instance().now());
        // The limit is 604800 * 1000 = 604800000 ms, and a record of exactly that age is still
        // returned. A future date gives a negative age, which passes too.
        if (ageMs <= kMaxAgeSeconds * 1000) co_return operation;
    }
    // Unreadable or too old: it can never be confirmed again.
    try {
        QCoro::Task<> removing = HiveUtil().remove(*k);
        co_await std::move(removing);
    } catch (const std::exception &e) {
        LogUtil::w(QStringLiteral("YouthPendingOperation: an unusable record was not deleted: ") + QString::fromUtf8(e.what()));
    }
    co_return std::nullopt;
}

// The arguments are taken by value because the coroutine can outlive the caller's variables while
// it waits. Without a key it completes without writing anything.
QCoro::Task<> YouthPendingOperationStore::save(qint64 id, YouthPendingOperation operation, QString kind,
                                               std::optional<qint64> userId) const
{
    const std::optional<QString> k = key(kind, id, userOr(userId));
    if (!k) co_return;
    const QString text = QString::fromStdString(operation.toJson().dump());
    if (m_writer) {
        // The copy lives in the coroutine's frame, so the writer and whatever it captured last
        // until the write ends, even if `setWriterForTesting` replaces the member meanwhile.
        const Writer writer = m_writer;
        QCoro::Task<> writing = writer(*k, text);
        co_await std::move(writing);
        co_return;
    }
    QCoro::Task<> writing = HiveUtil().setString(*k, text);
    co_await std::move(writing);
}

QCoro::Task<> YouthPendingOperationStore::clear(qint64 id, QString kind, std::optional<qint64> userId) const
{
    const std::optional<QString> k = key(kind, id, userOr(userId));
    if (!k) co_return;
    QCoro::Task<> removing = HiveUtil().remove(*k);
    co_await std::move(removing);
}

QCoro::Task<> YouthPendingOperationStore::clearAfterAnswer(qint64 id, QString kind, std::optional<qint64> userId) const
{
    try {
        // `kind` is copied rather than moved here, since both log messages below still need it.
        QCoro::Task<> clearing = clear(id, kind, userId);
        co_await std::move(clearing);
    } catch (const std::exception &e) {
        LogUtil::w(QStringLiteral("YouthPendingOperation: an answered %1 was not cleared: %2").arg(kind, QString::fromUtf8(e.what())));
    } catch (...) {
        LogUtil::w(QStringLiteral("YouthPendingOperation: an answered %1 was not cleared").arg(kind));
    }
}

void YouthPendingOperationStore::setWriterForTesting(Writer writer)
{
    m_writer = std::move(writer);
}

YouthRegistrationResumeState resolveYouthRegistrationResumeState(std::optional<qint64> userId, const core::Json &answers,
                                                                 bool dirty,
                                                                 const std::optional<YouthPendingOperation> &pending,
                                                                 std::optional<qint64> loadedUserId)
{
    // The held record is checked first, so its answers win even when the form was loaded for
    // another user.
    if (pending) return {pending->answers.is_object() ? pending->answers : core::Json::object(), false};
    // A form loaded for user 5 starts empty for user 7, and also when nobody is logged in now, as
    // an absent id differs from 5. With no earlier load there is nothing to compare and the
    // answers are kept.
    if (loadedUserId && loadedUserId != userId) return {core::Json::object(), false};
    return {answers.is_object() ? answers : core::Json::object(), dirty};
}
