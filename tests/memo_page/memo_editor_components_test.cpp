// The memo screens' shared pieces, offscreen on the guest's real database file: the
// thumbnail's choice of picture, the toolbar strip's arrows and the read-only viewer's
// rebuilds.

#include "await.h"
#include "virtual_time.h"

#include "core/json/json.h"
#include "data/local/mapper/tb_memo_asset.h"
#include "data/local/writer_session.h"
#include "data/memo/memo_image_reference_util.h"
#include "data/memo/memo_image_util.h"
#include "fake_service/fake_service.h"
#include "images/image_fixtures.h"
#include "utils/file_util.h"
#include "pages/memo/memo_editor_components.h"
#include "utils/hive_util.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

QString memoComponentsBody(const QStringList &imageValues)
{
    core::Json delta = core::Json::array();
    delta.push_back(core::Json{{"insert", "开头\n"}});
    for (const QString &value : imageValues) {
        delta.push_back(core::Json{{"insert", core::Json{{"image", value.toStdString()}}}});
        delta.push_back(core::Json{{"insert", "\n"}});
    }
    return QString::fromStdString(delta.dump());
}

class MemoEditorComponentsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vt = testenv::VirtualTime::install();
        testenv::await(HiveUtil::init());
    }
    void TearDown() override { vt->runPending(); }

    bool pump(const std::function<bool()> &done, int limitMs = 5000)
    {
        QDeadlineTimer deadline(limitMs);
        while (!done()) {
            if (deadline.hasExpired()) return false;
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
            vt->advance(16);
        }
        return true;
    }
    static void addAsset(const QString &id, const QString &noteId, qint64 expunged)
    {
        MemoAssetEntity asset;
        asset.id = id;
        asset.noteId = noteId;
        asset.localPath = QStringLiteral("memo/") + noteId + QLatin1Char('/') + id + QStringLiteral(".png");
        testenv::await(TBMemoAsset(WriterSession::unscoped()).createMemoAsset(asset));
        testenv::await(TBBase(WriterSession::unscoped())
                           .rawUpdate(QStringLiteral("UPDATE memo_asset SET expunged=? WHERE id=?"),
                                      core::sqlArgs(expunged, id)));
    }

    std::shared_ptr<testenv::VirtualTime> vt;
};

TEST_F(MemoEditorComponentsTest, TheThumbnailShowsTheFirstPictureThatCanBeShown)
{
    addAsset(QStringLiteral("gone"), QStringLiteral("n1"), 1);
    addAsset(QStringLiteral("kept"), QStringLiteral("n1"), 0);
    addAsset(QStringLiteral("foreign"), QStringLiteral("n2"), 0);
    const QString plain = QStringLiteral("https://img.example.com/a.png");
    struct Case {
        const char *name;
        QString body;
        std::optional<QString> expected; // an asset id or a plain value; none: the placeholder
    };
    const Case cases[] = {
        {"a deleted image, then a plain one", memoComponentsBody({QStringLiteral("memo-image://gone"), plain}), plain},
        {"only deleted images", memoComponentsBody({QStringLiteral("memo-image://gone")}), std::nullopt},
        {"another note's image, then its own",
         memoComponentsBody({QStringLiteral("memo-image://foreign"), QStringLiteral("memo-image://kept")}),
         QStringLiteral("kept")},
        {"no image", memoComponentsBody({}), std::nullopt},
        {"an unreadable body", QStringLiteral("[{\"insert\": broken"), std::nullopt},
    };
    MemoThumbnail thumbnail;
    thumbnail.resize(80, 80);
    thumbnail.show();
    qint64 token = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int before = thumbnail.lookups();
        thumbnail.setNote(QStringLiteral("n1"), c.body, ++token);
        ASSERT_TRUE(pump([&] { return thumbnail.lookups() == before + 1; }));
        if (!c.expected) {
            EXPECT_FALSE(thumbnail.source().has_value());
            continue;
        }
        ASSERT_TRUE(thumbnail.source().has_value());
        const MemoThumbnailSource &source = *thumbnail.source();
        if (const auto *asset = std::get_if<MemoAssetEntity>(&source)) {
            EXPECT_EQ(asset->id, *c.expected);
        } else {
            EXPECT_EQ(std::get<QString>(source), *c.expected);
        }
    }

    // Same inputs: nothing is looked up again; a new refresh token looks again.
    const int settled = thumbnail.lookups();
    thumbnail.setNote(QStringLiteral("n1"), cases[0].body, 42);
    ASSERT_TRUE(pump([&] { return thumbnail.lookups() == settled + 1; }));
    thumbnail.setNote(QStringLiteral("n1"), cases[0].body, 42);
    pump([] { return false; }, 100);
    EXPECT_EQ(thumbnail.lookups(), settled + 1);
}

