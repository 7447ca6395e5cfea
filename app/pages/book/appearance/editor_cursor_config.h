#pragma once

// The caret choices of the editor: five small enumerations, each value with its storage
// name (the text kept in the settings store), its label (summaries, accessibility) and,
// for stroke and height, its number; and the rules that turn them into caret properties.
// Values are declared in the order the settings dialog lists them.

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

enum class EditorCursorColorMode { system, followText, custom };
enum class EditorCursorStroke { thin, standard, bold };
enum class EditorCursorHeightScale { half, threeQuarters, full, oneAndQuarter };
enum class EditorCursorCorner { system, square, rounded };
enum class EditorCursorBlink { system, fade, step };

namespace editor_cursor {

// Storage names; `fromStorage` takes the value whose name equals the text exactly and
// gives the enumeration's default for any other text (empty included).
QString storageName(EditorCursorColorMode value);
QString storageName(EditorCursorStroke value);
QString storageName(EditorCursorHeightScale value);
QString storageName(EditorCursorCorner value);
QString storageName(EditorCursorBlink value);
template <typename E> E fromStorage(const QString &text);
template <> EditorCursorColorMode fromStorage<EditorCursorColorMode>(const QString &text);
template <> EditorCursorStroke fromStorage<EditorCursorStroke>(const QString &text);
template <> EditorCursorHeightScale fromStorage<EditorCursorHeightScale>(const QString &text);
template <> EditorCursorCorner fromStorage<EditorCursorCorner>(const QString &text);
template <> EditorCursorBlink fromStorage<EditorCursorBlink>(const QString &text);

QString label(EditorCursorColorMode value);
QString label(EditorCursorStroke value);
QString label(EditorCursorHeightScale value);
QString label(EditorCursorCorner value);
QString label(EditorCursorBlink value);

const QList<EditorCursorColorMode> &colorModes();
const QList<EditorCursorStroke> &strokes();
const QList<EditorCursorHeightScale> &heightScales();
const QList<EditorCursorCorner> &corners();
const QList<EditorCursorBlink> &blinks();

// Caret width in logical pixels: 1, 2, 3.
qreal strokeWidth(EditorCursorStroke value);
// Factor of the line height: 0.5, 0.75, 1.0, 1.25.
qreal heightFactor(EditorCursorHeightScale value);

// The corner radius for a caret of `width`: none (the platform's own ends) for `system`,
// 0 for `square`, width / 2 for `rounded`.
std::optional<qreal> resolveCornerRadius(EditorCursorCorner corner, qreal width);
// The caret height on a line whose preferred height is `lineHeight`: none for `full`
// (the field's own full-line caret), else the line height times the factor.
std::optional<qreal> resolveHeight(EditorCursorHeightScale scale, qreal lineHeight);
// The platform's own caret ends: a radius of 2 on Apple systems, square elsewhere.
std::optional<qreal> systemCornerRadius();
// Whether the caret fades: never while animations are disabled; none (the platform's
// default) for `system`, true for `fade`, false for `step`.
std::optional<bool> opacityAnimates(EditorCursorBlink blink, bool disableAnimations);

// The custom colour text: "0x" and eight lowercase hexadecimal digits, alpha first. The
// reader also takes a decimal or signed integer; the colour is its low 32 bits as ARGB.
QString customColorText(const QColor &color);
std::optional<QColor> parseCustomColor(const QString &text);

} // namespace editor_cursor
