#pragma once

// The application's lock: which kind the author chose and the stored passwords, in the
// settings store ("appLockType", "digitPassword", "gesturePassword").
//
// A password is a short sequence of small integers (six digits, or the pad points of a
// gesture in joining order): a million possibilities at most, so a record must be slow to
// test. It is never stored: a record holds a fresh random salt and a key derived from
// "n,n,…" with PBKDF2-HMAC-SHA256 over kIterations rounds, some 100 ms per check
// ("pbkdf2-sha256$<rounds>$<32 hex salt>$<64 hex key>"). Records of earlier releases (one
// SHA-256 of salt + text, "<32 hex>:<64 hex>", or a plain integer list) are still read,
// and a salted digest is written again in the slow form on its next successful unlock.
// Nothing here logs a password, a record or a digest.

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

// The lock the author may put on the application. Everything after `none` is a lock.
enum class AppLockType { none, gesture, digit };

class AppLockUtil {
public:
    static constexpr const char *kTypeKey = "appLockType";
    static constexpr const char *kDigitKey = "digitPassword";
    static constexpr const char *kGestureKey = "gesturePassword";
    static constexpr int kSaltBytes = 16;
    static constexpr int kKeyBytes = 32;
    // Rounds of a new record: about 100 ms of one core per check (Qt's PBKDF2 takes some
    // 2 µs a round).
    static constexpr int kIterations = 50'000;
    // Rounds a stored record may name: fewer is no protection, more would hold the
    // unlock for minutes.
    static constexpr int kMinIterations = 10'000;
    static constexpr int kMaxIterations = 10'000'000;

    // The chosen kind when its record is stored, else whichever record is stored
    // (gesture first), else none.
    static AppLockType type();
    static bool isEnabled() { return type() != AppLockType::none; }
    // "未开启", "手势密码" or "6位数字密码".
    static QString statusText();
    static QString statusText(AppLockType type);

    static bool hasDigitPassword();
    static bool hasGesturePassword();
    // The stored record (empty when none).
    static QString digitPassword();
    static QString gesturePassword();

    // Stores the record of `sequence` (derived on a worker), empties the other kind, then
    // stores the kind.
    static QCoro::Task<> setDigitPassword(QList<int> sequence);
    static QCoro::Task<> setGesturePassword(QList<int> sequence);
    // Empties both records, then stores "none".
    static QCoro::Task<> clear();

    // A record is stored for the kind and `sequence` matches it (compared in constant time).
    // A match of a record in an earlier, fast form stores it again in the slow form.
    static bool verifyDigitPassword(const QList<int> &sequence);
    static bool verifyGesturePassword(const QList<int> &sequence);
    // The same check with the slow key derivation (and the slow form of an upgraded
    // record) computed on a worker, so the screen stays live while it runs.
    static QCoro::Task<bool> verifyDigitPasswordInWorker(QList<int> sequence);
    static QCoro::Task<bool> verifyGesturePasswordInWorker(QList<int> sequence);

    static bool isSamePassword(const QList<int> &a, const QList<int> &b);
    // Each character as a decimal digit, in order.
    static QList<int> digitTextToList(const QString &text);

    // ---- the record format ----
    // A new record of `sequence` with a fresh salt, in the slow form.
    static QString makeRecord(const QList<int> &sequence);
    // Either form.
    static bool isValidRecord(const QString &record);
    // A record of an earlier release: one SHA-256 of salt + text.
    static bool isFastRecord(const QString &record);
    static bool recordMatches(const QString &record, const QList<int> &sequence);
    // The record of an earlier release's form (tests and the upgrade of old records).
    static QString _makeFastRecord(const QList<int> &sequence);
    // "1,2,3".
    static QString canonicalText(const QList<int> &sequence);
};
