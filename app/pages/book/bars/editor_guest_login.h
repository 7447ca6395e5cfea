#pragma once

// A guest logs in from the editor's title row ("备份数据到云端"). Everything pending is
// saved first, the writing clock and the idle reminder pause, and the login dialog opens.
// A login makes the editor's data belong to the account's own database: the editor is
// then left for good (the writing lock ends, the routes go back to the main page, which
// shows the bookshelf of the new account). Closed without a login, the author is back in
// the editor as before, with the keyboard focus where it was.
//
// One flow at a time in the process: a tap while one runs does nothing.

#include <QCoro/QCoroTask>
#include <QPointer>

class QWidget;

class EditorGuestLogin {
public:
    static constexpr const char *kDialogTag = "editor-guest-login";

    // `context` is the title row inside the editor page.
    static QCoro::Task<> open(QPointer<QWidget> context);
    static bool isRunning();
};
