/*
 * Keeps the app lock password in the settings store as a salted hash record and checks entered
 * sequences against it. Reading goes through appLockStoredRecord(), which rejects malformed text
 * and converts older plain lists; recordMatches() then repeats the hash with the salt and rounds
 * found in the record. A fast record that matches is stored again in the slow form. Setting one
 * kind of password blanks the other and saves the chosen type. Nothing is cached here, so the
 * store is the only state.
 */
#include "data/app_lock/app_lock_util.h"

#include "core/async.h"
#include "core/worker_task.h"
#include "utils/hive_util.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace {

QString appLockKey(const char *key)
{
    return QString::fromLatin1(key);
}

// The hash of the fast form: a single SHA-256 over the salt and then the text. Changing the order
// or the text would stop existing fast records from matching.
QByteArray appLockDigest(const QByteArray &salt, const QList<int> &sequence)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(salt);
    hash.addData(AppLockUtil::canonicalText(sequence).toUtf8());
    return hash.result();
}

// The hash of the slow form. The caller gives the rounds: kIterations for a new record, the
// record's own number for a check, so records made with another number still open.
QByteArray appLockDerivedKey(const QByteArray &salt, const QList<int> &sequence, int iterations)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, AppLockUtil::canonicalText(sequence).toUtf8(),
                                              salt, iterations, AppLockUtil::kKeyBytes);
}

QByteArray appLockFreshSalt()
{
    // Both record forms demand 32 hex digits of salt, which is 16 bytes or four of these words.
    // Another size would produce records that isValidRecord() rejects.
    quint32 words[AppLockUtil::kSaltBytes / sizeof(quint32)];
    QRandomGenerator::system()->fillRange(words); // the system's secure source
    return QByteArray(reinterpret_cast<const char *>(words), AppLockUtil::kSaltBytes);
}

const QRegularExpression &appLockSlowForm()
{
    // The groups are rounds, salt and key. Eight digits at most keep the rounds within an int.
    static const QRegularExpression form(QStringLiteral("^pbkdf2-sha256\\$([1-9][0-9]{0,7})\\$([0-9a-f]{32})\\$([0-9a-f]{64})$"));
    return form;
}

const QRegularExpression &appLockFastForm()
{
    static const QRegularExpression form(QStringLiteral("^[0-9a-f]{32}:[0-9a-f]{64}$"));
    return form;
}

// A record in the fast form of an earlier release that `sequence` just unlocked is
// written again in the slow form (the store's mirror holds it at once).
void appLockUpgradeRecord(const char *key, const QString &record, const QList<int> &sequence)
{
    // The rewrite has to happen at a successful unlock, because the slow form needs the sequence
    // and the fast hash cannot be turned back into it.
    if (!AppLockUtil::isFastRecord(record) || !HiveUtil::isOpen()) return;
    core::spawnDetached(HiveUtil().setString(QString::fromLatin1(key), AppLockUtil::makeRecord(sequence)),
                        QStringLiteral("AppLockUtil.upgradeRecord"));
}

