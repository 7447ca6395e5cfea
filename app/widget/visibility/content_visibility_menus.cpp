/*
 * Builds the popup entries for a single item, for the display switch and for a selection, and ties
 * them to steps in ContentVisibilityActions. A tap on a hide, unhide or display entry first checks
 * for a login, then creates a coroutine and hands it to visibilityMenuRun, so the tap handler
 * returns without waiting. State passed in or read while a list is built is fixed in its entries,
 * so a list built earlier does not follow later changes.
 */
#include "widget/visibility/content_visibility_menus.h"

#include "core/async.h"
#include "data/local/account_session_source.h"
#include "data/local/content_visibility_preferences.h"
#include "data/local/content_visibility_query.h"
#include "data/sync/content_visibility_sync.h"
#include "widget/hud_util.h"
#include "widget/visibility/content_visibility_actions.h"

namespace {

// A tap handler is a plain function and cannot co_await, so the task is moved into a detached run.
// `where` completes the name passed along with it, as in "ContentVisibilityMenus.target".
void visibilityMenuRun(QCoro::Task<> task, const QString &where)
{
    core::spawnDetached(std::move(task), QStringLiteral("ContentVisibilityMenus.") + where);
}

// Hiding and showing hidden content are kept per account: a guest is told to log in
// rather than left with an entry that does nothing.
bool visibilityMenuAsksForLogin()
{
    // Asked on the tap, not while the menu is built, so a login or logout in between counts. A
    // result of true means the guest has been told and the caller must stop.
    if (AccountSessionSource::current().isLogin()) return false;
    core::spawnDetached(HUDUtil::showToast(QString::fromUtf8(ContentVisibilityMenus::kLoginFirst)),
                        QStringLiteral("ContentVisibilityMenus.login"));
    return true;
}

// The arguments are taken by value because the coroutine can outlive the menu entry that supplied
// them; references could dangle after a suspension.
QCoro::Task<> visibilityMenuSetHidden(QString targetType, QString targetId, bool hidden, bool inherited)
{
    QCoro::Task<bool> changing = ContentVisibilityActions::setHidden(targetType, QStringList{targetId}, hidden);
    const bool changed = co_await std::move(changing);
    // Lifting a book's own mark does not make it visible while its group is hidden, so the user is
    // told why it stays away. With hidden = false and inherited = true the toast follows a
    // successful change; hiding, or a change that gave false, shows none.
    if (changed && !hidden && inherited) {
        QCoro::Task<> toast = HUDUtil::showToast(QString::fromUtf8(ContentVisibilityMenus::kStillHiddenWithGroup));
        co_await std::move(toast);
    }
}

// No note about a hidden group follows for a selection, so the result is awaited but not used.
QCoro::Task<> visibilityMenuSetSelection(QString targetType, QStringList targetIds, bool hidden)
{
    QCoro::Task<bool> changing = ContentVisibilityActions::setHidden(targetType, targetIds, hidden);
    co_await std::move(changing);
}

// In the "more" menus every row has an icon; the item menus have none.
CustomPopoverMenuItem visibilityRetryItem(const QString &icon = QString())
{
    return CustomPopoverMenuItem{.title = QString::fromUtf8(ContentVisibilityMenus::kRetry), .icon = icon,
                                 .onTap = [] { ContentVisibilityActions::retry(); }};
}

} // namespace

QList<CustomPopoverMenuItem> ContentVisibilityMenus::target(bool hidden, const QString &targetId,
                                                            const QString &syncError, const QString &targetType,
                                                            bool inherited)
{
    // `hidden` is tested first and wins over the type. A book with hidden = false and inherited =
    // true gets kHideAlone, with inherited = false kHideBook; a type that is neither book nor
    // group falls through to kHideItem.
    QString title;
    if (hidden) title = QString::fromUtf8(kUnhide);
    else if (targetType == QLatin1String(ContentVisibilityQuery::kBook))
        title = QString::fromUtf8(inherited ? kHideAlone : kHideBook);
    else if (targetType == QLatin1String(ContentVisibilityQuery::kBookGroup)) title = QString::fromUtf8(kHideGroup);
    else title = QString::fromUtf8(kHideItem);

    QList<CustomPopoverMenuItem> items;
    items << CustomPopoverMenuItem{.title = title, .onTap = [targetType, targetId, hidden, inherited] {
                                       // This has to come before the call below: a QCoro task
                                       // starts running as soon as its function is called, not
                                       // when it is awaited.
                                       if (visibilityMenuAsksForLogin()) return;
                                       // The new state is the opposite of the one the title was
                                       // chosen from, so the tap does what the entry says even if
                                       // the item has changed meanwhile.
                                       visibilityMenuRun(visibilityMenuSetHidden(targetType, targetId, !hidden, inherited),
                                                         QStringLiteral("target"));
                                   }};
    if (!syncError.isEmpty()) items << visibilityRetryItem();
    return items;
}

QList<CustomPopoverMenuItem> ContentVisibilityMenus::display(bool memo)
{
    // Read once, so that the eye icon and the toggled mark of the entry agree.
    const bool showHidden = ContentVisibilityPreferences::showHidden(memo);
    QList<CustomPopoverMenuItem> items;
    items << CustomPopoverMenuItem{.title = QString::fromUtf8(kShowHidden),
                                   .icon = QString::fromLatin1(showHidden ? kEyeOpen : kEyeClose),
                                   .onTap = [memo] {
                                       if (visibilityMenuAsksForLogin()) return;
                                       visibilityMenuRun(ContentVisibilityActions::toggleDisplay(memo),
                                                         QStringLiteral("display"));
                                   },
                                   .toggled = showHidden};
    // Unlike in target, the retry entry depends on blocked changes in general, not on the error of
    // a single item.
    if (ContentVisibilitySync::hasBlockedChanges()) items << visibilityRetryItem(QString::fromLatin1(kRetryIcon));
    return items;
}

// Both entries are offered whatever the state of the selected items, and each sets a fixed state
// instead of toggling, so a mixed selection ends up uniform when the change succeeds.
QList<CustomPopoverMenuItem> ContentVisibilityMenus::batch(const QString &targetType, const QStringList &targetIds)
{
    QList<CustomPopoverMenuItem> items;
    items << CustomPopoverMenuItem{.title = QString::fromUtf8(kHideSelected), .onTap = [targetType, targetIds] {
                                       if (visibilityMenuAsksForLogin()) return;
                                       visibilityMenuRun(visibilityMenuSetSelection(targetType, targetIds, true),
                                                         QStringLiteral("batchHide"));
                                   }};
    items << CustomPopoverMenuItem{.title = QString::fromUtf8(kUnhide), .onTap = [targetType, targetIds] {
                                       if (visibilityMenuAsksForLogin()) return;
                                       visibilityMenuRun(visibilityMenuSetSelection(targetType, targetIds, false),
                                                         QStringLiteral("batchUnhide"));
                                   }};
    return items;
}
