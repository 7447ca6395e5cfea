// The report dialog's evidence picture against the fake storage host and the upload
// routes: picking, 更换 and 移除; a report with a picture carries the registered
// resource; a refused token, upload or confirmation sends no report and keeps the
// dialog as it was (an unconfirmed object is deleted). And
// a second more menu closes the first without running anything.

#include "circle_discussion_fixture.h"

#include "fake_service/fake_qny.h"
#include "fake_service/fake_storage_host.h"

#include "data/http/object_storage_client.h"
#include "pages/circle/kit/circle_overlay_menu.h"
#include "pages/circle/post_detail/circle_post_action_util.h"
#include "pages/circle/moderation/circle_report_dialog.h"
#include "platform/file_dialog_service.h"
#include "utils/hive_util.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTest>
#include <QThreadPool>

namespace circletest {
namespace {

// Stands in for the native picker. openFile answers with whatever nextFile holds when the
// coroutine runs, and nullopt plays the user cancelling. Saving and picking several files always
// come back empty.
class EvidenceFileDialogs final : public FileDialogService {
public:
    // A pick does not use this up: the same path is returned again until a test assigns another or
    // resets it.
    std::optional<QString> nextFile;

    QCoro::Task<std::optional<QString>> getSaveLocation(QString, QList<FileTypeGroup>, QString) override { co_return std::nullopt; }
    QCoro::Task<std::optional<QString>> openFile(QList<FileTypeGroup>, QString) override { co_return nextFile; }
    QCoro::Task<QStringList> openFiles(QList<FileTypeGroup>, QString) override { co_return QStringList(); }
};

class CircleReportEvidenceTest : public CircleDiscussionFixture {
protected:
    void SetUp() override
    {
        // Must run first: service, dereferenced below for the upload routes, comes from the
        // fixture and not from this class.
        CircleDiscussionFixture::SetUp();
        storageService = std::make_unique<fake::Service>();
        // Built in order of dependency: the storage host refers to storageService, and the upload
        // routes refer to both service and the storage host.
        storage = std::make_unique<fake::StorageHost>(*storageService);
        qny = std::make_unique<fake::QnyService>(*service, *storage);
        // Points the client's stored upload address at the local fake. It is awaited so that the
        // setting is written before a test can send a picture.
        testenv::await(HiveUtil().setString(QString::fromLatin1(HttpObjectStorageClient::kUploadUrlKey), storageService->baseUrl()));
        // The test and the dialog service share this one object, so changing nextFile later
        // affects the next pick without installing it again.
        files = std::make_shared<EvidenceFileDialogs>();
        FileDialogService::setInstance(files);
    }
    void TearDown() override
    {
        // The instance is global, so it is cleared here; otherwise the stub would remain installed
        // for tests that run afterwards.
        FileDialogService::setInstance(nullptr);
        CircleDiscussionFixture::TearDown();
        // The fakes go only after the fixture is torn down, and in reverse order of creation,
        // because each one holds references to those made before it.
        qny.reset();
        storage.reset();
        storageService.reset();
    }

    QString writeEvidencePicture(const QString &name)
    {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(QColor(40, 120, 200));
        const QString path = QDir(testenv::testRoot()).filePath(name);
        // EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that returns
        // a value. The file is a real, decodable PNG.
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }
    // Waits for the work of the image workers and the replies.
    bool settledWith(const std::function<bool()> &done)
    {
        // waitForDone blocks until the global pool is idle, so done() is not evaluated while an
        // image worker is still running. Replies that arrive through the event loop are left to
        // until.
        return until([&] {
            QThreadPool::globalInstance()->waitForDone();
            return done();
        });
    }
    // Returns null when no dialog is open under the tag or its content is of another type, so
    // callers assert the pointer before using it.
    CircleReportDialogContent *openReport()
    {
        // The target, 42 and "post", is what the submitted body is compared with later.
        CirclePostActionUtil::showReportDialog(42, QStringLiteral("post"), QStringLiteral("投诉帖子"));
        advance(0);
        return dynamic_cast<CircleReportDialogContent *>(DialogLayer::find(QString::fromLatin1(CircleReportDialog::kListTag)).content());
    }
    // Picks the report bodies out of all recorded interactions, oldest first; other actions are
    // left out.
    QList<Json> reports() const
    {
        QList<Json> found;
        for (const auto &entry : interactions->actionBodies)
            if (entry.first == QLatin1String("report")) found.append(entry.second);
        return found;
    }

