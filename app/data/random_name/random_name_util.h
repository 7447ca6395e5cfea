#pragma once

// Seeds the name database from the bundled word list once per installation: a table of
// more than 30000 rows is kept; otherwise the list is parsed and written in one
// transaction, with one prepared insert on the database thread. Callers share one
// seeding task; a finished one stays for the life of the process, a failed one is
// dropped so that the next caller tries again.

#include "entity/random_name/random_name_entity.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>

class RandomNameUtil {
public:
    static constexpr qint64 kKeepAboveRows = 30000;
    static constexpr const char *kAssetPath = ":/assets/other/random_name.csv";
    static constexpr const char *kEmptyListText = "随机取名词库为空";

    // Starts seeding and returns at once; a failure is only logged.
    static void initData();
    // The one seeding task (running, finished, or a new one after a failure).
    static QCoro::Task<> ensureInitialized();
    // The rows of a word list text: header dropped, exactly five trimmed fields, a
    // non-empty content, in file order.
    static QList<RandomNameEntity> parse(QString text);

    // Tests: the list read instead of the asset, a hook run before each insert (it may
    // throw), and a process without a seeding task.
    static void _setAssetPath(QString path);
    static void _setInsertHook(std::function<void(int row)> hook);
    static void _reset();
};
