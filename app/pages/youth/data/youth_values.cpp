#include "pages/youth/data/youth_values.h"

#include <QString>

#include <cmath>
#include <limits>

namespace youth_values {

namespace {

// The value's text the way the service's clients print it: nothing is the empty text.
QString youthValueText(const core::Json &value)
{
    if (value.is_null()) return {};
    if (value.is_string()) return QString::fromStdString(value.get<std::string>());
    if (value.is_boolean()) return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    return QString::fromStdString(value.dump());
}

} // namespace

core::Json mapValue(const core::Json &value)
{
    return value.is_object() ? value : core::Json::object();
}

core::Json listValue(const core::Json &value)
{
    return value.is_array() ? value : core::Json::array();
}

bool boolValue(const core::Json &value, bool fallback)
{
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number()) return value.get<double>() != 0.0;
    const QString text = youthValueText(value).toLower();
    if (text == QLatin1String("true") || text == QLatin1String("1")) return true;
    if (text == QLatin1String("false") || text == QLatin1String("0")) return false;
    return fallback;
}

qint64 intValue(const core::Json &value, qint64 fallback)
{
    if (value.is_number_integer()) {
        if (value.is_number_unsigned() && value.get<quint64>() > quint64(std::numeric_limits<qint64>::max()))
            return fallback;
        return value.get<qint64>();
    }
    if (value.is_number_float()) {
        const double number = std::trunc(value.get<double>());
        // A number beyond the integers (or not a number at all) has no integer part to keep.
        if (!std::isfinite(number) || std::fabs(number) >= 9.2e18) return fallback;
        return qint64(number);
    }
    bool ok = false;
    const qint64 parsed = youthValueText(value).trimmed().toLongLong(&ok);
    return ok ? parsed : fallback;
}

} // namespace youth_values
