#pragma once

// The bookshelf's one preference: whether the new-book card leads the grid.

#include <QCoro/QCoroTask>

class BookshelfSettingUtil {
public:
    static constexpr const char *kShowCreateBookEntryKey = "showBookshelfCreateBookEntry";

    // True when the key is missing (and when the store is not open).
    static bool showCreateBookEntry();
    static QCoro::Task<> setShowCreateBookEntry(bool value);
};
