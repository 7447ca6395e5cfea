#include "fake_service/fake_checks.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>

namespace fake {

namespace {

const QList<QByteArray> kStandardOrder = {
    "Accept-Encoding",  "Content-Encoding",   "Authorization",      "X-PLATFORM",
    "X-APP-VERSION",    "X-CLIENT-CAPABILITIES", "X-DEVICE-ID",     "X-DEVICE-VERSION",
    "X-DEVICE-NAME",    "X-DEVICE-MODEL",     "X-DEVICE-ID-SOURCE", "X-DEVICE-ID-QUALITY",
    "X-DEVICE-ID-FALLBACK-REASON", "X-RAW-DEVICE-ID-HASH", "X-DEVICE-NET", "X-SIGNATURE",
};

const QList<QByteArray> kAlwaysSent = {
    "Accept-Encoding", "X-PLATFORM", "X-APP-VERSION", "X-CLIENT-CAPABILITIES", "X-DEVICE-ID", "X-DEVICE-VERSION",
    "X-DEVICE-NAME", "X-DEVICE-MODEL", "X-DEVICE-ID-SOURCE", "X-DEVICE-ID-QUALITY", "X-DEVICE-ID-FALLBACK-REASON",
    "X-RAW-DEVICE-ID-HASH", "X-DEVICE-NET",
};

bool isUnreserved(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
           || QByteArray("-_.!~*'()").contains(c);
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

QByteArray md5Hex(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex();
}

} // namespace

std::optional<QString> decodeComponent(const QByteArray &value)
{
    QByteArray bytes;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '%') {
            if (i + 2 >= value.size()) return std::nullopt;
            const int hi = hexValue(value[i + 1]);
            const int lo = hexValue(value[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            bytes += char(hi * 16 + lo);
            i += 2;
        } else if (isUnreserved(c)) {
            bytes += c;
        } else {
            return std::nullopt;
        }
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

QString expectedSignature(const Request &request, const QString &secret)
{
    QByteArray text;
    for (const char *name : {"X-APP-VERSION", "X-DEVICE-ID", "X-DEVICE-NAME", "X-DEVICE-VERSION"})
        text += request.header(name).value_or(QByteArray());

    const auto contentType = request.header("Content-Type").value_or(QByteArray()).toLower();
    if (contentType.startsWith("application/json")) {
        const nlohmann::ordered_json body = request.json();
        if (body.is_object()) {
            QList<QPair<QString, QByteArray>> values;
            for (auto it = body.begin(); it != body.end(); ++it) {
                QByteArray valueText;
                if (it->is_string()) {
                    valueText = QByteArray::fromStdString(it->get<std::string>());
                } else {
                    valueText = QByteArray::fromStdString(it->dump());
                }
                values.append({QString::fromStdString(it.key()), valueText});
            }
            std::sort(values.begin(), values.end(), [](const auto &a, const auto &b) {
                // QString compares UTF-16 code units, which is the order the service uses.
                return QString::compare(a.first, b.first, Qt::CaseSensitive) < 0;
            });
            for (const auto &v : values) text += v.second;
        }
    }
    text += secret.toUtf8();
    return QString::fromLatin1(md5Hex(md5Hex(text)));
}

bool signatureMatches(const Request &request, const QString &secret)
{
    const auto sent = request.header("X-SIGNATURE");
    return sent && QString::fromLatin1(*sent) == expectedSignature(request, secret);
}

QStringList standardHeaderProblems(const Request &request)
{
    QStringList problems;
    for (const auto &name : kAlwaysSent)
        if (!request.hasHeader(name)) problems << QStringLiteral("missing %1").arg(QString::fromLatin1(name));

    // The standard headers keep their order among the headers sent.
    int lastIndex = -1;
    QByteArray lastName;
    for (const auto &name : request.headerNames()) {
        const auto it = std::find_if(kStandardOrder.begin(), kStandardOrder.end(),
                                     [&](const QByteArray &n) { return n.compare(name, Qt::CaseInsensitive) == 0; });
        if (it == kStandardOrder.end()) continue;
        const int index = int(it - kStandardOrder.begin());
        if (index < lastIndex)
            problems << QStringLiteral("%1 sent after %2").arg(QString::fromLatin1(name), QString::fromLatin1(lastName));
        lastIndex = index;
        lastName = name;
    }

    if (request.header("Accept-Encoding") != QByteArray("gzip")) problems << QStringLiteral("Accept-Encoding is not gzip");
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    if (!digits.match(QString::fromLatin1(request.header("X-PLATFORM").value_or(QByteArray()))).hasMatch())
        problems << QStringLiteral("X-PLATFORM is not a number");
    const QByteArray capabilities = request.header("X-CLIENT-CAPABILITIES").value_or(QByteArray());
    for (const QByteArray &needed : {QByteArray("content_visibility_v1"), QByteArray("sync_safety_v1")})
        if (!capabilities.split(',').contains(needed))
            problems << QStringLiteral("X-CLIENT-CAPABILITIES lacks %1").arg(QString::fromLatin1(needed));
    if (request.header("X-DEVICE-ID").value_or(QByteArray()).trimmed().isEmpty())
        problems << QStringLiteral("X-DEVICE-ID is empty");

    for (const char *name : {"X-DEVICE-NAME", "X-DEVICE-MODEL", "X-DEVICE-ID-SOURCE", "X-DEVICE-ID-QUALITY",
                             "X-DEVICE-ID-FALLBACK-REASON", "X-DEVICE-NET"}) {
        if (const auto value = request.header(name); value && !decodeComponent(*value))
            problems << QStringLiteral("%1 is not URI-component encoded").arg(QString::fromLatin1(name));
    }
    const QString source = decodeComponent(request.header("X-DEVICE-ID-SOURCE").value_or(QByteArray())).value_or(QString());
    if (!QStringList{QStringLiteral("macos_ioplatform_uuid"), QStringLiteral("unknown"), QStringLiteral("install_id")}
             .contains(source))
        problems << QStringLiteral("X-DEVICE-ID-SOURCE has an unknown value");
    const QString quality = decodeComponent(request.header("X-DEVICE-ID-QUALITY").value_or(QByteArray())).value_or(QString());
    if (!QStringList{QStringLiteral("stable"), QStringLiteral("fallback"), QStringLiteral("unknown")}.contains(quality))
        problems << QStringLiteral("X-DEVICE-ID-QUALITY has an unknown value");
    static const QRegularExpression sha256(QStringLiteral("^([0-9a-f]{64})?$"));
    if (!sha256.match(QString::fromLatin1(request.header("X-RAW-DEVICE-ID-HASH").value_or(QByteArray()))).hasMatch())
        problems << QStringLiteral("X-RAW-DEVICE-ID-HASH is not a SHA-256 hex digest");
    if (const auto auth = request.header("Authorization"); auth && !auth->startsWith("Bearer "))
        problems << QStringLiteral("Authorization is not a bearer token");
    if (const auto signature = request.header("X-SIGNATURE")) {
        static const QRegularExpression md5(QStringLiteral("^[0-9a-f]{32}$"));
        if (!md5.match(QString::fromLatin1(*signature)).hasMatch())
            problems << QStringLiteral("X-SIGNATURE is not an MD5 hex digest");
    }
    return problems;
}

} // namespace fake
