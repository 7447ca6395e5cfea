/*
 * Reads, edits and writes a book's custom marker configuration, and derives the display colours of
 * a marker from one base colour. decode turns stored text into a filtered, sorted list and encode
 * writes it back with fresh positions; only the base colour is stored, so the fills and text
 * colours are computed again on each decode. Deleted ids travel with the configuration, and decode
 * uses them to drop items that carry such an id. addCustom and deleteCustom work on copies, with
 * validateNewName as the gate for additions.
 */
#include "utils/mind_map/mind_map_node_marker_config.h"

#include "utils/argument_error.h"
#include "utils/business_text.h"

#include "core/json/json.h"

#include <QRegularExpression>
#include <QSet>
#include <QUuid>

#include <algorithm>
#include <cmath>

namespace {

// The text form of a configuration value: a text as it is, nothing for null or a
// missing key, any other value as written in JSON.
QString markerConfigText(const core::Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return {};
    if (it->is_string()) return QString::fromStdString(it->get<std::string>());
    // A number such as 3 becomes the text "3", so the same string checks and conversions serve for
    // values of any JSON type.
    return QString::fromStdString(it->dump());
}

bool markerConfigIsColor(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
    return pattern.match(text).hasMatch();
}

// Alpha is not written. Each channel is padded to two digits, so 5 becomes "05" and the text keeps
// the six digits that markerConfigIsColor asks for on reading.
QString markerConfigColorText(const QColor &color)
{
    return QStringLiteral("#%1%2%3")
        .arg(color.red(), 2, 16, QLatin1Char('0'))
        .arg(color.green(), 2, 16, QLatin1Char('0'))
        .arg(color.blue(), 2, 16, QLatin1Char('0'))
        .toUpper();
}

// Channels as fractions 0..1, written out to the nearest 8-bit value.
struct MarkerRgb {
    double r, g, b;
};

MarkerRgb markerRgb(const QColor &c)
{
    return {c.red() / 255.0, c.green() / 255.0, c.blue() / 255.0};
}

QColor markerColor(const MarkerRgb &c)
{
    // Clamping comes before rounding, so a mix that lands slightly outside 0..1 still yields a
    // valid channel.
    const auto channel = [](double v) { return int(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); };
    return QColor(channel(c.r), channel(c.g), channel(c.b));
}

// `c` at `opacity` over the opaque `under`.
QColor markerOver(const QColor &c, double opacity, const QColor &under)
{
    const MarkerRgb top = markerRgb(c), bottom = markerRgb(under);
    return markerColor({top.r * opacity + bottom.r * (1 - opacity), top.g * opacity + bottom.g * (1 - opacity),
                        top.b * opacity + bottom.b * (1 - opacity)});
}

// Moves each channel the fraction `t` of its distance to full: 91 with t = 0.72 becomes 91 + 164 *
// 0.72, about 209. At t = 0 the colour stays, at t = 1 it is white.
QColor markerTowardsWhite(const QColor &c, double t)
{
    const MarkerRgb v = markerRgb(c);
    return markerColor({v.r + (1 - v.r) * t, v.g + (1 - v.g) * t, v.b + (1 - v.b) * t});
}

// HSL with lightness and saturation clamped, hue kept.
QColor markerClampedHsl(const QColor &c, double minL, double maxL, double minS, double maxS)
{
    const MarkerRgb v = markerRgb(c);
    const double maxC = std::max({v.r, v.g, v.b}), minC = std::min({v.r, v.g, v.b});
    const double delta = maxC - minC;
    double h = 0, s = 0;
    double l = (maxC + minC) / 2;
    // Skipped for greys, whose hue is undefined. A positive delta also keeps lightness strictly
    // between 0 and 1, so the divisor below is not zero.
    if (delta > 0) {
        s = delta / (1 - std::abs(2 * l - 1));
        if (maxC == v.r) h = std::fmod((v.g - v.b) / delta, 6.0);
        else if (maxC == v.g) h = (v.b - v.r) / delta + 2;
        else h = (v.r - v.g) / delta + 4;
        h *= 60;
        // With red largest and blue above green the fraction is negative: -0.5 gives -30 degrees,
        // which wraps to 330. The sector tests below rely on 0 to 360.
        if (h < 0) h += 360;
    }
    l = std::clamp(l, minL, maxL);
    s = std::clamp(s, minS, maxS);
    const double chroma = (1 - std::abs(2 * l - 1)) * s;
    const double x = chroma * (1 - std::abs(std::fmod(h / 60, 2.0) - 1));
    // The sector below sets the differences between the channels; adding `m` to all three then
    // brings them to the wanted lightness.
    const double m = l - chroma / 2;
    double r = 0, g = 0, b = 0;
    if (h < 60) r = chroma, g = x;
    else if (h < 120) r = x, g = chroma;
    else if (h < 180) g = chroma, b = x;
    else if (h < 240) g = x, b = chroma;
    else if (h < 300) r = x, b = chroma;
    else r = chroma, b = x;
    return markerColor({r + m, g + m, b + m});
}

// The braces fill MindMapNodeMarkerDefinition by position, so this order must follow the order of
// its fields.
MindMapNodeMarkerDefinition builtinMarker(const char *id, const QString &name, const char *color, const char *lightFill,
                                          const char *lightText, const char *darkFill, const char *darkText,
                                          int fontWeight, qint64 sort)
{
    return {QString::fromLatin1(id), name,          QColor(QLatin1String(color)), QColor(QLatin1String(lightFill)),
            QColor(QLatin1String(lightText)), QColor(QLatin1String(darkFill)), QColor(QLatin1String(darkText)),
            fontWeight, sort};
}

} // namespace

