// The region dialog: what it marks, what a tap does, and its two layouts.

#include "youth_fixture.h"

#include "pages/youth/kit/youth_controls.h"
#include "pages/youth/kit/youth_dialog_frame.h"
#include "pages/youth/kit/youth_tags.h"
#include "pages/youth/region/youth_region_dialog.h"

#include <QLabel>
#include <QListView>
#include <QTest>

using youthtest::YouthFixture;

namespace {

// Gives each row a text and code that tell where it came from: province p has code 10 + p, and
// city c appends c padded to two digits. For p = 1 and c = 1 that makes province 11 and city 1101,
// named 城市1-1.
YouthRegionCatalogEntity regionCatalogue(int provinces, int citiesEach)
{
    YouthRegionCatalogEntity catalogue;
    for (int p = 0; p < provinces; ++p) {
        YouthProvinceEntity province{QString::number(10 + p), QStringLiteral("省份%1").arg(p)};
        for (int c = 0; c < citiesEach; ++c)
            province.cities.append(YouthCityEntity{QStringLiteral("%1%2").arg(10 + p).arg(c, 2, 10, QLatin1Char('0')),
                                                   QStringLiteral("城市%1-%2").arg(p).arg(c)});
        catalogue.provinces.append(province);
    }
    return catalogue;
}

// The accessible labels of a list's rows.
QStringList regionRows(QListView *list)
{
    QStringList rows;
    // Walks the model, not the painted rows, so rows scrolled out of view count too. A row without
    // accessible text gives an empty string, which is how the divider appears in the expected
    // lists.
    for (int i = 0; i < list->model()->rowCount(); ++i)
        rows.append(list->model()->index(i, 0).data(Qt::AccessibleTextRole).toString());
    return rows;
}

class YouthRegionDialogTest : public YouthFixture {
protected:
    // Pass nullopt as current for nationwide. The dialog object is a local and gone on return, so
    // the content is looked up by tag and tests keep using that pointer while the dialog shows.
    YouthRegionContent *open(const YouthRegionCatalogEntity &catalogue, std::optional<YouthCityEntity> current)
    {
        YouthRegionDialog dialog{catalogue, std::move(current),
                                 [this](std::optional<YouthCityEntity> city) { chosen.append(city); }};
        dialog.show();
        advance(300);
        return dialogContent<YouthRegionContent>(QString::fromLatin1(YouthRegionDialog::kTag));
    }
    bool isOpen() const { return DialogLayer::isShowing(QString::fromLatin1(YouthRegionDialog::kTag)); }

    // One entry per callback, added up over every dialog a test opens. A nullopt entry means
    // nationwide was chosen, while an empty list means nothing was chosen at all.
    QList<std::optional<YouthCityEntity>> chosen;
};

} // namespace

TEST_F(YouthRegionDialogTest, ACityBrowsesItsProvinceAndNationwideTheFirst)
{
    const YouthRegionCatalogEntity catalogue = regionCatalogue(3, 2);
    YouthRegionContent *content = open(catalogue, catalogue.provinces[1].cities[1]);
    ASSERT_NE(content, nullptr);
    EXPECT_FALSE(content->isCompact());
    EXPECT_EQ(content->browsedProvince(), 1);
    EXPECT_EQ(content->currentLabel()->text(), QStringLiteral("城市1-1"));
    // Row 0 is nationwide and row 1 the divider, so province i sits at row i + 2. Browsing
    // province 1 therefore marks row 3, and nationwide carries no mark because a city is in force.
    EXPECT_EQ(regionRows(content->provinceList()),
              (QStringList{QStringLiteral("全国"), QString(), QStringLiteral("省份0"), QStringLiteral("省份1，正在浏览"),
                           QStringLiteral("省份2")}));
    EXPECT_EQ(content->cityHeader()->text(), QStringLiteral("省份1下辖地区"));
    EXPECT_EQ(regionRows(content->cityList()), (QStringList{QStringLiteral("城市1-0"), QStringLiteral("城市1-1，当前地区")}));
    EXPECT_EQ(content->provinceList()->width(), YouthRegionContent::kProvinceColumnWidth);
    // The height is taken from the laid-out row, so it checks what the view really uses.
    EXPECT_EQ(content->provinceList()->visualRect(content->provinceList()->model()->index(0, 0)).height(),
              YouthRegionContent::kEntryHeight);

    // The next open looks its dialog up by the same tag, so the first one has to be closed before
    // it.
    DialogLayer::find(QString::fromLatin1(YouthRegionDialog::kTag)).close();
    advance(300);
    content = open(catalogue, std::nullopt);
    ASSERT_NE(content, nullptr);
    // Nationwide belongs to no province, so browsing falls back to index 0 and the current mark
    // moves to the nationwide row. No city row is marked.
    EXPECT_EQ(content->browsedProvince(), 0);
    EXPECT_EQ(content->currentLabel()->text(), QStringLiteral("全国"));
    EXPECT_EQ(regionRows(content->provinceList()).first(), QStringLiteral("全国，当前地区"));
    EXPECT_EQ(regionRows(content->cityList()), (QStringList{QStringLiteral("城市0-0"), QStringLiteral("城市0-1")}));
}