    // Declared in order of dependency, so even implicit destruction, which runs backwards,
    // releases the users before what they refer to.
    std::unique_ptr<fake::Service> storageService;
    std::unique_ptr<fake::StorageHost> storage;
    std::unique_ptr<fake::QnyService> qny;
    std::shared_ptr<EvidenceFileDialogs> files;
};

TEST_F(CircleReportEvidenceTest, PickingChangingAndRemovingThePicture)
{
    CircleReportDialogContent *report = openReport();
    ASSERT_TRUE(report);
    EXPECT_EQ(report->evidenceText(), QStringLiteral("可选上传1张证据图"));
    EXPECT_EQ(report->pickButton()->text(), QStringLiteral("选择"));
    // isVisibleTo asks whether the button would show if the dialog did, so the answer does not
    // depend on the window really being on screen.
    EXPECT_FALSE(report->removeButton()->isVisibleTo(report));

    files->nextFile = writeEvidencePicture(QStringLiteral("first.png"));
    QTest::mouseClick(report->pickButton(), Qt::LeftButton);
    // Both conditions matter: the file shows that the pick succeeded, and the cleared flag that
    // the dialog is ready for the next click.
    ASSERT_TRUE(settledWith([&] { return report->evidenceFile().has_value() && !report->pickingEvidence(); }));
    const QString first = *report->evidenceFile();
    EXPECT_EQ(report->evidenceText(), QStringLiteral("已选择证据图"));
    EXPECT_EQ(report->pickButton()->text(), QStringLiteral("更换"));
    EXPECT_TRUE(report->removeButton()->isVisibleTo(report));

    // 更换 takes the new picture; cancelling the picker keeps the one chosen.
    files->nextFile = writeEvidencePicture(QStringLiteral("second.png"));
    QTest::mouseClick(report->pickButton(), Qt::LeftButton);
    ASSERT_TRUE(settledWith([&] { return report->evidenceFile() != first && !report->pickingEvidence(); }));
    const QString second = *report->evidenceFile();
    files->nextFile.reset();
    QTest::mouseClick(report->pickButton(), Qt::LeftButton);
    // A cancelled pick changes no file, so the end of picking is the only thing to wait for here.
    ASSERT_TRUE(settledWith([&] { return !report->pickingEvidence(); }));
    EXPECT_EQ(report->evidenceFile(), second);

    QTest::mouseClick(report->removeButton(), Qt::LeftButton);
    // Checked without waiting: removal takes effect within the click itself.
    EXPECT_FALSE(report->evidenceFile().has_value());
    EXPECT_EQ(report->evidenceText(), QStringLiteral("可选上传1张证据图"));
    EXPECT_TRUE(storage->keys().isEmpty()) << "nothing is stored before the report is sent";
}

TEST_F(CircleReportEvidenceTest, AReportCarriesTheStoredPictureAndARefusedStepKeepsEverything)
{
    CircleReportDialogContent *report = openReport();
    ASSERT_TRUE(report);
    report->selectReason(QStringLiteral("other"));
    report->descriptionField()->textCursor().insertText(QStringLiteral("盗用我的封面"));
    files->nextFile = writeEvidencePicture(QStringLiteral("cover.png"));
    QTest::mouseClick(report->pickButton(), Qt::LeftButton);
    ASSERT_TRUE(settledWith([&] { return report->evidenceFile().has_value() && !report->pickingEvidence(); }));

    // A refused token, upload or confirmation: no report, the dialog as it was for
    // another try; an object stored but not confirmed is deleted.
    struct Refusal {
        const char *name;
        std::function<void(bool)> set;
        // How many deletions this one attempt must add, not a running total.
        qsizetype deletions;
    };
    // Only the last case expects a deletion. With the token refused nothing is uploaded, and with
    // a 500 nothing is stored, but a failed confirmation comes after the object is already in
    // storage.
    const std::vector<Refusal> refusals = {
        {"token", [&](bool on) { qny->options.tokenFailure = on ? std::optional<QString>(QStringLiteral("获取上传凭证失败")) : std::nullopt; }, 0},
        {"upload", [&](bool on) { storage->options.failStatus = on ? 500 : 0; }, 0},
        {"confirmation", [&](bool on) { qny->options.confirmFailure = on ? std::optional<QString>(QStringLiteral("证据图确认失败")) : std::nullopt; }, 1},
    };
    for (const Refusal &r : refusals) {
        SCOPED_TRACE(r.name);
        r.set(true);
        // The fake's list grows over the whole test, so each round measures the difference from
        // its own start.
        const qsizetype deletions = qny->deletions().size();
        toasts.clear();
        QTest::mouseClick(report->submitButton(), Qt::LeftButton);
        ASSERT_TRUE(settledWith([&] { return !report->submitting(); }));
        // The refusal stays on until everything has settled, so no late request of this attempt
        // can meet a route that works again.
        settle();
        r.set(false);
        EXPECT_TRUE(reports().isEmpty());
        EXPECT_EQ(qny->deletions().size() - deletions, r.deletions);
        EXPECT_FALSE(shownToasts().isEmpty()) << "the refusal is told";
        EXPECT_TRUE(DialogLayer::find(QString::fromLatin1(CircleReportDialog::kListTag)).content());
        EXPECT_EQ(report->selectedReason(), QStringLiteral("other"));
        EXPECT_EQ(report->descriptionField()->toPlainText(), QStringLiteral("盗用我的封面"));
        // The next round and the final submission reuse this same dialog without filling it in
        // again, so every input has to survive.
        EXPECT_TRUE(report->evidenceFile().has_value());
    }

    // All refusals are off now, so this is the user's plain retry with the picture chosen at the
    // start.
    QTest::mouseClick(report->submitButton(), Qt::LeftButton);
    ASSERT_TRUE(settledWith([&] { return reports().size() == 1; }));
    const Json body = reports().first();
    EXPECT_EQ(body["targetType"], "post");
    EXPECT_EQ(body["targetId"], 42);
    EXPECT_EQ(body["reasonType"], "other");
    EXPECT_EQ(body["reason"], "盗用我的封面");
    // The token and upload rounds stop before confirmation, so of four submissions only the third
    // and fourth reach it: 1 refused + 1 accepted = 2.
    ASSERT_EQ(qny->confirmations().size(), 2) << "the refused one and this one";
    const auto &confirmed = qny->confirmations().last();
    EXPECT_EQ(confirmed["resourceType"], "circle_report_evidence");
    EXPECT_EQ(body["evidenceResourceId"], confirmed["resourceId"]);
    // Fatal on purpose: indexing a const Json with a missing key is not allowed, and the next line
    // does index it.
    ASSERT_TRUE(body.contains("evidenceImageKey"));
    EXPECT_TRUE(storage->hasObject(QString::fromStdString(body["evidenceImageKey"].get<std::string>())));
    EXPECT_TRUE(shownToasts().contains(QStringLiteral("投诉已提交")));
}

TEST_F(CircleReportEvidenceTest, ASecondMoreMenuClosesTheFirstAndRunsNothing)
{
    addDiscussedPost(810, 0, [](Json &p) { p["author"] = fake::CircleWorld::author(7, QStringLiteral("青山")); });
    addDiscussedPost(811, 0);
    // The page is the parent and owns the anchor, so the test does not delete it.
    auto *anchor = new QWidget(layer->page());
    anchor->setGeometry(900, 120, 30, 30);
    anchor->show();
    // Both menus count into the same two variables, so one sum of zero at the end covers the
    // callbacks of both.
    int updates = 0, removals = 0;
    const auto first = std::make_shared<CirclePostEntity>(CirclePostEntity::fromJson(world->postById(810)));
    const auto second = std::make_shared<CirclePostEntity>(CirclePostEntity::fromJson(world->postById(811)));
    CirclePostActionUtil::showPostMoreMenu(anchor, anchor, std::nullopt, first, [&] { ++updates; }, [&] { ++removals; });
    advance(0);
    // Each opened menu has its own tag. The first is kept because currentTag will name the second
    // menu once that opens.
    const QString firstTag = CircleOverlayUtil::currentTag();
    ASSERT_FALSE(firstTag.isEmpty());
    // Opened while the first is still up, this time at an explicit point instead of nullopt.
    CirclePostActionUtil::showPostMoreMenu(anchor, anchor, QPoint(300, 300), second, [&] { ++updates; }, [&] { ++removals; });
    // Gives the first menu time to finish closing before its tag is looked up.
    advance(400);
    settle();
    EXPECT_FALSE(DialogLayer::find(firstTag).content()) << "the first menu closed";
    EXPECT_NE(CircleOverlayUtil::currentTag(), firstTag);
    EXPECT_FALSE(CircleOverlayUtil::currentTag().isEmpty()) << "the second is open";
    // A menu entry run by mistake could show up as a confirmation, a report dialog, a sent action
    // or a callback, so each of these is ruled out.
    EXPECT_FALSE(DialogLayer::find(QString::fromLatin1(CirclePostActionUtil::kConfirmTag)).content()) << "nothing asked";
    EXPECT_FALSE(DialogLayer::find(QString::fromLatin1(CircleReportDialog::kListTag)).content());
    EXPECT_TRUE(interactions->actionBodies.isEmpty()) << "nothing sent";
    EXPECT_EQ(updates + removals, 0);
}

} // namespace
} // namespace circletest