TEST_F(MemoEditorComponentsTest, TheToolbarArrowsShowOnlyWhereTheStripCanScroll)
{
    QWidget window;
    window.resize(600, 52);
    MemoToolbarStrip strip(&window);
    for (int i = 0; i < 8; ++i) {
        auto *button = new QPushButton(QStringLiteral("按钮%1").arg(i));
        button->setFixedWidth(60);
        strip.addItem(button);
    }
    strip.setGeometry(0, 0, 600, 52);
    window.show();
    ASSERT_TRUE(pump([&] { return strip.arrowUpdates() > 0 && !strip.scrollArea()->horizontalScrollBar()->maximum(); }));
    pump([] { return false; }, 100);
    EXPECT_FALSE(strip.canScrollLeft());
    EXPECT_FALSE(strip.canScrollRight());
    EXPECT_FALSE(strip.leftArrow()->isVisible());
    EXPECT_FALSE(strip.rightArrow()->isVisible());

    strip.setGeometry(0, 0, 200, 52);
    ASSERT_TRUE(pump([&] { return strip.canScrollRight(); }));
    EXPECT_FALSE(strip.canScrollLeft());
    EXPECT_TRUE(strip.rightArrow()->isVisible());

    // Scrolled fully right: only the left arrow. Many scroll steps before one frame make
    // one update.
    QScrollBar *bar = strip.scrollArea()->horizontalScrollBar();
    const int updates = strip.arrowUpdates();
    for (int step = bar->value(); step <= bar->maximum(); step += 5) bar->setValue(step);
    bar->setValue(bar->maximum());
    QCoreApplication::processEvents();
    EXPECT_EQ(strip.arrowUpdates(), updates + 1);
    ASSERT_TRUE(pump([&] { return strip.canScrollLeft() && !strip.canScrollRight(); }));
    pump([] { return false; }, 100);
    bar->setValue(bar->maximum());
    pump([] { return false; }, 100);
    EXPECT_TRUE(strip.leftArrow()->isVisible());
    EXPECT_FALSE(strip.rightArrow()->isVisible());
    EXPECT_EQ(bar->value(), bar->maximum());
}

