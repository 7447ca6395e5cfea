/*
 * Reads and writes one boolean preference in the Hive store, answering true on reads while that
 * store is closed or lacks the key.
 */
#include "pages/bookshelf/logics/bookshelf_setting_util.h"

#include "utils/hive_util.h"

bool BookshelfSettingUtil::showCreateBookEntry()
{
    if (!HiveUtil::isOpen()) return true;
    return HiveUtil().preferenceBool(QString::fromLatin1(kShowCreateBookEntryKey), true);
}

QCoro::Task<> BookshelfSettingUtil::setShowCreateBookEntry(bool value)
{
    QCoro::Task<> write = HiveUtil().setBool(QString::fromLatin1(kShowCreateBookEntryKey), value);
    co_await std::move(write);
}
