/*
 * Owns one refresher and tells it whether the reminders can be seen, whether the network is up and
 * when a tab switch calls for a refresh. Visibility joins the enabled flag with the last window
 * reading, and a change of either ends in updateVisibility(). The refresher must exist before
 * these sources are connected, since their handlers use it unchecked.
 */
#include "widget/reminder/personal_reminder_scope.h"

#include "data/reminder/personal_reminder_controller.h"
#include "data/reminder/personal_reminder_refresher.h"
#include "platform/window_state_source.h"
#include "utils/network_state_util.h"
#include "widget/app_jump_util.h"

#include "core/clock.h"

#include <QVBoxLayout>

PersonalReminderScope::PersonalReminderScope(bool reminderEnabled, QWidget *child, QWidget *parent)
    : QWidget(parent), m_reminderEnabled(reminderEnabled)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child) setChild(child);

    m_refresher = PersonalReminderRefresher::create(PersonalReminderController::instancePtr());

    // Before the first report nothing is known; only a report of no connection counts.
    NetworkStateUtil &network = NetworkStateUtil::instance();
    m_refresher->setConnected(network.connected() != false);
    connect(&network, &NetworkStateUtil::connectedChanged, this,
            [this](bool connected) { m_refresher->setConnected(connected); });

    m_tabSubscription = eventBus.on<MainPageTabSwitchEvent>([this](const MainPageTabSwitchEvent &) {
        m_refresher->refresh(false);
    });

    connect(&WindowStateSource::app(), &WindowStateSource::changed, this, [this] { readWindowState(); });
    // The signal covers later changes, so the state at the start is read once by hand; until then
    // m_windowActive is false.
    readWindowState();
}

PersonalReminderScope::~PersonalReminderScope()
{
    // The handler uses m_refresher through this, so it is cut off before the refresher is
    // disposed.
    m_tabSubscription.cancel();
    m_refresher->dispose();
}

void PersonalReminderScope::setChild(QWidget *child)
{
    if (m_child == child) return;
    if (m_child) {
        layout()->removeWidget(m_child);
        m_child->deleteLater();
    }
    m_child = child;
    if (child) layout()->addWidget(child);
}

void PersonalReminderScope::setReminderEnabled(bool enabled)
{
    if (enabled == m_reminderEnabled) return;
    m_reminderEnabled = enabled;
    // The flag is read when the frame comes, not captured, so off and on again before that frame
    // ends as on.
    core::Scheduler::instance().nextFrame([this] { updateVisibility(); }, this);
}

void PersonalReminderScope::readWindowState()
{
    // A window whose state cannot be read is treated as out of sight: polling stops
    // until the next change reads it again.
    try {
        m_windowActive = WindowStateSource::app().read().foreground();
    } catch (...) {
        m_windowActive = false;
    }
    updateVisibility();
}

void PersonalReminderScope::updateVisibility()
{
    m_refresher->setVisible(m_reminderEnabled && m_windowActive);
}
