/*
 * Supplies the callbacks that wrap the main page's content and avatar in reminder widgets.
 */
#include "main/personal_reminder_parts.h"

#include "pages/main/main_page.h"
#include "widget/reminder/personal_avatar_reminder.h"
#include "widget/reminder/personal_reminder_scope.h"

MainPageReminderParts personalReminderParts()
{
    MainPageReminderParts parts;
    parts.wrapPage = [](QWidget *content, bool enabled) -> QWidget * {
        return new PersonalReminderScope(enabled, content);
    };
    parts.setPageEnabled = [](QWidget *scope, bool enabled) {
        // The scope comes back as a plain QWidget; null or a widget of another type is left
        // untouched.
        if (auto *reminderScope = dynamic_cast<PersonalReminderScope *>(scope)) reminderScope->setReminderEnabled(enabled);
    };
    parts.wrapAvatar = [](QWidget *avatar) -> QWidget * { return new PersonalAvatarReminder(avatar); };
    return parts;
}
