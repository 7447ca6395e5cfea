#pragma once

// Whether the lists show hidden content: one switch for books and bookshelf groups,
// one for memo notes, per logged-in user in the settings store under
// "contentVisibility.<userId>.books" and "contentVisibility.<userId>.memo" (user 0
// when nobody is logged in), both off by default. Lists build their visibility filter
// from them and reload on ContentVisibilityChangedEvent.

#include "data/local/content_visibility_query.h"

#include <QCoro/QCoroTask>
#include <QString>

class ContentVisibilityPreferences {
public:
    // The settings key of the current user's switch.
    static QString key(bool memo = false);

    // The stored switch; off when missing, when the store is not open, or when the
    // value is not a boolean (a damaged value never shows what the author hid).
    static bool showHidden(bool memo = false);
    static ContentVisibilityScope books() { return ContentVisibilityScope(showHidden(false)); }
    static ContentVisibilityScope memos() { return ContentVisibilityScope(showHidden(true)); }

    // Stores the switch, then announces it. A failed write reaches the caller and
    // announces nothing.
    static QCoro::Task<> setShowHidden(bool value, bool memo = false);
    // Fires ContentVisibilityChangedEvent(displayChanged).
    static void notify(bool displayChanged = true);
};
