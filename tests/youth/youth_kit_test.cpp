// The youth controls offscreen: labels and taps while busy, the pager's jumps, the
// gallery's tiles, the choice dialog's sizes, the cards' tags and the headers' widths.

#include "youth_fixture.h"

#include "pages/youth/home/youth_top_bars.h"
#include "pages/youth/kit/youth_cards.h"
#include "pages/youth/kit/youth_controls.h"
#include "pages/youth/kit/youth_dialog_frame.h"
#include "pages/youth/kit/youth_info_section.h"
#include "pages/youth/kit/youth_media_gallery.h"
#include "pages/youth/kit/youth_pager.h"
#include "pages/youth/kit/youth_tags.h"
#include "widget/centered_single_line_text_field.h"
#include "widget/dialog_layer/app_hud.h"
#include "widget/image/desktop_image_preview_dialog.h"
#include "widget/red_dot_widget.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

using youthtest::YouthFixture;

namespace {

// TEST_F derives each test below from this class, so the protected reader can be called by its
// bare name, next to what the shared fixture provides.
class YouthKitTest : public YouthFixture {
protected:
    QString currentToast() const
    {
        // The cast gives null both when nothing is showing and when the content is of another
        // type. Either way the result is an empty string, which cannot match an expected message.
        auto *toast = dynamic_cast<AppHudToast *>(DialogLayer::currentToast().content());
        return toast ? toast->message() : QString();
    }
};

void clickYouthControl(QWidget *widget)
{
    // The position is in the widget's own coordinates, so the widget needs its final size before
    // this is called; a later resize would move the middle.
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

} // namespace

TEST_F(YouthKitTest, BusyControlsReadAsBusyAndIgnoreClicks)
{
    // One counter serves the callbacks below, so its running total tells which clicks got through:
    // still 0 after the busy button is clicked, 1 after the enabled one.
    int taps = 0;
    YouthTextAction text(YouthTextAction::Params{QStringLiteral("加载更多"), [&] { ++taps; }, false, true});
    // A callback was passed, so the disabled state comes from the flags and not from a missing
    // action. The spoken label gains a suffix, and without a focus policy the Tab key cannot land
    // on the control.
    EXPECT_FALSE(text.isActionEnabled());
    EXPECT_EQ(text.accessibleLabel(), QStringLiteral("加载更多，请稍候"));
    EXPECT_EQ(text.focusPolicy(), Qt::NoFocus);

    YouthPrimaryButton button(YouthPrimaryButton::Params{QStringLiteral("立即领取"), [&] { ++taps; }});
    // Taken before the busy parameters go in, as the reference for the comparison below: a button
    // that changed size on becoming busy would shift the layout around it.
    const QSize idle = button.sizeHint();
    EXPECT_EQ(idle.height(), 36);
    EXPECT_GE(idle.width(), YouthPrimaryButton::kMinWidth);
    EXPECT_TRUE(button.hasActiveLook());
    button.setParams(YouthPrimaryButton::Params{QStringLiteral("立即领取"), [&] { ++taps; }, true});
    EXPECT_EQ(button.sizeHint(), idle);
    // Look and enabledness are separate: a busy button keeps its active look and fill although it
    // takes no action. Only leaving out the callback, further down, switches the look off.
    EXPECT_TRUE(button.hasActiveLook());
    EXPECT_EQ(button.fillColor(), ThemeUtil::titleColor());
    EXPECT_FALSE(button.isActionEnabled());
    EXPECT_EQ(button.accessibleLabel(), QStringLiteral("立即领取，处理中"));
    // The button gets its real size and is shown first, so the click lands inside it and a count
    // of 0 means that the busy state swallowed it.
    button.resize(idle);
    button.show();
    clickYouthControl(&button);
    EXPECT_EQ(taps, 0);

    // No callback at all makes the button inactive. The new parameters replace the whole earlier
    // set, so the old callback does not linger.
    button.setParams(YouthPrimaryButton::Params{QStringLiteral("立即领取")});
    EXPECT_FALSE(button.hasActiveLook());
    EXPECT_EQ(button.fillColor(), ThemeUtil::pageBgColor());

    button.setParams(YouthPrimaryButton::Params{QStringLiteral("立即领取"), [&] { ++taps; }});
    clickYouthControl(&button);
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(button.cursor().shape(), Qt::PointingHandCursor);
    // The callback goes away just after a click on the button. Cursor and hover must be reset by
    // this change itself, since no leave event is sent here.
    button.setParams(YouthPrimaryButton::Params{QStringLiteral("立即领取")});
    EXPECT_EQ(button.cursor().shape(), Qt::ArrowCursor);
    EXPECT_FALSE(button.hovered());
}

TEST_F(YouthKitTest, AFrameLeavesAGapBeforeCloseOnlyWithActions)
{
    YouthDialogFrame plain(YouthDialogFrame::Params{QStringLiteral("t"), QStringLiteral("通知")});
    EXPECT_EQ(plain.gapBeforeClose(), 0);
    auto *action = new YouthTextAction(YouthTextAction::Params{QStringLiteral("全部已读"), [] {}});
    YouthDialogFrame withAction(YouthDialogFrame::Params{QStringLiteral("t"), QStringLiteral("通知"), nullptr, nullptr, {action}});
    EXPECT_EQ(withAction.gapBeforeClose(), 6);
    // Qt layouts place children only once they are activated, so the frame is fitted, shown and
    // given a turn before any geometry is read.
    withAction.fitTo(QSize(1200, 900));
    withAction.show();
    advance(0);
    // QRect::right() is left + width - 1, hence the extra 1. If the action's right() is 99 and the
    // button's left() is 106, then 106 - 99 - 1 = 6 empty pixels lie between them.
    EXPECT_EQ(withAction.closeButton()->geometry().left() - action->geometry().right() - 1, 6);
    EXPECT_EQ(withAction.cardRect().width(), 480);
    EXPECT_EQ(withAction.closeButton()->accessibleLabel(), QStringLiteral("关闭"));
    // The card keeps 72 pixels of the window free in each direction: 600 - 72 = 528 and 500 - 72 =
    // 428. In the larger window 1128 and 828 would be free, so the wanted 720 and 300 win. The
    // last argument shows in neither result.
    EXPECT_EQ(YouthDialogFrame::cardSizeFor(QSize(600, 500), 720, 600, 200), QSize(528, 428));
    EXPECT_EQ(YouthDialogFrame::cardSizeFor(QSize(1200, 900), 720, 300, 200), QSize(720, 300));
}

TEST_F(YouthKitTest, ThePagerAsksOnlyForPagesThatExist)
{
    // The callbacks append here, so one list proves both that a page was asked for and, while it
    // stays empty, that none was.
    QList<int> asked;
    auto *pager = new YouthPager(YouthPager::Params{1, 5, 42, false, [&](int p) { asked.append(p); }});
    auto *holder = new QWidget;
    auto *column = new QVBoxLayout(holder);
    column->addWidget(pager);
    // The stretch soaks up the spare height of the page and leaves the pager at the height it asks
    // for, which the height check relies on.
    column->addStretch(1);
    showPage(holder);
    EXPECT_TRUE(pager->isVisible());
    EXPECT_EQ(pager->height(), YouthPager::kHeight);
    EXPECT_EQ(pager->totalLabel()->text(), QStringLiteral("共 42 条"));
    EXPECT_EQ(pager->pageCountLabel()->text(), QStringLiteral("/ 5 页"));
    EXPECT_FALSE(pager->previousAction()->isActionEnabled());
    EXPECT_TRUE(pager->nextAction()->isActionEnabled());
    EXPECT_EQ(pager->field()->width(), YouthPager::kFieldWidth);

    QLineEdit *edit = pager->field()->lineEdit();
    // One entry below the range, one empty and one above the last page, 5. Each must raise the
    // toast and put the field back to the current page, 1.
    for (const QString &typed : {QStringLiteral("0"), QStringLiteral(""), QStringLiteral("9")}) {
        SCOPED_TRACE(typed.toStdString());
        edit->setText(typed);
        pager->jump();
        advance(0);
        EXPECT_EQ(currentToast(), QStringLiteral("请输入 1 到 5 之间的页码"));
        EXPECT_EQ(edit->text(), QStringLiteral("1"));
        // All three entries give the same message, so the toast is closed and time moved on before
        // the next one. Otherwise a toast left from the previous round could satisfy the check.
        DialogLayer::currentToast().close();
        advance(1000);
    }
    edit->clear();
    // The letters are sent as key events because setText puts text in without the filtering that
    // typing goes through.
    QTest::keyClicks(edit, QStringLiteral("ab"));
    EXPECT_TRUE(edit->text().isEmpty()) << "the field takes digits only";
    // 1 is in range but is the page already shown, so no request follows. The empty list also
    // covers the three rejected entries above.
    edit->setText(QStringLiteral("1"));
    pager->jump();
    EXPECT_TRUE(asked.isEmpty());

    // Enter jumps even while a page loads; the buttons do not.
    pager->setParams(YouthPager::Params{1, 5, 42, true, [&](int p) { asked.append(p); }});
    EXPECT_FALSE(pager->jumpAction()->isActionEnabled());
    // 4 lies within 1 to 5 and differs from page 1, so neither the range check nor the same-page
    // check stops it.
    edit->setText(QStringLiteral("4"));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(asked, QList<int>{4});

    pager->setParams(YouthPager::Params{5, 5, 42, false, [&](int p) { asked.append(p); }});
    // New parameters overwrite what stands in the field: the typed 4 becomes the current page, 5.
    EXPECT_EQ(edit->text(), QStringLiteral("5"));
    EXPECT_TRUE(pager->previousAction()->isActionEnabled());
    EXPECT_FALSE(pager->nextAction()->isActionEnabled());
    clickYouthControl(pager->previousAction());
    // The first 4 came from the Return key, the second from stepping back from page 5 (5 - 1 = 4).
    EXPECT_EQ(asked, (QList<int>{4, 4}));

    // With a single page and a total of 0 the pager hides, and its maximum height drops to 0 so
    // that it claims no room.
    pager->setParams(YouthPager::Params{1, 1, 0});
    EXPECT_FALSE(pager->isVisible());
    EXPECT_EQ(pager->maximumHeight(), 0);
}

TEST_F(YouthKitTest, GalleryTilesAndPreview)
{
    // Four entries leave two images: the empty one is dropped, and the third, once trimmed,
    // repeats the first.
    YouthMediaGallery two(YouthMediaGallery::Params{
        {QStringLiteral("https://img.example/a.png"), QString(), QStringLiteral("  https://img.example/a.png "),
         QStringLiteral("https://img.example/b.png")}});
    EXPECT_EQ(two.images().size(), 2);
    EXPECT_EQ(two.tiles().size(), 2);
    EXPECT_FALSE(two.scrolls());
    EXPECT_EQ(two.height(), 210);
    // Spoken positions count from 1 while the list counts from 0, and the total is that of the two
    // images kept, not of the four entries passed in.
    EXPECT_EQ(two.tiles()[1]->accessibleLabel(), QStringLiteral("查看详情图片 2，共 2 张"));
    EXPECT_TRUE(two.tiles()[0]->actionParams().isImage);

    YouthMediaGallery four(YouthMediaGallery::Params{{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                                                      QStringLiteral("d")},
                                                     220});
    // This gallery is never shown or resized, so whether it scrolls is known without a visible
    // layout. A scrolling gallery adds room for the bar below its tiles: 220 becomes 220 +
    // kScrollBarSpace.
    EXPECT_TRUE(four.scrolls());
    EXPECT_EQ(four.height(), 220 + YouthMediaGallery::kScrollBarSpace);

    // A space and a null string both count as no image, and a gallery without tiles takes no
    // height.
    YouthMediaGallery none(YouthMediaGallery::Params{{QStringLiteral(" "), QString()}});
    EXPECT_TRUE(none.tiles().isEmpty());
    EXPECT_EQ(none.height(), 0);

    auto *holder = new QWidget;
    auto *column = new QVBoxLayout(holder);
    auto *gallery = new YouthMediaGallery(YouthMediaGallery::Params{{QStringLiteral("https://img.example/a.png"),
                                                                     QStringLiteral("https://img.example/b.png")}});
    column->addWidget(gallery);
    column->addStretch(1);
    showPage(holder);
    clickYouthControl(gallery->tiles()[1]);
    advance(0);
    EXPECT_TRUE(DialogLayer::isShowing(QString::fromLatin1(DesktopImagePreviewDialog::kTag)));
}

TEST_F(YouthKitTest, ChoiceDialogSizesAndChoosing)
{
    // None and one share the floor of 100, and the two choices shown further down measure 101.
    // Nine give 360, less than nine rows at that rate (101 / 2 × 9, about 454), so the body does
    // not keep growing with the list.
    EXPECT_EQ(YouthChoiceDialog<int>::bodyHeightFor(1), 100);
    EXPECT_EQ(YouthChoiceDialog<int>::bodyHeightFor(9), 360);
    EXPECT_EQ(YouthChoiceDialog<int>::bodyHeightFor(0), 100);

    // The dialogs below share this tag, so each must be gone before the next is shown; otherwise
    // isShowing and find could answer for the previous one.
    const QString tag = QStringLiteral("youth_test_choice_dialog");
    // An empty list still opens the dialog, with a state view and its message in place of the
    // rows. No callback is needed, as there is nothing to choose.
    YouthChoiceDialog<QString>::show({}, {}, std::nullopt, tag, QStringLiteral("排序"));
    ASSERT_TRUE(until([&] { return DialogLayer::isShowing(tag); }));
    auto *empty = DialogLayer::find(tag).content()->findChild<YouthStateView *>();
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->params().message, QStringLiteral("暂无可选项"));
    DialogLayer::find(tag).close();
    // The condition moves the clock itself, 300 at each try, because a closed dialog may take a
    // while to leave the screen.
    ASSERT_TRUE(until([&] { advance(300); return !DialogLayer::isShowing(tag); }));

