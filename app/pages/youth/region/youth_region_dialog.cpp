/*
 * Builds the region choice on one row model class used for three lists: the provinces, the cities
 * of the browsed province, and the compact list of both. Rows carry an action and catalogue
 * indices, so activate() reads the meaning of a tap from the row itself. A province tap goes to
 * browse(), which refills the city column; a national or city tap goes to the choose callback,
 * which the dialog wraps so that it closes first. On a resize, applyLayout() picks the
 * side-by-side or the single-list form by width.
 */
#include "pages/youth/region/youth_region_dialog.h"

#include "pages/youth/kit/youth_controls.h"
#include "pages/youth/kit/youth_dialog_frame.h"
#include "pages/youth/kit/youth_layout.h"
#include "pages/youth/kit/youth_tags.h"
#include "utils/theme_util.h"
#include "widget/dialog/standard_dialog_frame.h"
#include "widget/plain_text_label.h"

#include <QAbstractListModel>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QResizeEvent>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <vector>

namespace {

constexpr int kYouthRegionHeaderHeight = 34;
constexpr int kYouthRegionDividerHeight = 9;

} // namespace

// The rows of one column: entries, muted headers and dividers.
class YouthRegionModel : public QAbstractListModel {
public:
    enum class Action { none, national, province, city };
    // The rows are filled by position in braces, so a change in the order of these fields has to
    // be carried into each push_back below. `province` and `city` are indices into the catalogue,
    // and stay -1 where the action does not need them.
    struct Row {
        YouthRegionContent::RowKind kind = YouthRegionContent::RowKind::entry;
        QString label;
        bool selected = false;
        bool browsed = false;
        Action action = Action::none;
        int province = -1;
        int city = -1;
    };

    using QAbstractListModel::QAbstractListModel;

    void setRows(std::vector<Row> rows)
    {
        // The whole list is swapped inside a model reset, so the attached views drop their old
        // indexes and read the new count.
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
    }
    // Not range checked: the index must lie between 0 and count() - 1. The reference lasts only
    // until the next setRows().
    const Row &row(int index) const { return m_rows[size_t(index)]; }
    int count() const { return int(m_rows.size()); }

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : count(); }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= count()) return {};
        const Row &r = row(index.row());
        switch (role) {
        case Qt::DisplayRole: return r.label;
        // The marks are otherwise just painted, so the accessible text spells them out. A row both
        // selected and browsed reads as selected, the same precedence as the painted note.
        case Qt::AccessibleTextRole:
            if (r.kind != YouthRegionContent::RowKind::entry) return r.label;
            if (r.selected) return r.label + QStringLiteral("，当前地区");
            if (r.browsed) return r.label + QStringLiteral("，正在浏览");
            return r.label;
        case YouthRegionContent::KindRole: return int(r.kind);
        case YouthRegionContent::SelectedRole: return r.selected;
        case YouthRegionContent::BrowsedRole: return r.browsed;
        default: return {};
        }
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        // Headers and dividers stay enabled, so a tap on one can still reach activate(), where its
        // action `none` ends it.
        if (!index.isValid() || row(index.row()).kind != YouthRegionContent::RowKind::entry) return Qt::ItemIsEnabled;
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    }

private:
    std::vector<Row> m_rows;
};

