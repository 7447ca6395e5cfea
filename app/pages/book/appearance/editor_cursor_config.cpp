/*
 * Converts the five caret choices between enumeration values, stored names and display labels, and
 * works out the caret's width, height, corner radius and blinking from them. One table per
 * enumeration carries both texts, with the enumerator's number as the row index, so reading,
 * writing and labelling share the same rows. Unknown stored text falls back to a default instead
 * of failing. Where the answer is left to the platform or the field itself, the resolving
 * functions return an empty optional. The custom colour is handled apart from the tables, as an
 * integer text that may be refused.
 */
#include "pages/book/appearance/editor_cursor_config.h"

#include "utils/color_util.h"

#include <array>

namespace editor_cursor {

namespace {

// `name` is matched and written as Latin-1 and goes into the settings, so changing one makes
// values stored earlier read as the default. `label` is UTF-8 and only displayed.
struct CursorValueInfo {
    const char *name;
    const char *label;
};

// Rows must stand in the order of the enumerators: storageName() and label() index by the value,
// and the reader casts the row index back. Swapping two rows would silently give stored texts
// another meaning.
const std::array<CursorValueInfo, 3> kCursorColorModeInfo = {{
    {"system", "系统默认"}, {"followText", "跟随正文"}, {"custom", "自定义"}}};
const std::array<CursorValueInfo, 3> kCursorStrokeInfo = {{{"thin", "细线"}, {"standard", "标准"}, {"bold", "粗线"}}};
// Four rows here against three in the other tables; heightScales() repeats that number by hand, so
// a new row has to be counted there too.
const std::array<CursorValueInfo, 4> kCursorHeightInfo = {
    {{"half", "50%"}, {"threeQuarters", "75%"}, {"full", "100%"}, {"oneAndQuarter", "125%"}}};
const std::array<CursorValueInfo, 3> kCursorCornerInfo = {{{"system", "跟随系统"}, {"square", "直角"}, {"rounded", "圆角"}}};
const std::array<CursorValueInfo, 3> kCursorBlinkInfo = {{{"system", "跟随系统"}, {"fade", "渐隐"}, {"step", "直接显隐"}}};

// Scans the table and turns the index of the matching row into the enumerator. The comparison is
// case-sensitive: "bold" in the stroke table matches row 2 and gives `bold`, while "Bold" or an
// empty text gives `fallback`.
template <typename E, std::size_t N>
E cursorValueFromName(const std::array<CursorValueInfo, N> &table, const QString &text, E fallback)
{
    for (std::size_t i = 0; i < N; ++i)
        if (text == QLatin1String(table[i].name)) return E(i);
    return fallback;
}

// N is not deduced from a table, so callers must pass the exact number of enumerators; a larger N
// would put values in the list that have no table row. The list is built at the first call for
// each enumeration and lives until the program ends, so the returned reference stays valid.
template <typename E, std::size_t N> const QList<E> &cursorAllValues()
{
    static const QList<E> values = [] {
        QList<E> list;
        for (std::size_t i = 0; i < N; ++i) list << E(i);
        return list;
    }();
    return values;
}

} // namespace

// The value is used directly as an index, so this and the overloads below need one of the declared
// enumerators.
QString storageName(EditorCursorColorMode v) { return QString::fromLatin1(kCursorColorModeInfo[std::size_t(v)].name); }
QString storageName(EditorCursorStroke v) { return QString::fromLatin1(kCursorStrokeInfo[std::size_t(v)].name); }
QString storageName(EditorCursorHeightScale v) { return QString::fromLatin1(kCursorHeightInfo[std::size_t(v)].name); }
QString storageName(EditorCursorCorner v) { return QString::fromLatin1(kCursorCornerInfo[std::size_t(v)].name); }
QString storageName(EditorCursorBlink v) { return QString::fromLatin1(kCursorBlinkInfo[std::size_t(v)].name); }

template <> EditorCursorColorMode fromStorage<EditorCursorColorMode>(const QString &text)
{
    return cursorValueFromName(kCursorColorModeInfo, text, EditorCursorColorMode::system);
}
template <> EditorCursorStroke fromStorage<EditorCursorStroke>(const QString &text)
{
    // The default is the middle choice, not the first enumerator, so a value-initialised
    // EditorCursorStroke (`thin`) differs from what an unknown text gives.
    return cursorValueFromName(kCursorStrokeInfo, text, EditorCursorStroke::standard);
}
template <> EditorCursorHeightScale fromStorage<EditorCursorHeightScale>(const QString &text)
{
    return cursorValueFromName(kCursorHeightInfo, text, EditorCursorHeightScale::full);
}
template <> EditorCursorCorner fromStorage<EditorCursorCorner>(const QString &text)
{
    return cursorValueFromName(kCursorCornerInfo, text, EditorCursorCorner::system);
}
template <> EditorCursorBlink fromStorage<EditorCursorBlink>(const QString &text)
{
    return cursorValueFromName(kCursorBlinkInfo, text, EditorCursorBlink::system);
}

// Labels hold Chinese text, so they are decoded as UTF-8 here, unlike the Latin-1 names.
QString label(EditorCursorColorMode v) { return QString::fromUtf8(kCursorColorModeInfo[std::size_t(v)].label); }
QString label(EditorCursorStroke v) { return QString::fromUtf8(kCursorStrokeInfo[std::size_t(v)].label); }
QString label(EditorCursorHeightScale v) { return QString::fromUtf8(kCursorHeightInfo[std::size_t(v)].label); }
QString label(EditorCursorCorner v) { return QString::fromUtf8(kCursorCornerInfo[std::size_t(v)].label); }
QString label(EditorCursorBlink v) { return QString::fromUtf8(kCursorBlinkInfo[std::size_t(v)].label); }

const QList<EditorCursorColorMode> &colorModes() { return cursorAllValues<EditorCursorColorMode, 3>(); }
const QList<EditorCursorStroke> &strokes() { return cursorAllValues<EditorCursorStroke, 3>(); }
const QList<EditorCursorHeightScale> &heightScales() { return cursorAllValues<EditorCursorHeightScale, 4>(); }
const QList<EditorCursorCorner> &corners() { return cursorAllValues<EditorCursorCorner, 3>(); }
const QList<EditorCursorBlink> &blinks() { return cursorAllValues<EditorCursorBlink, 3>(); }

qreal strokeWidth(EditorCursorStroke value)
{
    switch (value) {
    case EditorCursorStroke::thin: return 1.0;
    case EditorCursorStroke::standard: return 2.0;
    case EditorCursorStroke::bold: return 3.0;
    }
    // Reached only by a value outside the enumerators; it gives the width of `standard`.
    return 2.0;
}

qreal heightFactor(EditorCursorHeightScale value)
{
    switch (value) {
    case EditorCursorHeightScale::half: return 0.5;
    case EditorCursorHeightScale::threeQuarters: return 0.75;
    case EditorCursorHeightScale::full: return 1.0;
    case EditorCursorHeightScale::oneAndQuarter: return 1.25;
    }
    return 1.0;
}

std::optional<qreal> resolveCornerRadius(EditorCursorCorner corner, qreal width)
{
    switch (corner) {
    case EditorCursorCorner::system: return std::nullopt;
    case EditorCursorCorner::square: return 0.0;
    // Half the width makes the ends full half circles: a caret 3 wide gets a radius of 1.5.
    case EditorCursorCorner::rounded: return width / 2;
    }
    return std::nullopt;
}

// A line height of 20 gives 15 for `threeQuarters` and 25 for `oneAndQuarter`.
std::optional<qreal> resolveHeight(EditorCursorHeightScale scale, qreal lineHeight)
{
    // `full` returns no value rather than lineHeight * 1.0, so the caller can tell "leave the
    // height alone" from a height that happens to equal the line's.
    if (scale == EditorCursorHeightScale::full) return std::nullopt;
    return lineHeight * heightFactor(scale);
}

std::optional<qreal> systemCornerRadius()
{
#if defined(Q_OS_MACOS) || defined(Q_OS_IOS)
    return 2.0;
#else
    return std::nullopt;
#endif
}

std::optional<bool> opacityAnimates(EditorCursorBlink blink, bool disableAnimations)
{
    // Tested before the choice, so disabled animations turn even `system` and `fade` into a
    // definite false.
    if (disableAnimations) return false;
    switch (blink) {
    case EditorCursorBlink::system: return std::nullopt;
    case EditorCursorBlink::fade: return true;
    case EditorCursorBlink::step: return false;
    }
    return std::nullopt;
}

QString customColorText(const QColor &color)
{
    return ColorUtil::toHex(color);
}

// Accepts an optional sign, then either "0x" with hexadecimal digits or a decimal number.
// "0xff0099ff" gives opaque #0099ff, and "255" gives 0x000000ff, a blue with alpha 0. Refused text
// gives no value, so the caller can tell it from a transparent colour.
std::optional<QColor> parseCustomColor(const QString &text)
{
    QString body = text.trimmed();
    // Text with surrounding spaces is refused, not trimmed: trimming serves only to detect them.
    if (body.isEmpty() || body != text) return std::nullopt;
    bool negative = false;
    // Takes off one sign at most; a second one, as in "+-5", fails the digit test below.
    if (body.startsWith(QLatin1Char('+')) || body.startsWith(QLatin1Char('-'))) {
        negative = body.startsWith(QLatin1Char('-'));
        body.remove(0, 1);
    }
    bool ok = false;
    qulonglong magnitude = 0;
    if (body.startsWith(QLatin1String("0x")) || body.startsWith(QLatin1String("0X"))) {
        const QString digits = body.mid(2);
        // The number parser would accept a sign of its own, so one after the prefix, as in "0x+5",
        // is refused here.
        if (digits.isEmpty() || digits.startsWith(QLatin1Char('+')) || digits.startsWith(QLatin1Char('-')))
            return std::nullopt;
        magnitude = digits.toULongLong(&ok, 16);
    } else {
        if (body.isEmpty() || !body.at(0).isDigit()) return std::nullopt;
        magnitude = body.toULongLong(&ok, 10);
    }
    // Also false when stray characters follow the digits or the number exceeds 64 bits.
    if (!ok) return std::nullopt;
    // Negation wraps in 64 bits, so a negative number keeps its two's complement bits: "-16777216"
    // becomes 0xffffffffff000000, whose low half 0xff000000 is opaque black.
    const quint64 value = negative ? quint64(0) - quint64(magnitude) : quint64(magnitude);
    // fromRgba() keeps the alpha byte, whereas building a QColor straight from a QRgb would make
    // it opaque.
    return QColor::fromRgba(QRgb(value & 0xFFFFFFFFu));
}

} // namespace editor_cursor
