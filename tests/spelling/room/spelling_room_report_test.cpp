// The room report against the fake service and its storage host: what the report body
// carries for each reason, the evidence picture uploaded as a room evidence resource, a
// refused upload or report keeping every choice, the keys, the way in from the room
// dialog's more menu, and the screens.

#include "spelling/spelling_room_fixture.h"

#include "fake_service/fake_qny.h"
#include "fake_service/fake_room_forms.h"
#include "fake_service/fake_storage_host.h"

#include "data/http/object_storage_client.h"
#include "pages/circle/moderation/circle_report_dialog.h"
#include "pages/spelling/room/spelling_room_report_dialog.h"
#include "platform/file_dialog_service.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTest>
#include <QTextEdit>

namespace spellingtest {
namespace {

// The same keys and values, in any order.
bool sameReportBody(const Json &a, const Json &b)
{
    // Parsing the dumped text into nlohmann::json gives objects sorted by key, so bodies that
    // differ only in key order become equal. An additional or missing key still makes them differ,
    // and the order inside arrays still counts.
    return nlohmann::json::parse(a.dump()) == nlohmann::json::parse(b.dump());
}

// Answers the picture dialog with what the test put in.
class RoomReportFileDialogs final : public FileDialogService {
public:
    // The value stands for the user's next choice, and none means the picker was cancelled. It
    // stays until it is replaced, so a further pick would give the same file again.
    std::optional<QString> nextFile;
    // Counts the openings of the picker, cancelled ones included.
    int asked = 0;

    // Saving plays no part in these tests, so it always answers as if cancelled.
    QCoro::Task<std::optional<QString>> getSaveLocation(QString, QList<FileTypeGroup>, QString) override
    {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<QString>> openFile(QList<FileTypeGroup>, QString) override
    {
        ++asked;
        co_return nextFile;
    }
};

// Adds three things to the fixture: the form endpoints that record reports, a second fake service
// that plays the storage host for uploads, and a picture dialog that answers without a window.
class SpellingRoomReportTest : public SpellingRoomFixture {
protected:
    void SetUp() override
    {
        // The base comes first because the lines below use the service, accounts and rooms it sets
        // up.
        SpellingRoomFixture::SetUp();
        forms = std::make_unique<fake::RoomFormService>(*service, *accounts, *rooms);
        storageService = std::make_unique<fake::Service>();
        storage = std::make_unique<fake::StorageHost>(*storageService);
        qny = std::make_unique<fake::QnyService>(*service, *storage);
        // Points the storage client's upload address at the second fake service. The write is
        // awaited, so the address is in place before a test begins.
        testenv::await(HiveUtil().setString(QString::fromLatin1(HttpObjectStorageClient::kUploadUrlKey),
                                            storageService->baseUrl()));
        // The test keeps a share of the same object it installs, so it can set the next file and
        // read the count while the dialogs use it.
        dialogs = std::make_shared<RoomReportFileDialogs>();
        FileDialogService::setInstance(dialogs);
    }
    void TearDown() override
    {
        FileDialogService::setInstance(nullptr);
        SpellingRoomFixture::TearDown();
        // Users go before what they were built on: `qny` holds on to the storage host, and the
        // storage host was built on `storageService`.
        qny.reset();
        forms.reset();
        storage.reset();
        storageService.reset();
    }

    static SpellingRoomReportView *report()
    {
        // The dialog is looked up by its tag on each call, and the result is null when it isn't
        // open. The tests therefore also use this as the question whether the dialog is there.
        QWidget *content = DialogLayer::find(QString::fromLatin1(SpellingRoomReportDialog::kTag)).content();
        return dynamic_cast<SpellingRoomReportView *>(content);
    }
    // The default 600 is the room id that the expected bodies in the table below carry.
    SpellingRoomReportView *openReport(qint64 roomId = 600)
    {
        SpellingRoomReportDialog::show(roomId);
        advance(0);
        return report();
    }
    void closeReport()
    {
        // Dismissing is a coroutine. It is started without waiting, and moving the clock on lets
        // it finish before the next dialog opens.
        core::spawnDetached(DialogLayer::dismiss(QString::fromLatin1(SpellingRoomReportDialog::kTag)), QStringLiteral("test"));
        advance(400);
    }
    QString writePicture(const QString &name)
    {
        // The picture is a real PNG, small and of one colour, since what matters is that it can be
        // read and uploaded as an image.
        QImage image(60, 40, QImage::Format_RGB32);
        image.fill(qRgb(120, 160, 200));
        const QString path = QDir(testenv::testRoot()).filePath(name);
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }
    // Picks `file` (none: cancels) and waits until the picker has finished.
    void pick(SpellingRoomReportView *view, std::optional<QString> file)
    {
        // The file is set before the click because the picker answers with whatever is stored at
        // the moment it is opened.
        dialogs->nextFile = std::move(file);
        QTest::mouseClick(view->pickButton(), Qt::LeftButton);
        // A failed assertion leaves this helper and not the test that called it, so callers check
        // the chosen file themselves where it matters.
        ASSERT_TRUE(until([&] { return !view->picking(); }));
    }
    // Waits for an exact total since the start of the test, not for one more report. A test that
    // has sent one already must ask for 2.
    bool submitted(qsizetype count) { return until([&] { return forms->reports.size() == count; }); }

