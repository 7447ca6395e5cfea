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
#include "pages/memo/memo_editor_settings.h"
#include "utils/file_util.h"
#include "utils/theme_util.h"
#include "pages/memo/memo_editor_components.h"
#include "utils/hive_util.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QVBoxLayout>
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

// Each image is an embed followed by its own line feed, so it stands alone on a line. An empty
// list still gives a readable body with the opening text and no picture.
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

// Runs each test on a virtual clock while Qt's event loop turns in real time. Widgets and file
// reads finish over several turns, so the tests state a condition and let pump drive both clocks
// until it holds.
class MemoEditorComponentsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The clock goes in before HiveUtil::init, so the set-up runs under virtual time as well.
        vt = testenv::VirtualTime::install();
        testenv::await(HiveUtil::init());
    }
    // The test body's locals are already destroyed here, so work still pending on the clock must
    // not depend on the widgets of the test.
    void TearDown() override { vt->runPending(); }

    // The two times differ: limitMs is real time, stepMs is what the virtual clock gains per turn.
    // The condition is tested before the deadline, so one that already holds costs no turn and one
    // met in the last turn still succeeds. With a condition that is never true the call becomes a
    // plain wait, used below to let things settle or to show that nothing more happens; its false
    // result is then ignored.
    bool pump(const std::function<bool()> &done, int limitMs = 5000, int stepMs = 16)
    {
        QDeadlineTimer deadline(limitMs);
        while (!done()) {
            if (deadline.hasExpired()) return false;
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
            vt->advance(stepMs);
        }
        return true;
    }
    // While a reply travels from the loopback service virtual time stands: moved 16 ms a
    // turn, a loaded machine's few real seconds would run out the download's time-outs.
    bool answered(const std::function<bool()> &done) { return pump(done, 20000, 0); }
    // Writes a record but no picture file. The expunged mark is set by a second statement, so the
    // row ends up with it whatever the insert stored. For "gone" in "n1" the path is
    // memo/n1/gone.png.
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

    // Held for the whole test: pump advances it and TearDown drains it.
    std::shared_ptr<testenv::VirtualTime> vt;
};

// The choice of picture is made after setNote returns, so each case waits for the lookup counter
// before it reads the source.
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
    // The body's order decides, but a reference counts only if its record belongs to the note and
    // is not expunged. In the first case "gone" is skipped and the plain address is taken; in the
    // third "foreign" belongs to n2, so "kept" is taken. With no candidate left, or a body that
    // cannot be parsed, there is no source.
    const Case cases[] = {
        {"a deleted image, then a plain one", memoComponentsBody({QStringLiteral("memo-image://gone"), plain}), plain},
        {"only deleted images", memoComponentsBody({QStringLiteral("memo-image://gone")}), std::nullopt},
        {"another note's image, then its own",
         memoComponentsBody({QStringLiteral("memo-image://foreign"), QStringLiteral("memo-image://kept")}),
         QStringLiteral("kept")},
        {"no image", memoComponentsBody({}), std::nullopt},
        {"an unreadable body", QStringLiteral("[{\"insert\": broken"), std::nullopt},
    };
    // One thumbnail serves all the cases, so an earlier result must also be dropped: the first
    // case leaves an address, and the second expects none.
    MemoThumbnail thumbnail;
    thumbnail.resize(80, 80);
    thumbnail.show();
    qint64 token = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int before = thumbnail.lookups();
        thumbnail.setNote(QStringLiteral("n1"), c.body, ++token);
        // Waits for exactly one more lookup; until then source() may still hold the previous
        // case's answer.
        ASSERT_TRUE(pump([&] { return thumbnail.lookups() == before + 1; }));
        if (!c.expected) {
            EXPECT_FALSE(thumbnail.source().has_value());
            continue;
        }
        ASSERT_TRUE(thumbnail.source().has_value());
        const MemoThumbnailSource &source = *thumbnail.source();
        // The source is either a note's own image record, compared by id, or a plain address,
        // compared as text.
        if (const auto *asset = std::get_if<MemoAssetEntity>(&source)) {
            EXPECT_EQ(asset->id, *c.expected);
        } else {
            EXPECT_EQ(std::get<QString>(source), *c.expected);
        }
    }

    // Same inputs: nothing is looked up again; a new refresh token looks again.
    const int settled = thumbnail.lookups();
    // The cases used tokens 1 to 5, so 42 is new and starts a lookup. The second call repeats
    // note, body and token, and must start none.
    thumbnail.setNote(QStringLiteral("n1"), cases[0].body, 42);
    ASSERT_TRUE(pump([&] { return thumbnail.lookups() == settled + 1; }));
    thumbnail.setNote(QStringLiteral("n1"), cases[0].body, 42);
    // A lookup that does not happen cannot be waited for, so the loop runs for a while before the
    // count is compared.
    pump([] { return false; }, 100);
    EXPECT_EQ(thumbnail.lookups(), settled + 1);
}

