#pragma once

#include <QString>

namespace host {

// Writes one line to the system log (syslog, identity "Sorvantine") and to stderr.
void systemLog(const QString &text);

} // namespace host
