/*
 * Answers the font list channel with the installed families, each with a display name and a
 * PostScript name. fontEntries() takes the families from Qt and looks each one up in a table that
 * readFontconfig() builds afresh for the request. That table is keyed by every name a font
 * carries, so a family is found under whichever of them Qt reports. Where fontconfig knows nothing
 * of a family, Qt's own name is used.
 */
#include "desktop_font_list/desktop_font_list_plugin.h"

#include <QFontDatabase>
#include <QHash>
#include <QSysInfo>

#include <fontconfig/fontconfig.h>

namespace host {

namespace {

const QString kFontListChannel = QStringLiteral("desktop_font_list");

// Order matters: " Plain:1.0" goes before " Plain".
const QStringList kWeightWords = {
    QStringLiteral(" 细体"),   QStringLiteral(" 常规体"),    QStringLiteral(" 粗体"),
    QStringLiteral(" 中黑体"), QStringLiteral(" 纤黑"),      QStringLiteral(" Plain:1.0"),
    QStringLiteral(" Plain"),  QStringLiteral(" Regular"),   QStringLiteral(" Bold"),
    QStringLiteral(" Italic"), QStringLiteral(" Medium"),    QStringLiteral(" W3"),
    QStringLiteral(" W4"),     QStringLiteral("-W3"),        QStringLiteral("-W4"),
    QStringLiteral(" Inline"), QStringLiteral(" Extrabold"),
};

// What fontconfig knows of one family name.
struct FamilyInfo {
    QString localized;       // the name in the user's language, when the font has one
    // Lower is better; 1000 means that no Chinese name has been found.
    int localizedRank = 1000;
    QString postScriptName;  // of the face closest to regular upright
    // Larger than any distance computed below, so the first face with a PostScript name is always
    // taken.
    int regularDistance = 1 << 30;
};

// The user's language is Chinese (the whole interface is); simplified first.
int languageRank(const QString &lang)
{
    static const QStringList order = {
        QStringLiteral("zh-cn"), QStringLiteral("zh-sg"), QStringLiteral("zh-hans"), QStringLiteral("zh"),
        QStringLiteral("zh-tw"), QStringLiteral("zh-hk"), QStringLiteral("zh-mo"),   QStringLiteral("zh-hant"),
    };
    // The position in the list is the rank: "zh-CN" gives 0, "zh-hant" 7, and a language outside
    // the list, such as "en", 1000.
    const int i = order.indexOf(lang.toLower());
    return i < 0 ? 1000 : i;
}

// Merges all faces into one entry per family name, keeping the best Chinese name and the
// PostScript name of the most regular face. Returns an empty table when fontconfig gives no set.
QHash<QString, FamilyInfo> readFontconfig()
{
    QHash<QString, FamilyInfo> out;
    FcPattern *pattern = FcPatternCreate();
    // The listed fonts carry only the properties named here, so one that is read below must also
    // be added to this call. The null pointer ends the argument list.
    FcObjectSet *objects = FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, FC_WEIGHT, FC_SLANT,
                                            FC_POSTSCRIPT_NAME, nullptr);
    // The empty pattern matches every font, and the null configuration stands for the current one.
    FcFontSet *set = FcFontList(nullptr, pattern, objects);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    if (!set) return out;

    for (int f = 0; f < set->nfont; ++f) {
        FcPattern *font = set->fonts[f];
        // Names come in groups, one name per language each ("LXGW WenKai, 霞鹜文楷,
        // LXGW WenKai Light, 霞鹜文楷 Light"): a language seen again starts a group.
        struct Name { QString family; QString lang; };
        // Starts with one empty group so that last() is valid for the first name.
        QList<QList<Name>> groups(1);
        QStringList seenLangs;
        FcChar8 *family = nullptr;
        for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &family) == FcResultMatch; ++i) {
            FcChar8 *lang = nullptr;
            QString langText;
            if (FcPatternGetString(font, FC_FAMILYLANG, i, &lang) == FcResultMatch)
                langText = QString::fromUtf8(reinterpret_cast<const char *>(lang));
            // With names in the order English, Chinese, English, Chinese, the third one opens a
            // second group, so the "Light" names do not mix with the plain ones. Names without a
            // language share the empty text, so a second one of those opens a group too.
            if (seenLangs.contains(langText)) {
                groups.append(QList<Name>());
                seenLangs.clear();
            }
            seenLangs.append(langText);
            groups.last().append(Name{QString::fromUtf8(reinterpret_cast<const char *>(family)), langText});
        }