// Eight buttons of 60 take 480 plus any spacing: they fit a strip 600 wide and overflow one 200
// wide.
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
    // Both parts are needed: a zero maximum alone could be the state before the first layout, and
    // the checks below would then pass without the arrows having been worked out.
    ASSERT_TRUE(pump([&] { return strip.arrowUpdates() > 0 && !strip.scrollArea()->horizontalScrollBar()->maximum(); }));
    pump([] { return false; }, 100);
    EXPECT_FALSE(strip.canScrollLeft());
    EXPECT_FALSE(strip.canScrollRight());
    EXPECT_FALSE(strip.leftArrow()->isVisible());
    EXPECT_FALSE(strip.rightArrow()->isVisible());

    // Narrowing the strip leaves it scrolled to its start, so there is something to reach on the
    // right and nothing on the left.
    strip.setGeometry(0, 0, 200, 52);
    ASSERT_TRUE(pump([&] { return strip.canScrollRight(); }));
    EXPECT_FALSE(strip.canScrollLeft());
    EXPECT_TRUE(strip.rightArrow()->isVisible());

    // Scrolled fully right: only the left arrow. Many scroll steps before one frame make
    // one update.
    QScrollBar *bar = strip.scrollArea()->horizontalScrollBar();
    // Taken before the scrolling, so the difference counts just the updates caused by the steps
    // below.
    const int updates = strip.arrowUpdates();
    for (int step = bar->value(); step <= bar->maximum(); step += 5) bar->setValue(step);
    // Steps of 5 can stop short of the end: with a maximum of 283 the last step would be 280.
    bar->setValue(bar->maximum());
    // A single turn, without moving the virtual clock, must deliver the one update that stands for
    // all the steps.
    QCoreApplication::processEvents();
    EXPECT_EQ(strip.arrowUpdates(), updates + 1);
    ASSERT_TRUE(pump([&] { return strip.canScrollLeft() && !strip.canScrollRight(); }));
    pump([] { return false; }, 100);
    // Goes to the end once more after the arrows have changed, in case the scroll range changed
    // with them; the last check wants the bar exactly at its maximum.
    bar->setValue(bar->maximum());
    pump([] { return false; }, 100);
    EXPECT_TRUE(strip.leftArrow()->isVisible());
    EXPECT_FALSE(strip.rightArrow()->isVisible());
    EXPECT_EQ(bar->value(), bar->maximum());
}

// setNote rebuilds before it returns, so the counter and the text are read straight after it,
// without pumping.
TEST_F(MemoEditorComponentsTest, TheViewerIsRebuiltOnlyForAnotherNoteOrBody)
{
    MemoReadonlyViewer viewer;
    viewer.resize(400, 300);
    viewer.show();
    MemoNoteEntity note;
    note.id = QStringLiteral("n1");
    // A body without images, so the viewer's plain text is the opening line; trimming removes its
    // line feed.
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
    // The rows run in order and build on each other. The second keeps the first one's body and
    // changes the id alone; the later ones keep n2 and change the body alone. A body that is
    // broken, not a list or blank still counts as a rebuild and leaves the viewer empty, so the
    // previous note's text does not stay on screen.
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
        // Moves the old content to its end first, because the new content must open at the top.
        viewer.viewer()->verticalScrollBar()->setValue(viewer.viewer()->verticalScrollBar()->maximum());
        note.id = c.id;
        note.contentDelta = c.body;
        viewer.setNote(note);
        EXPECT_EQ(viewer.rebuilds(), before + 1);
        EXPECT_EQ(viewer.controller()->plainText().trimmed(), c.text);
        EXPECT_EQ(viewer.viewer()->verticalScrollBar()->value(), 0);
    }
}

