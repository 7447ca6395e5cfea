/*
 * Passes a token's release and its held query on to the reminder, through state that all copies
 * point to.
 */
#include "pages/book/statistics/editor_reminder_pause_token.h"

#include "pages/book/statistics/editor_fishing_reminder_logic.h"

EditorReminderPauseToken::EditorReminderPauseToken(std::weak_ptr<EditorFishingReminderLogic> reminder, int number)
    : m_state(std::make_shared<State>(State{std::move(reminder), number}))
{
}

void EditorReminderPauseToken::release()
{
    if (!m_state) return;
    auto reminder = m_state->reminder.lock();
    // Emptied before removePause runs, so a copy released during that call already finds no
    // reminder.
    m_state->reminder.reset();
    if (reminder) reminder->removePause(m_state->number);
}

bool EditorReminderPauseToken::isHeld() const
{
    if (!m_state) return false;
    auto reminder = m_state->reminder.lock();
    return reminder && reminder->holdsPause(m_state->number);
}
