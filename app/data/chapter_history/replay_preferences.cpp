/*
 * Reads and writes the replay switch and capacity in the settings store. Reads check the stored
 * type before unpacking it, and the capacity is tested against the same option list when read and
 * when written.
 */
#include "data/chapter_history/replay_preferences.h"

#include "data/chapter_history/database_owner.h"
#include "utils/argument_error.h"
#include "utils/hive_util.h"

const QList<qint64> &ReplayPreferences::maxMiBOptions()
{
    static const QList<qint64> options = {50, 100, 200, 500, 1024};
    return options;
}

QString ReplayPreferences::key(const QString &name)
{
    // For owner 42 the name "enabled" becomes "chapterReplay.42.enabled".
    return QStringLiteral("chapterReplay.") + QString::number(currentDatabaseOwner()) + QLatin1Char('.') + name;
}

bool ReplayPreferences::enabled()
{
    const auto stored = HiveUtil().value(key(QStringLiteral("enabled")));
    if (!stored || stored->type() != HiveValue::Type::Bool) return true;
    return std::get<bool>(stored->storage());
}

qint64 ReplayPreferences::maxMiB()
{
    const auto stored = HiveUtil().value(key(QStringLiteral("maxMiB")));
    if (!stored || stored->type() != HiveValue::Type::Int) return kDefaultMaxMiB;
    const qint64 value = std::get<qint64>(stored->storage());
    // A stored 300 is not an option and reads as 200.
    return maxMiBOptions().contains(value) ? value : kDefaultMaxMiB;
}

QCoro::Task<> ReplayPreferences::setEnabled(bool value)
{
    // Built before the await, so the value goes to the owner current at the call.
    const QString k = key(QStringLiteral("enabled"));
    co_await HiveUtil().setBool(k, value);
}

QCoro::Task<> ReplayPreferences::setMaxMiB(qint64 value)
{
    if (!maxMiBOptions().contains(value))
        throw ArgumentError(QString(), QStringLiteral("不支持的回放存储容量"), QString::number(value));
    const QString k = key(QStringLiteral("maxMiB"));
    co_await HiveUtil().setInt(k, value);
}
