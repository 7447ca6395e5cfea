#pragma once

class QWidget;

namespace appmain {

// The error zone of the running application: errors that escape detached work
// ("未捕获异步异常: …") and errors contained while an event or a scheduled callback ran
// ("Qt框架异常: …") are logged and filed with the client error reports; the program
// goes on.
void installErrorZone();

// Qt's own texts (file dialogs, standard buttons, the text fields' menus) in Chinese:
// the toolkit's zh_CN translations from its translations folder. False when they could
// not be loaded (the texts stay English).
bool installQtTranslations();

// Starts the application inside the host's main window. Returns 0 once start-up is
// under way; the window is shown when the first frame is ready.
int runApp(QWidget *mainWindow);

} // namespace appmain
