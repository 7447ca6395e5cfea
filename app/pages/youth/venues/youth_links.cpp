/*
 * Builds the telephone and map search URLs for a venue, taking the map host from the settings or,
 * if that is blank, from the compiled-in default.
 */
#include "pages/youth/venues/youth_links.h"

#include "utils/hive_util.h"

namespace youth_links {

QString defaultMapHost()
{
    return QStringLiteral(SORV_DEFAULT_YOUTH_MAP_HOST);
}

QString mapHost()
{
    const QString stored = HiveUtil().getString(QString::fromLatin1(kMapHostKey)).trimmed();
    return stored.isEmpty() ? defaultMapHost() : stored;
}

QUrl telephoneUrl(const QString &phone)
{
    QUrl url;
    url.setScheme(QStringLiteral("tel"));
    url.setPath(phone.trimmed());
    return url;
}

namespace {
// application/x-www-form-urlencoded: UTF-8 percent-escapes, a space as "+".
QString youthFormEncoded(const QString &text)
{
    QString out;
    for (const char c : text.toUtf8()) {
        // Plain char may be signed, which would make bytes above 127 negative and spoil the range
        // tests and the hex output. "中" has the bytes E4 B8 AD and becomes "%E4%B8%AD".
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '-' || b == '_' ||
            b == '.' || b == '*')
            out.append(QLatin1Char(char(b)));
        else if (b == ' ')
            out.append(QLatin1Char('+'));
        else
            out.append(QStringLiteral("%%1").arg(int(b), 2, 16, QLatin1Char('0')).toUpper());
    }
    return out;
}
} // namespace

QUrl mapSearchUrl(const QString &keyword)
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(mapHost());
    url.setPath(QStringLiteral("/search"));
    // The keyword is escaped before it is joined in, so "a b&c" becomes "a+b%26c" and its "&"
    // can't start another parameter.
    url.setQuery(QStringLiteral("keyword=") + youthFormEncoded(keyword) + QStringLiteral("&view=map"),
                 QUrl::StrictMode);
    return url;
}

} // namespace youth_links
