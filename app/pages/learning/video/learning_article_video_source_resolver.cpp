/*
 * Turns an article's embed into addresses a player can open, together with the request headers
 * each one needs. An embed marked as a video, or one whose path ends in a known video extension,
 * is passed through as it stands. A player page of the video site costs one or two API calls: the
 * page list when the address lacks a cid, then the play address. Both calls run through apiData
 * and the injected loader, and an unusable answer ends as an empty optional. Failures thrown by
 * the loader are not caught here, so whoever awaits the result has to handle both outcomes.
 */
#include "pages/learning/video/learning_article_video_source_resolver.h"

#include "data/http/network_client_factory.h"
#include "pages/learning/kit/learning_links.h"

#include <QRegularExpression>
#include <QUrlQuery>

#include <algorithm>
#include <stdexcept>

namespace {

// Created on the first request and kept until the program exits, so the returned reference stays
// valid across suspended coroutines.
HttpClient &videoSiteClient()
{
    // One client for every request to the video site, with time-outs of its own.
    static std::unique_ptr<HttpClient> client = NetworkClientFactory::createClient(
        HttpClientOptions{.connectTimeoutMs = LearningArticleVideoSourceResolver::kConnectTimeoutMs,
                          .sendTimeoutMs = LearningArticleVideoSourceResolver::kSendTimeoutMs,
                          .receiveTimeoutMs = LearningArticleVideoSourceResolver::kReceiveTimeoutMs,
                          .maxReplyBytes = LearningArticleVideoSourceResolver::kMaxReplyBytes});
    return *client;
}

// A missing key and a blank value both come back empty, so callers need just one isEmpty test.
QString queryValue(const QUrlQuery &query, const QString &key)
{
    return query.queryItemValue(key, QUrl::FullyDecoded).trimmed();
}

// The headers of a call to the video site's API, as its own player page sends them.
LearningVideoHeaders videoSiteApiHeaders(const QString &referer)
{
    return {{QStringLiteral("Accept"), QStringLiteral("application/json, text/plain, */*")},
            {QStringLiteral("Referer"), referer},
            {QStringLiteral("User-Agent"), QString::fromLatin1(LearningArticleVideoSourceResolver::kBrowserIdentity)}};
}

// The query that names a video: its bvid, else its numeric id under `aidKey`.
QUrlQuery videoSiteIdQuery(const QString &bvid, const QString &aidKey, const QString &aid)
{
    QUrlQuery query;
    // The bvid wins when both are given, and the numeric id is then left out. The key is a
    // parameter because the two calls differ: the page list takes "aid", the play address takes
    // "avid".
    if (!bvid.isEmpty())
        query.addQueryItem(QStringLiteral("bvid"), bvid);
    else
        query.addQueryItem(aidKey, aid);
    return query;
}

// A string is taken without its JSON quotes; other values are written as JSON, so the number 123
// and the string "123" both give 123.
QString jsonText(const core::Json &value)
{
    if (value.is_string()) return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump());
}

} // namespace

// An empty loader falls back to the real network call; passing one replaces the transport for both
// API calls.
LearningArticleVideoSourceResolver::LearningArticleVideoSourceResolver(JsonLoader loader)
    : m_loader(loader ? std::move(loader) : JsonLoader(&LearningArticleVideoSourceResolver::_loadJson))
{
}

// resolve is a member coroutine that reads m_loader after it has started, so the resolver must
// outlive its tasks. This instance does so by living until exit.
LearningArticleVideoSourceResolver &LearningArticleVideoSourceResolver::shared()
{
    static LearningArticleVideoSourceResolver resolver;
    return resolver;
}

QString LearningArticleVideoSourceResolver::apiBaseUrl()
{
    return LearningLinks::videoApiBaseUrl();
}

QString LearningArticleVideoSourceResolver::pageBaseUrl()
{
    return LearningLinks::videoPageBaseUrl();
}