    // Escape and a click on the mask close it without a choice.
    std::optional<std::optional<QString>> chosen;
    // The outer optional tells whether the callback ran, the inner one carries its value. The "all
    // districts" row has no value, so a single optional could not tell choosing that row from
    // never choosing.
    const auto record = [&](std::optional<QString> value) { chosen = value; };
    YouthChoiceDialog<QString>::show({{std::nullopt, QStringLiteral("全部区县")}}, record, std::nullopt, tag,
                                     QStringLiteral("选择区县"));
    ASSERT_TRUE(until([&] { advance(300); return DialogLayer::isShowing(tag); }));
    QTest::keyClick(DialogLayer::find(tag).content(), Qt::Key_Escape);
    ASSERT_TRUE(until([&] { advance(300); return !DialogLayer::isShowing(tag); }));
    YouthChoiceDialog<QString>::show({{std::nullopt, QStringLiteral("全部区县")}}, record, std::nullopt, tag,
                                     QStringLiteral("选择区县"));
    ASSERT_TRUE(until([&] { advance(300); return DialogLayer::isShowing(tag); }));
    // The point lies in the corner of the overlay, so the click meets the mask and not the
    // dialog's content.
    QTest::mouseClick(DialogLayer::find(tag).overlay(), Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(until([&] { advance(300); return !DialogLayer::isShowing(tag); }));
    EXPECT_FALSE(chosen.has_value());

    QList<YouthChoice<QString>> choices = {{std::nullopt, QStringLiteral("全部区县")},
                                           {QStringLiteral("440106"), QStringLiteral("天河区")}};
    YouthChoiceDialog<QString>::show(choices, [&](std::optional<QString> value) { chosen = value; },
                                     QStringLiteral("440106"), tag, QStringLiteral("选择区县"));
    ASSERT_TRUE(until([&] { return DialogLayer::isShowing(tag); }));
    QWidget *content = DialogLayer::find(tag).content();
    EXPECT_EQ(content->findChild<QWidget *>(QStringLiteral("youthChoiceBody"))->height(), 101);
    const auto rows = content->findChildren<YouthDesktopAction *>();
    YouthDesktopAction *all = nullptr;
    // The row is found by its label and not by its position, so another action in the dialog
    // cannot be clicked by mistake.
    for (YouthDesktopAction *row : rows)
        if (row->accessibleLabel() == QStringLiteral("全部区县")) all = row;
    ASSERT_TRUE(all);
    advance(300); // the dialog has faded in
    ASSERT_TRUE(all->isVisible());
    // The content widget is wider than the visible card, as it includes the shadow margin on both
    // sides.
    EXPECT_EQ(content->width(), YouthChoiceDialog<int>::kWidth + 2 * YouthDialogFrame::kShadowMargin);
    clickYouthControl(all);
    ASSERT_TRUE(until([&] { advance(300); return chosen.has_value(); }));
    EXPECT_EQ(*chosen, std::nullopt);
    // There is no further wait here: the dialog must already be gone when the choice has been
    // seen.
    EXPECT_FALSE(DialogLayer::isShowing(tag));
}

TEST_F(YouthKitTest, CardsShowTheTagsTheirRecordsCallFor)
{
    YouthContentSummaryEntity content;
    content.title = QStringLiteral("周末观影券");
    content.contentTypeText = QStringLiteral("兑换券");
    content.canAcquire = true;
    content.effectiveStatus = QStringLiteral("available");
    content.acquisitionType = QStringLiteral("points");
    content.venueName = QStringLiteral("青年影院");
    content.districtName = QStringLiteral(" ");
    YouthContentCard available(YouthContentCard::Params{content});
    // The record is available, not recommended and has no venue type, so no tag applies. It costs
    // points but sets no amount, which reads as 0 points, and its blank district leaves no stray
    // separator in the meta line.
    EXPECT_TRUE(available.tags().isEmpty());
    ASSERT_TRUE(available.pointsLabel());
    EXPECT_EQ(available.pointsLabel()->text(), QStringLiteral("0 积分"));
    EXPECT_EQ(YouthContentCard::metaLine(content), QStringLiteral("青年影院"));
    EXPECT_EQ(available.accessibleLabel(), QStringLiteral("查看兑换券：周末观影券"));

    content.canAcquire = false;
    content.effectiveStatus.clear();
    content.acquisitionType = QStringLiteral("free");
    content.recommended = true;
    content.venueTypeName = QStringLiteral("影院");
    YouthContentCard unavailable(YouthContentCard::Params{content});
    // The tags are the state, the recommendation and the type. The type tag follows venueTypeName,
    // since the first card had a content type text but no tag. The empty status falls back to a
    // neutral "unavailable", and a free item has no points label.
    ASSERT_EQ(unavailable.tags().size(), 3);
    EXPECT_EQ(unavailable.tags()[0]->text(), QStringLiteral("暂不可用"));
    EXPECT_EQ(unavailable.tags()[0]->tone(), YouthTagTone::neutral);
    EXPECT_EQ(unavailable.tags()[1]->text(), QStringLiteral("推荐"));
    EXPECT_FALSE(unavailable.pointsLabel());
    YouthContentCard compact(YouthContentCard::Params{content, {}, true});
    EXPECT_EQ(compact.tags().size(), 2) << "no type tag when compact";

    YouthVenueSummaryEntity venue;
    venue.venueName = QStringLiteral("天河青年空间");
    venue.businessStatus = QStringLiteral("open");
    venue.businessStatusText = QStringLiteral("营业中");
    venue.facilityTags = {QStringLiteral("自习室"), QStringLiteral("咖啡"), QStringLiteral("健身"), QStringLiteral("琴房"),
                          QStringLiteral("影音室")};
    venue.cityName = QStringLiteral("广州市");
    venue.address = QStringLiteral("体育西路 1 号");
    venue.serviceCount = 3;
    venue.voucherCount = 2;
    YouthVenueCard card(YouthVenueCard::Params{venue});
    // Five facilities become one tag that joins the first three; the other two are left out.
    ASSERT_EQ(card.tags().size(), 1);
    EXPECT_EQ(card.tags()[0]->text(), QStringLiteral("自习室 · 咖啡 · 健身"));
    ASSERT_TRUE(card.statusTag());
    EXPECT_EQ(card.statusTag()->tone(), YouthTagTone::positive);
    // The activity count was never set and still appears, as 0, so the line keeps its three parts.
    EXPECT_EQ(card.countLabel()->text(), QStringLiteral("服务 3  ·  兑换券 2  ·  活动 0"));
    EXPECT_EQ(card.accessibleLabel(), QStringLiteral("查看场所天河青年空间，营业中，广州市 · 体育西路 1 号"));
}

TEST_F(YouthKitTest, HeadersAdaptToTheirWidth)
{
    struct Case {
        int width;
        bool slogan;
        bool searchBox;
        int searchWidth;
        bool compactRegion;
        bool labels;
    };
    // The width the row gets is the bar's less 25 on each side.
    for (const Case &c : QList<Case>{{900, true, true, 210, true, false},
                                     {1300, true, true, 270, false, true},
                                     {700, true, false, 0, true, false},
                                     {600, false, false, 0, true, false}}) {
        SCOPED_TRACE(c.width);
        YouthHomeTopBar bar(YouthHomeTopBar::Params{QStringLiteral("凝聚青年 服务青年"), QStringLiteral("广州市"), false,
                                                    false, true, [] {}, [] {}, [] {}, [] {}, [] {}, [] {}});
        // The margins are added back so that the row gets exactly c.width: a bar of 950 leaves
        // 900. The cases show the slogan going between 700 and 600 and the search box between 900
        // and 700.
        bar.resize(c.width + 50, 130);
        bar.show();
        advance(0);
        EXPECT_EQ(bar.sloganLabel()->isVisible(), c.slogan);
        EXPECT_EQ(bar.searchBox()->isVisible(), c.searchBox);
        EXPECT_EQ(bar.searchIcon()->isVisible(), !c.searchBox);
        // The width is compared only when the box is visible, so the 0 in the narrow cases is just
        // a filler.
        if (c.searchBox) EXPECT_EQ(bar.searchBox()->width(), c.searchWidth);
        EXPECT_EQ(bar.regionControl()->params().compact, c.compactRegion);
        for (YouthToolbarControl *control : bar.toolbar()) EXPECT_EQ(control->params().showLabel, c.labels);
        // The unread state shows in the label and the dot at each width, including those where the
        // toolbar drops its text labels.
        EXPECT_EQ(bar.toolbar()[2]->accessibleLabel(), QStringLiteral("通知，有未读消息"));
        EXPECT_TRUE(bar.toolbar()[2]->dot()->isVisible());
    }

    EXPECT_EQ(YouthRegionControl::widthFor(QStringLiteral("全国"), true), 112);
    EXPECT_EQ(YouthRegionControl::widthFor(QStringLiteral("全国"), false), 120);
    const QString longName = QStringLiteral("新疆维吾尔自治区伊犁哈萨克自治州");
    YouthRegionControl region(YouthRegionControl::Params{longName, false, true, [] {}});
    EXPECT_EQ(region.width(), 176);
    // The long name stops at a width of 176 and is cut with an ellipsis (U+2026) on screen, while
    // the accessible label keeps it whole.
    EXPECT_NE(region.shownName(), longName);
    EXPECT_TRUE(region.shownName().endsWith(QChar(0x2026)));
    EXPECT_EQ(region.accessibleLabel(), QStringLiteral("切换地区，当前") + longName);
    region.setParams(YouthRegionControl::Params{longName, true, true, [] {}});
    EXPECT_EQ(region.accessibleLabel(), QStringLiteral("正在切换地区"));
    EXPECT_FALSE(region.isActionEnabled());

    int back = 0;
    YouthVenueTopBar venue(YouthVenueTopBar::Params{QStringLiteral("场所"), QStringLiteral("全国"), false, [&] { ++back; }});
    EXPECT_EQ(venue.backControl()->accessibleLabel(), QStringLiteral("返回青年之家首页"));
    EXPECT_TRUE(venue.regionControl()->params().compact);
    EXPECT_FALSE(venue.regionControl()->isActionEnabled()) << "no region callback, no region change";
}

TEST_F(YouthKitTest, AnInfoRowsControlStandsOnItsFirstLineAndAddsNoHeight)
{
    YouthInfoSection section(QStringLiteral("场所信息"));
    auto *map = new YouthTextAction({QStringLiteral("导航"), [] {}, false, false, true});
    auto *call = new YouthTextAction({QStringLiteral("场所详情"), [] {}, false, false, true});
    // The row without a control sets the reference height that the two rows with one are measured
    // against.
    section.addRow(QStringLiteral("运营单位"), QStringLiteral("共青团天河区委员会"));
    section.addRow(QStringLiteral("详细地址"), QStringLiteral("广州市 天河区 天河路 1 号青年广场 3 楼"), map);
    section.addRow(QStringLiteral("适用场所"), QStringLiteral("天河青年之家"), call);
    // The values can wrap, so the section's height depends on its width and is asked for at the
    // width it will get.
    section.resize(860, section.heightForWidth(860));
    section.show();
    QCoreApplication::processEvents();
    const auto valueOf = [&](const QString &label) {
        // Each value label carries its row's label in a dynamic property. An unknown label gives
        // null, so callers check before they use the result.
        for (QLabel *value : section.findChildren<QLabel *>())
            if (value->property("youthRowValue").toString() == label) return value;
        // The cast gives both returns the type QLabel *, which the lambda needs to deduce a single
        // return type.
        return static_cast<QLabel *>(nullptr);
    };
    QLabel *plain = valueOf(QStringLiteral("运营单位"));
    ASSERT_NE(plain, nullptr);
    const int rowHeight = plain->parentWidget()->height();
    for (const auto &[label, action] : {std::pair{QStringLiteral("详细地址"), map}, std::pair{QStringLiteral("适用场所"), call}}) {
        QLabel *value = valueOf(label);
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->parentWidget()->height(), rowHeight) << label.toStdString();
        // The control's label (centred in it) starts where the value's first line does.
        const int actionText = action->y() + (action->height() - QFontMetrics(action->font()).height()) / 2;
        const int valueText = value->y() + value->contentsRect().top();
        EXPECT_LE(std::abs(actionText - valueText), 1) << label.toStdString();
        // The two y values can be compared only because both widgets sit in the same parent.
        EXPECT_EQ(action->parentWidget(), value->parentWidget());
    }
}
