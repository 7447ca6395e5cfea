// The youth controls, cards, headers and carousel together in both appearances, for a
// person to look at: build/shots/youth_kit_{light,dark}.png and
// build/shots/youth_headers_{light,dark}.png.

#include "youth_fixture.h"

#include "fake_window_state_source.h"

#include "pages/youth/home/youth_banner_carousel.h"
#include "pages/youth/home/youth_top_bars.h"
#include "pages/youth/kit/youth_cards.h"
#include "pages/youth/kit/youth_controls.h"
#include "pages/youth/kit/youth_dialog_frame.h"
#include "pages/youth/kit/youth_pager.h"
#include "pages/youth/kit/youth_tags.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using youthtest::YouthFixture;

namespace {

// Adds nothing to the youth fixture; it only gives the screenshot tests a suite of their own. They
// compare no pixels, so a changed look does not fail them and the pictures have to be opened.
class YouthKitScreensTest : public YouthFixture {};

// A plain QWidget does not paint a background of its own, so the theme colour is set as the window
// colour and filled in. The colour is read once, when the page is made, so call setDark first. The
// page has no parent; the caller passes it on to showPage.
QWidget *youthShotPage()
{
    auto *kit = new QWidget;
    kit->setAutoFillBackground(true);
    QPalette pal = kit->palette();
    pal.setColor(QPalette::Window, ThemeUtil::pageBgColor());
    kit->setPalette(pal);
    return kit;
}

// The index picks the variant. 1 costs points and is recommended, 2 has the long title and is not
// official, and 3 cannot be acquired because it has not started. The remaining fields are the
// same, so a difference between the cards comes from these.
YouthContentSummaryEntity shotContent(int i)
{
    YouthContentSummaryEntity c;
    c.id = i;
    // The markup has to appear letter by letter in the picture. Qt labels detect rich text by
    // default, so bold type here would mean that a title from the service is being rendered as
    // markup.
    c.title = i == 2 ? QStringLiteral("<b>标签原样显示</b>：暑期青年志愿服务队招募，欢迎热爱公益的你加入我们一起行动")
                     : QStringLiteral("天河青年空间自习室预约 %1").arg(i);
    c.contentTypeText = QStringLiteral("服务");
    c.acquisitionType = i == 1 ? QStringLiteral("points") : QStringLiteral("free");
    c.pointsValue = 20;
    c.venueName = QStringLiteral("天河青年空间");
    c.districtName = QStringLiteral("天河区");
    c.canAcquire = i != 3;
    c.effectiveStatus = i == 3 ? QStringLiteral("not_started") : QStringLiteral("available");
    c.effectiveStatusText = i == 3 ? QStringLiteral("未开始") : QString();
    c.recommended = i == 1;
    c.official = i != 2;
    c.venueTypeName = QStringLiteral("阅读空间");
    return c;
}

// The three counts differ, 6, 2 and 9, so a card that swaps two of them can be spotted in the
// picture.
YouthVenueSummaryEntity shotVenue()
{
    YouthVenueSummaryEntity v;
    v.venueName = QStringLiteral("越秀青年文化中心");
    v.operatorName = QStringLiteral("共青团越秀区委员会");
    v.cityName = QStringLiteral("广州市");
    v.districtName = QStringLiteral("越秀区");
    v.address = QStringLiteral("中山四路 228 号");
    v.businessStatus = QStringLiteral("open");
    v.businessStatusText = QStringLiteral("营业中");
    v.venueTypeName = QStringLiteral("文化场馆");
    v.official = true;
    v.facilityTags = {QStringLiteral("自习室"), QStringLiteral("排练厅"), QStringLiteral("咖啡"), QStringLiteral("琴房")};
    v.serviceCount = 6;
    v.voucherCount = 2;
    v.activityCount = 9;
    return v;
}

} // namespace

