#pragma once

// Rebuilds a part of a screen whenever the account changes in a way it can show: a
// session change, a ready session, a login, a logout or new user information. Places
// that show the login state (the editor's title bar, the bookshelf's sync tip, account
// links in settings and dialogs) own one. UI thread only.

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

#include "event/event_bus.h"

class AccountStateWatcher : public QObject {
public:
    // `rebuild` re-applies the owner's view; `onChanged`, when given, runs first.
    AccountStateWatcher(QObject *owner, std::function<void()> rebuild, std::function<void()> onChanged = {});
    ~AccountStateWatcher() override;

private:
    void changed();

    std::function<void()> m_rebuild;
    std::function<void()> m_onChanged;
    std::vector<EventSubscription> m_subscriptions;
};
