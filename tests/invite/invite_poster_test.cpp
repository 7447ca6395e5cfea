// The invitation poster: its file names, the PNG's size, the QR code read back with
// zbar (the link, or the download page when the link is blank), the preview, and saving
// a copy (an unwritable place says "保存失败" and the poster file stays).

#include "points/points_fixture.h"

#include "pages/invite/invite_poster_dialog.h"
#include "pages/invite/invite_poster_generator.h"
#include "platform/file_dialog_service.h"
#include "utils/pc_screen_util.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <zbar.h>

namespace {

using J = nlohmann::ordered_json;
using namespace zbar;

// What zbar reads in the image: the texts of its QR codes.
QStringList readQr(const QImage &image)
{
    // Grayscale8 holds one byte per pixel, which is the layout that the Y800 format named below
    // stands for.
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    QByteArray pixels;
    // QImage pads each row to a multiple of four bytes, while zbar expects rows without gaps.
    // Copying only width() bytes per row drops the padding; otherwise each row would be skewed
    // against the one before.
    for (int y = 0; y < grey.height(); ++y)
        pixels.append(reinterpret_cast<const char *>(grey.constScanLine(y)), grey.width());
    zbar_image_scanner_t *scanner = zbar_image_scanner_create();
    // Everything is switched off first and QR codes are then switched on alone. In the other order
    // the general setting would switch QR off again.
    zbar_image_scanner_set_config(scanner, ZBAR_NONE, ZBAR_CFG_ENABLE, 0);
    zbar_image_scanner_set_config(scanner, ZBAR_QRCODE, ZBAR_CFG_ENABLE, 1);
    zbar_image_t *img = zbar_image_create();
    zbar_image_set_format(img, zbar_fourcc('Y', '8', '0', '0'));
    zbar_image_set_size(img, unsigned(grey.width()), unsigned(grey.height()));
    // With no cleanup handler zbar does not free the buffer. The bytes stay owned by pixels, which
    // must live until the image is destroyed.
    zbar_image_set_data(img, pixels.constData(), unsigned(pixels.size()), nullptr);
    QStringList texts;
    // The scan returns the number of symbols, 0 for none and a negative value on failure, so both
    // of the latter give an empty list.
    if (zbar_scan_image(scanner, img) > 0)
        for (const zbar_symbol_t *s = zbar_image_first_symbol(img); s; s = zbar_symbol_next(s))
            texts << QString::fromUtf8(zbar_symbol_get_data(s));
    // The symbol texts belong to the image. They have been copied into QStrings by now, so it can
    // go.
    zbar_image_destroy(img);
    zbar_image_scanner_destroy(scanner);
    return texts;
}

// Stands in for the system's file dialogs: a test sets the answer beforehand and afterwards reads
// the file name that was offered.
class SavingDialogs final : public FileDialogService {
public:
    // No value plays the user cancelling the dialog.
    std::optional<QString> answer;
    QString suggested;
    QCoro::Task<std::optional<QString>> getSaveLocation(QString name, QList<FileTypeGroup>, QString) override
    {
        suggested = name;
        // A copy: co_return of a member would move from it.
        std::optional<QString> chosen = answer;
        co_return chosen;
    }
    QCoro::Task<std::optional<QString>> openFile(QList<FileTypeGroup>, QString) override { co_return std::nullopt; }
};

// Builds the invitation record from a readable default. Each key in patch replaces the whole
// top-level value, so {"inviteUrl": "   "} blanks the link and leaves code and count alone. The
// default link has spaces around it so that trimming is exercised too. The patched record must
// stay readable, since the result is dereferenced unchecked.
InviteHomeEntity home(J patch = J::object())
{
    J json{{"inviteCode", "AB12CD"}, {"inviteUrl", "  https://example.com/i/AB12CD  "}, {"invitedCount", 3}};
    for (auto it = patch.begin(); it != patch.end(); ++it) json[it.key()] = it.value();
    return *InviteHomeEntity::fromJson(json);
}

class InvitePoster : public pointstest::PointsFixture {
protected:
    void SetUp() override
    {
        PointsFixture::SetUp();
        PcScreenUtil::instance().setWindowSize(window->size());
        dialogs = std::make_shared<SavingDialogs>();
        FileDialogService::setInstance(dialogs);
    }
    void TearDown() override
    {
        settle(DialogLayer::dismissAll(false));
        FileDialogService::setInstance(nullptr);
        PointsFixture::TearDown();
    }
    // Shared with the service, so that a test can change the answer between two saves.
    std::shared_ptr<SavingDialogs> dialogs;
};

TEST(InvitePosterNames, FileNames)
{
    struct Case {
        std::optional<QString> code;
        QString name;
    };
    // Slashes, spaces and dots are dropped, while letters, digits, "_" and "-" stay: "x_y-z.."
    // becomes "x_y-z". An absent code is replaced by the word "invite".
    const Case cases[] = {
        {QStringLiteral("AB12"), "invite-AB12-1700000000000"},
        {std::nullopt, "invite-invite-1700000000000"},
        {QStringLiteral("a/b c"), "invite-abc-1700000000000"},
        {QStringLiteral("x_y-z.."), "invite-x_y-z-1700000000000"},
    };
    for (const Case &c : cases) {
        InviteHomeEntity h;
        h.inviteCode = c.code;
        // The time is an argument and not read from a clock, which makes the whole name
        // predictable. The name carries no extension.
        EXPECT_EQ(InvitePosterGenerator::fileName(h, 1700000000000), c.name) << c.code.value_or("absent").toStdString();
    }
}

TEST_F(InvitePoster, ThePngIsFullSizeAndItsQrCodeReadsAsTheLink)
{
    struct Case {
        const char *what;
        J patch;
        QString qr;
    };
    // The third case changes only the code, so the QR text stays the same link: it comes from
    // inviteUrl, not from inviteCode.
    const Case cases[] = {
        {"the link, trimmed", J::object(), QStringLiteral("https://example.com/i/AB12CD")},
        {"a blank link", J{{"inviteUrl", "   "}}, QStringLiteral("https://downloads.example.com/sorvantine")},
        {"a 24-character code", J{{"inviteCode", "ABCDEFGHJKLMNPQRSTUVWXYZ"}}, QStringLiteral("https://example.com/i/AB12CD")},
    };
    // The download page has to be stored before inputFor() runs, as the blank link takes its QR
    // text from there.
    testenv::await(HiveUtil().setString(QString::fromLatin1(InvitePosterGenerator::kDownloadPageKey),
                                        QStringLiteral("https://downloads.example.com/sorvantine")));
    for (const Case &c : cases) {
        const InvitePosterGenerator::Input input = InvitePosterGenerator::inputFor(home(c.patch));
        // The record built by home() holds no nickname, so inputFor() has to find it elsewhere.
        EXPECT_EQ(input.nickname, QStringLiteral("青山")) << c.what;
        const QString path = InvitePosterGenerator::generate(input, 1700000000000);
        EXPECT_TRUE(path.contains(QStringLiteral("/invite_share/invite-"))) << path.toStdString();
        QImage image;
        ASSERT_TRUE(image.load(path)) << c.what;
        EXPECT_EQ(image.size(), QSize(1080, 1728)) << c.what;
        // Comparing whole lists also demands that the poster holds exactly one readable QR code.
        EXPECT_EQ(readQr(image), QStringList{c.qr}) << c.what;
        if (QString::fromUtf8(c.what) == QStringLiteral("the link, trimmed"))
            image.save(QStringLiteral(SORV_SHOTS_DIR) + QStringLiteral("/invite_poster.png"));
    }
}

TEST_F(InvitePoster, PreviewAndSaving)
{
    // Both themes get a preview picture. The saving steps run in the light pass only, and the dark
    // pass leaves the loop right after its picture, with TearDown closing the dialog.
    for (bool dark : {false, true}) {
        setDark(dark);
        settle(InvitePosterDialog::show(home()));
        advance(300);
        // The cast gives null both when no dialog carries the tag and when its content is of
        // another type.
        auto *preview = dynamic_cast<InvitePosterPreview *>(DialogLayer::find(QString::fromLatin1(InvitePosterDialog::kTag)).content());
        ASSERT_NE(preview, nullptr);
        shoot(QStringLiteral("invite_poster_preview"));
        if (dark) break;
        const QString poster = preview->posterPath();
        ASSERT_TRUE(QFileInfo::exists(poster));

        // Cancelled: nothing.
        dialogs->answer = std::nullopt;
        QString said;
        auto cancelled = start(InvitePosterDialog::save(home(), poster));
        ASSERT_TRUE(until([&] { return cancelled.done(); }));
        // Cancelling is not a failure: the message is empty, so there is nothing to tell the user.
        EXPECT_TRUE(cancelled.result->value().isEmpty());
        // Only the start and the end are compared, because the time in the middle differs from run
        // to run. The extension is added to the bare name on the way to the dialog.
        EXPECT_TRUE(dialogs->suggested.startsWith(QStringLiteral("invite-AB12CD-")));
        EXPECT_TRUE(dialogs->suggested.endsWith(QStringLiteral(".png")));

        // The folder and the saved copy in it are deleted when this variable goes out of scope at
        // the end of the pass.
        QTemporaryDir target;
        dialogs->answer = target.filePath(QStringLiteral("海报.png"));
        auto saved = start(InvitePosterDialog::save(home(), poster));
        ASSERT_TRUE(until([&] { return saved.done(); }));
        EXPECT_EQ(**saved.result, QStringLiteral("保存成功"));
        QFile copy(*dialogs->answer);
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly)) << dialogs->answer->toStdString() << " "
                                                    << QDir(target.path()).entryList(QDir::Files).join(QLatin1Char(',')).toStdString();
        QFile original(poster);
        ASSERT_TRUE(original.open(QIODevice::ReadOnly));
        // Equal bytes show that the file itself was copied, not loaded and encoded anew.
        EXPECT_EQ(copy.readAll(), original.readAll());

        // The parent folders do not exist, so the file cannot be created there.
        dialogs->answer = target.filePath(QStringLiteral("no/such/folder/海报.png"));
        auto failed = start(InvitePosterDialog::save(home(), poster));
        ASSERT_TRUE(until([&] { return failed.done(); }));
        EXPECT_EQ(**failed.result, QStringLiteral("保存失败"));
        EXPECT_TRUE(QFileInfo::exists(poster)) << "the poster file stays";
        // The light dialog must be gone before the dark pass, or the lookup by tag could find the
        // old preview.
        settle(DialogLayer::dismissAll(false));
    }
}

} // namespace