MindMapNodeMarkerDefinition MindMapNodeMarkerDefinition::custom(const QColor &color, const QString &id,
                                                                const QString &name, qint64 sort)
{
    // Rebuilding from the three channels drops alpha. The derived colours start from this opaque
    // base, and encoding stores no alpha either, so a stored marker reads back with the same
    // colours.
    const QColor base(color.red(), color.green(), color.blue());
    MindMapNodeMarkerDefinition definition;
    definition.id = id;
    definition.name = name;
    definition.color = base;
    definition.lightFill = markerOver(base, 0.16, QColor(0xFA, 0xFB, 0xFC));
    definition.lightText = markerClampedHsl(base, 0.22, 0.36, 0.36, 0.66);
    definition.darkFill = markerOver(base, 0.30, QColor(0x24, 0x28, 0x30));
    definition.darkText = markerTowardsWhite(base, 0.72);
    definition.fontWeight = 500;
    definition.sort = sort;
    return definition;
}

const QList<MindMapNodeMarkerDefinition> &MindMapNodeMarkerDefinition::builtins()
{
    static const QList<MindMapNodeMarkerDefinition> list = {
        builtinMarker("builtin:mainline", QStringLiteral("主线"), "#4187A6", "#DFEFF5", "#23556B", "#294B59", "#E4F5FA",
                      600, 0),
        builtinMarker("builtin:subplot", QStringLiteral("支线"), "#648F77", "#E4F0E8", "#2D5C45", "#304C3D", "#E5F5EA",
                      500, 1),
        builtinMarker("builtin:foreshadow", QStringLiteral("伏笔"), "#8A78A8", "#EDE8F5", "#53456F", "#453D56",
                      "#F2ECFA", 500, 2),
        builtinMarker("builtin:incomplete", QStringLiteral("待完善"), "#C0855B", "#F8EBD8", "#704A18", "#57462F",
                      "#FCECCF", 500, 3),
    };
    return list;
}

// Built once from the definitions on first use, so ids and names have a single source and the
// returned reference stays valid.
const QList<QPair<QString, QString>> &MindMapNodeMarkerConfig::builtinMarkers()
{
    static const QList<QPair<QString, QString>> builtins = [] {
        QList<QPair<QString, QString>> list;
        for (const MindMapNodeMarkerDefinition &definition : MindMapNodeMarkerDefinition::builtins())
            list.append({definition.id, definition.name});
        return list;
    }();
    return builtins;
}

// Hex digits of either case pass, but the "custom:" prefix must be lower case. Built-in ids never
// match, which is why deleteCustom leaves them alone.
bool MindMapNodeMarkerConfig::isCustomId(const QString &id)
{
    static const QRegularExpression pattern(QStringLiteral(
        "^custom:[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$"));
    return pattern.match(id).hasMatch();
}

MindMapNodeMarkerConfig MindMapNodeMarkerConfig::decode(const QString &text)
{
    MindMapNodeMarkerConfig config;
    if (text.trimmed().isEmpty()) return config;
    // The last argument turns parse exceptions off; broken text comes back as a discarded value,
    // tested on the next line.
    const core::Json root = core::Json::parse(text.toStdString(), nullptr, false);
    if (root.is_discarded() || !root.is_object()) return config;
    const auto version = root.find("version");
    // Compared as a double, so both 1 and 1.0 are accepted, while the text "1" is not.
    if (version == root.end() || !version->is_number() || version->get<double>() != 1) return config;

    // Read before the items so that a deletion wins even if the text still lists the marker.
    QSet<QString> deleted;
    if (const auto ids = root.find("deletedIds"); ids != root.end() && ids->is_array()) {
        for (const core::Json &element : *ids) {
            const QString id = element.is_null()     ? QString()
                               : element.is_string() ? QString::fromStdString(element.get<std::string>())
                                                     : QString::fromStdString(element.dump());
            if (!isCustomId(id) || deleted.contains(id)) continue;
            deleted.insert(id);
            config.deletedIds << id;
        }
    }

    QSet<QString> met;
    QSet<QString> takenNames;
    // Seeding with the built-in names in lower case drops a custom marker that repeats one of
    // them, whatever its letter case.
    for (const auto &builtin : builtinMarkers()) takenNames.insert(builtin.second.toLower());
    if (const auto items = root.find("items"); items != root.end() && items->is_array()) {
        for (const core::Json &element : *items) {
            // Counts accepted markers, not array elements, so unusable entries do not use up the
            // limit.
            if (config.items.size() >= kMaxCustomMarkers) break;
            if (!element.is_object()) continue;
            const QString id = markerConfigText(element, "id");
            const QString name = markerConfigText(element, "name").trimmed();
            const QString color = markerConfigText(element, "color");
            if (!isCustomId(id) || deleted.contains(id)) continue;
            if (name.isEmpty() || BusinessText::length(name) > kMaxNameLength) continue;
            if (!markerConfigIsColor(color)) continue;
            if (met.contains(id)) continue;
            // Recorded before the name check: if this item is dropped for a taken name, a later
            // item with the same id is dropped too.
            met.insert(id);
            if (takenNames.contains(name.toLower())) continue;
            takenNames.insert(name.toLower());

            bool whole = false;
            const qint64 sort = markerConfigText(element, "sort").toLongLong(&whole);
            // A sort that is missing or not a whole number, such as 1.5, falls back to the number
            // of markers accepted so far: 2 for the third one.
            config.items.append(MindMapNodeMarkerDefinition::custom(QColor(color), id, name,
                                                                    whole ? sort : qint64(config.items.size())));
        }
    }
    std::stable_sort(config.items.begin(), config.items.end(),
                     [](const MindMapNodeMarkerDefinition &a, const MindMapNodeMarkerDefinition &b) {
                         if (a.sort != b.sort) return a.sort < b.sort;
                         // The id settles equal sort values, so the order does not depend on the
                         // order in the text.
                         return a.id < b.id;
                     });
    return config;
}

