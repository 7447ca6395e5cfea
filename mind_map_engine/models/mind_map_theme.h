#pragma once

// The look a mind map carries inside its document (gaps, paddings, radii, colours and the
// branch palette) and the fixed options of a mind map view.

#include "mind_map_engine/utils/json_read.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace mind_map {

struct EdgeInsets {
    double left = 0, top = 0, right = 0, bottom = 0;
    static EdgeInsets all(double v) { return {v, v, v, v}; }
    double horizontal() const { return left + right; }
    double vertical() const { return top + bottom; }
    bool operator==(const EdgeInsets &) const = default;
};

struct ThemeVariables {
    double nodeGapX, nodeGapY, mainGapX, mainGapY;
    Argb mainColor, mainBgColor, color, bgColor, selectedColor, accentColor;
    Argb rootColor, rootBgColor, rootBorderColor;
    double rootRadius, mainRadius;
    EdgeInsets topicPadding;
    Argb panelColor, panelBgColor, panelBorderColor;
    EdgeInsets mapPadding;

    bool operator==(const ThemeVariables &) const = default;
    std::size_t hash() const;

    Json toJson() const;
    // Absent keys take the per-key read defaults, which are not the light theme's values.
    static ThemeVariables fromJson(const Json &map);
    static const ThemeVariables &light();
};

class MindMapTheme {
public:
    MindMapTheme(QString name, std::vector<Argb> palette, ThemeVariables variables);

    const QString &name() const { return m_name; }
    const std::vector<Argb> &palette() const { return m_palette; }
    const ThemeVariables &variables() const { return m_variables; }

    bool operator==(const MindMapTheme &) const = default;
    std::size_t hash() const;

    Json toJson() const;
    static MindMapTheme fromJson(const Json &map);
    // The built-in theme, made once and shared.
    static const MindMapTheme &light();

private:
    QString m_name;
    std::vector<Argb> m_palette;
    ThemeVariables m_variables;
};

enum class MindMapLocale { system, zh, en };
QString toString(MindMapLocale locale);

struct MindMapConfig {
    int maxHistorySize = 50;
    double minZoom = 0.1;
    double maxZoom = 5.0;
    int maxTopicLength = 500;
    double editingMinZoom = 0.75;
    bool enableContextMenu = false;
    MindMapLocale locale = MindMapLocale::zh;

    bool operator==(const MindMapConfig &) const = default;
};

// Hash helpers shared by the records.
inline void hashCombine(std::size_t &seed, std::size_t value)
{
    seed ^= value + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2);
}
std::size_t hashReal(double value);

} // namespace mind_map
