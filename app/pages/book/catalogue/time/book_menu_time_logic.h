#pragma once

// Tells the catalogue to redraw its time texts: when the stored time choice changes,
// on every account event (the choice is only offered for a ready session) and when the
// application comes back to the foreground (the dates may have moved on).

#include "pages/book/catalogue/account_state_watch.h"
#include "pages/book/editor/editor_change_notifier.h"

class BookMenuTimeLogic {
public:
    BookMenuTimeLogic();
    ~BookMenuTimeLogic();
    BookMenuTimeLogic(const BookMenuTimeLogic &) = delete;
    BookMenuTimeLogic &operator=(const BookMenuTimeLogic &) = delete;

    // Notifies the listeners unless disposed.
    void refresh();
    // The application's lifecycle state changed (only a return to the foreground counts).
    void onLifecycleChanged(bool resumed);
    void dispose();
    bool isDisposed() const { return m_disposed; }

    EditorChangeNotifier &changes() { return m_changes; }

private:
    AccountStateWatch m_accountWatch;
    EditorChangeNotifier::Subscription m_choiceSubscription;
    EditorChangeNotifier m_changes;
    bool m_disposed = false;
};