QString MindMapNodeMarkerConfig::encode() const
{
    core::Json root = core::Json::object();
    root["version"] = 1;
    core::Json list = core::Json::array();
    qint64 position = 0;
    for (const MindMapNodeMarkerDefinition &item : items) {
        core::Json entry = core::Json::object();
        entry["id"] = item.id.toStdString();
        entry["name"] = item.name.toStdString();
        entry["color"] = markerConfigColorText(item.color).toStdString();
        entry["styleVersion"] = 1;
        // List order decides here, not the sort field: markers with sorts 5 and 9 are written as 0
        // and 1.
        entry["sort"] = position++;
        list.push_back(std::move(entry));
    }
    root["items"] = std::move(list);
    core::Json deleted = core::Json::array();
    for (const QString &id : deletedIds) deleted.push_back(id.toStdString());
    root["deletedIds"] = std::move(deleted);
    return QString::fromStdString(root.dump());
}

std::optional<QString> MindMapNodeMarkerConfig::validateNewName(const QString &name) const
{
    // Trimming comes first, so a line break at either end is no error; the control character test
    // only concerns those left inside.
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) return QStringLiteral("请输入标记名称");
    if (BusinessText::length(trimmed) > kMaxNameLength) return QStringLiteral("名称不能超过10个字");
    for (const char32_t codePoint : trimmed.toUcs4())
        if (codePoint < 32 || codePoint == 127) return QStringLiteral("名称不能包含换行或控制字符");
    const QString lower = trimmed.toLower();
    for (const MindMapNodeMarkerDefinition &builtin : MindMapNodeMarkerDefinition::builtins())
        if (builtin.name.toLower() == lower) return QStringLiteral("标记名称不能重复");
    for (const MindMapNodeMarkerDefinition &item : items)
        if (item.name.toLower() == lower) return QStringLiteral("标记名称不能重复");
    // Tested last, so a faulty name is reported before the full list is.
    if (items.size() >= kMaxCustomMarkers) return QStringLiteral("每本书最多创建10个自定义标记");
    return std::nullopt;
}

MindMapNodeMarkerConfig MindMapNodeMarkerConfig::addCustom(const QString &name, const QColor &color) const
{
    if (const auto message = validateNewName(name)) throw ArgumentError(QStringLiteral("name"), *message, name);
    MindMapNodeMarkerConfig result = *this;
    const QString id = QStringLiteral("custom:") + QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    // The sort value matters only in memory, as encode renumbers by list position and the new
    // marker stands last.
    result.items.append(MindMapNodeMarkerDefinition::custom(color, id, name.trimmed(), qint64(items.size())));
    return result;
}

MindMapNodeMarkerConfig MindMapNodeMarkerConfig::deleteCustom(const QString &id) const
{
    if (!isCustomId(id)) return *this;
    MindMapNodeMarkerConfig result;
    for (const MindMapNodeMarkerDefinition &item : items)
        if (item.id != id) result.items.append(item);
    result.deletedIds = deletedIds;
    // Recording the id keeps the marker gone when a text that still lists it is decoded with this
    // deletion. A repeated deletion adds no second entry.
    if (!result.deletedIds.contains(id)) result.deletedIds.append(id);
    return result;
}

QHash<QString, QString> MindMapNodeMarkerConfig::markerNames() const
{
    QHash<QString, QString> names;
    for (const auto &builtin : builtinMarkers()) names.insert(builtin.first, builtin.second);
    for (const MindMapNodeMarkerDefinition &item : items) names.insert(item.id, item.name);
    return names;
}
