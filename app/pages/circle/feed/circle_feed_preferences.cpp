/*
 * Reads both settings from the store on each call and announces changes through one process-wide
 * notifier. A save compares first, then writes, then raises the version and runs the listeners, so
 * a listener that reads back does so after the write has finished.
 */
#include "pages/circle/feed/circle_feed_preferences.h"

#include "utils/hive_util.h"

#include <QList>
#include <QPair>

namespace {

struct CircleFeedVersionNotifier {
    int version = 0;
    int nextId = 1;
    QList<QPair<int, std::function<void()>>> listeners;

    void raise()
    {
        // Raised first, so a listener that asks for version() sees the new number.
        ++version;
        // Iterates over a copy, so a listener may add or remove listeners during the round; one
        // removed midway is still called in it.
        const auto copy = listeners;
        for (const auto &entry : copy) entry.second();
    }
};

CircleFeedVersionNotifier &circleFeedNotifier()
{
    static CircleFeedVersionNotifier n;
    return n;
}

} // namespace

QString CircleFeedPreferences::normalizeSortType(const QString &value)
{
    if (value == QLatin1String("replyTime") || value == QLatin1String("publishTime")) return value;
    return QStringLiteral("default");
}

QString CircleFeedPreferences::sortType()
{
    return normalizeSortType(HiveUtil().getString(QString::fromLatin1(kSortTypeKey)));
}

bool CircleFeedPreferences::simpleMode()
{
    return HiveUtil().getBool(QString::fromLatin1(kSimpleModeKey), false);
}

QCoro::Task<> CircleFeedPreferences::saveSortType(QString value)
{
    const QString normalized = normalizeSortType(value);
    // Compared after normalising: an unknown value while "default" is in force writes nothing.
    if (normalized == sortType()) co_return;
    QCoro::Task<> writing = HiveUtil().setString(QString::fromLatin1(kSortTypeKey), normalized);
    co_await std::move(writing);
    circleFeedNotifier().raise();
}

QCoro::Task<> CircleFeedPreferences::saveSimpleMode(bool value)
{
    if (value == simpleMode()) co_return;
    QCoro::Task<> writing = HiveUtil().setBool(QString::fromLatin1(kSimpleModeKey), value);
    co_await std::move(writing);
    circleFeedNotifier().raise();
}

int CircleFeedPreferences::version()
{
    return circleFeedNotifier().version;
}

int CircleFeedPreferences::addVersionListener(std::function<void()> listener)
{
    // Ids start at 1 and are not reused after removal.
    const int id = circleFeedNotifier().nextId++;
    circleFeedNotifier().listeners.append({id, std::move(listener)});
    return id;
}

void CircleFeedPreferences::removeVersionListener(int id)
{
    circleFeedNotifier().listeners.removeIf([id](const auto &entry) { return entry.first == id; });
}
