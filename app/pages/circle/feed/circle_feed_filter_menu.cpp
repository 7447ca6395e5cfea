/*
 * Offers the sort and display choices as a menu and carries the answer into the feed preferences.
 * show() encodes a choice as a prefixed string, apply() decodes that string and starts a save only
 * for a real change, and takePreferences() brings a screen's own copies up to date. The prefixes
 * link the first two, so they must change together.
 */
#include "pages/circle/feed/circle_feed_filter_menu.h"

#include "core/async.h"
#include "pages/circle/feed/circle_feed_preferences.h"
#include "pages/circle/kit/circle_overlay_menu.h"

#include <QPointer>

namespace {

std::function<QWidget *()> filterMenuRow(const QString &label, bool current)
{
    // Captures the label by copy, because the returned function can run after the caller's string
    // is gone.
    return [label, current] { return circleMenuTextRow(label, current); };
}

} // namespace

const QList<CircleFeedFilterMenu::SortType> &CircleFeedFilterMenu::sortTypes()
{
    static const QList<SortType> list = {
        {QStringLiteral("默认排序"), QStringLiteral("default")},
        {QStringLiteral("回复时间"), QStringLiteral("replyTime")},
        {QStringLiteral("发布时间"), QStringLiteral("publishTime")},
    };
    return list;
}

QCoro::Task<std::optional<QString>> CircleFeedFilterMenu::show(QWidget *anchor, QString sortType, bool simpleMode)
{
    using Entry = CircleOverlayMenuEntry<QString>;
    const QPointer<QWidget> guard(anchor);
    QList<Entry> entries{Entry::header(QStringLiteral("排序方式"))};
    // No sort row is marked when sortType equals none of the three values.
    for (const SortType &sort : sortTypes())
        entries.append(Entry::item(QStringLiteral("sort:") + sort.value, filterMenuRow(sort.label, sort.value == sortType), 44));
    entries.append(Entry::divider());
    entries.append(Entry::header(QStringLiteral("显示模式")));
    entries.append(Entry::item(QStringLiteral("mode:image"), filterMenuRow(QStringLiteral("图文"), !simpleMode), 44));
    entries.append(Entry::item(QStringLiteral("mode:simple"), filterMenuRow(QStringLiteral("简约"), simpleMode), 44));
    QCoro::Task<std::optional<QString>> showing = CircleOverlayUtil::showMenu<QString>(std::move(entries), guard.data(), kWidth);
    const std::optional<QString> chosen = co_await std::move(showing);
    co_return chosen;
}

void CircleFeedFilterMenu::apply(const QString &value, const QString &sortType, bool simpleMode, const QString &name)
{
    if (value.startsWith(QLatin1String("sort:"))) {
        // Drops the five characters of the prefix: "sort:replyTime" gives "replyTime".
        const QString sort = value.mid(5);
        // The save runs detached, so apply() returns without waiting for the write.
        if (sort != sortType) core::spawnDetached(CircleFeedPreferences::saveSortType(sort), name + QStringLiteral(".sort"));
    } else if (value == QLatin1String("mode:image") && simpleMode) {
        core::spawnDetached(CircleFeedPreferences::saveSimpleMode(false), name + QStringLiteral(".mode"));
    } else if (value == QLatin1String("mode:simple") && !simpleMode) {
        core::spawnDetached(CircleFeedPreferences::saveSimpleMode(true), name + QStringLiteral(".mode"));
    }
}

bool CircleFeedFilterMenu::takePreferences(QString &sortType, bool &simpleMode, bool *sortChanged)
{
    const QString sort = CircleFeedPreferences::sortType();
    const bool simple = CircleFeedPreferences::simpleMode();
    // Compared before sortType is overwritten below, and reported even when the result is false.
    if (sortChanged) *sortChanged = sort != sortType;
    if (sort == sortType && simple == simpleMode) return false;
    sortType = sort;
    simpleMode = simple;
    return true;
}
