/*
 * Turns the indexes stored in the editor configuration into the pixel sizes, factors, paddings and
 * fonts that the chapter text is laid out with. Each index is clamped to its range before it is
 * used, and titleFont starts from contentFont and overrides only size, weight and spacing.
 */
#include "pages/book/editor/editor_text_settings.h"

#include "utils/theme_util.h"

#include <algorithm>

const QList<int> &EditorTextSettings::emptyRowCountList()
{
    static const QList<int> list = {-1, 0, 1, 2, 3};
    return list;
}

int EditorTextSettings::fontPixelSize() const
{
    // The default index 6 gives 17 pixels; the clamp keeps the result between 11 and 40.
    return std::clamp(fontSizeIndex, 0, 29) + 1 + 10;
}

qreal EditorTextSettings::lineHeightFactor() const
{
    return 1.0 + std::clamp(rowSpacingIndex, 0, 30) / 10.0;
}

qreal EditorTextSettings::letterSpacing() const
{
    return 1.0 + std::clamp(wordSpacingIndex, 0, 30) / 10.0;
}

int EditorTextSettings::emptyRowCount() const
{
    const QList<int> &list = emptyRowCountList();
    // The clamp applies to the position in the list, not to the row count: index 0 yields -1 and
    // index 4 yields 3.
    return list[std::clamp<qsizetype>(emptyRowCountIndex, 0, list.size() - 1)];
}

qreal EditorTextSettings::horizontalPadding(qreal width) const
{
    // At width 400 and index 49 the wanted 510 is cut to (400 - 160) / 2 = 120. Below a width of
    // 160 that limit turns negative, and the outer max makes it 0.
    const qreal wanted = 10.0 * std::clamp(horizontalMarginIndex, 0, 49) + 20;
    return std::max<qreal>(0, std::min(wanted, (width - 160) / 2));
}

qreal EditorTextSettings::bottomPadding(qreal visibleHeight) const
{
    return std::clamp(bottomMarginIndex, 0, 80) / 100.0 * visibleHeight + 20;
}

QFont EditorTextSettings::contentFont() const
{
    const QString family = fontFamily.isEmpty() ? ThemeUtil::uiFontFamily() : ThemeUtil::resolveFontFamily(fontFamily);
    QFont font(family);
    font.setPixelSize(fontPixelSize());
    // Bold in the family's own bold face, never a regular one that happens to be closer.
    font.setWeight(isChapterFontBold ? ThemeUtil::boldWeightOf(family) : QFont::Normal);
    font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing());
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

QFont EditorTextSettings::titleFont(int pixelSize) const
{
    QFont font = contentFont();
    font.setPixelSize(pixelSize);
    // A plain demi-bold request lets Qt draw a family whose regular face is marked 500
    // in that regular face.
    font.setWeight(ThemeUtil::boldWeightOf(font.family()));
    // contentFont has set the body's letter spacing, which the title must not inherit.
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    return font;
}

EditorTextStyle EditorTextSettings::contentStyle() const
{
    EditorTextStyle style;
    style.color = fontColor;
    style.fontWeight = fontWeight();
    return style;
}
