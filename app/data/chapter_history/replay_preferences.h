#pragma once

// The replay settings of the current database owner, in the settings store under
// "chapterReplay.<owner>.<name>" (the key is computed on every access, so each
// account and the guest keep their own). A missing or unreadable value reads as the
// default.

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

class ReplayPreferences {
public:
    static constexpr qint64 kDefaultMaxMiB = 200;

    // The capacities offered, in MiB of replay storage per database.
    static const QList<qint64> &maxMiBOptions();

    static QString key(const QString &name);

    // True when missing.
    static bool enabled();
    // One of the options; anything else reads as 200.
    static qint64 maxMiB();

    // Complete when written.
    static QCoro::Task<> setEnabled(bool value);
    // ArgumentError for a value that is not an option; nothing is stored then.
    static QCoro::Task<> setMaxMiB(qint64 value);
};
