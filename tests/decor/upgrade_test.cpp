// The version check and the upgrade dialog against the fake service: which reply gives
// a dialog, a toast or nothing, forced updates, and which download addresses may go to
// the browser.

#include "decor_fixture.h"
#include "log_capture.h"

#include "utils/package_util.h"
#include "widget/app_jump_util.h"
#include "widget/upgrade/update_version_dialog.h"
#include "widget/upgrade/upgrade_util.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QScrollArea>
#include <QTest>
#include <QUrl>

namespace decortest {
namespace {

class UpgradeTest : public DecorFixture {
protected:
    void SetUp() override
    {
        DecorFixture::SetUp();
        log = std::make_unique<testenv::LogCapture>();
        // The address is noted before the answer is given, so "opened" means that the browser was
        // asked, even when browserWorks makes it refuse.
        AppJumpUtil::setUrlOpener([this](const QUrl &url) {
            opened << url.toString();
            return browserWorks;
        });
    }
    void TearDown() override
    {
        log.reset();
        DecorFixture::TearDown();
    }

    // Sets the reply for the next version check. A status other than 200 brings the message
    // "服务维护中", which the failing row expects as its toast.
    void answer(const nlohmann::ordered_json &data, int status = 200)
    {
        service->route("GET", "/app/version", fake::Reply::envelope(status, status == 200 ? QStringLiteral("ok") : QStringLiteral("服务维护中"), data));
    }

    // Runs one check; returns the dialog's content (null for none).
    UpdateVersionDialogContent *check(bool manual)
    {
        core::spawnDetached(UpgradeUtil::runVersionCheck(manual), QStringLiteral("test"));
        // A check may end in a dialog, a toast or just a log line, so the wait takes whichever
        // comes first. The request count keeps it from ending before this check has reached the
        // service. The result is dropped: the caller's own checks tell which outcome is missing.
        until([&] { return service->requests().size() > requestsBefore && (DialogLayer::find(UpdateVersionDialog::kTag).isOpen() || !toastText().isEmpty() || log->contains(QStringLiteral("updateType="))); });
        advance(300);
        // Remembered for the next call, which then needs a request beyond those seen so far.
        requestsBefore = service->requests().size();
        return dynamic_cast<UpdateVersionDialogContent *>(DialogLayer::find(UpdateVersionDialog::kTag).content());
    }

    // Has to run between rows: a dialog or toast left over would satisfy the wait in check() at
    // once and be read as the next result.
    void closeAll()
    {
        settle(DialogLayer::dismissAll(false));
        advance(5000);
    }