TEST_F(MemoEditorComponentsTest, TheViewerIsRebuiltOnlyForAnotherNoteOrBody)
{
    MemoReadonlyViewer viewer;
    viewer.resize(400, 300);
    viewer.show();
    MemoNoteEntity note;
    note.id = QStringLiteral("n1");
    note.contentDelta = memoComponentsBody({});
    viewer.setNote(note);
    EXPECT_EQ(viewer.rebuilds(), 1);
    EXPECT_TRUE(viewer.controller()->isReadOnly());
    EXPECT_EQ(viewer.controller()->plainText().trimmed(), QStringLiteral("开头"));

    note.title = QStringLiteral("另一个标题"); // neither the id nor the body
    viewer.setNote(note);
    EXPECT_EQ(viewer.rebuilds(), 1);

    struct Case {
        const char *name;
        QString id;
        QString body;
        QString text;
    };
    const Case cases[] = {
        {"another body", QStringLiteral("n1"), QStringLiteral(R"([{"insert":"第二版\n"}])"), QStringLiteral("第二版")},
        {"another note", QStringLiteral("n2"), QStringLiteral(R"([{"insert":"第二版\n"}])"), QStringLiteral("第二版")},
        {"not JSON", QStringLiteral("n2"), QStringLiteral("[{\"insert\": oops"), QString()},
        {"not a list", QStringLiteral("n2"), QStringLiteral(R"({"insert":"x"})"), QString()},
        {"blank", QStringLiteral("n2"), QStringLiteral("   "), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int before = viewer.rebuilds();
        viewer.viewer()->verticalScrollBar()->setValue(viewer.viewer()->verticalScrollBar()->maximum());
        note.id = c.id;
        note.contentDelta = c.body;
        viewer.setNote(note);
        EXPECT_EQ(viewer.rebuilds(), before + 1);
        EXPECT_EQ(viewer.controller()->plainText().trimmed(), c.text);
        EXPECT_EQ(viewer.viewer()->verticalScrollBar()->value(), 0);
    }
}

TEST_F(MemoEditorComponentsTest, NoteImagesTakeTheirStoredSizeAndOthersAPlaceholder)
{
    MemoAssetEntity wide;
    wide.id = QStringLiteral("wide");
    wide.noteId = QStringLiteral("n1");
    wide.width = 800;
    wide.height = 400;
    MemoAssetEntity unsized = wide;
    unsized.id = QStringLiteral("unsized");
    unsized.width = 0;
    MemoAssetEntity erased = wide;
    erased.id = QStringLiteral("erased");
    erased.expunged = 1;
    MemoAssetEntity tall = wide;
    tall.id = QStringLiteral("tall");
    tall.width = 400;
    tall.height = 2000;
    const MemoImageEmbedBuilder builder({wide, unsized, erased, tall});
    // The grey box across the line; a frame adds 8 above and below.
    const double box = MemoImageEmbedBuilder::kPlaceholderHeight;
    const double margins = 2 * MemoImageEmbedBuilder::kFrameMargin;
    struct Case {
        const char *name;
        QString value;
        double lineWidth;
        QSizeF size;
    };
    const Case cases[] = {
        {"held to the line, ratio kept", QStringLiteral("memo-image://wide"), 600, QSizeF(600, 300 + margins)},
        {"at its stored size", QStringLiteral("memo-image://wide"), 1000, QSizeF(800, 400 + margins)},
        {"spaces around the value", QStringLiteral("  memo-image://wide "), 1000, QSizeF(800, 400 + margins)},
        {"at most 620 high", QStringLiteral("memo-image://tall"), 1000, QSizeF(124, 620 + margins)},
        {"no stored size, no file yet", QStringLiteral("memo-image://unsized"), 1000, QSizeF(1000, box + margins)},
        {"an erased image", QStringLiteral("memo-image://erased"), 1000, QSizeF(1000, box)},
        {"not the note's", QStringLiteral("memo-image://other"), 1000, QSizeF(1000, box)},
        {"an empty id", QStringLiteral("memo-image://  "), 1000, QSizeF(1000, box)},
        {"a web address, not loaded yet", QStringLiteral("https://img.example.com/a.png"), 1000,
         QSizeF(1000, box + margins)},
        {"a local file address", QStringLiteral("file:///etc/passwd"), 1000, QSizeF(1000, box)},
        {"a narrow line", QStringLiteral("memo-image://other"), 100, QSizeF(100, box)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RichTextEmbedContext context;
        context.embed.type = QStringLiteral("image");
        context.embed.value = core::Json(c.value.toStdString());
        EXPECT_EQ(builder.size(context, c.lineWidth), c.size);
    }
}

TEST_F(MemoEditorComponentsTest, AStoredPictureIsReadOnceAndShown)
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("pic.png")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(imagefixtures::png(120, 60));
    file.close();
    const MemoAssetEntity asset = testenv::await(MemoImageUtil::savePickedImage(file.fileName(), QStringLiteral("n1")));
    MemoAssetEntity moved = asset;
    moved.id = QStringLiteral("elsewhere");
    moved.localPath = QStringLiteral("../") + asset.localPath; // not where this machine keeps it
    const MemoImageEmbedBuilder builder({asset, moved});

    int updates = 0;
    RichTextEmbedContext context;
    context.embed.type = QStringLiteral("image");
    context.embed.value = core::Json(MemoImageReferenceUtil::imageValue(asset.id).toStdString());
    context.update = [&updates] { ++updates; };
    QImage canvas(300, 200, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&canvas);
        builder.paint(painter, QRectF(0, 0, 120, 60), context);
        builder.paint(painter, QRectF(0, 0, 120, 60), context); // one read for both
    }
    EXPECT_EQ(updates, 0) << "never laid out again inside a paint";
    ASSERT_TRUE(pump([&] { return !builder.picture(asset.id).isNull() && updates > 0; }));
    pump([] { return false; }, 100);
    // Each paint that found the picture missing waits for it (the second may find it read).
    EXPECT_GE(updates, 1);
    EXPECT_LE(updates, 2);
    EXPECT_EQ(builder.picture(asset.id).width(), 120);
    const int settled = updates;
    {
        QPainter painter(&canvas);
        builder.paint(painter, QRectF(0, 0, 120, 60), context);
    }
    pump([] { return false; }, 100);
    EXPECT_EQ(updates, settled) << "a shown picture is not read again";

    context.embed.value = core::Json(MemoImageReferenceUtil::imageValue(moved.id).toStdString());
    {
        QPainter painter(&canvas);
        builder.paint(painter, QRectF(0, 0, 120, 60), context);
    }
    pump([] { return false; }, 100);
    EXPECT_TRUE(builder.picture(moved.id).isNull()) << "a path outside the note's own place is never read";
}

