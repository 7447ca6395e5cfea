#pragma once

// The colours of the editor's writing aids (current-line band, dialogue, grid lines) and
// the modes of those aids.
//
// Colour settings are text: "automatic" (a colour derived from the theme or the font
// colour) or an integer, decimal or "0x" hexadecimal, read as 32-bit ARGB with alpha in
// the top byte. `parseColorInt` is the one reader of such texts in the editor settings.

#include <QColor>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

enum class EditorFocusMode { off, paragraph, visualLine, sentence };
enum class EditorLineHighlightMode { off, editorWidth, textLine };
enum class EditorDialogueHighlightMode { off, content, contentAndSymbols };
enum class GridLineAlignment { rowBottom, textBottom };

class EditorHighlightColors {
public:
    static constexpr const char *kAutomatic = "automatic";
    static constexpr qreal kDarkLineAlpha = 0.18;
    static constexpr qreal kLightLineAlpha = 0.11;

    // The five highlight presets in their order, and the names the settings show.
    static const QStringList &presets();
    static const QStringList &presetNames();

    // An optional sign, then "0x" and hexadecimal digits or decimal digits (surrounding
    // white space ignored), reduced to its low 32 bits. A leading 0 is decimal, never
    // octal. Nothing for any other text.
    static std::optional<quint32> parseColorInt(QStringView text);
    static bool isAutomatic(const QString &value) { return value == QLatin1String(kAutomatic); }

    // "automatic" or an unreadable value: the fallback; otherwise the ARGB colour.
    static QColor parse(const QString &value, const QColor &fallback);
    // The preset whose integer value equals the value's, however it is spelled.
    static std::optional<QString> matchingPreset(const QString &value);
    // In order: each readable value that is no preset and whose integer value was not
    // kept before.
    static QStringList sanitizeCustomValues(const QStringList &values);
    // "automatic" and the presets take `alpha`; a custom colour keeps its own.
    static QColor lineDisplayColor(const QString &value, const QColor &base, qreal alpha);
};

// Mode names as stored (the member's name) and read back by exact name.
QString editorFocusModeName(EditorFocusMode mode);
QString editorLineHighlightModeName(EditorLineHighlightMode mode);
QString editorDialogueHighlightModeName(EditorDialogueHighlightMode mode);
std::optional<EditorFocusMode> editorFocusModeFromName(const QString &name);
std::optional<EditorLineHighlightMode> editorLineHighlightModeFromName(const QString &name);
std::optional<EditorDialogueHighlightMode> editorDialogueHighlightModeFromName(const QString &name);