TEST_F(YouthKitScreensTest, KitShots)
{
    window->resize(1280, 980);
    // Everything is built anew for each appearance, after setDark, so no widget keeps colours it
    // took from the other one.
    for (const bool dark : {false, true}) {
        setDark(dark);
        QWidget *kit = youthShotPage();
        auto *columns = new QHBoxLayout(kit);
        columns->setContentsMargins(16, 16, 16, 16);
        columns->setSpacing(16);

        // The layouts are filled before they belong to a widget, and their widgets have no parent
        // yet. Qt gives them to the page when the column is added to its layout further down; a
        // column left out there would be missing from the picture.
        auto *left = new QVBoxLayout;
        left->setSpacing(10);
        auto *buttons = new QHBoxLayout;
        // The three text actions differ only in their trailing flags: none, the first one set, and
        // the second one set. The callbacks are empty because nothing is clicked in a screenshot.
        buttons->addWidget(new YouthTextAction(YouthTextAction::Params{QStringLiteral("全部已读"), [] {}}));
        buttons->addWidget(new YouthTextAction(YouthTextAction::Params{QStringLiteral("已选中"), [] {}, true}));
        buttons->addWidget(new YouthTextAction(YouthTextAction::Params{QStringLiteral("加载"), [] {}, false, true}));
        buttons->addWidget(new YouthIconAction(YouthIconAction::Params{QStringLiteral("assets/svgs/close.svg"), QStringLiteral("关闭"), [] {}}));
        buttons->addWidget(new YouthFilterAction(YouthFilterAction::Params{QStringLiteral("综合排序"), [] {}}));
        buttons->addWidget(new YouthFilterAction(YouthFilterAction::Params{QStringLiteral("天河区"), [] {}, true}));
        buttons->addStretch(1);
        left->addLayout(buttons);
        auto *primary = new QHBoxLayout;
        primary->addWidget(new YouthPrimaryButton(YouthPrimaryButton::Params{QStringLiteral("立即领取"), [] {}}));
        primary->addWidget(new YouthPrimaryButton(YouthPrimaryButton::Params{QStringLiteral("立即领取"), [] {}, true}));
        // No callback is passed, unlike for the two buttons before it, so the picture also holds
        // the button without an action.
        primary->addWidget(new YouthPrimaryButton(YouthPrimaryButton::Params{QStringLiteral("已领完")}));
        auto *tags = new YouthTagWrap;
        // One tag for each tone, side by side, so that tones too close to each other show up in
        // either appearance.
        const QList<std::pair<QString, YouthTagTone>> tones = {
            {QStringLiteral("暂不可用"), YouthTagTone::neutral}, {QStringLiteral("官方发布"), YouthTagTone::brand},
            {QStringLiteral("推荐"), YouthTagTone::featured},   {QStringLiteral("营业中"), YouthTagTone::positive},
            {QStringLiteral("未开始"), YouthTagTone::warning},   {QStringLiteral("未通过"), YouthTagTone::danger}};
        for (const auto &[text, tone] : tones) tags->addTag(new YouthTag(text, tone));
        // The stretch gives the tags whatever width the three buttons leave, which is the width
        // they have to wrap in.
        primary->addWidget(tags, 1);
        left->addLayout(primary);
        left->addWidget(new YouthSectionTitle(QStringLiteral("推荐内容"),
                                              new YouthTextAction(YouthTextAction::Params{QStringLiteral("查看全部"), [] {}})));
        left->addWidget(new YouthDivider);
        for (int i = 1; i <= 3; ++i) left->addWidget(new YouthContentCard(YouthContentCard::Params{shotContent(i), [] {}, i == 3}));
        left->addWidget(new YouthVenueCard(YouthVenueCard::Params{shotVenue(), [] {}}));
        left->addWidget(new YouthPager(YouthPager::Params{2, 5, 42, false, [](int) {}}));
        left->addStretch(1);
        // The columns share the width 3 to 2. Of 1280 pixels, the margins take 32 and the gap 16;
        // the other 1232 split into about 739 and 493, unless a widget needs more.
        columns->addLayout(left, 3);

        auto *right = new QVBoxLayout;
        auto *frameBody = new YouthStateView(YouthStateView::Params{QStringLiteral("暂无通知，去看看青年之家的新内容吧"),
                                                                    QStringLiteral("刷新"), [] {}});
        auto *frame = new YouthDialogFrame(YouthDialogFrame::Params{
            QStringLiteral("youth_shot"), QStringLiteral("通知"), frameBody, nullptr,
            {new YouthTextAction(YouthTextAction::Params{QStringLiteral("全部已读"), [] {}})}, 420, 260});
        // Repeats the window size set at the top of the test; change the two together, or the
        // dialog is fitted to a window that is not there.
        frame->fitTo(QSize(1280, 980));
        right->addWidget(frame);
        auto *loading = new YouthStateView(YouthStateView::Params{QStringLiteral("正在加载"), {}, {}, true});
        right->addWidget(loading);
        right->addStretch(1);
        columns->addLayout(right, 2);

        showPage(kit);
        // The appearance is part of the name, so the second round does not overwrite the picture
        // of the first.
        shoot(QStringLiteral("youth_kit_%1").arg(dark ? QStringLiteral("dark") : QStringLiteral("light")));
    }
}

