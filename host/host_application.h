#pragma once

// The program's application object and its start. Everything main() does lives here so
// that tests can start the same program with a hook of their own.

#include "channel/app_entry_abi.h"

#include <QApplication>

#include <functional>

class QWidget;

namespace host {

// The application object. An exception thrown while an event is delivered (a slot, an
// event handler, a paint) would otherwise leave Qt's event loop and end the process
// without a word; here it is handed to the application library's error handler (its
// log, "框架异常: …") and the program keeps running.
class HostApplication : public QApplication {
public:
    // Receives a description of the error and where it was raised.
    using ErrorHandler = SorvantineAppErrorHandler;

    HostApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;

    // Until the library provides one, errors go to the system log.
    static void setErrorHandler(ErrorHandler handler);
};

struct HostHooks {
    // Runs once the application library has started, before the event loop.
    std::function<void(QWidget *mainWindow)> started;
};

// The whole program: single instance, window, channels, application library, event
// loop. Returns the process's exit status.
int runHost(int argc, char **argv, const HostHooks &hooks = {});

} // namespace host