// Sizes come from the records and the line width alone. No paint comes first, so no picture has
// been loaded when the size is asked for.
TEST_F(MemoEditorComponentsTest, NoteImagesTakeTheirStoredSizeAndOthersAPlaceholder)
{
    MemoAssetEntity wide;
    wide.id = QStringLiteral("wide");
    wide.noteId = QStringLiteral("n1");
    wide.width = 800;
    wide.height = 400;
    // The copy keeps its height of 400: one zero dimension is enough for the stored size to be
    // unusable.
    MemoAssetEntity unsized = wide;
    unsized.id = QStringLiteral("unsized");
    unsized.width = 0;
    // Keeps its valid 800 by 400, so the placeholder it gets is due to the expunged mark and not
    // to a lack of size.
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
    // Width is limited first, then height, with the ratio kept. On a line of 600 the wide image
    // scales by 0.75 to 600 by 300; the tall one scales by 620 / 2000 = 0.31 to 124 by 620. Rows
    // with margins are images that can still be shown, so they are framed even while empty; rows
    // without them are refused outright and take the bare box. Both kinds of box span the line.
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

// Painting is what starts a read. The first paints find no picture, the read ends in a later turn
// of the event loop, and the builder then calls update to ask for a new layout.
TEST_F(MemoEditorComponentsTest, AStoredPictureIsReadOnceAndShown)
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("pic.png")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(imagefixtures::png(120, 60));
    file.close();
    // Saves the file as a picture of n1 and returns its record; from here on the test works with
    // that record.
    const MemoAssetEntity asset = testenv::await(MemoImageUtil::savePickedImage(file.fileName(), QStringLiteral("n1")));
    MemoAssetEntity moved = asset;
    // Same file name and size under another id, with a path that climbs out of its folder.
    moved.id = QStringLiteral("elsewhere");
    moved.localPath = QStringLiteral("../") + asset.localPath; // not where this machine keeps it
    const MemoImageEmbedBuilder builder({asset, moved});

    int updates = 0;
    RichTextEmbedContext context;
    context.embed.type = QStringLiteral("image");
    context.embed.value = core::Json(MemoImageReferenceUtil::imageValue(asset.id).toStdString());
    // Stands in for the editor's request for a new layout and counts how often it is made.
    context.update = [&updates] { ++updates; };
    QImage canvas(300, 200, QImage::Format_ARGB32_Premultiplied);
    {
        // The painter lives in its own block, so it has ended before the next one begins; an image
        // accepts one active painter at a time.
        QPainter painter(&canvas);
        builder.paint(painter, QRectF(0, 0, 120, 60), context);
        builder.paint(painter, QRectF(0, 0, 120, 60), context); // one read for both
    }
    EXPECT_EQ(updates, 0) << "never laid out again inside a paint";
    // Waits for the picture and the callback together, since one may come a turn before the other.
    ASSERT_TRUE(pump([&] { return !builder.picture(asset.id).isNull() && updates > 0; }));
    // Gives a second callback time to arrive, so that the bounds below see the final count.
    pump([] { return false; }, 100);
    // Each paint that found the picture missing waits for it (the second may find it read).
    EXPECT_GE(updates, 1);
    EXPECT_LE(updates, 2);
    EXPECT_EQ(builder.picture(asset.id).width(), 120);
    // The baseline for the next paint, which finds the picture in the builder and must add nothing
    // to it.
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
    // A read would finish in a later turn, so the loop runs before the picture is found missing.
    pump([] { return false; }, 100);
    EXPECT_TRUE(builder.picture(moved.id).isNull()) << "a path outside the note's own place is never read";
}