// Equal lengths are compared byte by byte without an early exit, so the time taken
// tells nothing about how much of a guess was right.
bool appLockSameBytes(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size()) return false;
    unsigned char difference = 0;
    // A differing bit stays set in the accumulator: 5A against 5B leaves 01, and later equal bytes
    // cannot clear it.
    for (qsizetype i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

// The stored record of `key`, or empty. A plain integer list of an earlier release is
// hashed into a record and written back under the same key before it is used.
QString appLockStoredRecord(const char *key)
{
    if (!HiveUtil::isOpen()) return {};
    const QString name = appLockKey(key);
    const std::optional<HiveValue> stored = HiveUtil().value(name);
    if (!stored) return {};
    if (stored->type() == HiveValue::Type::String) {
        const QString record = std::get<QString>(stored->storage());
        return AppLockUtil::isValidRecord(record) ? record : QString();
    }
    if (stored->type() != HiveValue::Type::IntList) return {};
    // Refers into `stored`, which therefore has to live until the list has been read.
    const QList<qint64> &plain = std::get<QList<qint64>>(stored->storage());
    if (plain.isEmpty()) return {};
    QList<int> sequence;
    for (qint64 value : plain) {
        if (value < 0 || value > 9) return {}; // no digit and no pad point: not a password
        sequence << int(value);
    }
    // This derivation runs on the calling thread, so the first read of an old list is slower than
    // later ones, which find a string.
    const QString record = AppLockUtil::makeRecord(sequence);
    // The store's mirror holds the record at once; the write completes in the background.
    core::spawnDetached(HiveUtil().setString(name, record), QStringLiteral("AppLockUtil.upgradeRecord"));
    return record;
}

// A new record of `sequence`, derived on a worker.
QCoro::Task<QString> appLockRecordInWorker(QList<int> sequence)
{
    return core::computeInWorker<QString>([sequence] { return AppLockUtil::makeRecord(sequence); },
                                          "AppLockUtil.makeRecord");
}

// Whether `sequence` opens the stored record of `key`; a record of an earlier release
// that it opens is stored again in the slow form. Both derivations run on a worker.
QCoro::Task<bool> appLockVerifyInWorker(const char *key, QList<int> sequence)
{
    // The store is read here and written after the await; the worker gets only copies of the
    // record and the sequence.
    const QString record = appLockStoredRecord(key);
    if (record.isEmpty()) co_return false;
    bool matches = false;
    QString upgraded;
    // The worker writes to these locals by reference, so the task must be awaited before this
    // coroutine ends.
    QCoro::Task<void> checking = core::runInWorker(
        [&matches, &upgraded, record, sequence] {
            matches = AppLockUtil::recordMatches(record, sequence);
            if (matches && AppLockUtil::isFastRecord(record)) upgraded = AppLockUtil::makeRecord(sequence);
        },
        "AppLockUtil.verify");
    co_await std::move(checking);
    // Checked again because the store may have been closed while the worker ran.
    if (matches && !upgraded.isEmpty() && HiveUtil::isOpen())
        core::spawnDetached(HiveUtil().setString(appLockKey(key), upgraded), QStringLiteral("AppLockUtil.upgradeRecord"));
    co_return matches;
}

// Writes one pair after another, each finished before the next begins, so the order of the list is
// the order in the store. An exception leaves the remaining pairs unwritten.
QCoro::Task<> appLockStoreAll(QList<QPair<QString, QString>> writes)
{
    const HiveUtil hive;
    for (const auto &write : writes) {
        QCoro::Task<> storing = hive.setString(write.first, write.second);
        co_await std::move(storing);
    }
}

} // namespace

// The saved choice counts only if its record exists; otherwise whichever record exists decides,
// gesture first. With "digit" saved and just a gesture record present, the result is gesture.
AppLockType AppLockUtil::type()
{
    const QString chosen = HiveUtil::isOpen() ? HiveUtil().preferenceString(appLockKey(kTypeKey)) : QString();
    const bool gesture = hasGesturePassword();
    const bool digit = hasDigitPassword();
    if (chosen == QLatin1String("gesture") && gesture) return AppLockType::gesture;
    if (chosen == QLatin1String("digit") && digit) return AppLockType::digit;
    if (gesture) return AppLockType::gesture;
    if (digit) return AppLockType::digit;
    return AppLockType::none;
}

QString AppLockUtil::statusText()
{
    return statusText(type());
}

QString AppLockUtil::statusText(AppLockType type)
{
    switch (type) {
    case AppLockType::gesture: return QStringLiteral("手势密码");
    case AppLockType::digit: return QStringLiteral("6位数字密码");
    case AppLockType::none: break;
    }
    return QStringLiteral("未开启");
}

bool AppLockUtil::hasDigitPassword()
{
    return !digitPassword().isEmpty();
}

bool AppLockUtil::hasGesturePassword()
{
    return !gesturePassword().isEmpty();
}

// Returns the hash record and not the digits, or empty text when there is no usable one. Reading
// can also trigger the conversion of an older list.
QString AppLockUtil::digitPassword()
{
    return appLockStoredRecord(kDigitKey);
}

QString AppLockUtil::gesturePassword()
{
    return appLockStoredRecord(kGestureKey);
}

QCoro::Task<> AppLockUtil::setDigitPassword(QList<int> sequence)
{
    QCoro::Task<QString> deriving = appLockRecordInWorker(sequence);
    const QString record = co_await std::move(deriving);
    // The new record goes first and the type last, so a lock remains if the writes stop midway.
    // Coming from a gesture, after the first write type() still answers gesture; after the second
    // the gesture record is blank and it falls back to digit.
    QCoro::Task<> storing = appLockStoreAll({{appLockKey(kDigitKey), record},
                                             {appLockKey(kGestureKey), QString()},
                                             {appLockKey(kTypeKey), QStringLiteral("digit")}});
    co_await std::move(storing);
}

QCoro::Task<> AppLockUtil::setGesturePassword(QList<int> sequence)
{
    QCoro::Task<QString> deriving = appLockRecordInWorker(sequence);
    const QString record = co_await std::move(deriving);
    QCoro::Task<> storing = appLockStoreAll({{appLockKey(kGestureKey), record},
                                             {appLockKey(kDigitKey), QString()},
                                             {appLockKey(kTypeKey), QStringLiteral("gesture")}});
    co_await std::move(storing);
}

