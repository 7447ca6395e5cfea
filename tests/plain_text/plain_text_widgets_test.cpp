// Names, notes and the service's messages in the smaller screens show what was typed,
// character for character: a device named "<b>粗</b><img src=…>", a book of that name
// in the editor's title bar, a correction message, a profile's bio, a statistic label,
// and a cut history line's tooltip never read as markup (which would turn them bold
// and load the named file).

#include "plain_text_probe.h"

#include "await.h"
#include "uikit/ui_fixture.h"

#include "core/json/json.h"
#include "data/account/account.h"
#include "entity/account/device_entity.h"
#include "pages/account/devices/edit_device_dialog.h"
#include "pages/account/profile/edit_user_dialog.h"
#include "pages/account/profile/edit_user_logic.h"
#include "pages/book/bars/editor_title_bar_widget.h"
#include "pages/book/correction/text_smart_correction_widget.h"
#include "pages/book/history/history_dialog_controls.h"
#include "pages/statistic/sections/statistic_pieces.h"
#include "restored_account.h"
#include "utils/hive_util.h"
#include "utils/theme_util.h"

#include <QVBoxLayout>

namespace {

// Puts real widgets holding the bait on the fixture's page and checks what a person would see.
// Labels go through scanLabels by way of `expectShownAsTyped`; tooltips are passed through
// shownToolTip and compared with the full text. `place` makes `page` the parent, which then owns
// the widget, and its size argument decides whether a text is cut. The profile test must first
// store a user and load the account, as the panel takes its bio from there.
class PlainTextWidgets : public uitest::UiFixture {
protected:
    template<typename W> W *place(W *widget, QSize size = QSize(900, 400))
    {
        widget->setParent(page);
        widget->resize(size);
        widget->show();
        advance(0);
        return widget;
    }
    // Both halves are needed: the first fails when no label shows the bait at all, the second when
    // some label would render it. One widget may show the bait more than once, so the first asks
    // for more than zero rather than exactly one.
    static void expectShownAsTyped(const QWidget *root, const char *where)
    {
        const plaintext::LabelScan scan = plaintext::scanLabels(root);
        EXPECT_GT(scan.showingBait, 0) << where << ": the text is shown";
        EXPECT_TRUE(scan.readAsMarkup.isEmpty()) << where << ": " << scan.readAsMarkup.join(QLatin1Char('\n')).toStdString();
    }
};

} // namespace

TEST_F(PlainTextWidgets, LabelsThatShowWhatSomeoneTypedShowItAsTyped)
{
    const QString bait = plaintext::bait();

    DeviceEntity device;
    device.id = 1;
    device.name = bait;
    device.platform = QStringLiteral("linux");
    expectShownAsTyped(place(new DeviceCard(device, {})), "a device's name");

    auto *titleBar = place(new EditorTitleBarWidget);
    titleBar->apply(bait, false, false);
    // The bar gets its name after `place` has already shown it, so pending work is run once more
    // before the labels are scanned.
    advance(0);
    expectShownAsTyped(titleBar, "the book's name in the editor's title bar");

    // The bait goes into both texts: if the message showed as typed but the detail were read as
    // markup, the count would be 1 and pass, yet the detail would still be listed in
    // `readAsMarkup` and fail.
    expectShownAsTyped(place(new CorrectionStatusMessage(bait, bait)), "a correction message and its detail");

    QLabel *statistic = statistic_ui::label(bait, 13, ThemeUtil::titleColor());
    // Here the root is itself the label, which findChildren does not return; scanLabels looks at
    // the root separately.
    expectShownAsTyped(place(statistic), "a statistic label");
}

TEST_F(PlainTextWidgets, ACutHistoryLineShowsItsWholeTextAsTypedInItsTooltip)
{
    const QString text = plaintext::bait() + QStringLiteral("读取历史备份失败，请稍后重试");
    auto *line = place(new HistoryElidedText({.text = text}), QSize(60, 20));
    line->grab(); // the tooltip is set as the line is painted
    EXPECT_FALSE(line->toolTip().isEmpty()) << "the line is cut";
    EXPECT_EQ(plaintext::shownToolTip(line->toolTip()), text) << line->toolTip().toStdString();
}

TEST_F(PlainTextWidgets, AProfilesBioShowsAsTypedInItsRowAndTooltip)
{
    testenv::await(HiveUtil::init());
    const QString bio = plaintext::bait() + QStringLiteral("写长篇的人，偶尔也写短篇，喜欢雨夜与客栈。");
    // Dumping a Json object escapes the quotes in the bait's src attribute, which would break a
    // record pasted together by hand.
    core::Json user{{"id", 7}, {"nick", "青山"}, {"bio", bio.toStdString()}};
    // The record must be stored before loadCache runs, since that is where the account finds its
    // user.
    testenv::await(HiveUtil().setString(QString::fromLatin1(Account::kUserKey), QString::fromStdString(user.dump())));
    const std::shared_ptr<Account> account = Account::instancePtr();
    account->setTokenStore(std::make_shared<testenv::MemoryTokenStore>(QStringLiteral("token")));
    testenv::await(account->loadCache());
    ASSERT_TRUE(account->user().has_value());

    auto *panel = place(new EditUserPanel(EditUserLogic::create()), QSize(420, 700));
    EXPECT_EQ(panel->valueOf(QStringLiteral("个人简介")), bio);
    expectShownAsTyped(panel, "the bio row");
    // The loop skips labels without a tooltip or without the tag, so it could end having compared
    // nothing; this flag makes that a failure.
    bool tipped = false;
    for (const QLabel *label : panel->findChildren<QLabel *>()) {
        if (label->toolTip().isEmpty() || !label->text().contains(QStringLiteral("<b>"))) continue;
        tipped = true;
        EXPECT_EQ(plaintext::shownToolTip(label->toolTip()), bio) << label->toolTip().toStdString();
    }
    EXPECT_TRUE(tipped) << "the cut bio offers its whole text";
    delete panel;
}
