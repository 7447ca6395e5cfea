/*
 * Reads and writes the choice in the settings store and announces stored changes through one
 * process-wide notifier.
 */
#include "pages/book/catalogue/time/book_menu_time_util.h"

#include "data/account/account.h"
#include "pages/book/catalogue/time/book_menu_time_text.h"
#include "utils/hive_util.h"

namespace {

quint64 &bookMenuTimeChangeCounter()
{
    static quint64 counter = 0;
    return counter;
}

} // namespace

bool BookMenuTimeUtil::showCreatedAt()
{
    // While the store is not open the default applies, so rows can be drawn early.
    if (!HiveUtil::isOpen()) return false;
    return HiveUtil().preferenceBool(QString::fromLatin1(kShowCreatedAtKey), false);
}

QCoro::Task<bool> BookMenuTimeUtil::setShowCreatedAt(bool value, qint64 sessionGeneration)
{
    if (!Account::instance().isReadyForGeneration(sessionGeneration)) co_return false;
    QCoro::Task<> store = HiveUtil().setBool(QString::fromLatin1(kShowCreatedAtKey), value);
    co_await std::move(store);
    // Reached only once the write has succeeded. The counter goes up before the notification, so a
    // listener that reads it sees the new value.
    ++bookMenuTimeChangeCounter();
    changes().notify();
    co_return true;
}

QString BookMenuTimeUtil::format(const ChapterEntity &chapter)
{
    return book_menu_time_text::formatChapter(chapter, showCreatedAt());
}

EditorChangeNotifier &BookMenuTimeUtil::changes()
{
    static EditorChangeNotifier notifier;
    return notifier;
}

quint64 BookMenuTimeUtil::changeCount()
{
    return bookMenuTimeChangeCounter();
}
