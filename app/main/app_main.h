#pragma once

class QWidget;

namespace appmain {

// Starts the application inside the host's main window. Returns 0 once start-up is
// under way; the window is shown when the first frame is ready.
int runApp(QWidget *mainWindow);

} // namespace appmain
