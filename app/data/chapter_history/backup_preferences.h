#pragma once

// How many versions of each chapter the current database owner keeps, in the
// settings store under "chapterHistory.<owner>.backupLimit" (computed on every
// access). A missing or unreadable value reads as 1000.

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

class BackupPreferences {
public:
    static constexpr qint64 kDefaultMaxCount = 1000;

    static const QList<qint64> &maxCountOptions();
    static QString key();

    static qint64 maxCount();
    // ArgumentError named "backupLimit" unless the value is one of the options.
    static void validate(qint64 value);
    // Validates, then stores; completes when written.
    static QCoro::Task<> setMaxCount(qint64 value);
};
