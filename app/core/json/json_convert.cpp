/*
 * Coerces a loosely typed JSON value to a number, boolean, text or date, mostly by writing it out
 * as text and parsing that text. Integers, reals and booleans that already have the wanted type
 * skip the text step. A coercion that fails gives an empty optional, in most cases after a line on
 * stderr. The rest guards record reading: recordReadable runs before a RecordScope opens, and a
 * per-thread counter lets records inside one already measured skip the depth walk.
 */
#include "core/json/json_convert.h"

#include <QRegularExpression>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include <utility>
#include <vector>

namespace core {

// Built on first use, so records that register from static initializers in other source files find
// it constructed, whatever order those initializers run in.
JsonConvertClassCollection &JsonConvertClassCollection::instance()
{
    static JsonConvertClassCollection collection;
    return collection;
}

JsonConvert &JsonConvert::instance()
{
    static JsonConvert converter;
    return converter;
}

void JsonConvert::reportFailure(const QString &typeName, const QString &error)
{
    // The line is put together first and written with one call, as UTF-8 whatever the locale is.
    const QByteArray line = (QStringLiteral("asT<") + typeName + QStringLiteral("> ") + error + QStringLiteral(" \n")).toUtf8();
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}

QString JsonConvert::textForm(const Json &value)
{
    switch (value.type()) {
    case Json::value_t::string:
        return QString::fromStdString(value.get_ref<const std::string &>());
    case Json::value_t::number_integer:
        return QString::number(value.get<qint64>());
    case Json::value_t::number_unsigned:
        return QString::number(value.get<quint64>());
    case Json::value_t::boolean:
        return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    case Json::value_t::null:
        return QStringLiteral("null");
    // Reals land here too, so 1.0 becomes "1.0" and not "1". The depth test must come before dump,
    // which recurses. Dump throws on strings that are not valid UTF-8; convert catches that, a
    // direct caller has to do so itself.
    default:
        if (!withinNesting(value)) return QStringLiteral("<嵌套过深>");
        return QString::fromStdString(value.dump());
    }
}

bool JsonConvert::withinNesting(const Json &value, int limit)
{
    if (!value.is_structured()) return true;
    // The root counts as level 1 and scalars are not counted, so [[1]] passes a limit of 2 and
    // fails a limit of 1.
    std::vector<std::pair<const Json *, int>> pending{{&value, 1}};
    while (!pending.empty()) {
        // The pair is copied out before the pop, so node and depth stay valid while children are
        // pushed.
        const auto [node, depth] = pending.back();
        pending.pop_back();
        if (depth > limit) return false;
        for (const Json &child : *node)
            if (child.is_structured()) pending.push_back({&child, depth + 1});
    }
    return true;
}

namespace {

// Whole-text integer: optional sign, decimal digits or a 0x hexadecimal number.
std::optional<qint64> parseInteger(const QString &raw)
{
    // Group 1 is the sign, group 2 the hexadecimal digits, group 3 the decimal digits; exactly one
    // of groups 2 and 3 is filled.
    static const QRegularExpression pattern(QStringLiteral("^([+-]?)(?:0[xX]([0-9a-fA-F]+)|([0-9]+))$"));
    const auto m = pattern.match(raw.trimmed());
    if (!m.hasMatch()) return std::nullopt;
    const bool negative = m.captured(1) == QLatin1String("-");
    bool ok = false;
    if (!m.captured(2).isEmpty()) {
        const quint64 u = m.captured(2).toULongLong(&ok, 16);
        if (!ok) return std::nullopt;
        if (negative) {
            // The negative side reaches one further: -0x8000000000000000 is the smallest qint64,
            // while the same digits without the sign are refused.
            if (u > quint64(std::numeric_limits<qint64>::max()) + 1) return std::nullopt;
            // Negating while unsigned wraps instead of overflowing: for -0x10, 0 - 16 is 2^64 -
            // 16, which converts to -16.
            return qint64(0 - u);
        }
        if (u > quint64(std::numeric_limits<qint64>::max())) return std::nullopt;
        return qint64(u);
    }
    // The sign goes in with the digits so that the smallest qint64 parses; its magnitude alone
    // would overflow.
    const qint64 v = (m.captured(1) + m.captured(3)).toLongLong(&ok, 10);
    if (!ok) return std::nullopt;
    return v;
}

// Whole-text real number: decimal with optional fraction and exponent, or NaN and
// Infinity with an optional sign.
std::optional<double> parseReal(const QString &raw)
{
    const QString text = raw.trimmed();
    static const QRegularExpression special(QStringLiteral("^([+-]?)(NaN|Infinity)$"));
    if (const auto m = special.match(text); m.hasMatch()) {
        if (m.captured(2) == QLatin1String("NaN")) return std::numeric_limits<double>::quiet_NaN();
        return m.captured(1) == QLatin1String("-") ? -std::numeric_limits<double>::infinity()
                                                   : std::numeric_limits<double>::infinity();
    }
    static const QRegularExpression pattern(QStringLiteral("^[+-]?(?:[0-9]+\\.?[0-9]*|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?$"));
    if (!pattern.match(text).hasMatch()) return std::nullopt;
    std::string s = text.toStdString();
    bool negative = false;
    size_t start = 0;
    // from_chars does not accept a leading plus, so the sign is taken off here and put back at the
    // end. That also keeps "-0" a negative zero.
    if (s[0] == '+' || s[0] == '-') {
        negative = s[0] == '-';
        start = 1;
    }
    double d = 0;
    const auto res = std::from_chars(s.data() + start, s.data() + s.size(), d, std::chars_format::general);
    if (res.ec == std::errc::result_out_of_range) {
        // Beyond the range of a double: an infinity, as a literal of that size means.
        const size_t e = s.find_first_of("eE");
        const bool tiny = e != std::string::npos && e + 1 < s.size() && s[e + 1] == '-';
        d = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (res.ec != std::errc() || res.ptr != s.data() + s.size()) {
        return std::nullopt;
    }
    return negative ? -d : d;
}

} // namespace

std::optional<QString> JsonConvert::asString(const Json &value)
{
    // Tested here as well as in textForm, so that the placeholder for too deep a value is reported
    // and never returned as the field's text.
    if (!withinNesting(value)) {
        reportFailure(QStringLiteral("String"), QStringLiteral("嵌套过深"));
        return std::nullopt;
    }
    return textForm(value);
}

// Text that is no plain integer is tried as a real and cut toward zero: "12.9" gives 12 and
// "-12.9" gives -12. Unsigned numbers take the text path, so one above the qint64 range is
// reported and not wrapped.
std::optional<qint64> JsonConvert::asInt(const Json &value)
{
    if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<qint64>();
    const QString text = textForm(value);
    if (auto v = parseInteger(text)) return v;
    const auto d = parseReal(text);
    if (!d) return std::nullopt; // not a number at all: no value, no complaint
    // Casting a double outside the qint64 range is undefined, so it is refused first. The upper
    // bound is exclusive because 2^63 is one past the largest qint64; the lower bound -2^63 is
    // itself valid.
    if (!std::isfinite(*d) || *d >= 9223372036854775808.0 || *d < -9223372036854775808.0) {
        reportFailure(QStringLiteral("int"), QStringLiteral("UnsupportedError: %1 无法转换为整数").arg(text));
        return std::nullopt;
    }
    return qint64(std::trunc(*d));
}

std::optional<double> JsonConvert::asDouble(const Json &value)
{
    if (value.is_number_float()) return value.get<double>();
    const QString text = textForm(value);
    if (auto d = parseReal(text)) return d;
    reportFailure(QStringLiteral("double"), QStringLiteral("FormatException: Invalid double %1").arg(text));
    return std::nullopt;
}

// Gives a value for whatever it is handed: the number 2, "TRUE" and 1.0 (text "1.0") all come out
// false, not none.
std::optional<bool> JsonConvert::asBool(const Json &value)
{
    if (value.is_boolean()) return value.get<bool>();
    const QString text = textForm(value);
    if (text == QLatin1String("1")) return true;
    if (text == QLatin1String("0")) return false;
    return text == QLatin1String("true");
}

std::optional<QDateTime> JsonConvert::asDateTime(const Json &value)
{
    const QString text = textForm(value).trimmed();
    QDateTime dt = QDateTime::fromString(text, Qt::ISODateWithMs);
    // Index 10 is the place just after yyyy-MM-dd, so "2024-01-02 03:04:05" is tried again with a
    // T there.
    if (!dt.isValid() && text.size() > 10 && text.at(10) == QLatin1Char(' ')) {
        QString t = text;
        t[10] = QLatin1Char('T');
        dt = QDateTime::fromString(t, Qt::ISODateWithMs);
    }
    if (!dt.isValid()) {
        reportFailure(QStringLiteral("DateTime"), QStringLiteral("FormatException: Invalid date format %1").arg(text));
        return std::nullopt;
    }
    return dt;
}

namespace {

// Records being read on this thread. A value inside one already measured nests less
// deep than it: a record read inside another is not walked again (which made nested
// records cost their depth times over).
thread_local int t_recordsBeingRead = 0;

} // namespace

// A count and not a flag: when an inner record ends, the outer one is still being read. The
// destructor also runs when a reader throws, so the count returns to zero.
JsonConvert::RecordScope::RecordScope()
{
    ++t_recordsBeingRead;
}

JsonConvert::RecordScope::~RecordScope()
{
    --t_recordsBeingRead;
}

bool JsonConvert::recordReadable(const QString &typeName, const Json &value, bool registered)
{
    if (!registered && !JsonConvertClassCollection::instance().containsKey(typeName)) {
        reportFailure(typeName, typeName + QStringLiteral(" unimplemented,you can try running the app again"));
        return false;
    }
    if (!value.is_object()) {
        reportFailure(typeName, QStringLiteral("不是映射: %1").arg(textForm(value)));
        return false;
    }
    // Only the outermost record is measured. This works because convert calls here before it opens
    // its own RecordScope, so the outermost call still sees zero.
    if (t_recordsBeingRead == 0 && !withinNesting(value)) {
        reportFailure(typeName, QStringLiteral("嵌套过深"));
        return false;
    }
    // The reader takes the value itself: an object has no repeated keys, so a copy of
    // it would hold the same entries.
    return true;
}

} // namespace core
