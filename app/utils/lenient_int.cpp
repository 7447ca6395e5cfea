/*
 * Turns loosely typed JSON values into an integer or a flag and gives nullopt rather than a
 * wrapped number. The flag reader falls back on the integer reader for what is neither a flag nor
 * the text of one.
 */
#include "utils/lenient_int.h"

#include <QString>

#include <cmath>
#include <limits>

std::optional<qint64> lenientInt(const core::Json &value)
{
    if (value.is_number_integer()) {
        if (value.is_number_unsigned()) {
            const auto raw = value.get<std::uint64_t>();
            // Values from 2^63 up would wrap to negative numbers, so they give none.
            if (raw > std::uint64_t(std::numeric_limits<qint64>::max())) return std::nullopt;
            return qint64(raw);
        }
        return value.get<qint64>();
    }
    if (value.is_number_float()) {
        // Cut toward zero before the range test: -12.9 becomes -12.
        const double raw = std::trunc(value.get<double>());
        // Outside the range of a 64-bit integer (or not a number at all): none.
        if (!(raw >= -9.2233720368547758e18 && raw < 9.2233720368547758e18)) return std::nullopt;
        return qint64(raw);
    }
    if (!value.is_string()) return std::nullopt;
    const QString text = QString::fromStdString(value.get<std::string>()).trimmed();
    bool ok = false;
    const qint64 parsed = text.toLongLong(&ok, 10);
    if (!ok) return std::nullopt;
    return parsed;
}

std::optional<bool> lenientBool(const core::Json &value)
{
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_string()) {
        const QString text = QString::fromStdString(value.get<std::string>()).trimmed();
        if (text == QLatin1String("true")) return true;
        if (text == QLatin1String("false")) return false;
    }
    const std::optional<qint64> number = lenientInt(value);
    // An empty optional equals neither 1 nor 0 and ends up as none.
    if (number == 1) return true;
    if (number == 0) return false;
    return std::nullopt;
}