// The gate for embed addresses and for stream addresses from the API alike. Relative addresses and
// schemes such as ftp or file give nothing.
std::optional<QUrl> LearningArticleVideoSourceResolver::_safeHttpUri(const QString &text)
{
    const QUrl uri(text.trimmed(), QUrl::StrictMode);
    if (!uri.isValid() || text.trimmed().isEmpty()) return std::nullopt;
    const QString scheme = uri.scheme().toLower();
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http")) return std::nullopt;
    return uri;
}

// Looks at the path alone, so a query after the file name does no harm. "/a/Clip.MP4" yields "mp4"
// and matches; "/v1.2/clip" yields "2/clip" and does not; a trailing dot is refused before the
// lookup.
bool LearningArticleVideoSourceResolver::_isDirectVideoUri(const QUrl &uri)
{
    const QString path = uri.path().toLower();
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || dot == path.size() - 1) return false;
    static const QStringList extensions = {QStringLiteral("mp4"),  QStringLiteral("mov"), QStringLiteral("m4v"),
                                           QStringLiteral("webm"), QStringLiteral("mkv"), QStringLiteral("flv"),
                                           QStringLiteral("m3u8")};
    return extensions.contains(path.mid(dot + 1));
}

bool LearningArticleVideoSourceResolver::_isBilibiliPlayerUri(const QUrl &uri)
{
    // The host is lowered before the comparison, so videoPlayerHost() has to be lower case to
    // match at all.
    return uri.host().toLower() == LearningLinks::videoPlayerHost()
        && uri.path().toLower().contains(QLatin1String("player"));
}

// Decides from the address without any request, so true is no promise: a player page without bvid
// and aid is accepted here and still resolves to nothing. Keep the conditions in step with the
// branches of resolve.
bool LearningArticleVideoSourceResolver::supports(const LearningArticleEmbedData &embed)
{
    const auto uri = _safeHttpUri(embed.url);
    if (!uri) return false;
    if (embed.kind == LearningArticleEmbedKind::video) return true;
    return _isDirectVideoUri(*uri) || _isBilibiliPlayerUri(*uri);
}

// Accepts whole numbers and strings holding one, so 0 and "0" are equal to callers. Null, 0.5 and
// objects give no value instead of a zero, which apiData relies on.
std::optional<qint64> LearningArticleVideoSourceResolver::_asInt(const core::Json &value)
{
    if (value.is_number_integer()) return value.get<qint64>();
    const QString text = value.is_null() ? QString() : jsonText(value).trimmed();
    bool ok = false;
    const qint64 number = text.toLongLong(&ok);
    if (!ok) return std::nullopt;
    return number;
}

bool LearningArticleVideoSourceResolver::isSafeVideoId(const QString &bvid)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9]{1,32}$"));
    return pattern.match(bvid).hasMatch();
}

