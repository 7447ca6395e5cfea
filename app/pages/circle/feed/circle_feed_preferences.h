#pragma once

// The feed's sort type and simple mode, kept in the settings store and shared by the
// community home, the search and the profile lists; `version` rises by one on every real
// change and its listeners re-read both.

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>

class CircleFeedPreferences {
public:
    static constexpr const char *kSortTypeKey = "circle_feed_sort_type";
    static constexpr const char *kSimpleModeKey = "circle_feed_simple_mode";

    // "replyTime" and "publishTime" as they are; anything else "default".
    static QString normalizeSortType(const QString &value);
    static QString sortType();
    static bool simpleMode();
    static QCoro::Task<> saveSortType(QString value);
    static QCoro::Task<> saveSimpleMode(bool value);

    static int version();
    static int addVersionListener(std::function<void()> listener);
    static void removeVersionListener(int id);
};