// The order of choice is the local file, then the uploaded copy, then a placeholder, and a click
// previews whichever source is in use. The blocks share one list of previews, so the indexes run
// on from block to block.
TEST_F(MemoEditorComponentsTest, AMissingFileShowsTheUploadedCopyAndPreviewsPickTheirSource)
{
    fake::Service service;
    // The copy is 90 by 30 and the local file 120 by 60, so the width of a shown image tells which
    // of the two it came from.
    service.route("GET", "/img/copy.png", fake::Reply::bytes(200, imagefixtures::png(90, 30), "image/png"));
    service.route("GET", "/img/denied.png", fake::Reply::text(403, QStringLiteral("forbidden")));
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("pic.png")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(imagefixtures::png(120, 60));
    file.close();
    MemoAssetEntity asset = testenv::await(MemoImageUtil::savePickedImage(file.fileName(), QStringLiteral("n1")));
    // A full address on the fake service, so the builder's download goes to the route above.
    asset.qiniuKey = service.baseUrl() + QStringLiteral("/img/copy.png");
    const QString stored = testenv::await(FileUtil::getAbsolutePathFromSandBox(asset.localPath));
    // Renamed and not deleted, so the same file can be put back for the second block while the
    // record keeps its path.
    ASSERT_TRUE(QFile::rename(stored, stored + QStringLiteral(".away")));

    QList<DesktopImagePreviewItem> previews;
    // The update callback does nothing, so no repaint follows by itself; the tests paint again
    // where they need one.
    const auto contextFor = [](const QString &value) {
        RichTextEmbedContext context;
        context.embed.type = QStringLiteral("image");
        context.embed.value = core::Json(value.toStdString());
        context.update = [] {};
        return context;
    };
    QImage canvas(400, 300, QImage::Format_ARGB32_Premultiplied);
    // The area is the picture's 120 by 60 plus 16 for the frame's margins. The painter ends when
    // the call returns, which leaves the canvas free for the next one.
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
        // Paints on every turn, as a screen would after each update, until the downloaded image is
        // there. The virtual clock stands still meanwhile.
        ASSERT_TRUE(answered([&] {
            paintOnce(builder, context);
            return !builder.viewFor(context).image.isNull();
        }));
        const MemoImageEmbedBuilder::View view = builder.viewFor(context);
        EXPECT_EQ(view.shown, MemoImageEmbedBuilder::Shown::network);
        EXPECT_EQ(view.image.width(), 90);
        // The download is 90 by 30, yet the layout keeps the 120 by 60 of the record, so the text
        // around it does not move when the copy arrives.
        EXPECT_EQ(builder.size(context, 1000), QSizeF(120, 60 + 16)) << "the record's ratio";
        ASSERT_TRUE(builder.click(context, QPointF(5, 5)));
        ASSERT_EQ(previews.size(), 1);
        // A preview names one source: the uploaded copy fills key and leaves file unset, and the
        // local file in the next block does the reverse.
        EXPECT_EQ(previews[0].key, asset.qiniuKey);
        EXPECT_FALSE(previews[0].file.has_value());
        EXPECT_EQ(previews[0].name, std::optional<QString>(asset.id));
        EXPECT_EQ(previews[0].width, std::optional<int>(120));
    }
    ASSERT_TRUE(QFile::rename(stored + QStringLiteral(".away"), stored));
    {
        SCOPED_TRACE("the file is back: the next build shows it");
        // A new builder is made because the one above has already settled on the uploaded copy.
        MemoImageEmbedBuilder builder({asset});
        builder.setPreviewOpener([&previews](const DesktopImagePreviewItem &item) { previews << item; });
        const RichTextEmbedContext context = contextFor(MemoImageReferenceUtil::imageValue(asset.id));
        paintOnce(builder, context);
        // A disk read needs no reply from the service, so the plain pump with its moving clock is
        // enough.
        ASSERT_TRUE(pump([&] { return builder.viewFor(context).shown == MemoImageEmbedBuilder::Shown::file; }));
        ASSERT_TRUE(builder.click(context, QPointF(5, 5)));
        ASSERT_EQ(previews.size(), 2);
        EXPECT_EQ(previews[1].file, std::optional<QString>(stored));
        EXPECT_TRUE(previews[1].key.isEmpty());
        EXPECT_EQ(previews[1].name, std::optional<QString>(asset.id));
    }
    {
        SCOPED_TRACE("addresses");
        // A record of the note whose path leaves the sandbox. Its key is cleared, since an
        // uploaded copy could otherwise be shown in place of the file.
        MemoAssetEntity outside = asset;
        outside.id = QStringLiteral("outside");
        outside.localPath = QStringLiteral("../x");
        outside.qiniuKey.clear();
        MemoImageEmbedBuilder builder({outside});
        builder.setPreviewOpener([&previews](const DesktopImagePreviewItem &item) { previews << item; });
        // The list already holds the entries of the earlier blocks, so the checks below count from
        // here.
        const int before = int(previews.size());

        // Clicked before any paint: the address alone is enough to open a preview. There is no
        // record behind it, so name and width stay unset.
        const RichTextEmbedContext full = contextFor(service.baseUrl() + QStringLiteral("/img/copy.png"));
        ASSERT_TRUE(builder.click(full, QPointF()));
        ASSERT_EQ(previews.size(), before + 1);
        EXPECT_EQ(previews.last().key, service.baseUrl() + QStringLiteral("/img/copy.png"));
        EXPECT_EQ(previews.last().name, std::nullopt) << "a full address has no item name";
        EXPECT_EQ(previews.last().width, std::nullopt);

        const RichTextEmbedContext denied = contextFor(service.baseUrl() + QStringLiteral("/img/denied.png"));
        paintOnce(builder, denied);
        // A refused download leaves no image to wait for; the state text is the sign that the
        // reply was handled.
        ASSERT_TRUE(answered([&] { return !builder.viewFor(denied).stateText.isEmpty(); }));
        EXPECT_EQ(builder.viewFor(denied).stateText, QStringLiteral("图片不可访问"));

        struct Case {
            const char *name;
            QString value;
            MemoImageEmbedBuilder::Shown shown;
        };
        // The last value names a record the builder knows, so its box is framed; the others lead
        // to no record and get the bare placeholder.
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
            // Leaves time for a read or download to show itself before the state is checked.
            pump([] { return false; }, 50);
            EXPECT_EQ(builder.viewFor(context).shown, c.shown);
            EXPECT_FALSE(builder.click(context, QPointF())) << "nothing to preview";
        }
        EXPECT_TRUE(builder.picture(QStringLiteral("outside")).isNull()) << "nothing was read";
        // The one entry added in this block is the full address; the four clicks above added
        // nothing.
        EXPECT_EQ(previews.size(), before + 1);
    }
}