namespace {

class YouthRegionDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // Heights differ by kind (40 for an entry, 34 for a header, 9 for a divider), so the lists
        // must not be switched to uniform item sizes.
        const auto kind = YouthRegionContent::RowKind(index.data(YouthRegionContent::KindRole).toInt());
        const int height = kind == YouthRegionContent::RowKind::entry    ? YouthRegionContent::kEntryHeight
                           : kind == YouthRegionContent::RowKind::header ? kYouthRegionHeaderHeight
                                                                         : kYouthRegionDividerHeight;
        return {option.rect.width(), height};
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QRect box = option.rect;
        const auto kind = YouthRegionContent::RowKind(index.data(YouthRegionContent::KindRole).toInt());
        const QString label = index.data(Qt::DisplayRole).toString();
        // The view paints its rows with one painter, so the font and pen set here have to be put
        // back for the next row.
        p->save();
        if (kind == YouthRegionContent::RowKind::divider) {
            // A line one pixel high in the middle of the row, 12 px in from both sides: 196 px
            // long in a row 220 px wide.
            p->fillRect(QRect(box.left() + 12, box.center().y(), box.width() - 24, 1),
                        ThemeUtil::containerSeparatorColor());
        } else if (kind == YouthRegionContent::RowKind::header) {
            const QFont font = youth_paint::font(12.5, QFont::DemiBold);
            p->setFont(font);
            p->setPen(ThemeUtil::mutedTextColor());
            // Taking 6 px off the top centres the text in the lower 28 of the 34 px, nearer to the
            // cities it heads.
            const QRect text = box.adjusted(16, 6, -16, 0);
            p->drawText(text, Qt::AlignVCenter | Qt::AlignLeft, youth_paint::elided(label, font, text.width()));
        } else {
            const bool selected = index.data(YouthRegionContent::SelectedRole).toBool();
            const bool browsed = index.data(YouthRegionContent::BrowsedRole).toBool();
            const bool hovered = option.state.testFlag(QStyle::State_MouseOver);
            // One background at most, the strongest state first. Hovering a browsed row hides its
            // background, but its bold label and note remain.
            if (selected)
                p->fillRect(box, youth_paint::withAlpha(youth_paint::accent(), youth_paint::pick(0.14, 0.07)));
            else if (hovered)
                p->fillRect(box, youth_paint::withAlpha(youth_paint::accent(), youth_paint::pick(0.10, 0.045)));
            else if (browsed)
                p->fillRect(box, ThemeUtil::pageBgColor());
            const QString note = selected ? QStringLiteral("当前") : browsed ? QStringLiteral("浏览中") : QString();
            const QFont noteFont = youth_paint::font(12);
            // Room for the note and a 10 px gap is kept free before the label is elided. A note 24
            // px wide takes 34, which leaves the label 220 - 16 - 50 = 154 px in a row of 220.
            const int noteWidth = note.isEmpty() ? 0 : QFontMetrics(noteFont).horizontalAdvance(note) + 10;
            const QFont font = youth_paint::font(14, browsed ? QFont::Bold : QFont::Normal);
            p->setFont(font);
            p->setPen(selected ? youth_paint::accent() : ThemeUtil::titleColor());
            const QRect text = box.adjusted(16, 0, -16 - noteWidth, 0);
            p->drawText(text, Qt::AlignVCenter | Qt::AlignLeft, youth_paint::elided(label, font, text.width()));
            if (!note.isEmpty()) {
                p->setFont(noteFont);
                p->setPen(selected ? youth_paint::accent() : ThemeUtil::mutedTextColor());
                p->drawText(box.adjusted(0, 0, -16, 0), Qt::AlignVCenter | Qt::AlignRight, note);
            }
        }
        p->restore();
    }
};

class YouthRegionStrip : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // The colour is read at paint time, so a repaint is enough to follow a theme change.
        p.fillRect(rect(), ThemeUtil::pageBgColor());
    }
};

// Gives the three lists the same look and behaviour. The delegate belongs to the list, but
// setModel() takes no ownership, so the model needs a parent of its own.
QListView *youthRegionList(QAbstractItemModel *model, QWidget *parent)
{
    auto *list = new QListView(parent);
    list->setFrameShape(QFrame::NoFrame);
    list->setModel(model);
    list->setItemDelegate(new YouthRegionDelegate(list));
    // The current region is marked through the model's SelectedRole, not the view's selection, so
    // a tap does not move the mark by itself.
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setFocusPolicy(Qt::NoFocus);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Without mouse tracking, `entered` would fire only while a button is held, and the cursor
    // below would not follow the pointer.
    list->setMouseTracking(true);
    list->viewport()->setAttribute(Qt::WA_Hover);
    list->viewport()->setAutoFillBackground(false);
    list->setAutoFillBackground(false);
    QObject::connect(list, &QAbstractItemView::entered, list, [list](const QModelIndex &index) {
        const bool entry = index.data(YouthRegionContent::KindRole).toInt() == int(YouthRegionContent::RowKind::entry);
        list->viewport()->setCursor(entry ? Qt::PointingHandCursor : Qt::ArrowCursor);
    });
    return list;
}

} // namespace

// ---- Dialog -------------------------------------------------------------------

