// The art pack shipped in the application's resources: every animation document parses
// and plays, names its "body" and "bookmark", and finds every picture it names in the
// archive as a PNG or JPEG that decodes; every outfit code has layers for every
// animation (one for a chest outfit), an "outfit-" picture that decodes and layer
// numbers of its own; and every still, nest layer, backdrop, breeze, item picture and
// icon the pet's views name exists and decodes.

#include "await.h"

#include "core/json/json.h"
#include "pages/pet/art/pet_assets.h"
#include "pages/pet/art/pet_nests.h"
#include "pages/pet/art/pet_outfits.h"
#include "utils/gzip_util.h"
#include "widget/lottie_composition.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QSvgRenderer>

#include <gtest/gtest.h>

#include <set>

namespace {

// Uses the same relative paths that PetAssets and PetNests hand out. A resource that does not open
// gives an empty array, which decodes to a null image or an invalid SVG, so a missing file shows
// up in the caller's check.
QByteArray shipped(const QString &path)
{
    QFile file(QStringLiteral(":/") + path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QHash<QString, QByteArray> shippedArchive()
{
    // The bytes, the buffer and the zip are declared in this order because each one reads through
    // the one before; they are destroyed in reverse, so the zip goes first.
    QByteArray bytes = shipped(PetAssets::kArchivePath);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QuaZip zip(&buffer);
    QHash<QString, QByteArray> entries;
    // The empty hash is the only sign of an archive that will not open, and the caller asserts on
    // it.
    if (!zip.open(QuaZip::mdUnzip)) return entries;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        // A QuaZipFile reads the zip's current entry, so each pass makes a new one. It is
        // destroyed, and its entry closed, before goToNextFile moves on.
        QuaZipFile file(&zip);
        file.open(QIODevice::ReadOnly);
        // The key is the entry's full name with its folder, such as "images/body.png", which is
        // what the documents' asset paths are looked up by.
        entries.insert(file.getActualFileName(), file.readAll());
    }
    return entries;
}

// The reader sees only the bytes and no file name, so a wrong extension cannot mislead it. Bytes
// it does not recognise give an empty format.
QByteArray formatOf(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return QImageReader(&buffer).format();
}

// Adds to the set without clearing it, so one set can gather many layer lists. Layers with no
// numeric "ind" are passed over.
void collectInd(const core::Json &layers, std::set<long long> &into)
{
    for (const auto &layer : layers) {
        if (layer.contains("ind") && layer["ind"].is_number()) into.insert(layer["ind"].get<long long>());
    }
}

} // namespace

TEST(PetArtPack, AnimationsAndTheirPictures)
{
    PetAssets::release();
    const QHash<QString, QByteArray> archive = shippedArchive();
    ASSERT_FALSE(archive.isEmpty()) << "runtime.zip is shipped and opens";
    // Filled from every animation before any outfit is looked at: an outfit's layer number must be
    // free in all of them, not just in the one it is drawn with.
    std::set<long long> baseInd;
    for (const QString &name : PetAssets::animationNames()) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(archive.contains(name + ".json"));
        // With exceptions turned off, bad JSON comes back as a discarded value, which is not an
        // object and so fails the next assertion.
        const core::Json doc = core::Json::parse(archive.value(name + ".json").toStdString(), nullptr, false);
        ASSERT_TRUE(doc.is_object());
        std::set<std::string> names;
        for (const auto &layer : doc["layers"]) names.insert(layer.value("nm", std::string()));
        EXPECT_TRUE(names.count("body"));
        EXPECT_TRUE(names.count("bookmark"));
        collectInd(doc["layers"], baseInd);
        std::map<std::string, std::string> files;
        // Maps each asset id to folder plus file name, for example "images/" and "body.png" to
        // "images/body.png". An absent part counts as empty.
        for (const auto &asset : doc["assets"]) files[asset["id"]] = asset.value("u", "") + asset.value("p", "");
        for (const auto &layer : doc["layers"]) {
            // A layer without "ty" counts as 0 and is skipped too, so only layers that pass here
            // need a "refId".
            if (layer.value("ty", 0) != 2) continue;
            const std::string ref = layer["refId"];
            // Must come before files[ref], which would otherwise insert an empty path for an
            // unknown id.
            ASSERT_TRUE(files.count(ref)) << ref;
            const QByteArray bytes = archive.value(QString::fromStdString(files[ref]));
            EXPECT_TRUE(formatOf(bytes) == "png" || formatOf(bytes) == "jpeg") << files[ref];
            EXPECT_FALSE(QImage::fromData(bytes).isNull()) << files[ref];
        }
        // The last frame the poster table names lies inside the document.
        EXPECT_LT(PetAssets::posterFrame(name), doc["op"].get<double>() - doc["ip"].get<double>());
        // The same animation again, now through the application's own loader and without an
        // outfit. It is an assertion because the next check dereferences the result.
        const PetComposition composition = testenv::await(PetAssets::load(name, "", ""));
        ASSERT_TRUE(composition);
        EXPECT_GT(composition->totalFrames, 0);
        const QImage still = QImage::fromData(shipped(PetAssets::stillPath(name)));
        EXPECT_FALSE(still.isNull()) << "still";
    }

