// The entry the host calls after it has created the (hidden) main window.

#include "channel/app_entry_abi.h"
#include "core/async.h"
#include "core/host_channel.h"
#include "main/app_main.h"
#include "main/log_startup.h"

#include <stdexcept>
#include <string>
#include <type_traits>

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

// The host's application object contains an exception raised while it delivered an
// event and hands it here.
extern "C" Q_DECL_EXPORT void sorvantine_app_framework_error(const char *description, const char *where)
{
    const std::string text = description ? description : "";
    core::reportFrameworkError(std::make_exception_ptr(std::runtime_error(text)), QString::fromUtf8(where ? where : ""));
}

static_assert(std::is_same_v<decltype(&sorvantine_app_framework_error), SorvantineAppErrorHandler>);
