/*
 * Converts themes to and from JSON, hashes them and supplies the built-in light theme.
 * MindMapTheme handles the name and palette and passes the rest to ThemeVariables, which in turn
 * uses the inset helpers for its two paddings. Reading has two layers of defaults: a theme without
 * a variables entry takes the light variables whole, while a variables map that lacks single keys
 * fills them from the values in ThemeVariables::fromJson. The light theme and its variables are
 * each built on first use and then shared by reference.
 */
#include "mind_map_engine/models/mind_map_theme.h"

#include <QHash>

#include <functional>

namespace mind_map {

using namespace json_read;

std::size_t hashReal(double value)
{
    return std::hash<double>{}(value == 0 ? 0.0 : value); // -0 and 0 compare equal
}

namespace {

// The combination depends on order, so insets with left 1 and top 2 mix differently from left 2
// and top 1.
std::size_t themeInsetsHash(const EdgeInsets &e)
{
    std::size_t seed = 0;
    for (double v : {e.left, e.top, e.right, e.bottom}) hashCombine(seed, hashReal(v));
    return seed;
}

Json themeInsetsJson(const EdgeInsets &e)
{
    Json j = Json::object();
    j["left"] = e.left;
    j["top"] = e.top;
    j["right"] = e.right;
    j["bottom"] = e.bottom;
    return j;
}

// The fallback works per side as well as for the whole entry: with a fallback of 3, a missing key
// gives 3 on all sides, and a map holding only left 8 gives 8, 3, 3, 3.
EdgeInsets themeInsetsFrom(const Json &map, const char *key, double fallback)
{
    const Json *value = field(map, key);
    if (!value) return EdgeInsets::all(fallback);
    const Json &inset = requireMap(*value, key);
    return {real(inset, "left").value_or(fallback), real(inset, "top").value_or(fallback),
            real(inset, "right").value_or(fallback), real(inset, "bottom").value_or(fallback)};
}

} // namespace

// Mixes in the same fields that the defaulted equality compares. Only such fields may enter here,
// since equal variables must give equal hashes.
std::size_t ThemeVariables::hash() const
{
    std::size_t seed = 0;
    for (double v : {nodeGapX, nodeGapY, mainGapX, mainGapY, rootRadius, mainRadius}) hashCombine(seed, hashReal(v));
    for (Argb c : {mainColor, mainBgColor, color, bgColor, selectedColor, accentColor, rootColor, rootBgColor,
                   rootBorderColor, panelColor, panelBgColor, panelBorderColor})
        hashCombine(seed, c);
    hashCombine(seed, themeInsetsHash(topicPadding));
    hashCombine(seed, themeInsetsHash(mapPadding));
    return seed;
}

Json ThemeVariables::toJson() const
{
    // The key names are the stored format and must match those fromJson reads; a key spelled
    // differently on one side would silently come back as its default.
    Json j = Json::object();
    j["nodeGapX"] = nodeGapX;
    j["nodeGapY"] = nodeGapY;
    j["mainGapX"] = mainGapX;
    j["mainGapY"] = mainGapY;
    j["mainColor"] = mainColor;
    j["mainBgColor"] = mainBgColor;
    j["color"] = color;
    j["bgColor"] = bgColor;
    j["selectedColor"] = selectedColor;
    j["accentColor"] = accentColor;
    j["rootColor"] = rootColor;
    j["rootBgColor"] = rootBgColor;
    j["rootBorderColor"] = rootBorderColor;
    j["rootRadius"] = rootRadius;
    j["mainRadius"] = mainRadius;
    j["topicPadding"] = themeInsetsJson(topicPadding);
    j["panelColor"] = panelColor;
    j["panelBgColor"] = panelBgColor;
    j["panelBorderColor"] = panelBorderColor;
    j["mapPadding"] = themeInsetsJson(mapPadding);
    return j;
}

ThemeVariables ThemeVariables::fromJson(const Json &map)
{
    requireMap(map, "variables");
    // The values are matched to the struct by position, so their order must follow the declaration
    // order of the members. Swapping two neighbours of the same type still compiles and exchanges
    // their meaning. An empty map gives a nodeGapX of 50 here, whereas a theme with no variables
    // entry gets the light theme's 30.
    return ThemeVariables{
        real(map, "nodeGapX").value_or(50),
        real(map, "nodeGapY").value_or(20),
        real(map, "mainGapX").value_or(80),
        real(map, "mainGapY").value_or(30),
        colour(map, "mainColor").value_or(0xFF000000),
        colour(map, "mainBgColor").value_or(0xFFFFFFFF),
        colour(map, "color").value_or(0xFF000000),
        colour(map, "bgColor").value_or(0xFFFFFFFF),
        colour(map, "selectedColor").value_or(0xFF2196F3),
        colour(map, "accentColor").value_or(0xFFFF9800),
        colour(map, "rootColor").value_or(0xFFFFFFFF),
        colour(map, "rootBgColor").value_or(0xFF2196F3),
        colour(map, "rootBorderColor").value_or(0xFF1976D2),
        real(map, "rootRadius").value_or(8),
        real(map, "mainRadius").value_or(4),
        themeInsetsFrom(map, "topicPadding", 3),
        colour(map, "panelColor").value_or(0xFF000000),
        colour(map, "panelBgColor").value_or(0xFFFFFFFF),
        colour(map, "panelBorderColor").value_or(0xFFE0E0E0),
        themeInsetsFrom(map, "mapPadding", 50),
    };
}

const ThemeVariables &ThemeVariables::light()
{
    // Positional as well: 30, 10, 65, 45 are the node gaps in x and y, then the main gaps in x and
    // y, and the pair of 16s is rootRadius and mainRadius.
    static const ThemeVariables variables{30, 10, 65, 45,
                                          0xFF333333, 0xFFFFFFFF, 0xFF333333, 0xFFFFFFFF, 0xFF2196F3, 0xFFFF9800,
                                          0xFFFFFFFF, 0xFF4C4F69, 0xFF4C4F69,
                                          16, 16, EdgeInsets::all(3),
                                          0xFF333333, 0xFFFFFFFF, 0xFFE0E0E0, EdgeInsets::all(50)};
    return variables;
}

MindMapTheme::MindMapTheme(QString name, std::vector<Argb> palette, ThemeVariables variables)
    : m_name(std::move(name)), m_palette(std::move(palette)), m_variables(variables)
{
}

std::size_t MindMapTheme::hash() const
{
    // Name, palette entries in order, then variables: the same three members that equality
    // compares.
    std::size_t seed = qHash(m_name);
    for (Argb c : m_palette) hashCombine(seed, c);
    hashCombine(seed, m_variables.hash());
    return seed;
}

Json MindMapTheme::toJson() const
{
    Json j = Json::object();
    j["name"] = textJson(m_name);
    Json palette = Json::array();
    for (Argb c : m_palette) palette.push_back(c);
    j["palette"] = std::move(palette);
    j["variables"] = m_variables.toJson();
    return j;
}

MindMapTheme MindMapTheme::fromJson(const Json &map)
{
    requireMap(map, "theme");
    std::vector<Argb> palette;
    // A missing palette and an empty one are different cases: only the missing one is replaced by
    // the light palette below.
    if (const Json *list = field(map, "palette")) {
        if (!list->is_array()) fail("palette", "a list");
        palette.reserve(list->size());
        // An empty list stays empty in the document; painters fall back to the light palette.
        for (const Json &entry : *list) palette.push_back(colourValue(entry, "palette"));
    } else {
        palette = light().palette();
    }
    // Without this entry the light variables are used as a block, and the per-key defaults never
    // come into play.
    const Json *variables = field(map, "variables");
    return MindMapTheme(text(map, "name").value_or(QStringLiteral("custom")), std::move(palette),
                        variables ? ThemeVariables::fromJson(*variables) : ThemeVariables::light());
}

const MindMapTheme &MindMapTheme::light()
{
    // Calls ThemeVariables::light() while being built. Both are function-local statics, so the
    // inner one is ready whenever it is asked for, whatever the order in which source files are
    // initialized.
    static const MindMapTheme theme(QStringLiteral("light"),
                                    {0xFFE91E63, 0xFF9C27B0, 0xFF673AB7, 0xFF3F51B5, 0xFF2196F3, 0xFF00BCD4, 0xFF009688,
                                     0xFF4CAF50, 0xFF8BC34A, 0xFFCDDC39, 0xFFFFEB3B, 0xFFFFC107, 0xFFFF9800, 0xFFFF5722},
                                    ThemeVariables::light());
    return theme;
}

QString toString(MindMapLocale locale)
{
    // Indexed by the enumerator's value, so the names must stay in the order of the enum, and a
    // new locale needs an entry here or the lookup runs past the end. zh has value 1 and gives
    // "MindMapLocale.zh".
    static const char *names[] = {"system", "zh", "en"};
    return QStringLiteral("MindMapLocale.") + QLatin1String(names[static_cast<int>(locale)]);
}

} // namespace mind_map
