/*
 * Reads and writes one integer setting per database owner. The key is built from the owner current
 * at the call, so after a switch the same calls reach the new owner's setting; a bad stored value
 * falls back to the default, while a bad value to write raises.
 */
#include "data/chapter_history/backup_preferences.h"

#include "data/chapter_history/database_owner.h"
#include "utils/argument_error.h"
#include "utils/hive_util.h"

const QList<qint64> &BackupPreferences::maxCountOptions()
{
    static const QList<qint64> options = {100, 300, 500, 1000, 3000, 5000};
    return options;
}

QString BackupPreferences::key()
{
    return QStringLiteral("chapterHistory.") + QString::number(currentDatabaseOwner())
        + QStringLiteral(".backupLimit");
}

qint64 BackupPreferences::maxCount()
{
    const auto stored = HiveUtil().value(key());
    if (!stored || stored->type() != HiveValue::Type::Int) return kDefaultMaxCount;
    const qint64 value = std::get<qint64>(stored->storage());
    // A stored 200 is an integer but not an option, so it reads as 1000.
    return maxCountOptions().contains(value) ? value : kDefaultMaxCount;
}

void BackupPreferences::validate(qint64 value)
{
    if (!maxCountOptions().contains(value))
        throw ArgumentError(QStringLiteral("backupLimit"), QStringLiteral("不支持的备份数量上限"),
                            QString::number(value));
}

QCoro::Task<> BackupPreferences::setMaxCount(qint64 value)
{
    validate(value);
    const QString k = key();
    co_await HiveUtil().setInt(k, value);
}
