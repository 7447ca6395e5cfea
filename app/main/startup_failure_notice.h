#pragma once

// The notice of a start-up step that failed: which reason and which folder a person is
// shown before the program ends.

#include "channel/startup_failure_notice.h"

#include <exception>
#include <functional>

namespace appmain {

// The reason and folder for `error`, thrown by the start-up step named `step`. The
// folder is the one the error names, else the settings folder for the settings store,
// else the application's data folder.
channel::StartupFailure describeStartupFailure(const QString &step, std::exception_ptr error);

// Shows the failure (standard error, and a message box where one can be seen). Tests
// replace what is shown with `setStartupFailurePresenter`; an empty function restores it.
void showStartupFailure(const QString &step, std::exception_ptr error);
void setStartupFailurePresenter(std::function<void(const channel::StartupFailure &)> presenter);

} // namespace appmain
