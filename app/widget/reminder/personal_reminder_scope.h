#pragma once

// Wraps a screen (the main page) and keeps the personal reminders fresh while that
// screen can be seen: it owns a refresher and tells it whether the window is visible,
// focused and not minimised with the application in the foreground, whether the
// network is up, and when the main page switches tabs. `reminderEnabled` false (the
// start-up app lock still pending) keeps the counts from loading at all.

#include "event/event_bus.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class PersonalReminderRefresher;

class PersonalReminderScope : public QWidget {
public:
    // Takes `child` into its layout (filling the scope) when given.
    explicit PersonalReminderScope(bool reminderEnabled, QWidget *child = nullptr, QWidget *parent = nullptr);
    ~PersonalReminderScope() override;

    void setChild(QWidget *child);
    QWidget *child() const { return m_child; }

    // Applied after the next frame, like a rebuild with the new flag.
    void setReminderEnabled(bool enabled);
    bool reminderEnabled() const { return m_reminderEnabled; }

    // The window as last read: visible, focused, not minimised, application in front.
    bool windowActive() const { return m_windowActive; }
    PersonalReminderRefresher &refresher() const { return *m_refresher; }

private:
    void readWindowState();
    void updateVisibility();

    bool m_reminderEnabled = true;
    bool m_windowActive = false;
    QPointer<QWidget> m_child;
    std::shared_ptr<PersonalReminderRefresher> m_refresher;
    EventSubscription m_tabSubscription;
};
