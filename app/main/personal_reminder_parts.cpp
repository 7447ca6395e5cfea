#include "main/personal_reminder_parts.h"

#include "pages/main/main_page.h"
#include "pages/points/points_mall_dialog.h"
#include "widget/hud_util.h"
#include "widget/reminder/personal_avatar_reminder.h"
#include "widget/reminder/personal_reminder_menu_item.h"
#include "widget/reminder/personal_reminder_scope.h"

#include "core/async.h"

MainPageReminderParts personalReminderParts()
{
    MainPageReminderParts parts;
    parts.wrapPage = [](QWidget *content, bool enabled) -> QWidget * {
        return new PersonalReminderScope(enabled, content);
    };
    parts.setPageEnabled = [](QWidget *scope, bool enabled) {
        if (auto *reminderScope = dynamic_cast<PersonalReminderScope *>(scope)) reminderScope->setReminderEnabled(enabled);
    };
    parts.wrapAvatar = [](QWidget *avatar) -> QWidget * { return new PersonalAvatarReminder(avatar); };
    parts.accountCardRows = [] {
        // The community messages are not built yet.
        const auto unavailable = [] {
            core::spawnDetached(HUDUtil::showToast(QStringLiteral("该功能暂不可用")),
                                QStringLiteral("personalReminderParts.unavailable"));
        };
        return PersonalReminderMenuItem::accountRows(unavailable, [] { PointsMallDialog::openFromAccount(); });
    };
    return parts;
}
