#pragma once

// The application's lock: which kind the author chose and the stored passwords, in the
// settings store ("appLockType", "digitPassword", "gesturePassword").
//
// A password is a short sequence of small integers (six digits, or the pad points of a
// gesture in joining order). It is never stored: a record holds a fresh random salt and
// the SHA-256 digest of salt + "n,n,…" ("<32 hex>:<64 hex>"). A plain integer list left
// by an earlier release is turned into a record the first time it is read. Nothing here
// logs a password, a record or a digest.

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

    // Stores the record of `sequence`, empties the other kind, then stores the kind.
    static QCoro::Task<> setDigitPassword(QList<int> sequence);
    static QCoro::Task<> setGesturePassword(QList<int> sequence);
    // Empties both records, then stores "none".
    static QCoro::Task<> clear();

    // A record is stored for the kind and `sequence` matches it (compared in constant time).
    static bool verifyDigitPassword(const QList<int> &sequence);
    static bool verifyGesturePassword(const QList<int> &sequence);

    static bool isSamePassword(const QList<int> &a, const QList<int> &b);
    // Each character as a decimal digit, in order.
    static QList<int> digitTextToList(const QString &text);

    // ---- the record format ----
    // A new record of `sequence` with a fresh salt.
    static QString makeRecord(const QList<int> &sequence);
    static bool isValidRecord(const QString &record);
    static bool recordMatches(const QString &record, const QList<int> &sequence);
    // "1,2,3".
    static QString canonicalText(const QList<int> &sequence);
};
