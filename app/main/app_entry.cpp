// The entry the host calls after it has created the (hidden) main window.

#include "channel/app_entry_abi.h"
#include "core/host_channel.h"
#include "main/app_main.h"
#include "main/log_startup.h"

extern "C" Q_DECL_EXPORT int sorvantine_app_main(SorvantineHostContext *context)
{
    if (!context || context->abiVersion != SORVANTINE_APP_ABI_VERSION || !context->registry
        || !context->mainWindow) {
        return 2;
    }
    appmain::startLogging();
    core::setHostRegistry(context->registry);
    return appmain::runApp(context->mainWindow);
}