TEST_F(MemoEditorComponentsTest, AMissingFileShowsTheUploadedCopyAndPreviewsPickTheirSource)
{
    fake::Service service;
    service.route("GET", "/img/copy.png", fake::Reply::bytes(200, imagefixtures::png(90, 30), "image/png"));
    service.route("GET", "/img/denied.png", fake::Reply::text(403, QStringLiteral("forbidden")));
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("pic.png")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(imagefixtures::png(120, 60));
    file.close();
    MemoAssetEntity asset = testenv::await(MemoImageUtil::savePickedImage(file.fileName(), QStringLiteral("n1")));
    asset.qiniuKey = service.baseUrl() + QStringLiteral("/img/copy.png");
    const QString stored = testenv::await(FileUtil::getAbsolutePathFromSandBox(asset.localPath));
    ASSERT_TRUE(QFile::rename(stored, stored + QStringLiteral(".away")));

    QList<DesktopImagePreviewItem> previews;
    const auto contextFor = [](const QString &value) {
        RichTextEmbedContext context;
        context.embed.type = QStringLiteral("image");
        context.embed.value = core::Json(value.toStdString());
        context.update = [] {};
        return context;
    };
    QImage canvas(400, 300, QImage::Format_ARGB32_Premultiplied);
    const auto paintOnce = [&canvas](const MemoImageEmbedBuilder &builder, const RichTextEmbedContext &context) {
        QPainter painter(&canvas);
        builder.paint(painter, QRectF(0, 0, 120, 76), context);
    };

    {
        SCOPED_TRACE("uploaded, file missing");
        MemoImageEmbedBuilder builder({asset});
        builder.setPreviewOpener([&previews](const DesktopImagePreviewItem &item) { previews << item; });
        const RichTextEmbedContext context = contextFor(MemoImageReferenceUtil::imageValue(asset.id));
        paintOnce(builder, context);
        ASSERT_TRUE(pump([&] {
            paintOnce(builder, context);
            return !builder.viewFor(context).image.isNull();
        }));
        const MemoImageEmbedBuilder::View view = builder.viewFor(context);
        EXPECT_EQ(view.shown, MemoImageEmbedBuilder::Shown::network);
        EXPECT_EQ(view.image.width(), 90);
        EXPECT_EQ(builder.size(context, 1000), QSizeF(120, 60 + 16)) << "the record's ratio";
        ASSERT_TRUE(builder.click(context, QPointF(5, 5)));
        ASSERT_EQ(previews.size(), 1);
        EXPECT_EQ(previews[0].key, asset.qiniuKey);
        EXPECT_FALSE(previews[0].file.has_value());
        EXPECT_EQ(previews[0].name, std::optional<QString>(asset.id));
        EXPECT_EQ(previews[0].width, std::optional<int>(120));
    }
    ASSERT_TRUE(QFile::rename(stored + QStringLiteral(".away"), stored));
    {
        SCOPED_TRACE("the file is back: the next build shows it");
        MemoImageEmbedBuilder builder({asset});
        builder.setPreviewOpener([&previews](const DesktopImagePreviewItem &item) { previews << item; });
        const RichTextEmbedContext context = contextFor(MemoImageReferenceUtil::imageValue(asset.id));
        paintOnce(builder, context);
        ASSERT_TRUE(pump([&] { return builder.viewFor(context).shown == MemoImageEmbedBuilder::Shown::file; }));
        ASSERT_TRUE(builder.click(context, QPointF(5, 5)));
        ASSERT_EQ(previews.size(), 2);
        EXPECT_EQ(previews[1].file, std::optional<QString>(stored));
        EXPECT_TRUE(previews[1].key.isEmpty());
        EXPECT_EQ(previews[1].name, std::optional<QString>(asset.id));
    }
    {
        SCOPED_TRACE("addresses");
        MemoAssetEntity outside = asset;
        outside.id = QStringLiteral("outside");
        outside.localPath = QStringLiteral("../x");
        outside.qiniuKey.clear();
        MemoImageEmbedBuilder builder({outside});
        builder.setPreviewOpener([&previews](const DesktopImagePreviewItem &item) { previews << item; });
        const int before = int(previews.size());

        const RichTextEmbedContext full = contextFor(service.baseUrl() + QStringLiteral("/img/copy.png"));
        ASSERT_TRUE(builder.click(full, QPointF()));
        ASSERT_EQ(previews.size(), before + 1);
        EXPECT_EQ(previews.last().key, service.baseUrl() + QStringLiteral("/img/copy.png"));
        EXPECT_EQ(previews.last().name, std::nullopt) << "a full address has no item name";
        EXPECT_EQ(previews.last().width, std::nullopt);

        const RichTextEmbedContext denied = contextFor(service.baseUrl() + QStringLiteral("/img/denied.png"));
        paintOnce(builder, denied);
        ASSERT_TRUE(pump([&] { return !builder.viewFor(denied).stateText.isEmpty(); }));
        EXPECT_EQ(builder.viewFor(denied).stateText, QStringLiteral("图片不可访问"));

        struct Case {
            const char *name;
            QString value;
            MemoImageEmbedBuilder::Shown shown;
        };
        const Case unsafe[] = {
            {"a file address", QStringLiteral("file:///etc/passwd"), MemoImageEmbedBuilder::Shown::placeholder},
            {"a resource address", QStringLiteral("qrc:/assets/svgs/memo.svg"), MemoImageEmbedBuilder::Shown::placeholder},
            {"an empty id", QStringLiteral("memo-image://   "), MemoImageEmbedBuilder::Shown::placeholder},
            {"a path outside the sandbox", QStringLiteral("memo-image://outside"),
             MemoImageEmbedBuilder::Shown::framedPlaceholder},
        };
        for (const Case &c : unsafe) {
            SCOPED_TRACE(c.name);
            const RichTextEmbedContext context = contextFor(c.value);
            paintOnce(builder, context);
            pump([] { return false; }, 50);
            EXPECT_EQ(builder.viewFor(context).shown, c.shown);
            EXPECT_FALSE(builder.click(context, QPointF())) << "nothing to preview";
        }
        EXPECT_TRUE(builder.picture(QStringLiteral("outside")).isNull()) << "nothing was read";
        EXPECT_EQ(previews.size(), before + 1);
    }
}

} // namespace
