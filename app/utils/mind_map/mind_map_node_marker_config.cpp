#include "utils/mind_map/mind_map_node_marker_config.h"

#include "utils/business_text.h"

#include "core/json/json.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace {

// The text form of a configuration value: a text as it is, nothing for null or a
// missing key, any other value as written in JSON.
QString markerConfigText(const core::Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return {};
    if (it->is_string()) return QString::fromStdString(it->get<std::string>());
    return QString::fromStdString(it->dump());
}

bool markerConfigIsColor(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
    return pattern.match(text).hasMatch();
}

} // namespace

const QList<QPair<QString, QString>> &MindMapNodeMarkerConfig::builtinMarkers()
{
    static const QList<QPair<QString, QString>> builtins = {
        {QStringLiteral("builtin:mainline"), QStringLiteral("主线")},
        {QStringLiteral("builtin:subplot"), QStringLiteral("支线")},
        {QStringLiteral("builtin:foreshadow"), QStringLiteral("伏笔")},
        {QStringLiteral("builtin:incomplete"), QStringLiteral("待完善")},
    };
    return builtins;
}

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
    const core::Json root = core::Json::parse(text.toStdString(), nullptr, false);
    if (root.is_discarded() || !root.is_object()) return config;
    const auto version = root.find("version");
    if (version == root.end() || !version->is_number() || version->get<double>() != 1) return config;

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
    for (const auto &builtin : builtinMarkers()) takenNames.insert(builtin.second.toLower());
    if (const auto items = root.find("items"); items != root.end() && items->is_array()) {
        for (const core::Json &element : *items) {
            if (config.items.size() >= kMaxCustomMarkers) break;
            if (!element.is_object()) continue;
            const QString id = markerConfigText(element, "id");
            const QString name = markerConfigText(element, "name").trimmed();
            const QString color = markerConfigText(element, "color");
            if (!isCustomId(id) || deleted.contains(id)) continue;
            if (name.isEmpty() || BusinessText::length(name) > kMaxNameLength) continue;
            if (!markerConfigIsColor(color)) continue;
            if (met.contains(id)) continue;
            met.insert(id);
            if (takenNames.contains(name.toLower())) continue;
            takenNames.insert(name.toLower());

            bool whole = false;
            const qint64 sort = markerConfigText(element, "sort").toLongLong(&whole);
            config.items.append({id, name, color.toUpper(), whole ? sort : qint64(config.items.size())});
        }
    }
    std::stable_sort(config.items.begin(), config.items.end(),
                     [](const MindMapNodeMarkerItem &a, const MindMapNodeMarkerItem &b) {
                         if (a.sort != b.sort) return a.sort < b.sort;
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
    for (const MindMapNodeMarkerItem &item : items) {
        core::Json entry = core::Json::object();
        entry["id"] = item.id.toStdString();
        entry["name"] = item.name.toStdString();
        entry["color"] = item.color.toUpper().toStdString();
        entry["styleVersion"] = 1;
        entry["sort"] = position++;
        list.push_back(std::move(entry));
    }
    root["items"] = std::move(list);
    core::Json deleted = core::Json::array();
    for (const QString &id : deletedIds) deleted.push_back(id.toStdString());
    root["deletedIds"] = std::move(deleted);
    return QString::fromStdString(root.dump());
}

QHash<QString, QString> MindMapNodeMarkerConfig::markerNames() const
{
    QHash<QString, QString> names;
    for (const auto &builtin : builtinMarkers()) names.insert(builtin.first, builtin.second);
    for (const MindMapNodeMarkerItem &item : items) names.insert(item.id, item.name);
    return names;
}
