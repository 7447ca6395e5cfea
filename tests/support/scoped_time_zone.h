#pragma once

// Sets the process's local time zone (TZ) for one scope and puts the old one back.

#include <QByteArray>
#include <QtGlobal>

#include <cstdlib>
#include <ctime>
#include <optional>

namespace testenv {

class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char *zone)
    {
        const char *old = std::getenv("TZ");
        if (old) m_old = QByteArray(old);
        qputenv("TZ", zone);
        tzset();
    }
    ~ScopedTimeZone()
    {
        if (m_old) qputenv("TZ", *m_old);
        else qunsetenv("TZ");
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone &) = delete;
    ScopedTimeZone &operator=(const ScopedTimeZone &) = delete;

private:
    std::optional<QByteArray> m_old;
};

} // namespace testenv
