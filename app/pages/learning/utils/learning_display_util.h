#pragma once

// The login gate of the learning actions that need an account (favourites, the
// favourite toggle): a guest gets the login dialog instead of the action.

#include <functional>

// True while a user is logged in; otherwise opens the login dialog (not waited for) and
// gives false.
bool ensureLearningLogin();
// Runs `action` only when ensureLearningLogin() gives true.
void requireLearningLogin(const std::function<void()> &action);

#include "core/json/json.h"

#include <QString>

// The favourite toggle's body: {"targetType": "article" or "book", "targetId": id}.
core::Json learningFavoriteTogglePayload(qint64 targetId, const QString &targetType);