QCoro::Task<> AppLockUtil::clear()
{
    // Once both records are blank type() already answers none, whatever choice is still saved.
    QCoro::Task<> storing = appLockStoreAll({{appLockKey(kGestureKey), QString()},
                                             {appLockKey(kDigitKey), QString()},
                                             {appLockKey(kTypeKey), QStringLiteral("none")}});
    co_await std::move(storing);
}

// Does the derivation on the calling thread, including the one for an upgrade;
// verifyDigitPasswordInWorker() gives the same answer without blocking it.
bool AppLockUtil::verifyDigitPassword(const QList<int> &sequence)
{
    const QString record = digitPassword();
    if (record.isEmpty() || !recordMatches(record, sequence)) return false;
    appLockUpgradeRecord(kDigitKey, record, sequence);
    return true;
}

bool AppLockUtil::verifyGesturePassword(const QList<int> &sequence)
{
    const QString record = gesturePassword();
    if (record.isEmpty() || !recordMatches(record, sequence)) return false;
    appLockUpgradeRecord(kGestureKey, record, sequence);
    return true;
}

QCoro::Task<bool> AppLockUtil::verifyDigitPasswordInWorker(QList<int> sequence)
{
    return appLockVerifyInWorker(kDigitKey, std::move(sequence));
}

QCoro::Task<bool> AppLockUtil::verifyGesturePasswordInWorker(QList<int> sequence)
{
    return appLockVerifyInWorker(kGestureKey, std::move(sequence));
}

bool AppLockUtil::isSamePassword(const QList<int> &a, const QList<int> &b)
{
    return a == b;
}

// Skips everything that is not a decimal digit, so "12-3" gives 1, 2, 3. Digits of other scripts
// count with their value. The length is not checked.
QList<int> AppLockUtil::digitTextToList(const QString &text)
{
    QList<int> digits;
    for (QChar c : text)
        if (c.isDigit()) digits << c.digitValue();
    return digits;
}

// Each call draws a new salt, so two records of the same sequence differ as text and have to be
// compared through recordMatches().
QString AppLockUtil::makeRecord(const QList<int> &sequence)
{
    const QByteArray salt = appLockFreshSalt();
    return QStringLiteral("pbkdf2-sha256$%1$").arg(kIterations) + QString::fromLatin1(salt.toHex()) + QLatin1Char('$')
           + QString::fromLatin1(appLockDerivedKey(salt, sequence, kIterations).toHex());
}

QString AppLockUtil::_makeFastRecord(const QList<int> &sequence)
{
    const QByteArray salt = appLockFreshSalt();
    return QString::fromLatin1(salt.toHex()) + QLatin1Char(':') + QString::fromLatin1(appLockDigest(salt, sequence).toHex());
}

bool AppLockUtil::isFastRecord(const QString &record)
{
    return appLockFastForm().match(record).hasMatch();
}

// Both limits are inclusive. The rounds come from stored text and set the cost of a check, so a
// number outside the range is refused before any derivation runs.
bool AppLockUtil::isValidRecord(const QString &record)
{
    if (isFastRecord(record)) return true;
    const QRegularExpressionMatch slow = appLockSlowForm().match(record);
    if (!slow.hasMatch()) return false;
    const int rounds = slow.captured(1).toInt();
    return rounds >= kMinIterations && rounds <= kMaxIterations;
}

bool AppLockUtil::recordMatches(const QString &record, const QList<int> &sequence)
{
    if (!isValidRecord(record)) return false;
    if (isFastRecord(record)) {
        // The salt fills positions 0 to 31, the colon is at 32 and the hash starts at 33.
        const QByteArray salt = QByteArray::fromHex(record.left(32).toLatin1());
        const QByteArray expected = QByteArray::fromHex(record.mid(33).toLatin1());
        return appLockSameBytes(appLockDigest(salt, sequence), expected);
    }
    const QRegularExpressionMatch slow = appLockSlowForm().match(record);
    const QByteArray salt = QByteArray::fromHex(slow.captured(2).toLatin1());
    const QByteArray expected = QByteArray::fromHex(slow.captured(3).toLatin1());
    // Uses the rounds from the record and not kIterations, or records would stop matching as soon
    // as that constant changed.
    return appLockSameBytes(appLockDerivedKey(salt, sequence, slow.captured(1).toInt()), expected);
}

// The commas keep the values apart: 1, 12 gives "1,12" and 11, 2 gives "11,2", where plain joining
// would give "112" for both. Stored records depend on this exact text.
QString AppLockUtil::canonicalText(const QList<int> &sequence)
{
    QStringList parts;
    parts.reserve(sequence.size());
    for (int value : sequence) parts << QString::number(value);
    return parts.join(QLatin1Char(','));
}
