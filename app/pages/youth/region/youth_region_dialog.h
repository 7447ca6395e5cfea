#pragma once

// The region choice of the youth screens: nationwide or one city of the catalogue. It
// only reports the choice (closing first, then calling back, also for the region in
// force); the opener carries the change out. Wide enough, provinces and their cities
// stand side by side (a province tap only browses it); narrower, one list holds every
// province's cities under its name. A full catalogue has a few hundred cities, so the
// columns are item views with one painting delegate.

#include "entity/youth_home/youth_city_entity.h"
#include "entity/youth_home/youth_region_catalog_entity.h"
#include "pages/youth/kit/youth_kit_fwd.h"
#include "widget/dialog_layer/dialog_layer.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QListView;
class YouthRegionModel;

struct YouthRegionDialog {
    static constexpr const char *kTag = "youth_home_region_dialog";
    static constexpr int kWidth = 680;
    static constexpr int kBodyHeight = 500;

    YouthRegionCatalogEntity catalogue;
    // Absent: nationwide.
    std::optional<YouthCityEntity> currentCity;
    // The chosen city, or absent for nationwide.
    std::function<void(std::optional<YouthCityEntity>)> onChosen;

    DialogHandle show() const;
};

class YouthRegionContent : public QWidget {
    Q_OBJECT
public:
    // Lists narrower than this share one column.
    static constexpr int kWideFrom = 540;
    static constexpr int kProvinceColumnWidth = 220;
    static constexpr int kEntryHeight = 40;

    enum Role { KindRole = Qt::UserRole + 1, SelectedRole, BrowsedRole };
    enum class RowKind { entry, header, divider };

    YouthRegionContent(YouthRegionCatalogEntity catalogue, std::optional<YouthCityEntity> currentCity,
                       std::function<void(std::optional<YouthCityEntity>)> onChoose, QWidget *parent = nullptr);
    ~YouthRegionContent() override;
    // The height the dialog gives the body, not its content's (the frame sizes to it).
    QSize sizeHint() const override
    {
        const QSize content = QWidget::sizeHint();
        return {content.width(), maximumHeight() < QWIDGETSIZE_MAX ? maximumHeight() : content.height()};
    }

    // The province holding the current city, else the first; none without provinces.
    static std::optional<int> initialBrowsedProvince(const YouthRegionCatalogEntity &catalogue,
                                                     const std::optional<YouthCityEntity> &currentCity);

    bool isCompact() const { return m_compact; }
    std::optional<int> browsedProvince() const { return m_browsed; }
    void browse(int provinceIndex);
    // What a tap on `row` of `list` does.
    void activate(QListView *list, int row);

    QLabel *currentLabel() const { return m_current; }
    QListView *provinceList() const { return m_provinces; }
    QListView *cityList() const { return m_cities; }
    QListView *compactList() const { return m_compactList; }
    QLabel *cityHeader() const { return m_cityHeader; }
    YouthStateView *noCities() const { return m_noCities; }

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    void applyLayout();
    void fillCities();

    YouthRegionCatalogEntity m_catalogue;
    std::optional<YouthCityEntity> m_currentCity;
    std::function<void(std::optional<YouthCityEntity>)> m_onChoose;
    std::optional<int> m_browsed;
    bool m_compact = false;
    bool m_compactBuilt = false;

    QLabel *m_current = nullptr;
    QWidget *m_wide = nullptr;
    QListView *m_provinces = nullptr;
    QListView *m_cities = nullptr;
    QLabel *m_cityHeader = nullptr;
    YouthStateView *m_noCities = nullptr;
    QListView *m_compactList = nullptr;
    YouthRegionModel *m_provinceModel = nullptr;
    YouthRegionModel *m_cityModel = nullptr;
    YouthRegionModel *m_compactModel = nullptr;
};
