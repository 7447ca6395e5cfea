#pragma once

// Start-up wiring of the account dialogs: the login dialog behind the sync engine's
// login prompt and behind the in-app jumps to the user's pages, the dialogs that follow
// a verification (new password, new mobile number, deletion), the identity check of a
// forgotten app-lock password, and the way back to the main page after the app lock
// was removed.

#include <functional>

class AccountDialogs {
public:
    // `returnToMainRoute` replaces the whole route stack with the main page "/".
    static void install(std::function<void()> returnToMainRoute);
};
