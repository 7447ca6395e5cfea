/*
 * Turns the host's loosely typed voice list into a sorted list with one entry per Chinese voice.
 * available() filters the entries by name, language and rejection, merges those whose canonical
 * ids agree, and sorts the result by rank. Labels, ids and ranks are derived from the string
 * fields on each call: language and rank use the normalised locale, while id() and the order
 * within a rank use it as the host wrote it.
 */
#include "data/speech/system_speech_voice.h"

#include <QVariantMap>

#include <algorithm>

SystemSpeechVoice::SystemSpeechVoice(QMap<QString, QString> fields, QSet<QString> aliases)
    : m_fields(std::move(fields)), m_aliases(std::move(aliases))
{
}

QString SystemSpeechVoice::nativeName() const { return m_fields.value(QStringLiteral("name")); }
QString SystemSpeechVoice::locale() const { return m_fields.value(QStringLiteral("locale")); }

QString SystemSpeechVoice::id() const
{
    const QString identifier = m_fields.value(QStringLiteral("identifier"));
    if (!identifier.isEmpty()) return identifier;
    return locale() + QLatin1Char('|') + nativeName();
}

QString SystemSpeechVoice::normalisedLocale() const
{
    return locale().toLower().replace(QLatin1Char('_'), QLatin1Char('-'));
}

QString SystemSpeechVoice::language() const
{
    return normalisedLocale().section(QLatin1Char('-'), 0, 0);
}

QString SystemSpeechVoice::languageLabel() const
{
    const QString normalised = normalisedLocale();
    // Comes before the script test, so "yue-Hant-HK" is labelled Hong Kong and not traditional.
    if (language() == QLatin1String("yue") || normalised == QLatin1String("zh-hk")) return QStringLiteral("中文 · 香港");
    if (normalised.contains(QLatin1String("tw")) || normalised.contains(QLatin1String("hant")))
        return QStringLiteral("中文 · 繁体");
    return QStringLiteral("中文");
}

QString SystemSpeechVoice::name() const
{
    const QString native = nativeName();
    const QString lower = native.toLower();
    // A bare language code is no readable name. The label that replaces it follows the locale, so
    // "zh" with locale "yue-HK" becomes the Cantonese one.
    if (lower == QLatin1String("zh") || lower == QLatin1String("cmn") || lower == QLatin1String("yue"))
        return language() == QLatin1String("yue") ? QStringLiteral("系统粤语音色") : QStringLiteral("系统中文音色");
    return native;
}

QString SystemSpeechVoice::canonicalIdentifier(const QString &id)
{
    QString out = id;
    return out.replace(QLatin1String(".super-compact."), QLatin1String(".compact."));
}

QString SystemSpeechVoice::canonicalId() const { return canonicalIdentifier(id()); }

bool SystemSpeechVoice::matchesId(const QString &other) const
{
    return canonicalIdentifier(other) == canonicalId() || m_aliases.contains(other);
}

// Compares the whole normalised locale: "zh_CN" gives 0, "zh" gives 1, "zh-TW" and "yue-HK" give
// 2.
int SystemSpeechVoice::rank(const SystemSpeechVoice &voice)
{
    const QString normalised = voice.normalisedLocale();
    if (normalised == QLatin1String("zh-cn") || normalised == QLatin1String("cmn-cn") || normalised == QLatin1String("zh-hans"))
        return 0;
    if (normalised == QLatin1String("zh") || normalised == QLatin1String("cmn")) return 1;
    return 2;
}

QList<SystemSpeechVoice> SystemSpeechVoice::available(const QVariant &reply, const QSet<QString> &rejected)
{
    QList<SystemSpeechVoice> out;
    // Any other reply, an empty one included, gives an empty list and no error. A string list
    // passes, but its elements are no maps, so it ends empty too.
    if (reply.typeId() != QMetaType::QVariantList && reply.typeId() != QMetaType::QStringList) return out;
    for (const QVariant &element : reply.toList()) {
        if (element.typeId() != QMetaType::QVariantMap && element.typeId() != QMetaType::QVariantHash) continue;
        QMap<QString, QString> fields;
        const QVariantMap map = element.toMap();
        for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
            // Null values are left out, so a key is present only when the host gave it a value;
            // SystemSpeech::reject() relies on that to tell a missing identifier.
            if (it.value().isNull()) continue;
            fields.insert(it.key(), it.value().toString());
        }
        SystemSpeechVoice voice(std::move(fields));
        const QString language = voice.language();
        if (voice.nativeName().isEmpty()) continue;
        if (language != QLatin1String("zh") && language != QLatin1String("cmn") && language != QLatin1String("yue")) continue;
        if (rejected.contains(voice.canonicalId())) continue;
        auto earlier = std::find_if(out.begin(), out.end(),
                                    [&](const SystemSpeechVoice &taken) { return taken.canonicalId() == voice.canonicalId(); });
        if (earlier == out.end()) {
            out.append(std::move(voice));
            continue;
        }
        // Ids such as "a.super-compact.b" and "a.compact.b" meet here. The merged voice remembers
        // both, whichever entry's fields it keeps.
        QSet<QString> aliases = earlier->aliases();
        aliases.insert(earlier->id());
        aliases.insert(voice.id());
        // The lower rank wins; on a tie the entry listed first stays.
        QMap<QString, QString> kept = rank(voice) < rank(*earlier) ? voice.fields() : earlier->fields();
        *earlier = SystemSpeechVoice(std::move(kept), std::move(aliases));
    }
    // Sorted after merging, since a merge can change an entry's locale and rank.
    std::stable_sort(out.begin(), out.end(), [](const SystemSpeechVoice &a, const SystemSpeechVoice &b) {
        const int ra = rank(a);
        const int rb = rank(b);
        if (ra != rb) return ra < rb;
        return (a.locale() + a.nativeName()) < (b.locale() + b.nativeName());
    });
    return out;
}
