/*
 * Expands the endpoint catalogue into a constant table, a matching enum and the bodies of API's
 * static functions. A call finds its row through the enum, has its arguments encoded into the path
 * and ends in API::forPath, which puts the current base URL in front. Endpoints without arguments
 * are kept in a cache that a singleton reset empties; the others are built on each call. Bad
 * arguments do not throw but give a descriptor with a refusal text.
 */
#include "data/http/api.h"

#include "core/singletons.h"
#include "data/http/http_settings.h"

#include <QUrl>

#include <array>
#include <memory>

namespace {

// The value is called sign because signed is a C++ keyword; the SORV_API_MARK_ macros translate
// the catalogue's word.
enum class Mark { plain, sign, gzip };

struct CatalogueRow {
    const char *name;
    const char *kind;
    const char *method;
    const char *path;
    Mark mark;
};

#define SORV_API_MARK_plain Mark::plain
#define SORV_API_MARK_signed Mark::sign
#define SORV_API_MARK_gzip Mark::gzip
// Name, kind and method are turned into strings, which is why the method delete can stand in the
// table as a bare word. The path is a string literal already.
#define SORV_API_ROW(kind, name, method, path, marks) {#name, #kind, #method, path, SORV_API_MARK_##marks},
constexpr CatalogueRow kRows[] = {SORV_API_CATALOGUE(SORV_API_ROW)};
#undef SORV_API_ROW

#define SORV_API_ENUM(kind, name, method, path, marks) name,
// Expanded from the same rows as kRows, so each enumerator is its row's index: clearFragment is 0,
// pullBook is 1, and count equals the number of rows.
enum class Endpoint : int { SORV_API_CATALOGUE(SORV_API_ENUM) count };
#undef SORV_API_ENUM

constexpr int kRowCount = int(Endpoint::count);
static_assert(sizeof(kRows) / sizeof(kRows[0]) == kRowCount);

const CatalogueRow &row(Endpoint endpoint)
{
    return kRows[int(endpoint)];
}

using FixedCache = std::array<std::unique_ptr<API>, kRowCount>;

// A function-local static is built on first use, so the cache does not depend on the
// initialization order of other globals.
FixedCache &fixedCache()
{
    static FixedCache cache;
    return cache;
}

// Descriptors carry the base URL of the moment they were made, so a fresh start (and
// each test) makes them again.
const bool kApiReset = core::registerSingletonReset([] {
    for (auto &slot : fixedCache()) slot.reset();
});

API fromRow(const CatalogueRow &r, const QString &path, const QString &method)
{
    return API::forPath(path, method, r.mark == Mark::sign,
                        r.mark == Mark::gzip ? std::optional<QString>(QString::fromLatin1(API::kGzip)) : std::nullopt);
}

const API &fixed(Endpoint endpoint)
{
    Q_UNUSED(kApiReset);
    auto &slot = fixedCache()[int(endpoint)];
    // The base URL is read when the slot is filled; a later change of the setting shows up here
    // only after a reset.
    if (!slot) {
        const auto &r = row(endpoint);
        slot = std::make_unique<API>(fromRow(r, QString::fromLatin1(r.path), QString::fromLatin1(r.method)));
    }
    return *slot;
}

// The URL keeps its unfilled placeholder, so the result is good only for reporting why it was
// refused.
API refused(const CatalogueRow &r, const QString &method, const QString &why)
{
    API api = fromRow(r, QString::fromLatin1(r.path), method);
    api.refusal = why;
    return api;
}

API withArgument(Endpoint endpoint, const char *placeholder, const PathSegment &argument)
{
    const auto &r = row(endpoint);
    const auto segment = argument.encoded();
    if (!segment) return refused(r, QString::fromLatin1(r.method), QStringLiteral("路径参数无效"));
    QString path = QString::fromLatin1(r.path);
    path.replace(QString::fromLatin1(placeholder), *segment);
    return fromRow(r, path, QString::fromLatin1(r.method));
}

API withSegments(Endpoint endpoint, const QList<PathSegment> &segments, const QString &method)
{
    const auto &r = row(endpoint);
    // " POST " becomes "post", which also keeps the promise that API::method is lower case.
    const QString lowerMethod = method.trimmed().toLower();
    static const QStringList methods = {QStringLiteral("get"), QStringLiteral("post"), QStringLiteral("put"),
                                        QStringLiteral("delete")};
    if (!methods.contains(lowerMethod)) return refused(r, lowerMethod, QStringLiteral("请求方法无效"));
    if (segments.isEmpty()) return refused(r, lowerMethod, QStringLiteral("路径参数无效"));
    QStringList encoded;
    for (const PathSegment &part : segments) {
        const auto segment = part.encoded();
        if (!segment) return refused(r, lowerMethod, QStringLiteral("路径参数无效"));
        encoded << *segment;
    }
    QString path = QString::fromLatin1(r.path);
    path.replace(QStringLiteral("{path}"), encoded.join(QLatin1Char('/')));
    return fromRow(r, path, lowerMethod);
}

API withSubPath(Endpoint endpoint, const QString &subPath, const QString &method)
{
    QList<PathSegment> segments;
    // Empty parts are kept by split, so "a//b", a leading or trailing "/" and an empty path each
    // yield an empty segment and end in a refusal.
    for (const QString &part : subPath.split(QLatin1Char('/'))) segments.append(PathSegment(part));
    return withSegments(endpoint, segments, method);
}

} // namespace

