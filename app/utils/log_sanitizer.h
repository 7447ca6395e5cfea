#pragma once

// Removes personal data and secrets from everything the program logs or reports.
//
// Plain text goes through a fixed sequence of pattern rules, each replacing what it
// finds by a fixed marker; structured values (maps and lists) are judged by their
// keys. All functions are static, free of side effects and safe to call from any
// thread (every thread compiles its own copy of the patterns on first use).

#include "core/json/json.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

// The two hosts the authorisation-link rule knows. They are settings shared with the
// QQ login; the defaults are the production values.
struct LogSanitizerHosts {
    // Host of the QQ login service's authorisation page.
    QString qqAuthorizationHost = QStringLiteral("graph.qq.com");
    // Host of the application's own web site (the QQ login's redirect page).
    QString siteHost = QStringLiteral("www.sorvantine.com");
};

class LogSanitizer {
public:
    using Json = nlohmann::ordered_json;

    static LogSanitizerHosts hosts();
    // Takes effect for every later call, on every thread.
    static void setHosts(const LogSanitizerHosts &hosts);

    // The text rules, in order, applied to `value`.
    static QString sanitizeText(const QString &value);

    // A printed console line made safe: JSON lines are redacted value by value and
    // re-encoded in their key order; anything else goes through sanitizeText. A null
    // QString stands for an absent line (taken as the text "null").
    static QString sanitizeConsoleLine(const QString &line);

    // A structured value made safe; `key` is the key under which it stood.
    static Json sanitizeValue(const Json &value, const QString &key = {});
    static QVariant sanitizeValue(const QVariant &value, const QString &key = {});

    // sanitizeValue of a map, as a map of text keys.
    static Json sanitizeMap(const Json &map);
    static QVariantMap sanitizeMap(const QVariantMap &map);

    // A redacted text with its variable parts (ids, hashes, numbers, links) replaced,
    // so equal errors group together.
    static QString normalizeForFingerprint(const QString &text);

    // A short description of a request body that never shows its content.
    static QString describePayload(const Json &value);
    static QString describePayload(const QVariant &value);
    static QString describePayload(const QByteArray &value);

    // The path part of a route; host, query and fragment are never written.
    static QString safeRoute(const QString &route);

    // Exposed for the tests of the individual rules.
    static QString maskPath(const QString &path);
    static QString maskPhone(const QString &text);
    static QString maskEmail(const QString &text);
    static bool isSafeQqAuthorizationUrl(const QString &text);
    static QString normalizeKey(const QString &key);
};
