#pragma once

// The bookshelf's one preference: whether the new-book card leads the grid.

#include "utils/hive_util.h"

#include <QCoro/QCoroTask>

class BookshelfSettingUtil {
public:
    static constexpr const char *kShowCreateBookEntryKey = "showBookshelfCreateBookEntry";

    // True when the key is missing (and when the store is not open).
    static bool showCreateBookEntry()
    {
        if (!HiveUtil::isOpen()) return true;
        return HiveUtil().preferenceBool(QString::fromLatin1(kShowCreateBookEntryKey), true);
    }
    static QCoro::Task<> setShowCreateBookEntry(bool value)
    {
        QCoro::Task<> write = HiveUtil().setBool(QString::fromLatin1(kShowCreateBookEntryKey), value);
        co_await std::move(write);
    }
};
