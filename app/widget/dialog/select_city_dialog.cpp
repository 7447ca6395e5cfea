/*
 * Builds a dialog with two linked fields whose current choice lives in one shared pair. Tapping a
 * field opens a drop-down made from that pair; its result changes the pair and then refreshes both
 * fields. Confirming joins the pair into one string and passes it on through the closer, while
 * cancelling or closing drops it.
 */
#include "widget/dialog/select_city_dialog.h"

#include "core/async.h"
#include "utils/city_util.h"
#include "utils/theme_util.h"
#include "widget/dialog/dropdown_dialog.h"
#include "widget/dialog/dropdown_field.h"
#include "widget/dialog/standard_dialog_frame.h"

#include <QHBoxLayout>
#include <QPointer>

SelectCityDialog::CityTable SelectCityDialog::cityTable()
{
    const CityUtil &cities = CityUtil::instance();
    // The provinces are stored as a list here, but citiesOf asks CityUtil again on each call.
    return {cities.provinces(), [](const QString &province) { return CityUtil::instance().getCityList(province); }};
}

std::pair<QString, QString> SelectCityDialog::initialChoice(const QString &initialCity, const CityTable &table)
{
    // value(0) gives an empty string for an empty list, so an empty table leads to an empty choice
    // and no failed access.
    QString province = table.provinces.value(0);
    QString city = table.citiesOf(province).value(0);
    // Text without a hyphen keeps the first province and its first city. "A-B" gives A and B, and
    // a third part, as in "A-B-C", is ignored. The parts are not looked up in the table; a name
    // absent from it is still shown, but its drop-down has no checked row.
    if (!initialCity.isEmpty() && initialCity.contains(QLatin1Char('-'))) {
        const QStringList parts = initialCity.split(QLatin1Char('-'));
        province = parts.value(0);
        city = parts.value(1);
    }
    return {province, city};
}

DialogHandle SelectCityDialog::show() const
{
    const SelectCityDialog params = *this;
    auto builder = [params](const DialogHandle &) -> QWidget * {
        const CityTable table = cityTable();
        // The pair is shared because the field handlers, the drop-down callbacks and the confirm
        // button must all see the same current choice.
        auto choice = std::make_shared<std::pair<QString, QString>>(initialChoice(params.initialCity, table));

        auto *row = new QWidget;
        row->setFixedHeight(DropdownField::kHeight);
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(10);

        // The list is shared so that refresh can capture it while it is still empty. The guarded
        // pointers matter because a drop-down reports its choice after closing, when a field may
        // already be destroyed.
        auto fields = std::make_shared<QList<QPointer<DropdownField>>>();
        // Indexes both entries without a size check, so it must not run until the loop below has
        // added the two fields.
        auto refresh = [choice, fields] {
            if ((*fields)[0]) (*fields)[0]->setText(choice->first);
            if ((*fields)[1]) (*fields)[1]->setText(choice->second);
        };
        // The list is built at each tap, so the city field offers the cities of the province
        // chosen at that moment. The width is half the row less the layout gap of 10: a row of 350
        // gives 170, the same as the field.
        auto open = [choice, refresh, row, table](DropdownField *field, bool cities) {
            const QStringList list = cities ? table.citiesOf(choice->first) : table.provinces;
            const QString current = cities ? choice->second : choice->first;
            DropdownDialog{
                .anchorContext = field,
                .selectedIndex = int(list.indexOf(current)),
                .itemHeight = 40,
                .width = (row->width() - 10) * 0.5,
                .maxVisibleCount = 6,
                .items = list,
                .onSelected = [choice, refresh, table, cities, list](int i) {
                    // The index refers to the list captured when the drop-down opened, not to one
                    // fetched again.
                    if (cities) {
                        choice->second = list.value(i);
                    } else {
                        // Another province always starts at its first city.
                        choice->first = list.value(i);
                        choice->second = table.citiesOf(choice->first).value(0);
                    }
                    refresh();
                },
            }.show();
        };
        for (int i = 0; i < 2; ++i) {
            auto *f = new DropdownField(QString(), [open, i](DropdownField *self) { open(self, i == 1); });
            f->setObjectName(i == 0 ? QStringLiteral("provinceField") : QStringLiteral("cityField"));
            fields->append(f);
            layout->addWidget(f, 1);
        }
        refresh();

        const DialogCloser finish = closeOnceThen(QString(), QStringLiteral("SelectCityDialog"));
        auto *cancel = StandardDialogButton::cancel([finish] { finish(nullptr); });
        auto *confirm = StandardDialogButton::confirm([finish, choice, cb = params.onSelected] {
            // The value is fixed when confirm is pressed, before closing starts, so the later
            // callback does not depend on the shared pair.
            const QString value = choice->first + QLatin1Char('-') + choice->second;
            finish([cb, value] {
                if (cb) cb(value);
            });
        });
        cancel->setObjectName(QStringLiteral("cityCancel"));
        confirm->setObjectName(QStringLiteral("cityConfirm"));
        auto *frame = new StandardDialogFrame({.title = params.title,
                                               .content = row,
                                               .cancelButton = cancel,
                                               .confirmButton = confirm,
                                               .onClose = [finish] { finish(nullptr); }});
        frame->setObjectName(QStringLiteral("selectCityDialog"));
        return frame;
    };
    return DialogLayer::show({.builder = builder, .maskColor = ThemeUtil::dialogMaskColor()});
}
