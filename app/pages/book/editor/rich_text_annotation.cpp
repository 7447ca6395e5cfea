/*
 * Implements the values that describe highlights over the text: ranges, partial styles and
 * annotations, with text forms for each. Styles are layered by merge, where a set property of the
 * other style wins and an unset one lets the present value through. matchWordList produces ready
 * annotations by collecting the hits of each word separately, sorting them together and then
 * dropping overlaps.
 */
#include "pages/book/editor/rich_text_annotation.h"

#include <algorithm>

namespace {

QString styleColorText(const QColor &color)
{
    // rgba() puts alpha in the top byte, and the padding to eight digits keeps leading zeros, as
    // in 0xff0099ff or 0x00ffffff.
    return QStringLiteral("0x%1").arg(color.rgba(), 8, 16, QLatin1Char('0'));
}

} // namespace

QString TextRange::toString() const
{
    return QStringLiteral("TextRange(start: %1, end: %2)").arg(start).arg(end);
}

EditorTextStyle EditorTextStyle::merge(const EditorTextStyle &other) const
{
    EditorTextStyle merged = *this;
    if (other.color) merged.color = other.color;
    if (other.backgroundColor) merged.backgroundColor = other.backgroundColor;
    if (other.decoration) merged.decoration = other.decoration;
    if (other.decorationColor) merged.decorationColor = other.decorationColor;
    if (other.decorationStyle) merged.decorationStyle = other.decorationStyle;
    if (other.decorationThickness) merged.decorationThickness = other.decorationThickness;
    if (other.fontWeight) merged.fontWeight = other.fontWeight;
    return merged;
}

bool EditorTextStyle::isEmpty() const
{
    return !color && !backgroundColor && !decoration && !decorationColor && !decorationStyle && !decorationThickness
           && !fontWeight;
}

QString EditorTextStyle::toString() const
{
    QStringList parts;
    if (color) parts << QStringLiteral("color: ") + styleColorText(*color);
    if (backgroundColor) parts << QStringLiteral("backgroundColor: ") + styleColorText(*backgroundColor);
    if (decoration)
        parts << QStringLiteral("decoration: ")
                     + (*decoration == Decoration::underline     ? QStringLiteral("underline")
                        : *decoration == Decoration::lineThrough ? QStringLiteral("lineThrough")
                                                                 : QStringLiteral("none"));
    if (decorationColor) parts << QStringLiteral("decorationColor: ") + styleColorText(*decorationColor);
    if (decorationStyle) {
        // Indexed by the enum's value, so the order must match DecorationStyle.
        static const char *names[] = {"solid", "dotted", "dashed", "wavy"};
        parts << QStringLiteral("decorationStyle: ") + QLatin1String(names[int(*decorationStyle)]);
    }
    if (decorationThickness) parts << QStringLiteral("decorationThickness: %1").arg(*decorationThickness);
    if (fontWeight) parts << QStringLiteral("fontWeight: %1").arg(*fontWeight);
    return QStringLiteral("EditorTextStyle(") + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

QString annotationTypeName(AnnotationType type)
{
    // Indexed by the enum's value: a new AnnotationType needs its name at the same position, or
    // the lookup reads the wrong entry or runs past the array.
    static const char *names[] = {"searchResult", "sensitive", "character", "foreshadow", "dialogue", "correction",
                                  "comparison"};
    return QStringLiteral("AnnotationType.") + QLatin1String(names[int(type)]);
}

QString RichTextAnnotation::toString() const
{
    // Only a null dataId prints as "null"; an empty one that is not null prints as nothing.
    return QStringLiteral("Annotation(type:") + annotationTypeName(type) + QStringLiteral(", range:")
           + range.toString() + QStringLiteral(", style:") + (style ? style->toString() : QStringLiteral("null"))
           + QStringLiteral(", index:") + QString::number(index) + QStringLiteral(", dataId:")
           + (dataId.isNull() ? QStringLiteral("null") : dataId) + QLatin1Char(')');
}

QList<RichTextAnnotation> RichTextAnnotation::matchWordList(const QString &text,
                                                            const std::optional<EditorTextStyle> &style,
                                                            const QStringList &words)
{
    QList<RichTextAnnotation> hits;
    for (const QString &word : words) {
        // An empty word would match at every position without moving `from`, and the loop below
        // would not end.
        if (word.isEmpty()) continue;
        qsizetype from = 0;
        while (from + word.size() <= text.size()) {
            const qsizetype at = text.indexOf(word, from);
            if (at < 0) break;
            RichTextAnnotation hit;
            hit.type = AnnotationType::searchResult;
            hit.range = {int(at), int(at + word.size())};
            hit.style = style;
            hits.append(hit);
            // Continuing behind the hit keeps one word's hits apart: "aa" in "aaaa" is found at 0
            // and 2, not at 1.
            from = at + word.size();
        }
    }
    if (hits.isEmpty()) return {};
    // The words were searched one after another, so the hits are not yet in text order. With "ab"
    // before "abc" in the list, both found at 0, "ab" stays first and is the one kept.
    std::stable_sort(hits.begin(), hits.end(),
                     [](const RichTextAnnotation &a, const RichTextAnnotation &b) { return a.compareTo(b) < 0; });
    QList<RichTextAnnotation> kept;
    kept.reserve(hits.size());
    int lastEnd = -1;
    for (RichTextAnnotation &hit : hits) {
        // In "abc" the words "ab" and "bc" give 0 to 2 and 1 to 3, and the second is dropped. A
        // hit starting exactly at lastEnd only touches the previous one and is kept.
        if (hit.range.start < lastEnd) continue;
        lastEnd = hit.range.end;
        hit.index = int(kept.size());
        kept.append(std::move(hit));
    }
    return kept;
}
