// Screens of the correction panel for a person to look at, light and dark
// (build/shots/editor_correction_*.png): tiers loaded and idle, the quote, a queued
// check with "取消排队", suggestions with the current insertion and its bar, and the
// tier list open.

#include "correction_panel_fixture.h"

#include "pages/book/correction/correction_quote_dialog.h"

#include <QDir>

using namespace correctionpanel;

namespace {

// Takes one editor page through the panel's states and saves the window at each stop, checking
// that the state was reached but not how the picture looks. The steps build on each other: the
// paid tiers lead to the quote, confirming it to the queued check, and cancelling that makes room
// for the check with suggestions. Light and dark are separate tests, so each starts with a new
// service and account.
class CorrectionScreens : public CorrectionPanelTest {
protected:
    void shoot(bool dark);
};

void CorrectionScreens::shoot(bool dark)
{
    using fake::CorrectionService;
    // No tier has a free quota, so starting a check costs points and brings up the quote.
    correction->setTiers(nlohmann::ordered_json::array(
        {CorrectionService::tier(QStringLiteral("a"), QStringLiteral("轻校档"), 2, 0, 100000),
         CorrectionService::tier(QStringLiteral("b"), QStringLiteral("标准档"), 3, 0, 100000),
         CorrectionService::tier(QStringLiteral("c"), QStringLiteral("精修档"), 6, 0, 100000, false)}));
    signIn();
    const QString dir = QStringLiteral(SORV_SHOTS_DIR);
    // Saving does not create directories, so the folder has to exist before the first shot.
    QDir().mkpath(dir);
    {
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        // A failed ASSERT in here leaves only the lambda, so the remaining shots are still taken.
        const auto shot = [&](const QString &name) {
            advance(400);
            ASSERT_TRUE(window->grab().save(dir + QStringLiteral("/editor_correction_%1_%2.png").arg(name, theme)));
        };
        // Done between signing in and opening the page, which is why openPanel(), doing both in
        // one go, is not used.
        switchAppearanceClosingPage(dark);
        openEditor();
        logic()->switchTextSmartCorrectionPanel();
        ASSERT_TRUE(until([&] {
            return panel() && !session().tiers().isEmpty() && !session().loadingCatalog() && !session().loadingBalance();
        }));
        shot(QStringLiteral("idle"));

        logic()->onClickCheckBtn();
        ASSERT_TRUE(until([&] { return DialogLayer::isShowing(QString::fromLatin1(CorrectionQuoteDialog::kTag)); }));
        shot(QStringLiteral("quote"));
        auto *confirm = DialogLayer::find(QString::fromLatin1(CorrectionQuoteDialog::kTag))
                            .content()
                            ->findChild<QAbstractButton *>(QStringLiteral("correctionQuoteConfirm"));
        ASSERT_NE(confirm, nullptr);
        QTest::mouseClick(confirm, Qt::LeftButton);
        advance(300); // the dialog fades out before it answers
        ASSERT_TRUE(until([&] { return session().canCancel(); }))
            << session().statusText().toStdString() << " / " << session().statusDetail().toStdString() << " / "
            << session().message().toStdString() << " tasks " << correction->taskCount();
        ASSERT_TRUE(until([&] { return panel()->actions() && panel()->actions()->cancelButton(); }));
        EXPECT_EQ(panel()->actions()->cancelButton()->text(), QStringLiteral("取消排队"));
        shot(QStringLiteral("queued"));

        // The queued check is cancelled; a free one brings suggestions.
        core::spawnDetached(session().cancel(true), QStringLiteral("test"));
        // Both have to clear before checkWith() starts another check: the old task and the request
        // that cancels it.
        ASSERT_TRUE(until([&] { return !session().canCancel() && !session().cancelling(); }));
        const QString text = tab()->bodyController().text();
        // This replaces the three tiers with one free tier, which is the one the tier list shot
        // shows.
        checkWith({edit(QStringLiteral("e1"), 2, 3, text.mid(2, 1), QStringLiteral("甲")),
                   edit(QStringLiteral("e2"), 6, 7, text.mid(6, 1), QString()),
                   edit(QStringLiteral("e3"), 12, 12, QString(), QStringLiteral("，"))});
        ASSERT_EQ(panel()->rows().size(), 3);
        // The third row is the insertion at 12, and making it current brings up the bar.
        QTest::mouseClick(panel()->rows()[2]->textLabel(), Qt::LeftButton);
        pump();
        EXPECT_TRUE(paneView()->correctionMarker()->barRect().has_value());
        shot(QStringLiteral("suggestions"));

        QTest::mouseClick(panel()->tierSelector(), Qt::LeftButton);
        pump();
        EXPECT_TRUE(DialogLayer::find(panel()->tierSelector()->tag()).isOpen());
        shot(QStringLiteral("tier_list"));
        DialogLayer::find(panel()->tierSelector()->tag()).close();
        advance(300);
        logic()->closeTextSmartCorrectionPanel();
    }
}

TEST_F(CorrectionScreens, Light)
{
    shoot(false);
}

TEST_F(CorrectionScreens, Dark)
{
    shoot(true);
}

} // namespace