    std::unique_ptr<fake::RoomFormService> forms;
    std::unique_ptr<fake::Service> storageService;
    std::unique_ptr<fake::StorageHost> storage;
    std::unique_ptr<fake::QnyService> qny;
    std::shared_ptr<RoomReportFileDialogs> dialogs;
};

TEST_F(SpellingRoomReportTest, TheBodyCarriesTheReasonsLabelOrTheTypedTextAndNoEvidenceUnlessChosen)
{
    // An empty `reason` leaves the preselected chip alone, and an empty `typed` leaves the text
    // box alone.
    struct Case {
        const char *name;
        QString reason;
        QString typed;     // in the "其他" box
        bool pickAndRemove; // a picture chosen, then "移除"
        std::optional<Json> body; // none: refused before sending
    };
    // The comparison is of whole bodies, so an evidence key in any of these would fail the case.
    // The typed reason loses the spaces at both ends and the line break, and text made only of
    // these counts as empty and is refused.
    const QList<Case> cases{
        {"the preselected reason", QString(), QString(), false,
         Json{{"roomId", 600}, {"reasonType", "name_remark"}, {"reason", "房间名或备注不当"}}},
        {"cheating", QStringLiteral("cheat"), QString(), false, Json{{"roomId", 600}, {"reasonType", "cheat"}, {"reason", "作弊刷字"}}},
        {"other, trimmed", QStringLiteral("other"), QStringLiteral("  房间名里有联系方式 \n"), false,
         Json{{"roomId", 600}, {"reasonType", "other"}, {"reason", "房间名里有联系方式"}}},
        {"other with only spaces", QStringLiteral("other"), QStringLiteral("   \n "), false, std::nullopt},
        {"a picture picked then removed", QStringLiteral("ad"), QString(), true,
         Json{{"roomId", 600}, {"reasonType", "ad"}, {"reason", "广告引流"}}},
    };
    const QString picture = writePicture(QStringLiteral("evidence.png"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case compares the whole list of toasts, so those of the case before must go.
        toasts.clear();
        SpellingRoomReportView *view = openReport();
        ASSERT_TRUE(view);
        // A newly opened dialog starts from the first reason again, whatever the previous case had
        // chosen.
        EXPECT_EQ(view->reasonType(), QStringLiteral("name_remark"));
        EXPECT_FALSE(view->reasonField()->isVisibleTo(view));
        if (!c.reason.isEmpty()) {
            // The chip is found by its code and not by position. If no chip had that code nothing
            // would be clicked, and the check after the loop would fail.
            for (CircleReportReasonChip *chip : view->chips())
                if (chip->code() == c.reason) QTest::mouseClick(chip, Qt::LeftButton);
            EXPECT_EQ(view->reasonType(), c.reason);
        }
        if (!c.typed.isEmpty()) {
            EXPECT_TRUE(view->reasonField()->isVisibleTo(view));
            // textCursor() returns a copy, but text inserted through it still goes into the
            // field's document.
            view->reasonField()->textCursor().insertText(c.typed);
        }
        if (c.pickAndRemove) {
            pick(view, picture);
            ASSERT_TRUE(view->evidenceFile().has_value());
            EXPECT_EQ(view->evidenceText(), QStringLiteral("已选择证据图"));
            EXPECT_EQ(view->pickButton()->text(), QStringLiteral("更换"));
            QTest::mouseClick(view->removeButton(), Qt::LeftButton);
            EXPECT_FALSE(view->evidenceFile().has_value());
            EXPECT_EQ(view->pickButton()->text(), QStringLiteral("选择"));
        }
        // The recorded reports add up over the cases, so each one counts from here.
        const qsizetype before = forms->reports.size();
        QTest::mouseClick(view->submitButton(), Qt::LeftButton);
        if (c.body) {
            ASSERT_TRUE(submitted(before + 1));
            EXPECT_TRUE(sameReportBody(forms->reports.last(), *c.body)) << forms->reports.last().dump();
            // After a success the dialog goes away and the view with it, so from here on report()
            // is asked and `view` is not used.
            ASSERT_TRUE(until([&] { return !report(); })) << "closed after success";
            EXPECT_EQ(toasts, QStringList{QStringLiteral("举报已提交")});
        } else {
            advance(0);
            EXPECT_EQ(forms->reports.size(), before);
            EXPECT_EQ(toasts, QStringList{QStringLiteral("请填写举报原因")});
            EXPECT_FALSE(view->submitting());
            // A refused submission keeps the dialog open, so it is closed by hand to let the next
            // case start with a new one.
            closeReport();
        }
    }
    EXPECT_TRUE(qny->confirmations().isEmpty()) << "a removed picture is never uploaded";
}

TEST_F(SpellingRoomReportTest, TheEvidenceIsUploadedAsARoomResourceAndACancelledPickKeepsIt)
{
    SpellingRoomReportView *view = openReport();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->evidenceText(), QStringLiteral("可选上传1张证据图"));
    EXPECT_FALSE(view->removeButton()->isVisibleTo(view));
    pick(view, writePicture(QStringLiteral("first.png")));
    // A copy of the first choice, compared with the field once the second picker has been
    // cancelled.
    const std::optional<QString> chosen = view->evidenceFile();
    ASSERT_TRUE(chosen.has_value());
    EXPECT_TRUE(view->removeButton()->isVisibleTo(view));
    pick(view, std::nullopt);
    EXPECT_EQ(view->evidenceFile(), chosen) << "a cancelled picker keeps the earlier picture";
    // Without this count, a second click that never opened the picker would also leave the picture
    // unchanged.
    EXPECT_EQ(dialogs->asked, 2);

    QTest::mouseClick(view->submitButton(), Qt::LeftButton);
    ASSERT_TRUE(submitted(1));
    const Json &body = forms->reports.last();
    // The key must exist before it is read below, since `body` is const and reading can't add it.
    ASSERT_TRUE(body.contains("evidenceResourceId"));
    ASSERT_EQ(qny->confirmations().size(), 1);
    EXPECT_EQ(qny->confirmations()[0]["resourceType"], "room_report_evidence");
    // The same id on both sides ties the report to the resource that was just confirmed, and the
    // next check finds the picture itself in storage under the reported key.
    EXPECT_EQ(body["evidenceResourceId"], qny->confirmations()[0]["resourceId"]);
    EXPECT_TRUE(storage->hasObject(QString::fromStdString(body["evidenceImageKey"].get<std::string>())));
    EXPECT_EQ(body["reasonType"], "name_remark");
    ASSERT_TRUE(until([&] { return !report(); }));
    EXPECT_EQ(toasts.last(), QStringLiteral("举报已提交"));
}

TEST_F(SpellingRoomReportTest, ARefusedUploadSendsNoReportAndARefusedReportKeepsEveryChoice)
{
    SpellingRoomReportView *view = openReport();
    ASSERT_TRUE(view);
    QTest::mouseClick(view->chips()[2], Qt::LeftButton); // 辱骂攻击
    pick(view, writePicture(QStringLiteral("abuse.png")));

    // The refusal comes when the upload is confirmed, so the attempt ends before a report is sent.
    qny->options.confirmFailure = QStringLiteral("证据图不合规");
    QTest::mouseClick(view->submitButton(), Qt::LeftButton);
    // Nothing is waited for after the click, so the submitting state must be set within the click
    // itself. While it lasts, the picture can't be changed and the dialog can't be cancelled by
    // its button.
    EXPECT_TRUE(view->submitting());
    EXPECT_EQ(view->submitButton()->text(), QStringLiteral("提交中"));
    EXPECT_FALSE(view->cancelButton()->isEnabled());
    EXPECT_FALSE(view->pickButton()->isEnabled());
    ASSERT_TRUE(until([&] { return !view->submitting(); }));
    EXPECT_TRUE(forms->reports.isEmpty()) << "no report without its picture";
    EXPECT_EQ(toasts, QStringList{QStringLiteral("证据图不合规")});
    EXPECT_TRUE(view->evidenceFile().has_value());
    EXPECT_EQ(view->reasonType(), QStringLiteral("abuse"));

    // Default options let the upload pass again, which moves the failure on to the report.
    qny->options = {};
    forms->refuse[QStringLiteral("/app/room/report")] = 429;
    forms->refusalMessage = QStringLiteral("举报过于频繁，请稍后再试");
    QTest::mouseClick(view->submitButton(), Qt::LeftButton);
    // The fake records a report even when it refuses it, so this counts the refused one.
    ASSERT_TRUE(submitted(1));
    ASSERT_TRUE(until([&] { return !view->submitting(); }));
    EXPECT_EQ(toasts.last(), QStringLiteral("举报过于频繁，请稍后再试"));
    // The pointer is compared, which shows that this is the same dialog and not a new one with the
    // same choices.
    ASSERT_EQ(report(), view) << "a refusal leaves the dialog open";
    EXPECT_TRUE(view->evidenceFile().has_value());
    EXPECT_EQ(view->submitButton()->text(), QStringLiteral("提交举报"));

    // The next try uploads the picture again, as a new resource.
    forms->refuse.clear();
    QTest::mouseClick(view->submitButton(), Qt::LeftButton);
    ASSERT_TRUE(submitted(2));
    // Three confirmations: the refused one, the one before the refused report, and the one for
    // this try. reports[0] is therefore the refused report and reports[1] the accepted one.
    ASSERT_EQ(qny->confirmations().size(), 3);
    EXPECT_NE(forms->reports[1]["evidenceResourceId"], forms->reports[0]["evidenceResourceId"]);
    EXPECT_EQ(forms->reports[1]["reasonType"], "abuse");
}

TEST_F(SpellingRoomReportTest, EnterSendsEscapeClosesAndAClosedDialogStillToldTheOutcome)
{
    SpellingRoomReportView *view = openReport();
    ASSERT_TRUE(view);
    // Enter inside the "其他" box is a new line, not a submission.
    QTest::mouseClick(view->chips()[4], Qt::LeftButton);
    // The focus decides what Enter means, so it is put in the box here and on the view itself
    // further down.
    view->reasonField()->setFocus();
    QTest::keyClick(view->reasonField(), Qt::Key_Return);
    advance(0);
    EXPECT_TRUE(forms->reports.isEmpty());
    // The new line typed above is removed before another reason is chosen.
    view->reasonField()->clear();
    QTest::mouseClick(view->chips()[1], Qt::LeftButton);
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Return);
    ASSERT_TRUE(submitted(1));
    EXPECT_EQ(forms->reports[0]["reasonType"], "ad");
    ASSERT_TRUE(until([&] { return !report(); }));

