#pragma once

// Whether the app lock's unlock screen is up. While it is, nothing else may open over it
// or act for the author behind it: the automatic sync waits, and questions that work in
// the background raises (a writing-plan conflict, the version check) are asked once the
// author has unlocked.

#include <QCoro/QCoroTask>

class AppLockScreen {
public:
    static bool isShown();
    // Told by each unlock screen when it opens and when it has closed (a screen replaced
    // by another counts as closed after the new one opened); the last close releases
    // every waiter.
    static void opened();
    static void closed();
    // Completes at once when no unlock screen is up, else once it has closed.
    static QCoro::Task<> whenUnlocked();
};
