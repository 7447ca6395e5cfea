#pragma once

// The popup-menu items through which the author hides, unhides, shows hidden content and
// retries refused changes. Each item runs its ContentVisibilityActions step without
// waiting; for a guest it only says to log in.

#include "widget/custom_popover_menu.h"

#include <QList>
#include <QString>
#include <QStringList>

class ContentVisibilityMenus {
public:
    static constexpr const char *kUnhide = "取消隐藏";
    static constexpr const char *kHideAlone = "单独隐藏";
    static constexpr const char *kHideBook = "隐藏书籍";
    static constexpr const char *kHideGroup = "隐藏分组";
    static constexpr const char *kHideItem = "隐藏条目";
    static constexpr const char *kRetry = "重试显隐";
    static constexpr const char *kShowHidden = "显示隐藏";
    static constexpr const char *kHideSelected = "隐藏所选";
    static constexpr const char *kStillHiddenWithGroup = "已取消单本隐藏，仍随分组隐藏";
    // What a guest is told on tapping any of the entries.
    static constexpr const char *kLoginFirst = "请先登录后使用隐藏功能";
    static constexpr const char *kEyeOpen = "assets/svgs/eye_open.svg";
    static constexpr const char *kEyeClose = "assets/svgs/eye_close.svg";
    static constexpr const char *kRetryIcon = "assets/svgs/sync_problem.svg";

    // The item's own hide or unhide entry (`inherited`: a book whose group is hidden),
    // then "重试显隐" when its change was refused (`syncError` not empty).
    static QList<CustomPopoverMenuItem> target(bool hidden, const QString &targetId, const QString &syncError,
                                               const QString &targetType, bool inherited = false);
    // "显示隐藏" for books (or memos), then "重试显隐" while changes are blocked.
    static QList<CustomPopoverMenuItem> display(bool memo = false);
    // "隐藏所选" and "取消隐藏" for a selection.
    static QList<CustomPopoverMenuItem> batch(const QString &targetType, const QStringList &targetIds);
};
