#pragma once

// The one call the host makes into libApp.so. The host owns the registry and the
// main window; the application fills the window and shows it when it is ready.

class QWidget;
namespace channel { class ChannelRegistry; }

#define SORVANTINE_APP_ENTRY_SYMBOL "sorvantine_app_main"
#define SORVANTINE_APP_ABI_VERSION 1

struct SorvantineHostContext {
    int abiVersion;                       // SORVANTINE_APP_ABI_VERSION
    channel::ChannelRegistry *registry;   // host channels; lives as long as the process
    QWidget *mainWindow;                  // hidden until the application shows it
};

// Optional second symbol: the application's handler of an error raised while the host
// delivers an event (a slot, an event handler or a paint threw). It logs the error;
// the program keeps running.
#define SORVANTINE_APP_ERROR_SYMBOL "sorvantine_app_framework_error"

// Returns 0 when the application has started (its start-up goes on asynchronously),
// non-zero when it refuses to start.
extern "C" {
typedef int (*SorvantineAppEntry)(SorvantineHostContext *context);
typedef void (*SorvantineAppErrorHandler)(const char *description, const char *where);
}