TEST_F(YouthRegionDialogTest, AProvinceOnlyBrowsesWhileACityOrNationwideAlwaysChooses)
{
    const YouthRegionCatalogEntity catalogue = regionCatalogue(3, 2);
    YouthRegionContent *content = open(catalogue, catalogue.provinces[0].cities[0]);
    ASSERT_NE(content, nullptr);
    // Row 4 is province index 2 (4 - 2). The tap changes the browsed province and the city list
    // but leaves the dialog open and the callback silent.
    content->activate(content->provinceList(), 4);
    advance(300);
    EXPECT_TRUE(isOpen());
    EXPECT_TRUE(chosen.isEmpty());
    EXPECT_EQ(content->browsedProvince(), 2);
    EXPECT_EQ(regionRows(content->cityList()).first(), QStringLiteral("城市2-0"));
    content->activate(content->provinceList(), 1); // the divider
    EXPECT_TRUE(chosen.isEmpty());

    // The city already in force closes and calls back as well.
    content->activate(content->provinceList(), 2);
    // The tap on row 2 just before brings province 0 back. Without it the city list would still
    // hold province 2, and row 0 would choose 城市2-0.
    content->activate(content->cityList(), 0);
    advance(300);
    EXPECT_FALSE(isOpen());
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen.first()->cityCode, catalogue.provinces[0].cities[0].cityCode);

    // A choice closes the dialog, so each further step opens a new one and takes its content
    // afresh.
    content = open(catalogue, std::nullopt);
    content->activate(content->provinceList(), 0);
    advance(300);
    EXPECT_FALSE(isOpen());
    ASSERT_EQ(chosen.size(), 2);
    EXPECT_FALSE(chosen.last().has_value());

    // Escape, a tap on the mask and the close button close without a choice.
    content = open(catalogue, std::nullopt);
    DialogLayer::backRequest();
    advance(300);
    EXPECT_FALSE(isOpen());
    content = open(catalogue, std::nullopt);
    // Checked before the click, since a dialog that never opened would also pass the closed check
    // below.
    ASSERT_TRUE(isOpen());
    // The click goes to the window itself, near its top left corner, where the mask lies and not
    // the dialog.
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, {10, 10});
    advance(300);
    EXPECT_FALSE(isOpen());
    content = open(catalogue, std::nullopt);
    // The layer's own content is the frame with the close button, whereas open returns the region
    // content.
    auto *frame = qobject_cast<YouthDialogFrame *>(DialogLayer::find(QString::fromLatin1(YouthRegionDialog::kTag)).content());
    ASSERT_NE(frame, nullptr);
    frame->closeButton()->activate();
    advance(300);
    EXPECT_FALSE(isOpen());
    // Still the two earlier choices: none of the three dismissals called back.
    EXPECT_EQ(chosen.size(), 2);
}

TEST_F(YouthRegionDialogTest, ACatalogueWithoutProvincesOffersNationwideOnly)
{
    YouthRegionContent *content = open(YouthRegionCatalogEntity{}, std::nullopt);
    ASSERT_NE(content, nullptr);
    // With no province to fall back on, the browsed index is empty and not 0. The divider row
    // stays, the header uses a general wording, and the empty notice takes the place of the city
    // list.
    EXPECT_FALSE(content->browsedProvince());
    EXPECT_EQ(regionRows(content->provinceList()), (QStringList{QStringLiteral("全国，当前地区"), QString()}));
    EXPECT_EQ(content->cityHeader()->text(), QStringLiteral("当前省份下辖地区"));
    EXPECT_TRUE(content->noCities()->isVisibleTo(content));
    EXPECT_FALSE(content->cityList()->isVisibleTo(content));
    EXPECT_EQ(content->noCities()->params().message, QStringLiteral("该省份暂无可选城市"));
}

TEST_F(YouthRegionDialogTest, BelowTheWideWidthOneListHoldsEveryCityAndTheBrowsedProvinceSurvives)
{
    const YouthRegionCatalogEntity catalogue = regionCatalogue(2, 2);
    YouthRegionContent *content = open(catalogue, catalogue.provinces[0].cities[1]);
    ASSERT_NE(content, nullptr);
    // Row 3 is province 1, while the current city is in province 0. The two differ on purpose, so
    // the later check can tell a kept browsed province from one reset to the current city's.
    content->activate(content->provinceList(), 3);
    EXPECT_EQ(content->browsedProvince(), 1);

    window->resize(560, 820);
    advance(300);
    EXPECT_TRUE(content->isCompact());
    EXPECT_TRUE(content->compactList()->isVisibleTo(content));
    EXPECT_FALSE(content->provinceList()->isVisibleTo(content));
    // The single list has no divider. Each province is a header followed by its cities, so with
    // two cities each, header p is at row 1 + 3p and city c at 2 + 3p + c. Only the current city
    // is marked; no header shows the browsing mark.
    EXPECT_EQ(regionRows(content->compactList()),
              (QStringList{QStringLiteral("全国"), QStringLiteral("省份0"), QStringLiteral("城市0-0"),
                           QStringLiteral("城市0-1，当前地区"), QStringLiteral("省份1"), QStringLiteral("城市1-0"),
                           QStringLiteral("城市1-1")}));
    content->activate(content->compactList(), 1); // a header
    EXPECT_TRUE(chosen.isEmpty());

    window->resize(1200, 820);
    advance(300);
    EXPECT_FALSE(content->isCompact());
    // The same content object serves both layouts, and the browsed index outlives the switch to
    // compact and back.
    EXPECT_EQ(content->browsedProvince(), 1);
    EXPECT_EQ(regionRows(content->provinceList()).at(3), QStringLiteral("省份1，正在浏览"));

    window->resize(560, 820);
    advance(300);
    // Row 5 is 2 + 3 × 1 + 0, the first city of province 1.
    content->activate(content->compactList(), 5);
    advance(300);
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen.first()->cityName, QStringLiteral("城市1-0"));
}
