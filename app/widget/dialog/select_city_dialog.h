#pragma once

// Picks a province and a city from two drop-down fields fed by the province and city
// table (which the caller loads before showing). The value, "province-city", arrives
// after the dialog has closed.

#include "widget/dialog_layer/dialog_layer.h"

#include <QStringList>

#include <functional>

class SelectCityDialog {
public:
    QString title;
    QString initialCity{};
    std::function<void(const QString &)> onSelected{};

    DialogHandle show() const;

    // The table the dialog reads.
    struct CityTable {
        QStringList provinces;
        std::function<QStringList(const QString &province)> citiesOf;
    };
    static CityTable cityTable();

    // The province and city the dialog opens with for `initialCity`.
    static std::pair<QString, QString> initialChoice(const QString &initialCity, const CityTable &table);
};
