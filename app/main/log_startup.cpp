#include "main/log_startup.h"

#include "pages/book/mind_maps/editor/mind_map_node_image_loader.h"
#include "utils/log_util.h"

#include <QCoreApplication>

namespace appmain {

void startLogging()
{
    LogUtil::installGlobalConsoleSanitizer();
    LogUtil::setEnabled(true);
    LogUtil::setMinimumLevel(LogUtil::Info);
    LogUtil::setFileOutputEnabled(true);
    installMindMapEngineLog();
    // Buffered lines would be lost with the process. Quitting without the exit
    // sequence (the window closed by the system, a signal) leaves no event loop to
    // await a flush in, so this one waits for the writer.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                     [] { LogUtil::flushBeforeExit(); });
}

} // namespace appmain
