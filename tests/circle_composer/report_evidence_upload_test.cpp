// The report evidence upload on the fake service and storage host: picking shrinks the
// picture into a JPEG of at most 1600 × 1600 in the temporary folder, uploading runs the
// token, storage and confirmation chain of the evidence types (no owner), and every
// failure ends as a toast with nothing returned.

#include "composer_fixture.h"

#include "pages/circle/moderation/report_evidence_upload_util.h"
#include "pages/circle/kit/circle_image_preview_dialog.h"
#include "utils/file_util.h"

#include <QFileInfo>
#include <QImageReader>

namespace composertest {
namespace {

// Passes the upload utility a callback that collects its toasts. An empty optional means cancelled
// as well as failed, so tests tell the two apart by whether `toasts` has an entry.
class ReportEvidenceTest : public ComposerFixture {
protected:
    std::optional<QString> pickEvidence()
    {
        return finish(ReportEvidenceUploadUtil::pickImage([this](const QString &t) { toasts << t; }));
    }
    std::optional<ReportEvidenceUploadResult> uploadEvidence(const QString &file,
                                                             const QString &type = QStringLiteral("circle_report_evidence"))
    {
        return finish(ReportEvidenceUploadUtil::upload(file, type, [this](const QString &t) { toasts << t; }));
    }
};

TEST_F(ReportEvidenceTest, CancellingGivesNothingAndSaysNothing)
{
    // With no next file the fake dialog answers as if the user had closed it.
    dialogs->nextFile.reset();
    EXPECT_FALSE(pickEvidence().has_value());
    EXPECT_TRUE(toasts.isEmpty());
    ASSERT_EQ(dialogs->asked.size(), 1);
    // Compares the first file group of the first dialog, including the order of its extensions.
    EXPECT_EQ(dialogs->asked[0][0].extensions, (QStringList{"jpg", "jpeg", "png", "webp"}));
}

TEST_F(ReportEvidenceTest, ALargePngBecomesABoundedJpegInTheTemporaryFolder)
{
    // The longer side decides the scale: 1600 / 4000 = 0.4, so 3000 becomes 1200 and the shape is
    // kept.
    dialogs->nextFile = writePicture(QStringLiteral("screen.png"), "png", 4000, 3000);
    const std::optional<QString> file = pickEvidence();
    ASSERT_TRUE(file.has_value()) << toasts.join(',').toStdString();
    const QFileInfo info(*file);
    EXPECT_TRUE(info.fileName().startsWith(QStringLiteral("report_evidence_")));
    EXPECT_EQ(info.suffix(), QStringLiteral("jpg"));
    EXPECT_EQ(info.dir().dirName(), QStringLiteral("report_evidence"));
    EXPECT_TRUE(info.absoluteFilePath().startsWith(FileUtil::directoryPath(DirectoryType::temporary)));
    // Opens the written file itself, so the format and size come from the picture and not from its
    // name.
    QImageReader reader(*file);
    EXPECT_EQ(reader.format(), QByteArray("jpeg"));
    EXPECT_EQ(reader.size(), QSize(1600, 1200));

    const std::optional<ReportEvidenceUploadResult> result = uploadEvidence(*file);
    ASSERT_TRUE(result.has_value()) << toasts.join(',').toStdString();
    EXPECT_EQ(result->evidenceResourceId.size(), 32);
    EXPECT_TRUE(storage->hasObject(result->evidenceImageKey));
    ASSERT_EQ(qny->confirmations().size(), 1);
    const auto &confirmation = qny->confirmations()[0];
    EXPECT_EQ(confirmation["resourceType"], "circle_report_evidence");
    EXPECT_EQ(confirmation["businessId"], "");
    EXPECT_EQ(confirmation["mimeType"], "image/jpeg");
    EXPECT_EQ(confirmation["resourceId"], result->evidenceResourceId.toStdString());
    // The confirmed size is that of the shrunk JPEG on disk, not of the PNG that was picked.
    EXPECT_EQ(confirmation["sizeBytes"], info.size());
    // Upload tokens and the storage key must stay out of the log, even when the upload succeeds.
    for (const QString &token : qny->issuedTokens()) EXPECT_FALSE(log->contains(token));
    EXPECT_FALSE(log->contains(result->evidenceImageKey));
}

TEST_F(ReportEvidenceTest, APictureOverTheReadCapIsRefusedUnread)
{
    // A picture whose file runs on past the cap (sparse: nothing is written after it).
    const QString path = writePicture(QStringLiteral("long.jpg"), "jpg");
    {
        QFile file(path);
        // One byte past the limit. Together with the second half this pins the limit as inclusive:
        // kMaxReadBytes + 1 is refused with a toast, kMaxReadBytes is accepted.
        ASSERT_TRUE(file.resize(ReportEvidenceUploadUtil::kMaxReadBytes + 1));
    }
    dialogs->nextFile = path;
    EXPECT_FALSE(pickEvidence().has_value());
    EXPECT_EQ(toasts, QStringList{QStringLiteral("图片过大，请压缩后重新选择")});

    // At the cap it is read, and shrunk as any picture.
    {
        QFile file(path);
        // Cuts a single byte off the padding at the end; the JPEG data at the start is untouched
        // and still decodes.
        ASSERT_TRUE(file.resize(ReportEvidenceUploadUtil::kMaxReadBytes));
    }
    // Drops the refusal from the first half, so the failure message below prints what the second
    // pick said.
    toasts.clear();
    dialogs->nextFile = path;
    EXPECT_TRUE(pickEvidence().has_value()) << toasts.join(',').toStdString();
}

TEST_F(ReportEvidenceTest, ATokenWithoutKeyStillUploadsUnderTheStoragesKey)
{
    // The token reply now names no key, so the key in the result has to come from the storage's
    // own answer, and the confirmation must carry that same key.
    qny->options.keyInReply = false;
    const QString file = writePicture(QStringLiteral("nokey.jpg"), "jpg");
    const std::optional<ReportEvidenceUploadResult> result = uploadEvidence(file, QStringLiteral("room_report_evidence"));
    ASSERT_TRUE(result.has_value()) << toasts.join(',').toStdString();
    EXPECT_FALSE(result->evidenceImageKey.isEmpty());
    EXPECT_TRUE(storage->hasObject(result->evidenceImageKey));
    EXPECT_EQ(qny->confirmations()[0]["qiniuKey"], result->evidenceImageKey.toStdString());
    EXPECT_TRUE(toasts.isEmpty());
}

TEST_F(ReportEvidenceTest, FailuresEndAsToastsAndLeaveNoObject)
{
    // `deletions` is how many delete requests the case must cause. A refused confirmation comes
    // after the picture was stored, so one delete has to follow; the two token failures stop
    // before anything is stored, so there is nothing to delete.
    struct Case {
        const char *name;
        std::function<void(fake::QnyService::Options &)> set;
        QString toast;
        int deletions;
    };
    const QList<Case> cases{
        {"confirmation refused", [](auto &o) { o.confirmFailure = QStringLiteral("证据图不合规"); },
         QStringLiteral("证据图不合规"), 1},
        {"token refused", [](auto &o) { o.tokenFailure = QStringLiteral("上传凭证获取失败"); },
         QStringLiteral("上传凭证获取失败"), 0},
        {"token without token", [](auto &o) { o.omitToken = true; }, QStringLiteral("证据图上传失败，请稍后重试"), 0},
    };
    const QString file = writePicture(QStringLiteral("fail.jpg"), "jpg");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Back to the defaults for each case. Otherwise the refused token of the second case would
        // still be set in the third and hide the missing token it is about.
        qny->options = {};
        c.set(qny->options);
        toasts.clear();
        // The service keeps its list over all cases, so the difference is compared: after the
        // first case it holds 1, and the second expects 1 - 1 = 0.
        const qsizetype deletionsBefore = qny->deletions().size();
        EXPECT_FALSE(uploadEvidence(file).has_value());
        // Equality, not contains: a second toast for the same failure would fail here.
        EXPECT_EQ(toasts, QStringList{c.toast});
        EXPECT_EQ(qny->deletions().size() - deletionsBefore, c.deletions);
        EXPECT_TRUE(storage->keys().isEmpty()) << "no stored object left behind";
    }
}

TEST(CircleImagePreviewItems, KeysTrimmedAvailabilityAndNames)
{
    // The availability flag is left unset here, while the next two entities set it to false and
    // true, so the three cover each state of the optional.
    CirclePostImageEntity padded;
    padded.id = 31;
    padded.qiniuKey = QStringLiteral("  circle/a.png \n");
    padded.width = 800;
    padded.height = 600;
    // Has no id and no size, and the item must then leave name and width empty instead of showing
    // "0".
    CirclePostImageEntity unavailable;
    unavailable.qiniuKey = QStringLiteral("circle/b.png");
    unavailable.imageAvailable = false;
    CirclePostImageEntity unmarked;
    unmarked.qiniuKey = QStringLiteral("circle/c.png");
    unmarked.imageAvailable = true;
    const QList<DesktopImagePreviewItem> items = CircleImagePreviewDialog::items({padded, unavailable, unmarked});
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0].key, QStringLiteral("circle/a.png"));
    EXPECT_EQ(items[0].width, 800);
    EXPECT_EQ(items[0].height, 600);
    EXPECT_TRUE(items[0].canDisplay) << "a missing flag counts as available";
    // The name shown is the image's id as text.
    EXPECT_EQ(items[0].name, QStringLiteral("31"));
    EXPECT_FALSE(items[1].canDisplay);
    EXPECT_FALSE(items[1].name.has_value());
    EXPECT_FALSE(items[1].width.has_value());
    EXPECT_TRUE(items[2].canDisplay);
}

} // namespace
} // namespace composertest