API API::correctionV2(const QList<PathSegment> &segments, const QString &method)
{
    return withSegments(Endpoint::correctionV2, segments, method);
}

std::optional<QString> PathSegment::encoded() const
{
    // Digits and a minus sign need no escaping, so numbers skip the text checks.
    if (!m_isText) return m_text;
    if (m_text.isEmpty() || m_text == QLatin1String(".") || m_text == QLatin1String("..")
        || m_text.contains(QLatin1Char('/')))
        return std::nullopt;
    // Only the unreserved characters stay; everything else (also "?", "#", "%", "\")
    // is escaped so the text stays inside its segment.
    return QString::fromLatin1(QUrl::toPercentEncoding(m_text));
}

API::API(QString url, QString method, QString contentType, std::optional<QString> contentEncoding, bool sign)
    : url(std::move(url)), method(std::move(method)), contentType(std::move(contentType)),
      contentEncoding(std::move(contentEncoding)), sign(sign)
{
}

QString API::baseUrl()
{
    // Catalogue paths begin with "/", so a slash left at the end of the base would be doubled.
    QString base = HttpSettings::apiBaseUrl().trimmed();
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    return base;
}

API API::forPath(const QString &path, const QString &method, bool sign, std::optional<QString> contentEncoding)
{
    return API(baseUrl() + path, method, QString::fromLatin1(kJsonContentType), std::move(contentEncoding), sign);
}

QList<API::Row> API::catalogue()
{
    QList<Row> rows;
    rows.reserve(kRowCount);
    for (const auto &r : kRows) {
        rows.append({QString::fromLatin1(r.name), QString::fromLatin1(r.kind), QString::fromLatin1(r.method),
                     QString::fromLatin1(r.path),
                     r.mark == Mark::sign ? QStringLiteral("signed")
                     : r.mark == Mark::gzip ? QStringLiteral("gzip")
                                            : QStringLiteral("plain")});
    }
    return rows;
}

#define SORV_API_DEFINE_FIXED(name)                                                                                  \
    const API &API::name() { return fixed(Endpoint::name); }
#define SORV_API_DEFINE_ID(name)                                                                                     \
    API API::name(const PathSegment &id) { return withArgument(Endpoint::name, "{id}", id); }
// KEY rows name their placeholder freely, so it is cut out of the path. For
// "/app/circle/comment/upload-session/{sessionId}" the braces are at 35 and 45, and mid(35, 11)
// gives "{sessionId}". The temporary from toLatin1() lives until withArgument has returned.
#define SORV_API_DEFINE_KEY(name)                                                                                    \
    API API::name(const QString &key)                                                                                \
    {                                                                                                                \
        const QString path = QString::fromLatin1(row(Endpoint::name).path);                                           \
        const qsizetype open = path.indexOf(QLatin1Char('{'));                                                       \
        const QString placeholder = path.mid(open, path.indexOf(QLatin1Char('}')) - open + 1);                       \
        return withArgument(Endpoint::name, placeholder.toLatin1().constData(), PathSegment(key));                   \
    }
#define SORV_API_DEFINE_SUBPATH(name)                                                                                \
    API API::name(const QString &path, const QString &method) { return withSubPath(Endpoint::name, path, method); }
// The kind is pasted into a macro name, so a row's first word selects the body generated for it.
#define SORV_API_DEFINE(kind, name, method, path, marks) SORV_API_DEFINE_##kind(name)
SORV_API_CATALOGUE(SORV_API_DEFINE)