bool LearningArticleVideoSourceResolver::isDigits(const QString &text)
{
    if (text.isEmpty() || text.size() > 20) return false;
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

bool LearningArticleVideoSourceResolver::isSafeHeaderValue(const QString &value)
{
    return !value.contains(QLatin1Char('\r')) && !value.contains(QLatin1Char('\n')) && !value.contains(QLatin1Char(','));
}

QCoro::Task<core::Json> LearningArticleVideoSourceResolver::_loadJson(QUrl url, LearningVideoHeaders headers)
{
    HttpClientRequest request;
    request.method = QStringLiteral("GET");
    request.url = url.toString(QUrl::RemoveQuery);
    const QUrlQuery query(url);
    // The query was cut from the address above and is handed over as decoded pairs, leaving the
    // encoding to the client. Leaving it in both places would send it twice.
    for (const auto &item : query.queryItems(QUrl::FullyDecoded)) request.query.append(item);
    for (const auto &[name, value] : headers) request.headers.set(name, value);
    QCoro::Task<HttpClientResponse> fetching = videoSiteClient().fetch(std::move(request));
    const HttpClientResponse response = co_await std::move(fetching);
    core::Json body;
    if (response.isJson) {
        body = response.json;
    } else {
        // Parsing without exceptions gives a discarded value for malformed text, which then fails
        // the object test below, so bad JSON and a bare array end in the same error.
        body = core::Json::parse(response.text.toStdString(), nullptr, false);
    }
    if (!body.is_object()) throw std::runtime_error(kInvalidResponse);
    co_return body;
}

QCoro::Task<std::optional<LearningArticleVideoSource>>
LearningArticleVideoSourceResolver::resolve(LearningArticleEmbedData embed) const
{
    const auto uri = _safeHttpUri(embed.url);
    if (!uri) co_return std::nullopt;
    // The kind is tested first: an embed marked as a video is played from its own address even
    // when that address is a player page.
    if (embed.kind != LearningArticleEmbedKind::video && !_isDirectVideoUri(*uri)) {
        if (!_isBilibiliPlayerUri(*uri)) co_return std::nullopt;
        QCoro::Task<std::optional<LearningArticleVideoSource>> resolving = _resolveBilibili(*uri);
        std::optional<LearningArticleVideoSource> source = co_await std::move(resolving);
        co_return source;
    }
    const QString text = uri->toString();
    // One segment without extra headers, with the same address used for opening outside.
    co_return LearningArticleVideoSource{{{text, {}}}, text};
}

QCoro::Task<std::optional<LearningArticleVideoSource>> LearningArticleVideoSourceResolver::_resolveBilibili(QUrl uri) const
{
    const QUrlQuery query(uri);
    const QString bvid = queryValue(query, QStringLiteral("bvid"));
    const QString aid = queryValue(query, QStringLiteral("aid"));
    QString cid = queryValue(query, QStringLiteral("cid"));
    if (bvid.isEmpty() && aid.isEmpty()) co_return std::nullopt;
    // Only identifiers of the site's own shape go into its addresses and headers.
    if (!bvid.isEmpty() && !isSafeVideoId(bvid)) co_return std::nullopt;
    // The aid is checked only when there is no bvid, since with a bvid it enters neither the
    // queries nor the page address.
    if (bvid.isEmpty() && !isDigits(aid)) co_return std::nullopt;
    if (!cid.isEmpty() && !isDigits(cid)) co_return std::nullopt;
    if (cid.isEmpty()) {
        bool ok = false;
        int page = queryValue(query, QStringLiteral("p")).toInt(&ok);
        // A missing or non-numeric p means the first part. Out-of-range numbers such as 0 or -3
        // pass through and are clamped in _resolveBilibiliCid.
        if (!ok) page = 1;
        QCoro::Task<std::optional<QString>> looking = _resolveBilibiliCid(aid, bvid, page);
        const std::optional<QString> found = co_await std::move(looking);
        cid = found.value_or(QString());
        // The cid from the API gets the same digit check as one from the address, because it goes
        // into the next query.
        if (cid.isEmpty() || !isDigits(cid)) co_return std::nullopt;
    }
    const QString pageUrl = bvid.isEmpty() ? pageBaseUrl() + QStringLiteral("/video/av") + aid
                                           : pageBaseUrl() + QStringLiteral("/video/") + bvid;
    if (!isSafeHeaderValue(pageUrl)) co_return std::nullopt;
    const QString identity = QString::fromLatin1(kBrowserIdentity);
    const LearningVideoHeaders requestHeaders = videoSiteApiHeaders(pageUrl);
    // These travel with every segment for the media request itself, unlike requestHeaders, which
    // serve the API call.
    const LearningVideoHeaders mediaHeaders = {{QStringLiteral("Accept"), QStringLiteral("*/*")},
                                               {QStringLiteral("Range"), QStringLiteral("bytes=0-")},
                                               {QStringLiteral("Referer"), pageUrl},
                                               {QStringLiteral("User-Agent"), identity}};
    QUrlQuery params = videoSiteIdQuery(bvid, QStringLiteral("avid"), aid);
    params.addQueryItem(QStringLiteral("cid"), cid);
    params.addQueryItem(QStringLiteral("qn"), QStringLiteral("64"));
    params.addQueryItem(QStringLiteral("fnval"), QStringLiteral("0"));
    params.addQueryItem(QStringLiteral("fnver"), QStringLiteral("0"));
    params.addQueryItem(QStringLiteral("fourk"), QStringLiteral("0"));
    params.addQueryItem(QStringLiteral("platform"), QStringLiteral("html5"));
    params.addQueryItem(QStringLiteral("high_quality"), QStringLiteral("1"));
    QCoro::Task<core::Json> asking = apiData(QStringLiteral("/x/player/playurl"), params, requestHeaders);
    const core::Json data = co_await std::move(asking);
    if (!data.is_object()) co_return std::nullopt;
    const auto durl = data.find("durl");
    if (durl == data.end() || !durl->is_array()) co_return std::nullopt;
    LearningArticleVideoSource source;
    // An entry without a usable address is skipped and the rest keep their order; three entries
    // with a null url in the second give two segments. Only an empty list fails the whole video.
    for (const core::Json &entry : *durl) {
        if (!entry.is_object()) continue;
        const auto url = entry.find("url");
        if (url == entry.end() || url->is_null()) continue;
        const auto stream = _safeHttpUri(jsonText(*url));
        if (!stream) continue;
        source.segments.append({stream->toString(), mediaHeaders});
    }
    if (source.segments.isEmpty()) co_return std::nullopt;
    source.externalUrl = pageUrl;
    co_return source;
}

QCoro::Task<std::optional<QString>> LearningArticleVideoSourceResolver::_resolveBilibiliCid(QString aid, QString bvid,
                                                                                           int page) const
{
    const QString referer = pageBaseUrl() + QStringLiteral("/");
    if (!isSafeHeaderValue(referer)) co_return std::nullopt;
    const LearningVideoHeaders headers = videoSiteApiHeaders(referer);
    QUrlQuery params = videoSiteIdQuery(bvid, QStringLiteral("aid"), aid);
    params.addQueryItem(QStringLiteral("jsonp"), QStringLiteral("jsonp"));
    QCoro::Task<core::Json> asking = apiData(QStringLiteral("/x/player/pagelist"), params, headers);
    const core::Json data = co_await std::move(asking);
    if (!data.is_array() || data.empty()) co_return std::nullopt;
    // Pages count from 1, entries from 0. With three entries, page 5 gives index 2 and page 0
    // gives index 0. The empty test above must come first, since clamp needs its upper bound to be
    // at least 1.
    const int index = std::clamp(page, 1, int(data.size())) - 1;
    const core::Json &entry = data.at(size_t(index));
    if (!entry.is_object()) co_return std::nullopt;
    const auto cid = entry.find("cid");
    if (cid == entry.end() || cid->is_null()) co_return std::nullopt;
    co_return jsonText(*cid);
}

// Unwraps the reply's "code" and "data" envelope. Refusals become a null value, which fails the
// callers' is_object and is_array tests. The loader must deliver an object, as _loadJson ensures
// by throwing otherwise.
QCoro::Task<core::Json> LearningArticleVideoSourceResolver::apiData(QString path, QUrlQuery query,
                                                                    LearningVideoHeaders headers) const
{
    QUrl api(apiBaseUrl() + path);
    api.setQuery(query);
    QCoro::Task<core::Json> loading = m_loader(api, headers);
    const core::Json answer = co_await std::move(loading);
    // An empty optional also differs from 0, so a missing or unreadable code counts as a refusal,
    // just like -404.
    if (_asInt(answer.value("code", core::Json())) != 0) co_return core::Json();
    const auto data = answer.find("data");
    if (data == answer.end()) co_return core::Json();
    co_return *data;
}

// A free function with the signature of the player's Resolver. The embed is taken by value, so the
// coroutine owns its copy while suspended.
QCoro::Task<std::optional<LearningArticleVideoSource>> resolveLearningArticleVideoSource(LearningArticleEmbedData embed)
{
    QCoro::Task<std::optional<LearningArticleVideoSource>> resolving = LearningArticleVideoSourceResolver::shared().resolve(embed);
    std::optional<LearningArticleVideoSource> source = co_await std::move(resolving);
    co_return source;
}