    std::unique_ptr<testenv::LogCapture> log;
    QStringList opened;
    bool browserWorks = true;
    qsizetype requestsBefore = 0;
};

TEST_F(UpgradeTest, RepliesGiveADialogAToastOrNothing)
{
    struct Case {
        const char *name;
        nlohmann::ordered_json data;
        int status;
        bool manual;
        bool dialog;
        bool forced;
        QString toast;
        QString logLine;
    };
    using J = nlohmann::ordered_json;
    // An update without "updateType" is shown on a manual check and just logged on an automatic
    // one; type 2 is shown either way and type 3 is also forced. The target is trimmed, so " 2.1.0
    // " is a version and "  " means no update. A gate message is for manual checks and has a
    // default text, whereas a failed request gives its toast even on an automatic check.
    const QList<Case> cases = {
        {"urgency absent, automatic", J{{"hasUpdate", true}, {"targetVersion", " 2.1.0 "}}, 200, false, false, false, {}, QStringLiteral("有新版本，但需要手动检查更新")},
        {"urgency absent, manual", J{{"hasUpdate", true}, {"targetVersion", "2.1.0"}}, 200, true, true, false, {}, QStringLiteral("targetVersion=2.1.0")},
        {"urgency 2, automatic", J{{"hasUpdate", true}, {"targetVersion", "2.1.0"}, {"updateType", 2}}, 200, false, true, false, {}, QStringLiteral("updateType=2")},
        {"urgency 3, automatic", J{{"hasUpdate", true}, {"targetVersion", "2.1.0"}, {"updateType", 3}}, 200, false, true, true, {}, QStringLiteral("updateType=3")},
        {"blank target, manual", J{{"hasUpdate", true}, {"targetVersion", "  "}, {"updateType", 2}}, 200, true, false, false, QStringLiteral("当前已是最新版本"), QStringLiteral("无需版本更新")},
        {"gate 2, manual", J{{"hasUpdate", false}, {"gateStatus", 2}, {"gateMessage", "此版本已停用，请前往官网下载"}}, 200, true, false, false, QStringLiteral("此版本已停用，请前往官网下载"), {}},
        {"gate 2 without message, manual", J{{"hasUpdate", false}, {"gateStatus", 2}}, 200, true, false, false, QStringLiteral("当前版本暂不可用"), {}},
        {"gate 2, automatic", J{{"hasUpdate", false}, {"gateStatus", 2}}, 200, false, false, false, {}, QStringLiteral("无需版本更新")},
        {"request fails, automatic", J(nullptr), 500, false, false, false, QStringLiteral("服务维护中"), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        log.reset(); // one capture at a time: captures chain to the one before
        // The reset above is needed although this assignment would also drop the old capture:
        // make_unique builds the new one first, so both would exist for a moment.
        log = std::make_unique<testenv::LogCapture>();
        answer(c.data, c.status);
        UpdateVersionDialogContent *dialog = check(c.manual);
        EXPECT_EQ(dialog != nullptr, c.dialog);
        EXPECT_EQ(toastText(), c.toast);
        if (!c.logLine.isEmpty()) EXPECT_TRUE(log->contains(c.logLine)) << log->lines().join(QLatin1Char('\n')).toStdString();
        if (dialog) {
            EXPECT_EQ(dialog->titleText(), QStringLiteral("发现新版本 v2.1.0"));
            EXPECT_EQ(dialog->isForced(), c.forced);
            // A forced update has no cancel button at all, so code using cancelButton() must
            // expect null.
            EXPECT_EQ(dialog->cancelButton() == nullptr, c.forced);
            // The close icon closes only what is not forced.
            QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
            advance(300);
            // The dialog must still be open after the click exactly when it is forced.
            EXPECT_EQ(DialogLayer::find(UpdateVersionDialog::kTag).isOpen(), c.forced);
        }
        closeAll();
    }
    // Each row sent its check to the same route, so looking at the last request is enough for the
    // fixed parameters.
    const fake::Request &request = service->lastRequest();
    EXPECT_EQ(request.queryValue(QStringLiteral("clientType")), QStringLiteral("3"));
    EXPECT_EQ(request.queryValue(QStringLiteral("appVersion")), PackageUtil::instance().version());
}

TEST_F(UpgradeTest, TheServicesVersionTextIsShownAsPlainText)
{
    VersionUpgradeEntity entity;
    entity.hasUpdate = true;
    // The version is text from the service that ends up in the dialog, so markup in it must appear
    // as typed characters.
    entity.targetVersion = markupBait();
    UpdateVersionDialog(entity).show();
    advance(300);
    auto *dialog = dynamic_cast<UpdateVersionDialogContent *>(DialogLayer::find(UpdateVersionDialog::kTag).content());
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(showsBaitAsPlainText(dialog));
    closeAll();
}

TEST_F(UpgradeTest, OnlyWebDownloadAddressesGoToTheBrowserAndForcedDialogsStay)
{
    struct Case {
        const char *name;
        const char *downloadUrl;
        int updateType;
        bool browserWorks;
        QString toast;
        // Whether the browser was asked, not whether it succeeded: the "no browser" row has true
        // here together with an error toast.
        bool opened;
        bool stays;
    };
    // An address needs an http or https scheme to reach the browser; a bare host, a file, another
    // scheme or an empty text gives the error toast. Whether the dialog stays depends on the
    // update type alone: type 2 closes even after a bad address, type 3 stays even after a good
    // one.
    const QList<Case> cases = {
        {"https, closable", "https://dl.example.com/sorvantine-2.1.0.deb", 2, true, {}, true, false},
        {"https, forced", "https://dl.example.com/sorvantine-2.1.0.deb", 3, true, {}, true, true},
        {"no scheme", "dl.example.com/sorvantine.deb", 2, true, QStringLiteral("下载地址错误"), false, false},
        {"file address", "file:///etc/passwd", 2, true, QStringLiteral("下载地址错误"), false, false},
        {"custom scheme, forced", "sorvantine-update://now", 3, true, QStringLiteral("下载地址错误"), false, true},
        {"empty", "", 2, true, QStringLiteral("下载地址错误"), false, false},
        {"no browser", "http://dl.example.com/a.deb", 2, false, QStringLiteral("无法打开浏览器，已经拷贝下载地址"), true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        opened.clear();
        // Set before the click, since the opener reads it at the moment it is called.
        browserWorks = c.browserWorks;
        VersionUpgradeEntity entity;
        entity.hasUpdate = true;
        entity.targetVersion = QStringLiteral("2.1.0");
        entity.updateType = c.updateType;
        entity.downloadUrl = QString::fromUtf8(c.downloadUrl);
        UpdateVersionDialog(entity).show();
        advance(300);
        auto *dialog = dynamic_cast<UpdateVersionDialogContent *>(DialogLayer::find(UpdateVersionDialog::kTag).content());
        ASSERT_NE(dialog, nullptr);
        dialog->confirmButton()->click();
        advance(300);
        EXPECT_EQ(toastText(), c.toast);
        EXPECT_EQ(!opened.isEmpty(), c.opened);
        EXPECT_EQ(DialogLayer::find(UpdateVersionDialog::kTag).isOpen(), c.stays);
        // Checked just for the row without a browser, where the copied address is what the user
        // has left to go on with.
        if (!c.browserWorks) EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8(c.downloadUrl));
        if (c.stays) {
            // Neither the close icon nor the back request closes a forced update.
            QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
            // Asks the layer to go back, a way out that does not pass through the dialog's own
            // buttons.
            DialogLayer::backRequest();
            advance(300);
            EXPECT_TRUE(DialogLayer::find(UpdateVersionDialog::kTag).isOpen());
        }
        // Also takes down the forced dialogs that stayed. The next row looks its dialog up by the
        // same tag and would otherwise meet the old one.
        closeAll();
    }
}

TEST_F(UpgradeTest, NotesViewportFollowsTheTextWithinItsLimitsAndScreens)
{
    // A single short line still gets the lower limit of 60.
    EXPECT_EQ(UpdateVersionDialogContent::notesViewportHeight(QStringLiteral("修复若干问题")), 60);
    QString longNotes;
    // Thirty lines are far more than fits, so the height stops at the upper limit of 220 and the
    // rest has to be scrolled.
    for (int i = 1; i <= 30; ++i) longNotes += QStringLiteral("%1. 优化了章节编辑器的输入体验与保存速度\n").arg(i);
    EXPECT_EQ(UpdateVersionDialogContent::notesViewportHeight(longNotes), 220);

    for (bool dark : {false, true}) {
        setDark(dark);
        for (int type : {2, 3}) {
            VersionUpgradeEntity entity;
            entity.hasUpdate = true;
            entity.targetVersion = QStringLiteral("2.1.0");
            entity.updateType = type;
            // The forced dialog gets the long notes and the closable one two short lines, so the
            // size limits below are tried with both much and little text.
            entity.updateMessage = type == 3 ? longNotes : QStringLiteral("1. 新增装饰中心，可佩戴头像框\n2. 修复若干问题");
            UpdateVersionDialog(entity).show();
            advance(300);
            auto *dialog = dynamic_cast<UpdateVersionDialogContent *>(DialogLayer::find(UpdateVersionDialog::kTag).content());
            ASSERT_NE(dialog, nullptr);
            // The widget includes room for the shadow on both sides. Taking the margin off twice
            // leaves the visible card, which is what the limits of 220 to 400 in height and 350 in
            // width are about.
            const int cardHeight = dialog->height() - 2 * DialogCard::shadowMargin();
            EXPECT_GE(cardHeight, 220);
            EXPECT_LE(cardHeight, 400);
            EXPECT_LE(dialog->width() - 2 * DialogCard::shadowMargin(), 350);
            shoot(type == 3 ? QStringLiteral("decor_upgrade_forced") : QStringLiteral("decor_upgrade"));
            closeAll();
        }
    }
}

} // namespace
} // namespace decortest
