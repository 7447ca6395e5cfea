/*
 * Converts the text to UTF-8 once and sends the same bytes to syslog and to stderr.
 */
#include "host_log.h"

#include <cstdio>
#include <syslog.h>

namespace host {

void systemLog(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    openlog("Sorvantine", LOG_PID, LOG_USER);
    // The fixed "%s" format keeps percent signs in the text from being read as conversions.
    syslog(LOG_NOTICE, "%s", utf8.constData());
    closelog();
    std::fprintf(stderr, "%s\n", utf8.constData());
    std::fflush(stderr);
}

} // namespace host
