#pragma once

// China's provinces and their cities for the city picker, from the application's
// own asset (a JSON array of {"name": province, "children": [{"name": city}]}).

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>
#include <QStringList>

class CityUtil {
public:
    static CityUtil &instance();

    // Loads the lists once. A blank asset leaves them empty (the next call tries
    // again); an asset that is not JSON of that shape throws FormatError.
    QCoro::Task<> loadProvinceCityList();
    // The province's cities in file order, or an empty list.
    QStringList getCityList(const QString &province) const { return m_citiesByProvince.value(province); }

    const QStringList &provinces() const { return m_provinces; }
    const QHash<QString, QStringList> &citiesByProvince() const { return m_citiesByProvince; }

    // Where the asset is read from: the resource built into the application.
    static QString defaultAssetPath() { return QStringLiteral(":/assets/json/city.json"); }
    void setAssetPath(const QString &path) { m_assetPath = path; }

private:
    CityUtil() = default;
    void load(const QByteArray &json);

    QString m_assetPath = defaultAssetPath();
    QStringList m_provinces;
    QHash<QString, QStringList> m_citiesByProvince;
};
