#pragma once

// One pause of the idle reminder, held by a dialog or panel while it is shown. Copies
// share the pause; the first release of any of them ends it, later ones do nothing, and
// a token whose reminder has gone (or closed and forgot its pauses) releases nothing.

#include <memory>

class EditorFishingReminderLogic;

class EditorReminderPauseToken {
public:
    EditorReminderPauseToken() = default;
    EditorReminderPauseToken(std::weak_ptr<EditorFishingReminderLogic> reminder, int number);

    void release();
    // The pause is still held by the reminder.
    bool isHeld() const;
    int number() const { return m_state ? m_state->number : 0; }

private:
    struct State {
        std::weak_ptr<EditorFishingReminderLogic> reminder;
        int number = 0;
    };
    std::shared_ptr<State> m_state;
};
