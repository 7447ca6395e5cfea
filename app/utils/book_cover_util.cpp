/*
 * Turns a cover name into a picture path and a text style. The paths and palettes go through
 * resolvePreset first, so an unknown or empty name ends at the first preset instead of failing.
 * The name list is built once and handed out by reference.
 */
#include "utils/book_cover_util.h"

#include "utils/theme_util.h"

namespace {

QFont::Weight bookCoverFontWeight(int weight)
{
    // QFont's weights are the CSS numbers since Qt 6.
    return QFont::Weight(qBound(100, weight, 900));
}

} // namespace

BookCoverTextStyle BookCoverTextPalette::style(int weight, double size) const
{
    BookCoverTextStyle style;
    // A size of 0.3 rounds to 0 and is raised to 1.
    style.font = ThemeUtil::uiFont(qMax(1, qRound(size)), bookCoverFontWeight(weight));
    style.color = color;
    style.letterSpacing = kLetterSpacing;
    style.shadows = shadows;
    return style;
}

const QStringList &BookCoverUtil::presets()
{
    static const QStringList names = [] {
        QStringList list;
        // Padded to two digits: 1 gives "01" and 10 stays "10". textPalette compares against this
        // exact spelling.
        for (int i = 1; i <= kPresetCount; ++i) list << QStringLiteral("book_cover_%1").arg(i, 2, 10, QLatin1Char('0'));
        return list;
    }();
    return names;
}

bool BookCoverUtil::isPreset(const QString &name)
{
    return presets().contains(name);
}

QString BookCoverUtil::resolvePreset(const QString &name)
{
    return isPreset(name) ? name : QString::fromLatin1(kDefaultPreset);
}

QString BookCoverUtil::assetPath(const QString &name)
{
    return QStringLiteral("assets/images/book/") + resolvePreset(name) + QStringLiteral(".png");
}

QString BookCoverUtil::resourcePath(const QString &name)
{
    return QStringLiteral(":/") + assetPath(name);
}

BookCoverTextPalette BookCoverUtil::textPalette(const QString &name)
{
    const QString preset = resolvePreset(name);
    if (preset == QLatin1String("book_cover_04") || preset == QLatin1String("book_cover_07")
        || preset == QLatin1String("book_cover_09")) {
        // A light text colour over two black shadows, one shifted down by 1 and one centred, at
        // about 67% and 40% opacity.
        return {QColor(0xF3, 0xEB, 0xDD),
                {{QColor(0, 0, 0, 0xAA), QPointF(0, 1), 2.5}, {QColor(0, 0, 0, 0x66), QPointF(0, 0), 5}}};
    }
    return {QColor(0x28, 0x28, 0x34), {}};
}

BookCoverTextStyle BookCoverUtil::textStyle(const QString &name, int weight, double size)
{
    return textPalette(name).style(weight, size);
}
