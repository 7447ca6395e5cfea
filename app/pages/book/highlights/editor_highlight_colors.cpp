/*
 * Converts the colour and mode settings between their stored text and the values the editor draws
 * with. Colour text goes through `parseColorInt`, so two spellings of one number compare equal
 * wherever presets are matched or custom values are filtered. `parse` and `lineDisplayColor` build
 * on that to give a `QColor`, with a fallback for "automatic" and for unreadable text. Mode names
 * run through tables indexed by the enum's numeric value, in both directions.
 */
#include "pages/book/highlights/editor_highlight_colors.h"

#include <QSet>

#include <array>
#include <limits>

namespace {

// The position in each table is the enumerator's value, so an enumerator added or moved in the
// header needs the same change here.
const std::array<const char *, 4> kEditorFocusModeNames = {"off", "paragraph", "visualLine", "sentence"};
const std::array<const char *, 3> kEditorLineModeNames = {"off", "editorWidth", "textLine"};
const std::array<const char *, 3> kEditorDialogueModeNames = {"off", "content", "contentAndSymbols"};

// A linear search by exact, case-sensitive comparison: "sentence" is found at index 3 and cast to
// the enumerator with value 3, while "Sentence" finds nothing.
template<typename E, size_t N>
std::optional<E> highlightModeFromName(const std::array<const char *, N> &names, const QString &name)
{
    for (size_t i = 0; i < N; ++i)
        if (name == QLatin1String(names[i])) return E(i);
    return std::nullopt;
}

int highlightHexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return -1;
}

} // namespace

const QStringList &EditorHighlightColors::presets()
{
    static const QStringList list = {QStringLiteral("0xFF768395"), QStringLiteral("0xFFF2B84B"),
                                     QStringLiteral("0xFFE27D60"), QStringLiteral("0xFF6AAE92"),
                                     QStringLiteral("0xFF7A83C6")};
    return list;
}

const QStringList &EditorHighlightColors::presetNames()
{
    static const QStringList list = {QStringLiteral("雾灰"), QStringLiteral("暖黄"), QStringLiteral("柔橙"),
                                     QStringLiteral("青绿"), QStringLiteral("淡紫")};
    return list;
}

std::optional<quint32> EditorHighlightColors::parseColorInt(QStringView text)
{
    QStringView t = text.trimmed();
    bool negative = false;
    if (!t.isEmpty() && (t.front() == u'+' || t.front() == u'-')) {
        negative = t.front() == u'-';
        t = t.mid(1);
    }
    int base = 10;
    // A bare "0x" is too short for this branch and is read as decimal, where the 'x' is refused.
    if (t.size() > 2 && t.front() == u'0' && (t.at(1) == u'x' || t.at(1) == u'X')) {
        base = 16;
        t = t.mid(2);
    }
    if (t.isEmpty()) return std::nullopt;
    // A value beyond 64 bits is no number the settings ever held: refuse it rather than
    // wrap it into some colour.
    quint64 value = 0;
    for (QChar c : t) {
        const int digit = highlightHexDigit(c);
        // The digit reader accepts a to f in either base, so the comparison with `base` is what
        // refuses "12a" as decimal.
        if (digit < 0 || digit >= base) return std::nullopt;
        // Tested before multiplying, since the product itself would wrap: with 1844674407370955161
        // read so far, a decimal 5 still fits 64 bits and a 6 does not.
        if (value > (std::numeric_limits<quint64>::max() - quint64(digit)) / quint64(base)) return std::nullopt;
        value = value * quint64(base) + quint64(digit);
    }
    // Two's complement, so a colour stored as a signed 32-bit integer reads the same: "-9010283"
    // gives 0xFF768395, the first preset.
    if (negative) value = ~value + 1;
    return quint32(value & 0xFFFFFFFFu);
}

QColor EditorHighlightColors::parse(const QString &value, const QColor &fallback)
{
    if (isAutomatic(value)) return fallback;
    const auto argb = parseColorInt(value);
    // The alpha byte is taken as written: "0xFF0000" has alpha 0 and gives a fully transparent
    // red.
    return argb ? QColor::fromRgba(*argb) : fallback;
}

std::optional<QString> EditorHighlightColors::matchingPreset(const QString &value)
{
    const auto argb = parseColorInt(value);
    if (!argb) return std::nullopt;
    for (const QString &preset : presets())
        if (parseColorInt(preset) == argb) return preset;
    return std::nullopt;
}

QStringList EditorHighlightColors::sanitizeCustomValues(const QStringList &values)
{
    QStringList kept;
    QSet<quint32> seen;
    for (const QString &value : values) {
        const auto argb = parseColorInt(value);
        // Duplicates are judged by number, so "0x10" after "16" is dropped and the first spelling
        // stays.
        if (!argb || matchingPreset(value) || seen.contains(*argb)) continue;
        seen.insert(*argb);
        kept << value;
    }
    return kept;
}

QColor EditorHighlightColors::lineDisplayColor(const QString &value, const QColor &base, qreal alpha)
{
    QColor c = parse(value, base);
    // Unreadable text is excluded here as well: `parse` gave it `base`, so it takes `alpha` as
    // "automatic" does.
    if (!isAutomatic(value) && !matchingPreset(value) && parseColorInt(value)) return c;
    c.setAlphaF(float(alpha));
    return c;
}

QString editorFocusModeName(EditorFocusMode mode)
{
    // `at` throws for a value outside the table instead of reading past its end.
    return QLatin1String(kEditorFocusModeNames.at(size_t(mode)));
}

QString editorLineHighlightModeName(EditorLineHighlightMode mode)
{
    return QLatin1String(kEditorLineModeNames.at(size_t(mode)));
}

QString editorDialogueHighlightModeName(EditorDialogueHighlightMode mode)
{
    return QLatin1String(kEditorDialogueModeNames.at(size_t(mode)));
}

std::optional<EditorFocusMode> editorFocusModeFromName(const QString &name)
{
    return highlightModeFromName<EditorFocusMode>(kEditorFocusModeNames, name);
}

std::optional<EditorLineHighlightMode> editorLineHighlightModeFromName(const QString &name)
{
    return highlightModeFromName<EditorLineHighlightMode>(kEditorLineModeNames, name);
}

std::optional<EditorDialogueHighlightMode> editorDialogueHighlightModeFromName(const QString &name)
{
    return highlightModeFromName<EditorDialogueHighlightMode>(kEditorDialogueModeNames, name);
}