        // The regular and upright defaults stay in place when the font does not state a weight or
        // slant.
        int weight = FC_WEIGHT_REGULAR;
        FcPatternGetInteger(font, FC_WEIGHT, 0, &weight);
        int slant = FC_SLANT_ROMAN;
        FcPatternGetInteger(font, FC_SLANT, 0, &slant);
        FcChar8 *ps = nullptr;
        const QString postScript = FcPatternGetString(font, FC_POSTSCRIPT_NAME, 0, &ps) == FcResultMatch
                                       ? QString::fromUtf8(reinterpret_cast<const char *>(ps))
                                       : QString();
        // The slant penalty outweighs any difference in weight: regular upright is 0, bold upright
        // 200 - 80 = 120, regular italic 1000. An upright bold face is therefore preferred to a
        // regular italic one.
        const int distance = qAbs(weight - FC_WEIGHT_REGULAR) + (slant == FC_SLANT_ROMAN ? 0 : 1000);

        for (const auto &group : groups) {
            QString best;
            int bestRank = 1000;
            for (const auto &n : group) {
                const int r = languageRank(n.lang);
                // Only a Chinese name can get below 1000, so best stays empty for a group without
                // one. On equal rank the first name stays.
                if (r < bestRank) { bestRank = r; best = n.family; }
            }
            for (const auto &n : group) {
                // Every name of the group gets the same Chinese name, the English key included.
                // Several faces may share a key, so both parts are replaced only by something
                // strictly better.
                FamilyInfo &info = out[n.family];
                if (bestRank < info.localizedRank) {
                    info.localizedRank = bestRank;
                    info.localized = best;
                }
                if (!postScript.isEmpty() && distance < info.regularDistance) {
                    info.regularDistance = distance;
                    info.postScriptName = postScript;
                }
            }
        }
    }
    // Frees the patterns and the strings they own; the names kept in the table were copied by
    // fromUtf8 before this.
    FcFontSetDestroy(set);
    return out;
}

} // namespace

// The handler is a static function, so no plugin object has to stay alive. Registering again
// replaces the earlier handler.
void DesktopFontListPlugin::registerWith(channel::ChannelRegistry &registry)
{
    registry.setHandler(kFontListChannel, &DesktopFontListPlugin::handle);
}

void DesktopFontListPlugin::handle(const channel::MethodCall &call, const channel::Reply &reply)
{
    if (call.method == QLatin1String("getPlatformVersion"))
        reply.success(platformVersion());
    else if (call.method == QLatin1String("getFontEntries"))
        reply.success(fontEntries());
    else
        reply.notImplemented();
}

QString DesktopFontListPlugin::platformVersion()
{
    return QStringLiteral("Linux ") + QSysInfo::prettyProductName();
}

// Removes each word wherever it occurs, in list order: "Foo Plain:1.0" becomes "Foo", whereas
// taking " Plain" out first would leave "Foo:1.0".
QString DesktopFontListPlugin::cleanFontName(QString name)
{
    for (const QString &word : kWeightWords) name.remove(word, Qt::CaseSensitive);
    return name;
}

// Needs a running QGuiApplication, as QFontDatabase does. Without any family it returns before
// fontconfig is read.
QVariantList DesktopFontListPlugin::fontEntries()
{
    QVariantList entries;
    const QStringList families = QFontDatabase::families();
    if (families.isEmpty()) return entries;
    const QHash<QString, FamilyInfo> info = readFontconfig();
    entries.reserve(families.size());
    for (const QString &family : families) {
        // Qt marks a family that several foundries provide as "Family [Foundry]".
        QString plain = family;
        // "Foo [Bar]" is looked up as "Foo", since fontconfig's family names lack the suffix. A
        // name without a closing bracket at its end is left whole.
        if (const int bracket = plain.indexOf(QStringLiteral(" [")); bracket > 0 && plain.endsWith(QLatin1Char(']')))
            plain.truncate(bracket);
        // An unknown family gives a default entry, so the display name falls back to the plain one
        // and the PostScript name is empty.
        const FamilyInfo fi = info.value(plain);
        const QString display = fi.localized.isEmpty() ? plain : fi.localized;
        // fontFamily and familyName keep Qt's exact name, foundry suffix included, so that it
        // still selects the same font. Only fontName is translated and cleaned, and two families
        // may end up with the same one.
        entries.append(QVariantMap{
            {QStringLiteral("fontFamily"), family},
            {QStringLiteral("fontName"), cleanFontName(display)},
            {QStringLiteral("familyName"), family},
            {QStringLiteral("postScriptName"), fi.postScriptName},
            {QStringLiteral("platform"), QStringLiteral("linux")},
            {QStringLiteral("source"), QStringLiteral("system")},
        });
    }
    return entries;
}

} // namespace host