DialogHandle YouthRegionDialog::show() const
{
    DialogOptions options = youthDialogOptions(QString::fromLatin1(kTag), true);
    options.backDismiss = true;
    // The fields are copied into the builder, so it does not depend on this struct living as long
    // as the dialog.
    options.builder = [catalogue = catalogue, currentCity = currentCity, onChosen = onChosen](const DialogHandle &) {
        const DialogCloser closer = closeOnceThen(QString::fromLatin1(kTag), QStringLiteral("YouthRegionDialog.choose"));
        auto choose = [closer, onChosen](std::optional<YouthCityEntity> city) {
            // The callback and the city are captured by value: the closer runs this after closing,
            // so it must not lean on the body that reported the choice.
            closer([onChosen, city] {
                if (onChosen) onChosen(city);
            });
        };
        auto *body = new YouthRegionContent(catalogue, currentCity, choose);
        // This also sets the maximum height, which the body's sizeHint() reports: the frame sees
        // 500 whatever the lists would ask for.
        body->setFixedHeight(kBodyHeight);
        YouthDialogFrame::Params frame = YouthDialogFrame::bodyParams(
            QString::fromLatin1(kTag), QStringLiteral("选择地区"), body, kWidth);
        return static_cast<QWidget *>(new YouthDialogFrame(std::move(frame)));
    };
    return DialogLayer::show(std::move(options));
}

// ---- Content ------------------------------------------------------------------

YouthRegionContent::YouthRegionContent(YouthRegionCatalogEntity catalogue, std::optional<YouthCityEntity> currentCity,
                                       std::function<void(std::optional<YouthCityEntity>)> onChoose, QWidget *parent)
    : QWidget(parent), m_catalogue(std::move(catalogue)), m_currentCity(std::move(currentCity)),
      m_onChoose(std::move(onChoose))
{
    // Has to come before the rows are built, since the province marks and fillCities() read it. It
    // uses the members because the parameters have been moved from.
    m_browsed = initialBrowsedProvince(m_catalogue, m_currentCity);
    auto *column = youthColumn(this);

    auto *strip = new YouthRegionStrip(this);
    strip->setFixedHeight(52);
    auto *row = youthRow(strip, {20, 0, 20, 0}, 10);
    auto *currentTitle = PlainTextLabel::create(QStringLiteral("当前地区"), youth_paint::font(13),
                                                ThemeUtil::mutedTextColor(), strip);
    row->addWidget(currentTitle);
    m_current = PlainTextLabel::create(m_currentCity ? m_currentCity->cityName : m_catalogue.nationalName,
                                       youth_paint::font(15, QFont::Bold), ThemeUtil::titleColor(), strip);
    // With its width hint ignored and no minimum, a long city name takes the space the two side
    // labels leave instead of widening the dialog.
    m_current->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_current->setMinimumWidth(0);
    row->addWidget(m_current, 1);
    auto *note = PlainTextLabel::create(QStringLiteral("选择后立即生效"), youth_paint::font(12.5),
                                        ThemeUtil::mutedTextColor(), strip);
    row->addWidget(note);
    column->addWidget(strip);
    column->addWidget(new YouthDivider(this));

    // The side-by-side form sits in one container, so applyLayout() can show or hide it as a
    // whole.
    m_wide = new QWidget(this);
    auto *columns = youthRow(m_wide);
    m_provinceModel = new YouthRegionModel(this);
    m_provinces = youthRegionList(m_provinceModel, m_wide);
    m_provinces->setFixedWidth(kProvinceColumnWidth);
    m_provinces->setObjectName(QStringLiteral("youthRegionProvinces"));
    columns->addWidget(m_provinces);
    auto *rule = new YouthFill(&ThemeUtil::containerSeparatorColor, m_wide);
    rule->setFixedWidth(1);
    columns->addWidget(rule);
    auto *cityColumn = new QWidget(m_wide);
    auto *cityLayout = youthColumn(cityColumn);
    m_cityHeader = PlainTextLabel::create({}, youth_paint::font(12.5), ThemeUtil::mutedTextColor(), cityColumn);
    m_cityHeader->setContentsMargins(16, 0, 16, 0);
    m_cityHeader->setFixedHeight(38);
    m_cityHeader->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    cityLayout->addWidget(m_cityHeader);
    cityLayout->addWidget(new YouthDivider(cityColumn));
    m_cityModel = new YouthRegionModel(this);
    m_cities = youthRegionList(m_cityModel, cityColumn);
    m_cities->setObjectName(QStringLiteral("youthRegionCities"));
    cityLayout->addWidget(m_cities, 1);
    // Shares the column with the city list; fillCities() shows one of the two.
    m_noCities = new YouthStateView(YouthStateView::Params{QStringLiteral("该省份暂无可选城市")}, cityColumn);
    cityLayout->addWidget(m_noCities, 1);
    columns->addWidget(cityColumn, 1);
    column->addWidget(m_wide, 1);

    m_compactModel = new YouthRegionModel(this);
    m_compactList = youthRegionList(m_compactModel, this);
    m_compactList->setObjectName(QStringLiteral("youthRegionCompact"));
    // Starts hidden and empty, in step with m_compact being false; applyLayout() fills it when the
    // width first calls for it.
    m_compactList->hide();
    column->addWidget(m_compactList, 1);

    for (QListView *list : {m_provinces, m_cities, m_compactList}) {
        // `clicked` does not tell which list sent it, so the list is captured for activate() to
        // find the matching model.
        connect(list, &QAbstractItemView::clicked, this,
                [this, list](const QModelIndex &index) { activate(list, index.row()); });
    }

    std::vector<YouthRegionModel::Row> provinces;
    // Nationwide is marked selected when there is no current city. With the divider it takes rows
    // 0 and 1, so province i stands at row i + 2 and keeps i in its own field.
    provinces.push_back({RowKind::entry, m_catalogue.nationalName, !m_currentCity, false,
                         YouthRegionModel::Action::national});
    provinces.push_back({RowKind::divider});
    for (int i = 0; i < m_catalogue.provinces.size(); ++i) {
        provinces.push_back({RowKind::entry, m_catalogue.provinces[i].provinceName, false, m_browsed == i,
                             YouthRegionModel::Action::province, i});
    }
    m_provinceModel->setRows(std::move(provinces));
    fillCities();

    // Label colours are fixed when the labels are made and have to be set again, while the lists
    // and the strip read theirs as they paint and need only update(). The captured labels are
    // children of this widget, as long-lived as the connection.
    connect(ThemeUtil::notifier(), &ThemeNotifier::themeChanged, this, [this, currentTitle, note] {
        youthSetTextColour(currentTitle, ThemeUtil::mutedTextColor());
        youthSetTextColour(note, ThemeUtil::mutedTextColor());
        youthSetTextColour(m_cityHeader, ThemeUtil::mutedTextColor());
        youthSetTextColour(m_current, ThemeUtil::titleColor());
        update();
    });
}

