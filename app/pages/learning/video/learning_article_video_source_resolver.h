#pragma once

// Which article embeds can play inside the application, and the playable addresses of
// one. A direct video file or stream plays as it is; a player page of the video site is
// asked of the site's public API for its stream addresses, each to be fetched with the
// headers the site wants. Requests to the video site go through a client of their own:
// none of the application's headers, tokens or signatures ever reach it.
//
// Identifiers taken from a player address are checked before they go anywhere: a video
// id of letters and digits (at most 32), numeric aid and cid; anything else is not
// played and sends nothing. Nothing is cached or retried; the site's failures (network,
// time-out, non-2xx, an answer that is not a JSON object) reach the caller.

#include "core/json/json.h"
#include "pages/learning/article/learning_article_html_parser.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrlQuery>
#include <QUrl>

#include <functional>
#include <optional>

using LearningVideoHeaders = QList<QPair<QString, QString>>;

struct LearningArticleVideoSegment {
    QString url;
    LearningVideoHeaders headers; // empty for a direct address
    bool operator==(const LearningArticleVideoSegment &) const = default;
};

struct LearningArticleVideoSource {
    QList<LearningArticleVideoSegment> segments; // never empty
    QString externalUrl;
    bool operator==(const LearningArticleVideoSource &) const = default;
};

class LearningArticleVideoSourceResolver {
public:
    static constexpr const char *kBrowserIdentity =
        "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 Chrome/140.0 Safari/537.36";
    static constexpr const char *kInvalidResponse = "Invalid video source response";
    static constexpr qint64 kConnectTimeoutMs = 10'000;
    static constexpr qint64 kSendTimeoutMs = 10'000;
    static constexpr qint64 kReceiveTimeoutMs = 12'000;
    static constexpr qint64 kMaxReplyBytes = 2 * 1024 * 1024;

    // GETs an address with headers (in order) and gives the answer's JSON object.
    using JsonLoader = std::function<QCoro::Task<core::Json>(QUrl url, LearningVideoHeaders headers)>;

    // Without a loader, the built-in one (the resolver's own client).
    explicit LearningArticleVideoSourceResolver(JsonLoader loader = {});

    // The process-wide resolver (created on first use).
    static LearningArticleVideoSourceResolver &shared();

    static bool supports(const LearningArticleEmbedData &embed);
    QCoro::Task<std::optional<LearningArticleVideoSource>> resolve(LearningArticleEmbedData embed) const;

    // The video site's API and page addresses: settings, else the build's defaults.
    static QString apiBaseUrl();
    static QString pageBaseUrl();

    static std::optional<QUrl> _safeHttpUri(const QString &text);
    static bool _isDirectVideoUri(const QUrl &uri);
    static bool _isBilibiliPlayerUri(const QUrl &uri);
    static QCoro::Task<core::Json> _loadJson(QUrl url, LearningVideoHeaders headers);
    static std::optional<qint64> _asInt(const core::Json &value);

    QCoro::Task<std::optional<LearningArticleVideoSource>> _resolveBilibili(QUrl uri) const;
    QCoro::Task<std::optional<QString>> _resolveBilibiliCid(QString aid, QString bvid, int page) const;

    // The checks of the identifiers and header values.
    static bool isSafeVideoId(const QString &bvid);
    static bool isDigits(const QString &text);
    static bool isSafeHeaderValue(const QString &value);

private:
    // The `data` of the site's answer to `path` with `query`; null unless it answered code 0.
    QCoro::Task<core::Json> apiData(QString path, QUrlQuery query, LearningVideoHeaders headers) const;

    JsonLoader m_loader;
};

QCoro::Task<std::optional<LearningArticleVideoSource>> resolveLearningArticleVideoSource(LearningArticleEmbedData embed);
