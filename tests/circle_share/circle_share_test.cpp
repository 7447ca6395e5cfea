// Sharing a community post: the poster's rules (title, summary, initial, file name and
// share text), its geometry and colours, its QR code read back with zbar, the pictures
// it takes from the image cache on the fake service, and the share dialog's copy and
// save. Screens: build/shots/circle_share_poster_{banner,hero}.png and
// circle_share_dialog_{light,dark}.png.

#include "circle/circle_fixture.h"

#include "pages/circle/post_detail/circle_post_detail_actions.h"
#include "pages/circle/share/circle_post_share_poster.h"
#include "pages/circle/share/circle_post_share_dialog.h"
#include "pages/main/utils/app_links.h"
#include "platform/file_dialog_service.h"
#include "utils/file_util.h"
#include "utils/pc_screen_util.h"
#include "utils/theme_util.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/hud_util.h"
#include "widget/poster/poster_kit.h"

#include "data/http/image_cache_util.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <zbar.h>

namespace circletest {
namespace {

using Poster = CirclePostSharePosterGenerator;
using J = nlohmann::ordered_json;

// Returns the text of each QR code found in `image`, or an empty list when there is none, so a
// caller comparing against a one-entry list also catches a missing or doubled code.
QStringList readShareQr(const QImage &image)
{
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    QByteArray pixels;
    // QImage pads each scan line to a multiple of four bytes, while zbar reads Y800 data as width
    // times height bytes with no gaps. Copying `width()` bytes per row drops the padding: a
    // 261-pixel row occupies 264 bytes in the image but gives 261 here.
    for (int y = 0; y < grey.height(); ++y)
        pixels.append(reinterpret_cast<const char *>(grey.constScanLine(y)), grey.width());
    zbar::zbar_image_scanner_t *scanner = zbar::zbar_image_scanner_create();
    // The order matters: first every symbology is switched off, then QR alone is switched on.
    // Swapped, the second call would disable QR again.
    zbar::zbar_image_scanner_set_config(scanner, zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 0);
    zbar::zbar_image_scanner_set_config(scanner, zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_ENABLE, 1);
    zbar::zbar_image_t *img = zbar::zbar_image_create();
    zbar::zbar_image_set_format(img, zbar_fourcc('Y', '8', '0', '0'));
    zbar::zbar_image_set_size(img, unsigned(grey.width()), unsigned(grey.height()));
    // With no cleanup handler zbar does not free the buffer. `pixels` stays the owner and must not
    // change or go away before the image is destroyed below.
    zbar::zbar_image_set_data(img, pixels.constData(), unsigned(pixels.size()), nullptr);
    QStringList texts;
    // The result is the number of symbols, 0 for none and negative on failure; the last two leave
    // `texts` empty. The symbols belong to the image, so their texts are copied out before it is
    // destroyed.
    if (zbar::zbar_scan_image(scanner, img) > 0)
        for (const zbar::zbar_symbol_t *s = zbar::zbar_image_first_symbol(img); s; s = zbar::zbar_symbol_next(s))
            texts << QString::fromUtf8(zbar::zbar_symbol_get_data(s));
    zbar::zbar_image_destroy(img);
    zbar::zbar_image_scanner_destroy(scanner);
    return texts;
}

// Encodes a one-colour picture in memory, so a poster made from it can be checked by reading
// single pixels.
QByteArray sharePng(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

CirclePostEntity sharePost(const J &json)
{
    return CirclePostEntity::fromJson(json);
}

// Colours within a few steps of each other (anti-aliasing, PNG round trips).
bool near(QRgb a, QRgb b, int tolerance = 4)
{
    // Each channel is compared on its own, limits included, and alpha is ignored: with the default
    // tolerance a red of 200 matches 204 but not 205.
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
           && std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

TEST(CircleSharePosterRules, TitlesSummariesInitialsAndShareTexts)
{
    const QString page = QStringLiteral("https://dl.example.com/app");
    // Titles and summaries.
    struct TextCase {
        const char *what;
        J post;
        QString title;
        QString summary;
    };
    // The second row shows how the two texts treat white space differently: from "  a  b  " the
    // title only loses its ends and stays "a  b", while the summary also folds inner runs to "a
    // b". The last row shows the same for line breaks.
    const TextCase texts[] = {
        {"the title trimmed", J{{"title", "  标题  "}, {"summary", " 摘要 \n 二 "}}, "标题", "摘要 二"},
        {"blank title and summary: the content", J{{"title", " "}, {"summary", ""}, {"content", "  a  b  "}}, "a  b", "a b"},
        {"nothing at all", J::object(), "网文社区帖子", ""},
        {"a summary equal to the title falls to the content", J{{"title", "同"}, {"summary", "同"}, {"content", "正文"}}, "同",
         "正文"},
        {"content with line breaks shows again", J{{"content", "第一行\n第二行"}}, "第一行\n第二行", "第一行 第二行"},
    };
    for (const TextCase &c : texts) {
        const CirclePostEntity post = sharePost(c.post);
        // The summary takes the title already worked out, because it depends on it: in the fourth
        // row both fields are "同", so the summary moves on to the content "正文".
        const QString title = Poster::title(post);
        EXPECT_EQ(title, c.title) << c.what;
        EXPECT_EQ(Poster::summary(post, title), c.summary) << c.what;
    }
    // Initials: a whole character, never half a surrogate pair.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    // The emoji takes two UTF-16 units in a QString, so taking just the first unit would give half
    // a character. A blank name falls back to "用", the first character of the nick "用户" that a
    // poster shows for a post without an author.
    for (const auto &[name, initial] : QList<QPair<QString, QString>>{{QStringLiteral("用户"), QStringLiteral("用")},
                                                                       {QStringLiteral("  青山 "), QStringLiteral("青")},
                                                                       {emoji + QStringLiteral("猫"), emoji},
                                                                       {QStringLiteral("   "), QStringLiteral("用")}})
        EXPECT_EQ(Poster::initialOf(name), initial) << name.toStdString();

    // Share texts: the summary cut at 80 code units, on a character boundary.
    const QString eighty(80, QLatin1Char('x'));
    // 79 units, then a pair in units 80 and 81, then one more: 82 in all. A plain cut at 80 would
    // keep only the pair's first half, so the expected text stops at 79 units before the dots.
    const QString pairAt80 = QString(79, QLatin1Char('y')) + emoji + QStringLiteral("z");
    struct ShareCase {
        const char *what;
        J post;
        QStringList lines;
    };
    // The author and summary lines appear only when they have something to say, so a text has two
    // to four lines. Exactly 80 units pass without dots; with 81, the first 80 are kept and "..."
    // is added.
    const ShareCase shares[] = {
        {"no nick, no summary: two lines", J{{"title", "题"}},
         {"我在Sorvantine看到一篇网文社区帖子：题", "下载Sorvantine参与讨论：" + page}},
        {"80 units whole", J{{"title", "题"}, {"summary", eighty.toStdString()}, {"author", {{"nick", " 青山 "}}}},
         {"我在Sorvantine看到一篇网文社区帖子：题", "作者：青山", eighty, "下载Sorvantine参与讨论：" + page}},
        {"81 units cut", J{{"title", "题"}, {"summary", (eighty + "w").toStdString()}},
         {"我在Sorvantine看到一篇网文社区帖子：题", eighty + "...", "下载Sorvantine参与讨论：" + page}},
        {"a surrogate pair across the cut", J{{"title", "题"}, {"summary", pairAt80.toStdString()}},
         {"我在Sorvantine看到一篇网文社区帖子：题", QString(79, QLatin1Char('y')) + "...", "下载Sorvantine参与讨论：" + page}},
    };
    for (const ShareCase &c : shares)
        EXPECT_EQ(Poster::shareText(sharePost(c.post), page).split(QLatin1Char('\n')), c.lines) << c.what;
}

// Draws one post with pictures of different shapes. The poster is a picture band on top of a part
// that is 360 px high in each case, so only the band's height varies.
TEST(CircleSharePosterDrawing, HeightsColoursAndTheQrCode)
{
    struct Case {
        QSize hero;
        int height;
    };
    // Less the 360 px below it, the band is 560 without a picture, otherwise 900, 720 or 620 by
    // width over height. The sizes sit on both sides of each switch: 1000/1389 (just under 0.72)
    // gives 900, 0.72 and 1.45 give 720, and 1.46 gives 620.
    const Case cases[] = {{{}, 920},           {{1000, 1389}, 1260}, {{720, 1000}, 1080},
                          {{1450, 1000}, 1080}, {{1460, 1000}, 980},  {{4000, 1000}, 980}};
    const QString page = QStringLiteral("https://dl.example.com/app");
    // The post has neither author nor time, so the drawing must fill in its default nick and time.
    // The same drawing serves all cases; just its hero is replaced.
    Poster::Drawing drawing = Poster::drawingFor(sharePost(J{{"id", 41}, {"title", "春天的故事"}, {"content", "正文"}}), page);
    EXPECT_EQ(drawing.nick, QStringLiteral("用户"));
    EXPECT_EQ(drawing.time, QStringLiteral("刚刚"));
    for (const Case &c : cases) {
        drawing.hero = QImage();
        if (!c.hero.isEmpty()) {
            drawing.hero = QImage(c.hero, QImage::Format_RGB32);
            drawing.hero.fill(QColor(200, 40, 40));
        }
        const QImage image = Poster::render(drawing);
        // The sample points below are worked out from this height, so a wrong size ends the test
        // here instead of reading pixels in the wrong places.
        ASSERT_EQ(image.size(), QSize(1080, c.height)) << c.hero.width() << "x" << c.hero.height();
        // Top edge of the lower part, for example 1260 - 360 = 900. Points given relative to it
        // hit the same element in each case.
        const int top = c.height - 360;
        EXPECT_TRUE(near(image.pixel(1070, top + 340), qRgb(255, 255, 255))) << "the page";
        EXPECT_TRUE(near(image.pixel(78, top + 88), qRgb(0xEF, 0xF2, 0xF6))) << "the initial's disc";
        EXPECT_TRUE(near(image.pixel(138, top + 151), qRgb(0xF1, 0xF5, 0xFA))) << "the pill";
        // The crop leaves just the corner with the code, well inside the 1080 px width and the
        // lower 360 px. Comparing whole lists demands exactly one code that reads back as the page
        // address.
        EXPECT_EQ(readShareQr(image.copy(800, top + 90, 260, 230)), QStringList{page});
        if (c.hero.isEmpty()) {
            EXPECT_TRUE(near(image.pixel(3, 3), qRgb(0xF7, 0xFA, 0xFF))) << "the banner's gradient starts";
            image.save(QStringLiteral(SORV_SHOTS_DIR) + QStringLiteral("/circle_share_poster_banner.png"));
        } else if (c.hero == QSize(4000, 1000)) {
            // A very wide picture shows whole in the band less 54 px, over its darkened copy.
            const QRectF shown = Poster::containRect(c.hero, QRectF(0, 0, 1080, 620).adjusted(54, 54, -54, -54));
            // 1080 less 54 on either side is 972. At 4:1 the picture is then 243 px high, well
            // below the 512 px available, so the width is what limits it.
            EXPECT_DOUBLE_EQ(shown.width(), 972);
            const QRgb inside = image.pixel(540, int(shown.center().y()));
            // Row 20 lies above the 54 px inset, where only the backdrop is drawn. The picture's
            // red is 200, so a value under 170 can't be the undimmed picture.
            const QRgb backdrop = image.pixel(540, 20);
            EXPECT_TRUE(near(inside, qRgb(200, 40, 40), 6)) << "the picture itself";
            EXPECT_LT(qRed(backdrop), 170) << "the backdrop is darkened";
            image.save(QStringLiteral(SORV_SHOTS_DIR) + QStringLiteral("/circle_share_poster_hero.png"));
        }
    }
}

// Takes the place of the system's file dialogs: it answers a save request at once with `answer`,
// where an empty optional means the user cancelled, and keeps the proposed name for the test to
// look at.
class SavingShareDialogs final : public FileDialogService {
public:
    std::optional<QString> answer;
    QString suggested;
    QCoro::Task<std::optional<QString>> getSaveLocation(QString name, QList<FileTypeGroup>, QString) override
    {
        suggested = name;
        std::optional<QString> chosen = answer;
        co_return chosen;
    }
    QCoro::Task<std::optional<QString>> openFile(QList<FileTypeGroup>, QString) override { co_return std::nullopt; }
};

// Adds a window with a dialog layer, a scripted file dialog, a record of toasts and a few pictures
// on the fake service to the base fixture. Tests open the dialog with `openShare`, press its
// buttons, let the work run with `settle` and read the toasts last.
class CircleShareTest : public CircleFixture {
protected:
    void SetUp() override
    {
        CircleFixture::SetUp();
        // The share text and the QR code need a download page; the copy test expects its text to
        // end with this address.
        testenv::await(HiveUtil().setString(QString::fromLatin1(AppLinks::kDownloadPageUrlKey),
                                            QStringLiteral("https://dl.example.com/app")));
        window = std::make_unique<QWidget>();
        window->resize(1200, 800);
        // `window` is the parent and deletes the layer with itself, so the raw pointer is not
        // valid after `window.reset()`.
        layer = new DialogLayerHost(window.get());
        layer->resize(window->size());
        layer->setPage(new QWidget);
        window->show();
        QApplication::setActiveWindow(window.get());
        PcScreenUtil::instance().setWindowSize(window->size());
        HUDUtil::init();
        DialogLayerDefaults defaults = DialogLayer::defaults();
        // The existing builder is kept before it is replaced, so the wrapper can note the message
        // and still build the usual toast.
        const auto toastBuilder = defaults.toastBuilder;
        defaults.toastBuilder = [this, toastBuilder](const QString &message) {
            toasts << message;
            return toastBuilder(message);
        };
        DialogLayer::setDefaults(std::move(defaults));
        dialogs = std::make_shared<SavingShareDialogs>();
        FileDialogService::setInstance(dialogs);
        // At 1460 by 1000 this picture falls in the 620 px band and gives a poster 980 high, a
        // height that tells it apart from the square picture (1080) and from no picture (920).
        service->route("GET", "/img/wide.png", fake::Reply::bytes(200, sharePng({1460, 1000}, QColor(30, 120, 200)), "image/png"));
        // This one loads without trouble, so when a poster leaves it out, the post's availability
        // flag is the reason and not a failed request.
        service->route("GET", "/img/gone.png", fake::Reply::bytes(200, sharePng({800, 800}, Qt::green), "image/png"));
        service->route("GET", "/img/refused.png", fake::Reply::bytes(403, "no", "text/plain"));
        service->route("GET", "/img/avatar.png", fake::Reply::bytes(200, sharePng({64, 64}, QColor(240, 160, 40)), "image/png"));
    }
    void TearDown() override
    {
        // Dialogs are closed while the window and the file dialog service are still there, and
        // work that is due gets a turn before either goes. The base is torn down last, the reverse
        // of `SetUp`.
        testenv::await(DialogLayer::dismissAll(false));
        advance(0);
        FileDialogService::setInstance(nullptr);
        window.reset();
        CircleFixture::TearDown();
    }
    void settle()
    {
        // The condition never holds, so each of the six rounds waits out its limit of 15 before
        // `advance(0)` runs what has become due. Taking turns lets chains that need both kinds of
        // waiting get to their end.
        for (int i = 0; i < 6; ++i) testenv::waitUntil([] { return false; }, 15), advance(0);
    }
    QStringList shownToasts()
    {
        // Moves time on by 12000 in four steps, so toasts that have not been built yet get their
        // turn. The list is never cleared: it holds all toasts since `SetUp`, in the order they
        // were built.
        for (int i = 0; i < 4; ++i) advance(3000), settle();
        return toasts;
    }
    int requestsFor(const QString &path) const
    {
        // Each comparison adds 0 or 1. Only the path counts, not the method or the reply, so
        // refused requests are included.
        int n = 0;
        for (const fake::Request &r : service->requests()) n += r.path == path;
        return n;
    }
    CirclePostShareDialogContent *dialog()
    {
        // Null when the share dialog is not open or the content under its tag has another type, so
        // tests check it before use.
        return dynamic_cast<CirclePostShareDialogContent *>(
            DialogLayer::find(QString::fromLatin1(CirclePostShareDialog::kTag)).content());
    }
    QString address(const char *path) const { return service->baseUrl() + QString::fromLatin1(path); }
    // Returns the same post object that the dialog works on, which lets a test see the dialog
    // change `shareCount`. By the time it returns, time has moved by 400 and pending work has had
    // its turns.
    std::shared_ptr<CirclePostEntity> openShare(const J &json, std::function<void()> onShared = {})
    {
        auto post = std::make_shared<CirclePostEntity>(sharePost(json));
        finishVoid(CirclePostShareDialog::show(post, std::move(onShared)));
        advance(400);
        settle();
        return post;
    }

    std::unique_ptr<QWidget> window;
    DialogLayerHost *layer = nullptr;
    std::shared_ptr<SavingShareDialogs> dialogs;
    QStringList toasts;
};

TEST_F(CircleShareTest, TheHeroIsTheFirstPictureThatLoadsAndUnavailableOnesLeaveTheCache)
{
    // The unavailable picture was seen before: it is in the cache until the poster drops it.
    finish(ImageCacheUtil::getBytes(address("/img/gone.png")));
    // The starting count. A second fetch of the same address adds a request only if the picture is
    // no longer cached.
    ASSERT_EQ(requestsFor(QStringLiteral("/img/gone.png")), 1);
    // The pictures are tried in list order: the first is marked unavailable, the second answers
    // 403, and the third is the first that can be used.
    const J post{{"id", 41},
                 {"title", "春天"},
                 {"author", {{"id", 9}, {"nick", "青山"}, {"avatar", address("/img/avatar.png").toStdString()}}},
                 {"imageList",
                  J::array({J{{"qiniuKey", address("/img/gone.png").toStdString()}, {"imageAvailable", false}},
                            J{{"qiniuKey", address("/img/refused.png").toStdString()}},
                            J{{"qiniuKey", address("/img/wide.png").toStdString()}}})}};
    const QString path = finish(Poster::generate(sharePost(post)));
    QImage image;
    ASSERT_TRUE(image.load(path));
    // The 800 by 800 picture would have given a height of 1080, so 980 also shows that the
    // unavailable one was passed over.
    EXPECT_EQ(image.size(), QSize(1080, 980)) << "the wide picture is the hero";
    EXPECT_TRUE(path.contains(QStringLiteral("/circle_share/circle-post-41-"))) << path.toStdString();
    // The middle of the 1080 by 620 band, where the picture is drawn.
    EXPECT_TRUE(near(image.pixel(540, 310), qRgb(30, 120, 200), 6)) << "the hero";
    // 620 is the band's height, so this is 88 px into the lower part, the row where the drawing
    // test finds the disc with the initial. Here the avatar fills it.
    EXPECT_TRUE(near(image.pixel(108, 620 + 88), qRgb(240, 160, 40), 6)) << "the avatar";
    EXPECT_EQ(requestsFor(QStringLiteral("/img/refused.png")), 1);
    finish(ImageCacheUtil::getBytes(address("/img/gone.png")));
    // Had the poster left the cached bytes alone, this fetch would have been served from the cache
    // and the count would still be 1.
    EXPECT_EQ(requestsFor(QStringLiteral("/img/gone.png")), 2) << "the unavailable picture left the cache";

    // Only unavailable or failing pictures: the banner.
    const J none{{"id", 42}, {"imageList", J::array({J{{"qiniuKey", address("/img/refused.png").toStdString()}}})},
                 {"coverImage", address("/img/wide.png").toStdString()}, {"coverImageAvailable", false}};
    // The cover points to a picture that loaded above, so only its false flag keeps it out. With
    // the sole listed picture refused, the height is the 920 of a poster without a hero.
    QImage banner;
    ASSERT_TRUE(banner.load(finish(Poster::generate(sharePost(none)))));
    EXPECT_EQ(banner.size(), QSize(1080, 920));
}

TEST_F(CircleShareTest, CopyingCountsAShareOnlyWhenTheServiceDid)
{
    // The first two answers carry true and false; the third request finds the list empty and gets
    // the error envelope.
    QList<J> replies{J(true), J(false)};
    int shareRequests = 0;
    service->route("POST", "/app/circle/post/41/share", [&](const fake::Request &) {
        const J data = replies.isEmpty() ? J(nullptr) : replies.takeFirst();
        ++shareRequests;
        return shareRequests == 3 ? fake::Reply::envelope(500, QStringLiteral("分享太频繁"))
                                  : fake::Reply::envelope(200, QStringLiteral("ok"), data);
    });
    int shared = 0;
    const auto post = openShare(J{{"id", 41}, {"title", "春天"}, {"shareCount", 4}}, [&shared] { ++shared; });
    ASSERT_NE(dialog(), nullptr);
    auto *copy = dialog()->findChild<QAbstractButton *>(QStringLiteral("circleShareCopy"));
    ASSERT_NE(copy, nullptr);

    copy->click();
    // The request is counted before its reply has been handled, so the wait also covers the
    // callback; checking `shareCount` right after the request could come too early.
    ASSERT_TRUE(until([&] { return shareRequests == 1 && shared == 1; }));
    EXPECT_EQ(post->shareCount, 5);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), CirclePostShareDialog::shareText(*post));
    EXPECT_TRUE(QGuiApplication::clipboard()->text().endsWith(QStringLiteral("https://dl.example.com/app")));

    copy->click(); // data false: nothing
    ASSERT_TRUE(until([&] { return shareRequests == 2; }));
    // The counter only shows that the request arrived. The reply needs time to be handled before
    // "nothing changed" means anything.
    settle();
    EXPECT_EQ(post->shareCount, 5);
    EXPECT_EQ(shared, 1);

    copy->click(); // refused: the reply's message
    ASSERT_TRUE(until([&] { return shareRequests == 3; }));
    // Each click copies and says so whatever the service answers. The false reply adds no toast
    // and the refused one adds its own message, which makes four.
    EXPECT_EQ(shownToasts(), (QStringList{"已复制分享文案", "已复制分享文案", "已复制分享文案", "分享太频繁"}));
    EXPECT_EQ(post->shareCount, 5);
    EXPECT_EQ(shared, 1);
}

TEST_F(CircleShareTest, APostWithoutIdIsCopiedWithoutARequestAndSavingKeepsTheTargetWholeOrUntouched)
{
    openShare(J{{"title", "无编号"}});
    ASSERT_NE(dialog(), nullptr);
    // Taken after the dialog has opened, so requests made while opening it don't count against the
    // click.
    const int before = int(service->requests().size());
    dialog()->findChild<QAbstractButton *>(QStringLiteral("circleShareCopy"))->click();
    settle();
    EXPECT_EQ(int(service->requests().size()), before);

    QTemporaryDir dir;
    auto *save = dialog()->findChild<QAbstractButton *>(QStringLiteral("circleShareSave"));
    // Cancelled: nothing.
    dialogs->answer.reset();
    save->click();
    settle();
    // The name was recorded although the answer was empty, so the dialog was asked and the cancel
    // came after that.
    EXPECT_TRUE(dialogs->suggested.startsWith(QStringLiteral("circle-post-")));
    EXPECT_TRUE(dialogs->suggested.endsWith(QStringLiteral(".png")));
    // A folder where the file should go: "保存失败".
    dialogs->answer = dir.path();
    save->click();
    settle();
    // A file: the poster's bytes.
    const QString target = dir.filePath(QStringLiteral("poster.png"));
    dialogs->answer = target;
    save->click();
    settle();
    QFile saved(target);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    QFile poster(dialog()->posterPath());
    ASSERT_TRUE(poster.open(QIODevice::ReadOnly));
    // Equal bytes, not just equal pixels: the poster file is copied as it is and not encoded
    // again.
    EXPECT_EQ(saved.readAll(), poster.readAll());
    // One toast for the copy, one for the folder and one for the file. The cancelled save adds
    // none.
    EXPECT_EQ(shownToasts(), (QStringList{"已复制分享文案", "保存失败", "保存成功"}));
}

TEST_F(CircleShareTest, APosterThatCannotBeWrittenSaysSoAndOpensNothing)
{
    // A file where the poster folder should be.
    const QString folder = FileUtil::absolutePathFromSandBox(QStringLiteral("circle_share"), DirectoryType::temporary);
    // `absolutePath()` of the folder's path is its parent, which must exist for the blocking file
    // to be created. The folder itself may remain from an earlier poster and has to go first,
    // since a file can't take the name of an existing folder.
    QDir().mkpath(QFileInfo(folder).absolutePath());
    QDir(folder).removeRecursively();
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    openShare(J{{"id", 41}, {"title", "春天"}});
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_EQ(shownToasts(), QStringList{"生成分享图片失败"});
    // The path is shared by the tests of this process, so the blocking file is removed to let
    // later posters create their folder.
    QFile::remove(folder);
}

// The post detail's "分享" reaches the share dialog.
TEST_F(CircleShareTest, TheDetailsShareActionOpensTheShareDialog)
{
    CirclePostDetailActions actions;
    actions.sharePost(sharePost(J{{"id", 41}, {"title", "春天"}}), [] {});
    // The call above is not awaited, so the test polls until the dialog shows up.
    ASSERT_TRUE(until([&] { return dialog() != nullptr; }));
    EXPECT_TRUE(QFile::exists(dialog()->posterPath()));
}

// Takes the dialog's picture in both themes; the one thing it asserts is that the dialog opens.
TEST_F(CircleShareTest, Screens)
{
    for (const bool dark : {false, true}) {
        // The switch is a toggle, so it is called only when the current mode differs from the
        // wanted one.
        if (ThemeUtil::isDarkMode() != dark) testenv::await(ThemeUtil::switchThemeMode());
        ThemeUtil::applyTheme();
        openShare(J{{"id", 41},
                    {"title", "春天来了，我的新书开更"},
                    {"summary", "第一章已经发布，欢迎大家来看看，提提意见。"},
                    {"author", {{"id", 9}, {"nick", "青山"}}}});
        ASSERT_NE(dialog(), nullptr);
        const QString name = QStringLiteral("/circle_share_dialog_") + (dark ? "dark" : "light") + QStringLiteral(".png");
        window->grab().toImage().save(QStringLiteral(SORV_SHOTS_DIR) + name);
        // The first dialog must be gone before the next pass, or `dialog()` and the grab could
        // pick up the one in the old theme.
        testenv::await(DialogLayer::dismissAll(false));
        advance(400);
    }
    // The theme outlives this test, so it goes back to light for those that follow.
    if (ThemeUtil::isDarkMode()) testenv::await(ThemeUtil::switchThemeMode());
}

} // namespace
} // namespace circletest