YouthRegionContent::~YouthRegionContent() = default;

std::optional<int> YouthRegionContent::initialBrowsedProvince(const YouthRegionCatalogEntity &catalogue,
                                                              const std::optional<YouthCityEntity> &currentCity)
{
    if (catalogue.provinces.isEmpty()) return std::nullopt;
    if (currentCity) {
        // Cities are compared by code alone, so a differing name does not matter. A code found
        // under provinces[3] gives 3; one found nowhere falls through to 0, the first province.
        for (int i = 0; i < catalogue.provinces.size(); ++i) {
            for (const YouthCityEntity &city : catalogue.provinces[i].cities)
                if (city.cityCode == currentCity->cityCode) return i;
        }
    }
    return 0;
}

void YouthRegionContent::browse(int provinceIndex)
{
    // A tap on the province already browsed ends here, so its city list is neither rebuilt nor
    // scrolled back to the top.
    if (provinceIndex < 0 || provinceIndex >= m_catalogue.provinces.size() || m_browsed == provinceIndex) return;
    m_browsed = provinceIndex;
    // Only the two marks change: the province rows are the national entry and a
    // divider, then the provinces in order.
    std::vector<YouthRegionModel::Row> rows;
    rows.reserve(size_t(m_provinceModel->count()));
    for (int i = 0; i < m_provinceModel->count(); ++i) {
        // A copy, as the model's own rows stay untouched until setRows() replaces them together.
        YouthRegionModel::Row row = m_provinceModel->row(i);
        if (row.action == YouthRegionModel::Action::province) row.browsed = row.province == provinceIndex;
        rows.push_back(std::move(row));
    }
    m_provinceModel->setRows(std::move(rows));
    fillCities();
}