// Display settings of their own for a screen: stored in memory, no fonts.
std::shared_ptr<MemoEditorSettings> memoScreenSettings()
{
    // Both callbacks hold this shared string, so it lives as long as the settings keep them, and a
    // saved value can be read back after this function has returned.
    auto stored = std::make_shared<QString>();
    MemoEditorSettings::Dependencies d;
    d.readStored = [stored] { return *stored; };
    // Takes the text by value, so the coroutine owns its copy.
    d.writeStored = [stored](QString json) -> QCoro::Task<> {
        *stored = json;
        co_return;
    };
    // With an empty list and a load that completes at once, the screens do not depend on any font
    // being fetched.
    d.fontList = [] { return QList<DynamicFontEntity>(); };
    d.loadFont = [](DynamicFontEntity) -> QCoro::Task<> { co_return; };
    auto settings = std::make_shared<MemoEditorSettings>(d);
    // Awaited here, so callers get settings that are ready to use.
    testenv::await(settings->initialize());
    return settings;
}

// Puts each kind of line the editor styles into one note, with the images near its end, so a
// single picture shows them all.
QString memoScreenBody(const QStringList &images)
{
    core::Json delta = core::Json::array();
    // Line formats go on the line feed that ends the line, run formats on the text itself. A
    // header line becomes an insert of the text, then an insert of the line feed with attributes
    // {"header": 1}. The defaults are JSON null, which leaves the attributes key out.
    const auto line = [&delta](const std::string &text, core::Json lineAttributes = nullptr,
                               core::Json runAttributes = nullptr) {
        core::Json run{{"insert", text}};
        if (!runAttributes.is_null()) run["attributes"] = runAttributes;
        delta.push_back(run);
        core::Json end{{"insert", "\n"}};
        if (!lineAttributes.is_null()) end["attributes"] = lineAttributes;
        delta.push_back(end);
    };
    line("周末出行计划", core::Json{{"header", 1}});
    line("周六一早出发，先去海边看日出，再去老街吃早饭。记得带上相机和备用电池，天气预报说下午可能有阵雨。");
    line("要带的东西", core::Json{{"header", 2}});
    line("相机与胶卷", core::Json{{"list", "ordered"}}, core::Json{{"size", 18}});
    line("雨伞", core::Json{{"list", "ordered"}});
    line("充电宝", core::Json{{"list", "bullet"}});
    line("旅行的意义不在于目的地，而在于路上的风景。", core::Json{{"blockquote", true}});
    line("open(\"trip.md\")", core::Json{{"code-block", true}});
    for (const QString &image : images) {
        delta.push_back(core::Json{{"insert", core::Json{{"image", image.toStdString()}}}});
        delta.push_back(core::Json{{"insert", "\n"}});
    }
    line("晚上回来整理照片，写一篇游记。");
    return QString::fromStdString(delta.dump());
}