TEST_F(YouthKitScreensTest, HeadersAndCarouselShots)
{
    // Stands before the first top bar is built and lasts through both rounds. It is not handed to
    // any widget here.
    FakeWindowStateSource windowState;
    window->resize(1360, 980);
    for (const bool dark : {false, true}) {
        setDark(dark);
        QWidget *kit = youthShotPage();
        auto *column = new QVBoxLayout(kit);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);
        // One set of parameters serves all three home bars, so what differs between them in the
        // picture comes from the width alone.
        const YouthHomeTopBar::Params params{QStringLiteral("凝聚青年 服务青年"), QStringLiteral("广州市"), false, true, true,
                                             [] {}, [] {}, [] {}, [] {}, [] {}, [] {}};
        // With no margins on the column, this bar spans the whole page; the two below are fixed at
        // 950 and 700 pixels and kept to the left, so that they are not stretched or centred.
        column->addWidget(new YouthHomeTopBar(params));
        auto *narrow = new YouthHomeTopBar(params);
        narrow->setFixedWidth(950);
        column->addWidget(narrow, 0, Qt::AlignLeft);
        auto *small = new YouthHomeTopBar(params);
        small->setFixedWidth(700);
        column->addWidget(small, 0, Qt::AlignLeft);
        // A very long region name, to show how the bar copes when the name takes far more room
        // than the short city used above.
        column->addWidget(new YouthVenueTopBar(YouthVenueTopBar::Params{
            QStringLiteral("场所"), QStringLiteral("新疆维吾尔自治区伊犁哈萨克自治州"), false, [] {}, [] {}}));
        QList<YouthHomeBannerEntity> banners;
        // The ids and the numbers in the titles both start at 1, so the picture tells which banner
        // is showing. No image is set, so the slides appear as they look without one.
        for (int i = 0; i < 3; ++i) {
            YouthHomeBannerEntity b;
            b.recommendationId = i + 1;
            b.title = QStringLiteral("周末青年电影放映会 第%1场").arg(i + 1);
            b.venueName = QStringLiteral("青年影院");
            banners.append(b);
        }
        auto *carousel = new YouthBannerCarousel(YouthBannerCarousel::Params{banners});
        // The size is fixed and the carousel centred; otherwise the column would widen it to the
        // full page.
        carousel->setFixedSize(560, 245);
        column->addWidget(carousel, 0, Qt::AlignHCenter);
        column->addStretch(1);
        showPage(kit);
        shoot(QStringLiteral("youth_headers_%1").arg(dark ? QStringLiteral("dark") : QStringLiteral("light")));
    }
}