void YouthRegionContent::fillCities()
{
    // Relies on m_browsed being empty or a valid province index, which initialBrowsedProvince()
    // and the check in browse() see to. When empty, the header gets a general wording and the
    // empty state shows.
    const YouthProvinceEntity *province = m_browsed ? &m_catalogue.provinces[*m_browsed] : nullptr;
    m_cityHeader->setText((province ? province->provinceName : QStringLiteral("当前省份")) + QStringLiteral("下辖地区"));
    std::vector<YouthRegionModel::Row> rows;
    if (province) {
        for (int i = 0; i < province->cities.size(); ++i) {
            const YouthCityEntity &city = province->cities[i];
            // The row keeps both indices, so activate() can find the city without asking which
            // province is browsed: the fifth city of province 2 carries 2 and 4.
            rows.push_back({RowKind::entry, city.cityName, m_currentCity && m_currentCity->cityCode == city.cityCode,
                            false, YouthRegionModel::Action::city, *m_browsed, i});
        }
    }
    // Taken before the move in the next line, after which `rows` no longer tells whether there
    // were cities.
    const bool empty = rows.empty();
    m_cityModel->setRows(std::move(rows));
    m_cities->setVisible(!empty);
    m_noCities->setVisible(empty);
    // Otherwise the new province's cities could appear at the scroll position left from the
    // previous one.
    m_cities->scrollToTop();
}

void YouthRegionContent::activate(QListView *list, int row)
{
    // A list that is neither of the two columns is taken for the compact one.
    auto *model = list == m_provinces ? m_provinceModel : list == m_cities ? m_cityModel : m_compactModel;
    if (row < 0 || row >= model->count()) return;
    // Copied, not referenced: browse() resets the province model, which would leave a reference
    // into its old rows dangling.
    const YouthRegionModel::Row entry = model->row(row);
    switch (entry.action) {
    case YouthRegionModel::Action::none: return;
    case YouthRegionModel::Action::province: browse(entry.province); return;
    case YouthRegionModel::Action::national:
        if (m_onChoose) m_onChoose(std::nullopt);
        return;
    case YouthRegionModel::Action::city:
        // The city is copied into the argument, so the callback does not depend on m_catalogue. It
        // may close the dialog around this widget, so nothing here is used after the call.
        if (m_onChoose) m_onChoose(m_catalogue.provinces[entry.province].cities[entry.city]);
        return;
    }
}

void YouthRegionContent::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applyLayout();
}

void YouthRegionContent::applyLayout()
{
    // A width of 539 is compact, 540 is wide.
    const bool compact = width() < kWideFrom;
    // Built once and kept: the catalogue and the current city do not change after construction, so
    // these rows cannot go stale.
    if (compact && !m_compactBuilt) {
        m_compactBuilt = true;
        std::vector<YouthRegionModel::Row> rows;
        rows.push_back({RowKind::entry, m_catalogue.nationalName, !m_currentCity, false,
                        YouthRegionModel::Action::national});
        for (int p = 0; p < m_catalogue.provinces.size(); ++p) {
            const YouthProvinceEntity &province = m_catalogue.provinces[p];
            // The header is added even for a province without cities. Two provinces with 2 and 3
            // cities give 1 + (1 + 2) + (1 + 3) = 8 rows, the first being the national entry.
            rows.push_back({RowKind::header, province.provinceName});
            for (int c = 0; c < province.cities.size(); ++c) {
                const YouthCityEntity &city = province.cities[c];
                rows.push_back({RowKind::entry, city.cityName, m_currentCity && m_currentCity->cityCode == city.cityCode,
                                false, YouthRegionModel::Action::city, p, c});
            }
        }
        m_compactModel->setRows(std::move(rows));
    }
    // Nothing to do when the form fits and is showing. isVisibleTo() is asked because isVisible()
    // is false until the dialog itself is on screen; a first resize to a wide size therefore
    // returns here.
    if (compact == m_compact && (m_compact ? m_compactList->isVisibleTo(this) : m_wide->isVisibleTo(this))) return;
    m_compact = compact;
    m_wide->setVisible(!compact);
    m_compactList->setVisible(compact);
}