// Screens for a person to look at, in both appearances: build/shots/memo_style_*.png (a
// note at each display scale, a tight and a loose spacing, with its title) and
// build/shots/memo_viewer_images_*.png (the read-only viewer with a stored image, an
// uploaded copy, and placeholders).
TEST_F(MemoEditorComponentsTest, Screens)
{
    fake::Service service;
    // The copy has the same 320 by 120 as the record built below, so it fills the space laid out
    // for it without distortion.
    service.route("GET", "/img/copy.png", fake::Reply::bytes(200, imagefixtures::png(320, 120, 5), "image/png"));
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("sea.png")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(imagefixtures::png(480, 200, 7));
    file.close();
    const MemoAssetEntity stored = testenv::await(MemoImageUtil::savePickedImage(file.fileName(), QStringLiteral("n1")));
    // Built by hand and not saved, so nothing lies at its path and the viewer has to fall back on
    // the uploaded copy.
    MemoAssetEntity uploaded;
    uploaded.id = QStringLiteral("uploaded");
    uploaded.noteId = QStringLiteral("n1");
    uploaded.localPath = QStringLiteral("memo/n1/uploaded.png"); // not on this machine
    uploaded.qiniuKey = service.baseUrl() + QStringLiteral("/img/copy.png");
    uploaded.width = 320;
    uploaded.height = 120;
    // The build must define this macro as a string literal, since QStringLiteral needs one.
    const QString shotsDir = QStringLiteral(SORV_SHOTS_DIR);
    QDir().mkpath(shotsDir);

    for (bool dark : {false, true}) {
        // switchThemeMode toggles, so it is called only when the current mode is the wrong one.
        // The widgets are created after it, inside the loop, because they take their colours when
        // they are built.
        if (ThemeUtil::isDarkMode() != dark) testenv::await(ThemeUtil::switchThemeMode());
        const QString suffix = dark ? QStringLiteral("dark") : QStringLiteral("light");
        // New settings for each appearance, so the second round does not start from the last
        // preferences of the first.
        const auto settings = memoScreenSettings();
        {
            QWidget window;
            window.resize(560, 640);
            QPalette palette = window.palette();
            palette.setColor(QPalette::Window, ThemeUtil::containerColor());
            palette.setColor(QPalette::Base, ThemeUtil::containerColor());
            palette.setColor(QPalette::Text, ThemeUtil::titleColor());
            window.setPalette(palette);
            window.setAutoFillBackground(true);
            auto *column = new QVBoxLayout(&window);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(0);
            auto *title = new QLineEdit(QStringLiteral("周末计划"));
            title->setFrame(false);
            column->addWidget(title);
            // The callback turns the chosen family and margin into the title's look; without a
            // family the interface font stays. Margins are rounded because setTextMargins takes
            // whole pixels.
            new MemoTitleAppearance(title, MemoTitleAppearance::kBaseMargin,
                                    [title](const std::optional<QString> &family, double margin) {
                                        QFont font = ThemeUtil::uiFont(22, QFont::DemiBold);
                                        if (family) font.setFamily(*family);
                                        title->setFont(font);
                                        title->setTextMargins(int(std::lround(margin)), 16, int(std::lround(margin)), 0);
                                    },
                                    settings);
            auto *controller = new RichTextController(&window);
            // Knows just the stored image, the one picture the body loaded below refers to.
            controller->setEmbedBuilders({std::make_shared<MemoImageEmbedBuilder>(QList<MemoAssetEntity>{stored})});
            auto *editor = new MemoRichEditor(controller, settings);
            editor->setFrameShape(QFrame::NoFrame);
            // Adding the editor to the layout gives it the window as parent, which then deletes
            // it.
            column->addWidget(editor, 1);
            ASSERT_TRUE(controller->load(memoScreenBody({MemoImageReferenceUtil::imageValue(stored.id)})));
            window.show();
            // Applies the preferences, waits until the document has content, then lets layout and
            // picture reads settle before the window is grabbed; an earlier grab could miss
            // either.
            const auto shoot = [&](const QString &name, MemoEditorPreferences p) {
                testenv::await(settings->update(p));
                pump([&] { return !editor->controller()->document()->isEmpty(); });
                pump([] { return false; }, 150);
                window.grab().toImage().save(shotsDir + QStringLiteral("/memo_style_") + name + QLatin1Char('_') +
                                             suffix + QStringLiteral(".png"));
            };
            // Matched to displayScaleIndex by position: index 0 is saved as scale_90 and index 4
            // as scale_150, so the order matters.
            const char *scales[] = {"90", "100", "110", "125", "150"};
            for (int i = 0; i < 5; ++i) {
                MemoEditorPreferences p;
                p.displayScaleIndex = i;
                shoot(QStringLiteral("scale_") + QString::fromLatin1(scales[i]), p);
            }
            // Starts from fresh preferences, so the last display scale of the loop above does not
            // carry over into the spacing pictures.
            MemoEditorPreferences tight;
            tight.paragraphSpacingIndex = 1;
            tight.lineHeightIndex = 1;
            tight.letterSpacingIndex = 1;
            tight.horizontalMarginIndex = 0;
            tight.bottomPaddingIndex = 0;
            shoot(QStringLiteral("spacing_tight"), tight);
            MemoEditorPreferences loose;
            loose.paragraphSpacingIndex = 3;
            loose.lineHeightIndex = 3;
            loose.letterSpacingIndex = 3;
            loose.horizontalMarginIndex = 2;
            loose.bottomPaddingIndex = 2;
            shoot(QStringLiteral("spacing_loose"), loose);
        }
        {
            MemoReadonlyViewer viewer(settings);
            QPalette palette = viewer.palette();
            palette.setColor(QPalette::Base, ThemeUtil::containerColor());
            palette.setColor(QPalette::Window, ThemeUtil::containerColor());
            viewer.setPalette(palette);
            viewer.resize(420, 1100);
            viewer.setSpacing(QMarginsF(16, 14, 16, 24));
            MemoNoteEntity note;
            note.id = QStringLiteral("n1");
            // One image of each kind: a stored file, an uploaded copy, an id without a record and
            // a file address. The last two show placeholders.
            note.contentDelta = memoScreenBody({MemoImageReferenceUtil::imageValue(stored.id),
                                                MemoImageReferenceUtil::imageValue(uploaded.id),
                                                QStringLiteral("memo-image://missing"), QStringLiteral("file:///etc/x.png")});
            // The settings still hold the loose spacing from the window above, so they go back to
            // the defaults before the viewer is filled.
            testenv::await(settings->update(MemoEditorPreferences()));
            viewer.setNote(note, {stored, uploaded});
            viewer.show();
            // value(0) gives a null pointer when the list is empty, and the cast gives null for
            // another type of builder, so the check below covers both. The pointer is borrowed
            // from the viewer's controller and is used while the same note stays set.
            const auto *images =
                dynamic_cast<const MemoImageEmbedBuilder *>(viewer.controller()->embedBuilders().value(0).get());
            ASSERT_NE(images, nullptr);
            RichTextEmbedContext copy;
            copy.embed.type = QStringLiteral("image");
            copy.embed.value = core::Json(MemoImageReferenceUtil::imageValue(uploaded.id).toStdString());
            // Repaints on each turn because painting starts the reads. A time-out is recorded but
            // does not end the test, so the picture is still saved.
            EXPECT_TRUE(answered([&] {
                viewer.viewer()->viewport()->repaint();
                return !images->picture(stored.id).isNull() && !images->viewFor(copy).image.isNull();
            }));
            pump([] { return false; }, 150);
            viewer.grab().toImage().save(shotsDir + QStringLiteral("/memo_viewer_images_") + suffix +
                                         QStringLiteral(".png"));
        }
    }
    // The appearance is shared by the whole process, so it is put back to light for the tests that
    // follow.
    if (ThemeUtil::isDarkMode()) testenv::await(ThemeUtil::switchThemeMode());
}

} // namespace