    // Every outfit, for every animation.
    const std::optional<QByteArray> table = GZipUtil::gzipDecode(shipped(PetAssets::kOutfitTablePath));
    ASSERT_TRUE(table);
    const core::Json outfits = core::Json::parse(table->toStdString(), nullptr, false);
    ASSERT_TRUE(outfits.is_object());
    std::set<long long> outfitInd;
    std::set<std::string> ids;
    for (const QString &code : PetOutfits::codes()) {
        SCOPED_TRACE(code.toStdString());
        const std::string key = code.toStdString();
        const bool chest = PetOutfits::slotOf(code) == QLatin1String("chest");
        for (const QString &name : PetAssets::animationNames()) {
            // The table is nested by animation, then by outfit code, down to an array of layers.
            const core::Json &layers = outfits["actions"][name.toStdString()][key];
            ASSERT_TRUE(layers.is_array() && !layers.empty()) << name.toStdString();
            if (chest) {
                EXPECT_EQ(layers.size(), 1u) << name.toStdString();
            }
            collectInd(layers, outfitInd);
        }
        // Looked up outside the animation loop, since an outfit has one picture entry for all its
        // animations.
        const core::Json &asset = outfits["items"][key]["asset"];
        const std::string id = asset.value("id", "");
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test: "outfit-ink-bow" gives 0, "my-outfit-bow" gives npos.
        EXPECT_EQ(id.rfind("outfit-", 0), 0u);
        EXPECT_TRUE(ids.insert(id).second) << "ids are unique";
        const QByteArray picture = shipped(PetAssets::kOutfitImageFolder + QString::fromStdString(asset.value("p", "")));
        EXPECT_FALSE(QImage::fromData(picture).isNull());
    }
    // Runs after both loops, when the two sets are complete. With base numbers 1 and 2, an outfit
    // layer 500 passes and an outfit layer 2 fails.
    for (long long ind : outfitInd) EXPECT_FALSE(baseInd.count(ind)) << "layer number " << ind << " is taken";

    // The loads above wore nothing; this one asks for two outfits at once.
    const PetComposition dressed = testenv::await(PetAssets::load("happy", "lantern-knot", "festival-bell"));
    EXPECT_TRUE(dressed);
    PetAssets::release();
}

TEST(PetArtPack, CourtyardPicturesAndIcons)
{
    for (const QString &code : PetNests::codes()) {
        // False names the back picture of a nest and true the front one.
        for (const bool front : {false, true}) {
            // Decoding needs Qt's WebP image plugin at run time; without it these images are null
            // even when the files are present.
            const QImage image = QImage::fromData(shipped(PetNests::image(code, front)), "webp");
            EXPECT_FALSE(image.isNull()) << PetNests::image(code, front).toStdString();
        }
    }
    for (const char *name : {"day", "night"}) {
        const QImage backdrop = QImage::fromData(shipped(QStringLiteral("assets/pet/courtyard/%1.webp").arg(name)), "webp");
        // A null image has width 0, so this also catches a picture that is missing or does not
        // decode.
        EXPECT_EQ(backdrop.width(), 886) << name;
    }
    for (const char *name : {"breeze", "night-breeze"}) {
        const QByteArray json = shipped(QStringLiteral("assets/pet/courtyard/%1.json").arg(name));
        EXPECT_NO_THROW(LottieComposition::parseDocument(json, name)) << name;
    }
    // Written out by hand rather than taken from a table, so a new item picture is checked only
    // once its name is added here.
    const char *items[] = {"food-biscuit", "food-rice",     "food-bamboo", "food-oat",    "food-flower",
                           "food-tea",     "food-moon",     "food-sesame", "food-chestnut", "food-pumpkin",
                           "food-reunion", "food-feast",    "toy-ball",    "toy-pinwheel", "toy-boat",
                           "toy-knot",     "toy-bamboo",    "toy-drum",    "toy-star",    "toy-lantern",
                           "care-bottle",  "care-drop",     "care-herb",   "care-box"};
    for (const char *item : items) {
        QSvgRenderer svg(shipped(QStringLiteral("assets/pet/courtyard/items/%1.svg").arg(item)));
        EXPECT_TRUE(svg.isValid()) << item;
    }
    // Full paths, unlike the item names above, because the icons come from two folders.
    const char *icons[] = {"assets/pet/courtyard/icons/backpack.svg", "assets/pet/courtyard/icons/wardrobe.svg",
                           "assets/pet/courtyard/icons/diary.svg",    "assets/pet/courtyard/icons/friends.svg",
                           "assets/pet/courtyard/icons/shop.svg",     "assets/svgs/pet_refresh.svg",
                           "assets/svgs/notice.svg",                  "assets/svgs/question_mark.svg",
                           "assets/svgs/settings_stroke.svg",         "assets/svgs/arrow_right.svg",
                           "assets/svgs/arrow_left.svg",              "assets/svgs/close.svg"};
    for (const char *icon : icons) {
        QSvgRenderer svg(shipped(icon));
        EXPECT_TRUE(svg.isValid()) << icon;
    }
}
