#pragma once

// The ten colours of the editor chrome (bars, panels, the dialogs opened from the
// editor), derived from the colour behind the editor so that the chrome suits the
// background while its texts stay readable. Screens read them through
// EditorConfigLogic and never compute chrome colours themselves.

#include "pages/book/appearance/editor_background_color.h"

#include <QColor>
#include <QString>

#include <optional>

enum class EditorChromeMode {
    adaptive,    // opaque chrome tinted with the background colour; clarity applies
    transparent, // translucent chrome; reveal applies
};

QString editorChromeModeName(EditorChromeMode mode);
std::optional<EditorChromeMode> editorChromeModeFromName(const QString &name);

namespace EditorChromeSettings {
// 1 − reveal, with the reveal clamped to 0..1 (not a number reads as 0).
double surfaceOpacityForReveal(double reveal);
} // namespace EditorChromeSettings

// The interaction states of a chrome-mode option.
struct EditorChromeOverlayStates {
    bool pressed = false;
    bool hovered = false;
    bool focused = false;
};
// Keyboard focus shows `color`; hover and press show nothing.
QColor resolveEditorChromeModeOverlay(const EditorChromeOverlayStates &states, const QColor &color);

class EditorThemePalette {
public:
    // What a palette is resolved from.
    struct Inputs {
        RgbaF baseColor;
        RgbaF containerColor;
        RgbaF pageBgColor;
        RgbaF containerShadowColor;
        RgbaF subtitleColor;
        double clarity = 0.5;
        double surfaceOpacity = 0.5;
        bool darkMode = false;
        bool hasBackground = false;
        bool isNormalBgStyle = false;
        bool isImageBackground = false;
        EditorChromeMode chromeMode = EditorChromeMode::adaptive;
        RgbaF titleColor;
        RgbaF mutedTextColor;
        RgbaF separatorColor;
    };

    static constexpr QRgb kBrandArgb = 0xFF0099FFu;
    static constexpr int kMaxContrastMoves = 20;

    static EditorThemePalette resolve(const Inputs &inputs);

    // Moves `candidate` toward `target` by 12 % at a time until `reference` shown on it
    // reaches the threshold contrast, at most 20 times; `moves` receives the count.
    static RgbaF moveSurfaceTowardContrast(const RgbaF &candidate, const RgbaF &target, const RgbaF &reference,
                                           int *moves = nullptr);
    static RgbaF moveForegroundTowardContrast(const RgbaF &candidate, const RgbaF &target, const RgbaF &reference,
                                              int *moves = nullptr);

    const RgbaF &surface() const { return m_surface; }
    const RgbaF &controlSurface() const { return m_controlSurface; }
    const RgbaF &divider() const { return m_divider; }
    const RgbaF &hover() const { return m_hover; }
    const RgbaF &selected() const { return m_selected; }
    const RgbaF &controlOutline() const { return m_controlOutline; }
    const RgbaF &inactiveTrack() const { return m_inactiveTrack; }
    const RgbaF &secondaryText() const { return m_secondaryText; }
    const RgbaF &brandText() const { return m_brandText; }
    const RgbaF &brandSecondaryText() const { return m_brandSecondaryText; }

    QColor surfaceColor() const { return m_surface.toColor(); }
    QColor controlSurfaceColor() const { return m_controlSurface.toColor(); }
    QColor dividerColor() const { return m_divider.toColor(); }
    QColor hoverColor() const { return m_hover.toColor(); }
    QColor selectedColor() const { return m_selected.toColor(); }
    QColor controlOutlineColor() const { return m_controlOutline.toColor(); }
    QColor inactiveTrackColor() const { return m_inactiveTrack.toColor(); }
    QColor secondaryTextColor() const { return m_secondaryText.toColor(); }
    QColor brandTextColor() const { return m_brandText.toColor(); }
    QColor brandSecondaryTextColor() const { return m_brandSecondaryText.toColor(); }

    bool operator==(const EditorThemePalette &) const = default;

private:
    EditorThemePalette() = default;

    RgbaF m_surface;
    RgbaF m_controlSurface;
    RgbaF m_divider;
    RgbaF m_hover;
    RgbaF m_selected;
    RgbaF m_controlOutline;
    RgbaF m_inactiveTrack;
    RgbaF m_secondaryText;
    RgbaF m_brandText;
    RgbaF m_brandSecondaryText;
};