    view = openReport();
    ASSERT_TRUE(view);
    EXPECT_TRUE(DialogLayer::backRequest());
    advance(400);
    EXPECT_FALSE(report()) << "Escape closes";

    // Closed by the close button while the report is on its way: it still lands and says so.
    view = openReport();
    ASSERT_TRUE(view);
    // The first report of this test has already left the same toast, and with it in the list the
    // wait below would end at once.
    toasts.clear();
    QTest::mouseClick(view->submitButton(), Qt::LeftButton);
    // The close button is clicked with no wait after the submission, so the report is still under
    // way. `view` isn't touched after this point.
    QTest::mouseClick(view->closeButton(), Qt::LeftButton);
    ASSERT_TRUE(submitted(2));
    ASSERT_TRUE(until([&] { return toasts.contains(QStringLiteral("举报已提交")); }));
    EXPECT_FALSE(report());
}

TEST_F(SpellingRoomReportTest, TheRoomDialogsMoreMenuOpensTheReportOfTheCurrentRoom)
{
    joinWaitingRoom(600, 4, 8, QStringLiteral("1"), {{8, QStringLiteral("1")}});
    SpellingRoomView *room = openDialog();
    ASSERT_TRUE(room);
    bool listed = false;
    for (const auto &item : room->logic().moreItems())
        listed = listed || (item.kind == SpellingRoomDialogLogic::MoreItem::Kind::report && item.title == QStringLiteral("举报房间"));
    EXPECT_TRUE(listed);
    // The action behind the menu item is called directly; the loop above has shown that the menu
    // lists it.
    room->logic().openReport();
    advance(0);
    // The dialog is fetched with report() and not opened with openReport(), so its room id can
    // only have come from the room dialog.
    SpellingRoomReportView *view = report();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->roomId(), 600);
    EXPECT_TRUE(toasts.isEmpty()) << toasts.join(',').toStdString();
}

TEST_F(SpellingRoomReportTest, Screens)
{
    const QString picture = writePicture(QStringLiteral("screen.png"));
    for (const bool dark : {false, true}) {
        setDark(dark);
        SpellingRoomReportView *view = openReport();
        ASSERT_TRUE(view);
        shoot(QStringLiteral("room_report"));
        // The last chip is "其他", which brings up the text box that the second picture shows.
        QTest::mouseClick(view->chips()[4], Qt::LeftButton);
        view->reasonField()->textCursor().insertText(QStringLiteral("房主在备注里发广告"));
        pick(view, picture);
        shoot(QStringLiteral("room_report_other"));
        // Each appearance gets a newly built dialog, with the first reason chosen again and no
        // text or picture left over.
        closeReport();
    }
}

} // namespace
} // namespace spellingtest
