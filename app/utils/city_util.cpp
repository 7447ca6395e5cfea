/*
 * Reads a JSON asset into an ordered province list and a map from province to cities, held by one
 * lazily created instance. Loading runs on request and parses into local lists that replace the
 * members only at the end, so the lookups see either the previous data or a complete new set.
 */
#include "utils/city_util.h"

#include "core/singletons.h"
#include "utils/format_error.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

namespace {

// The reset callback is registered once, on first use, and empties the slot; the next instance()
// call then builds a fresh object with nothing loaded. References taken before a reset dangle
// after it.
std::unique_ptr<CityUtil> &cityUtilSlot()
{
    static std::unique_ptr<CityUtil> instance;
    static const bool registered = core::registerSingletonReset([] { instance.reset(); });
    Q_UNUSED(registered);
    return instance;
}

} // namespace

CityUtil &CityUtil::instance()
{
    auto &instance = cityUtilSlot();
    if (!instance) instance.reset(new CityUtil);
    return *instance;
}

QCoro::Task<> CityUtil::loadProvinceCityList()
{
    // The map decides whether data is loaded, so a path set after a successful load is not read,
    // and an asset holding an empty array is read again on each call.
    if (!m_citiesByProvince.isEmpty()) co_return;
    QFile file(m_assetPath);
    if (!file.open(QIODevice::ReadOnly))
        throw FormatError(QStringLiteral("无法读取城市数据: ") + m_assetPath + QStringLiteral(" ") + file.errorString());
    const QByteArray json = file.readAll();
    if (json.trimmed().isEmpty()) co_return;
    load(json);
}

void CityUtil::load(const QByteArray &json)
{
    const auto fail = [](const QString &why) { throw FormatError(QStringLiteral("城市数据格式错误: ") + why); };

    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError) fail(error.errorString());
    if (!document.isArray()) fail(QStringLiteral("不是数组"));

    // Built aside and kept only whole, so a bad asset leaves the lists as they were.
    QStringList provinces;
    QHash<QString, QStringList> cities;
    for (const QJsonValue &entry : document.array()) {
        const QJsonObject province = entry.toObject();
        const QJsonValue name = province.value(QLatin1String("name"));
        const QJsonValue children = province.value(QLatin1String("children"));
        // A value that is not an object converts to an empty one, so the lookups above are
        // harmless and the type is checked here. An empty children array is accepted.
        if (!entry.isObject() || !name.isString() || !children.isArray()) fail(QStringLiteral("省份条目不完整"));
        QStringList names;
        for (const QJsonValue &child : children.toArray()) {
            const QJsonValue cityName = child.toObject().value(QLatin1String("name"));
            if (!child.isObject() || !cityName.isString()) fail(QStringLiteral("城市条目不完整"));
            names.append(cityName.toString());
        }
        provinces.append(name.toString());
        cities.insert(name.toString(), names);
    }
    m_provinces = provinces;
    m_citiesByProvince = cities;
}
