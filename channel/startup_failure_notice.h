#pragma once

// What a person sees when the program cannot start: the host (before the application
// library runs) and the application (a start-up step that failed) show the same plain
// notice. Until then nothing is on screen, so without it the program would end with
// the reason only in a log file.

#include <QString>

namespace channel {

struct StartupFailure {
    QString reason; // Chinese, says what went wrong
    QString folder; // the folder involved; may be empty
};

// The notice as one text: "Sorvantine 无法启动：<reason>" and the folder on a line of its own.
QString startupFailureText(const StartupFailure &failure);

// Whether a message box can be seen: a QApplication on a real display, not the
// offscreen or minimal platform.
bool canShowStartupFailureBox();

// Writes the notice to standard error and, where a box can be seen, shows it in a
// plain native message box above every window; returns when the person closed it.
void showStartupFailure(const StartupFailure &failure);

} // namespace channel
