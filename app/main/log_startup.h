#pragma once

namespace appmain {

// Turns logging on for the running application, before anything else runs: console
// redaction for every message of the process, info level and up, daily log files,
// and a last blocking flush when the event loop ends. (The log folder itself is
// prepared by the start-up sequence.)
void startLogging();

} // namespace appmain
