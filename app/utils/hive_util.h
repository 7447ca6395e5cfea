#pragma once

// The settings store: one persistent key-value collection, "settings", under
// "<application support>/hive".
//
// Values keep their type: boolean, 64-bit integer, floating-point number, text, list of
// texts, list of integers. Structured data is stored as JSON text under one key. The
// collection is mirrored in memory: getters are synchronous and never touch the disk;
// setters change the mirror at once (a read right after a write sees it) and their
// Task completes once the value is committed to disk. A commit that fails puts the
// previous value back in the mirror before its Task fails, and is not tried again: what
// the store reads is what it holds, or what a write still in flight is putting there. A getter on a value of another
// type throws HiveTypeError; nothing is converted silently.
//
// HiveUtil objects carry no state; all of them work on the one process-wide
// collection, opened once by HiveUtil::init(). UI thread only.

#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>
#include <variant>

class HiveValue {
public:
    enum class Type { Bool, Int, Double, String, StringList, IntList };
    using Storage = std::variant<bool, qint64, double, QString, QStringList, QList<qint64>>;

    HiveValue(bool value) : m_value(value) {}
    HiveValue(int value) : m_value(qint64(value)) {}
    HiveValue(qint64 value) : m_value(value) {}
    HiveValue(double value) : m_value(value) {}
    HiveValue(const QString &value) : m_value(value) {}
    HiveValue(const char *value) : m_value(QString::fromUtf8(value)) {}
    HiveValue(const QStringList &value) : m_value(value) {}
    HiveValue(const QList<qint64> &value) : m_value(value) {}

    Type type() const { return Type(m_value.index()); }
    const Storage &storage() const { return m_value; }
    bool operator==(const HiveValue &other) const { return m_value == other.m_value; }

    static QString typeName(Type type);

private:
    Storage m_value;
};

// A getter met a value of another type.
class HiveTypeError : public std::runtime_error {
public:
    HiveTypeError(const QString &key, HiveValue::Type expected, HiveValue::Type actual);
    const QString &key() const { return m_key; }

private:
    QString m_key;
};

// The store could not be opened, is damaged, or a write did not reach the disk.
class HiveError : public std::runtime_error {
public:
    explicit HiveError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

class HiveUtil {
public:
    // The store's file inside the "hive" folder.
    static constexpr const char *kFileName = "settings.sqlite";

    // Opens the collection (once per process; later calls return at once). Fails with
    // HiveError when the folder cannot be made or the file cannot be opened or is
    // damaged; a damaged file is left as it is, never replaced by an empty store.
    static QCoro::Task<> init();
    static bool isOpen();
    // The store file's absolute path once open.
    static QString filePath();

    // Completes once every write issued so far is on disk (or has failed).
    static QCoro::Task<> flush();

    // How long a write waits for another process that holds the file (taken at init).
    static void setBusyTimeoutMs(int ms);
    // Statements run against the file so far, process-wide (diagnostics and benchmarks:
    // reads must leave it unchanged).
    static quint64 diskStatementCount();

    QString getString(const QString &key) const;
    bool getBool(const QString &key, bool defaultValue = false) const;
    qint64 getInt(const QString &key) const;
    double getDouble(const QString &key) const;
    QStringList getStringList(const QString &key) const;
    QList<qint64> getIntList(const QString &key) const;
    // Preferences: a value stored with another type (by another release, or edited by
    // hand, such as "isDarkMode" as text) reads as the default, with one warning per
    // key and process, instead of a HiveTypeError: a setting must never stop the
    // program. The strict getters above stay for values a caller wrote itself, where a
    // wrong type is a programming error.
    bool preferenceBool(const QString &key, bool defaultValue = false) const;
    qint64 preferenceInt(const QString &key, qint64 defaultValue = 0) const;
    QString preferenceString(const QString &key, const QString &defaultValue = {}) const;
    QStringList preferenceStringList(const QString &key) const;

    // The stored value whatever its type; nothing when missing.
    std::optional<HiveValue> value(const QString &key) const;

    bool containsKey(const QString &key) const;
    // Every key that starts with `prefix`, in key order (UTF-16 code units); "" gives all.
    QStringList keysWithPrefix(const QString &prefix) const;

    // The general setter: stores any storable value, replacing what was there.
    QCoro::Task<> setBool(const QString &key, const HiveValue &value) const;
    QCoro::Task<> setInt(const QString &key, qint64 value) const;
    QCoro::Task<> setDouble(const QString &key, double value) const;
    QCoro::Task<> setString(const QString &key, const QString &value) const { return setBool(key, value); }
    QCoro::Task<> setStringList(const QString &key, const QStringList &value) const { return setBool(key, value); }
    QCoro::Task<> setIntList(const QString &key, const QList<qint64> &value) const { return setBool(key, value); }
    // Every pair in one transaction; an empty map changes nothing.
    QCoro::Task<> setStrings(const QMap<QString, QString> &values) const;
    // Removing a missing key is not an error.
    QCoro::Task<> remove(const QString &key) const;
    // Removes the key and then rewrites the store's file and empties its log, so that
    // the old value is gone from the disk as well (for a secret that must not linger).
    QCoro::Task<> eraseSecret(const QString &key) const;
};
