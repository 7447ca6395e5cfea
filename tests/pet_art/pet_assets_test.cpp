// The art caches against a colour-block pack and a reader that counts archive reads:
// shared keys, the least-recently-used limit of 6, a hit refreshing its place, a failure
// that is not cached and re-reads the pack, a release while a composition runs, pictures
// decoded once for every composition, and the refusals (missing picture, undecodable
// picture, an outfit file name that leaves the outfit folder).

#include "await.h"
#include "pet_art_fixture.h"

#include "widget/lottie_composition.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Runs the load to its end and returns the composition. A failed load comes out as an exception,
// which failureOf() turns into text. An empty head or chest means no outfit there.
PetComposition loadArt(const char *animation, const char *head = "", const char *chest = "")
{
    return testenv::await(PetAssets::load(animation, head, chest));
}

// An empty result means the load succeeded, so callers test for a non-empty one. The text is read
// as UTF-8 because the expected messages are Chinese.
QString failureOf(const char *animation, const char *head = "", const char *chest = "")
{
    try {
        loadArt(animation, head, chest);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

} // namespace

TEST(PetAssets, SharedKeysAndPictures)
{
    petart::ColourPack pack;
    const PetComposition idle = loadArt("idle");
    ASSERT_TRUE(idle);
    EXPECT_EQ(idle->totalFrames, 96);
    // Equality here means the very same cached composition, not one with equal content. The name
    // is resolved before the key is made, so "jump" finds the entry of "idle".
    EXPECT_EQ(loadArt("jump"), idle) << "an unknown name is idle";
    EXPECT_EQ(loadArt("idle", "ink-beret", "ink-beret"), loadArt("idle", "ink-beret", ""))
        << "a head outfit named for the chest is not worn there";
    // A key is animation, head and chest as they were resolved, oldest first. The four loads leave
    // two keys, because "jump" became idle and the misplaced chest outfit became empty.
    EXPECT_EQ(PetAssets::compositionKeys(), (QStringList{"idle::", "idle:ink-beret:"}));
    EXPECT_EQ(PetAssets::imageCount(), 3) << "body and bookmark decoded once for both, plus the beret";
    loadArt("eat");
    // eat draws the same body and bookmark, so a new composition adds no picture.
    EXPECT_EQ(PetAssets::imageCount(), 3);
    EXPECT_EQ(pack.reads(), 1);
}

TEST(PetAssets, LeastRecentlyUsedKeepsSix)
{
    petart::ColourPack pack;
    const char *names[] = {"idle", "eat", "drag", "hatch", "pet", "happy", "sleep"};
    // Holding every composition keeps the dropped ones alive. Otherwise a new one could be
    // allocated at a freed address and compare equal to the old one.
    std::vector<PetComposition> first;
    // Seven loads against a limit of six push out idle, the first one loaded.
    for (const char *name : names) first.push_back(loadArt(name));
    EXPECT_EQ(PetAssets::compositionKeys(),
              (QStringList{"eat::", "drag::", "hatch::", "pet::", "happy::", "sleep::"}));
    EXPECT_NE(loadArt("idle"), first[0]) << "the oldest was dropped and is composed anew";
    // Loading idle again needed a place, so eat, then the oldest, was dropped and drag now stands
    // first.
    EXPECT_EQ(PetAssets::compositionKeys().first(), "drag::");

    // A hit moves to the newest end and outlives the keys loaded before it.
    EXPECT_EQ(loadArt("drag"), first[2]);
    // After the hit the order is hatch, pet, happy, sleep, idle, drag. The load of sick drops
    // hatch and that of critical drops pet, while drag would have been the first to go without the
    // hit.
    loadArt("sick");
    loadArt("critical");
    EXPECT_TRUE(PetAssets::compositionKeys().contains("drag::"));
    EXPECT_FALSE(PetAssets::compositionKeys().contains("hatch::"));
    EXPECT_EQ(pack.reads(), 1) << "the archive is read once";
}

TEST(PetAssets, FailuresAreNotCachedAndReadThePackAgain)
{
    struct Case {
        const char *name;
        std::function<void(QList<QPair<QString, QByteArray>> &)> edit;
        const char *message; // empty: any
    };
    // The returned function captures the name and bytes by value because it runs later, when the
    // pack is built. A name that is not in the pack changes nothing.
    const auto replace = [](QString entry, QByteArray bytes) {
        return [entry, bytes](QList<QPair<QString, QByteArray>> &entries) {
            for (auto &e : entries) {
                if (e.first == entry) e.second = bytes;
            }
        };
    };
    // The document stays valid JSON and only names a picture the pack lacks, so the failure comes
    // from the picture and not from parsing.
    core::Json missingPicture = petart::document("eat");
    missingPicture["assets"][0]["p"] = "lost.png";
    core::Json brokenPicture = petart::document("eat");
    brokenPicture["assets"][0]["p"] = "broken.png";
    const Case cases[] = {
        {"missing entry",
         [](QList<QPair<QString, QByteArray>> &entries) {
             entries.removeIf([](const auto &e) { return e.first == QLatin1String("eat.json"); });
         },
         ""},
        {"bad JSON", replace("eat.json", "{\"layers\": ["), ""},
        {"missing picture", replace("eat.json", QByteArray::fromStdString(missingPicture.dump())), "宠物图片不可用"},
        {"undecodable picture",
         [brokenPicture](QList<QPair<QString, QByteArray>> &entries) {
             // Here the named picture does exist, so the lookup succeeds and it is the decoding
             // that fails. Both picture cases must give the same message.
             entries.append({QStringLiteral("images/broken.png"), QByteArray("not a picture")});
             for (auto &e : entries) {
                 if (e.first == QLatin1String("eat.json")) e.second = QByteArray::fromStdString(brokenPicture.dump());
             }
         },
         "宠物图片不可用"},
    };
    for (const Case &c : cases) {
        petart::ColourPack pack(c.edit);
        // A good load first fills the caches. Without it, the count of 0 pictures after the
        // failure would prove nothing.
        loadArt("happy");
        const QString message = failureOf("eat");
        EXPECT_FALSE(message.isEmpty()) << c.name;
        if (*c.message) {
            EXPECT_EQ(message, QString::fromUtf8(c.message)) << c.name;
        }
        EXPECT_FALSE(PetAssets::compositionKeys().contains("eat::")) << c.name;
        EXPECT_EQ(PetAssets::imageCount(), 0) << c.name << ": the pictures were forgotten";
        // Counted after the first failure, so the one extra read belongs to the second request
        // alone. It shows that the failure dropped the archive as well as the pictures.
        const int before = pack.reads();
        failureOf("eat");
        EXPECT_EQ(pack.reads(), before + 1) << c.name << ": the next request reads the archive again";
    }
}

TEST(PetAssets, AReleaseDuringACompositionLeavesLaterCachesAlone)
{
    petart::ColourPack pack([](QList<QPair<QString, QByteArray>> &entries) {
        for (auto &e : entries) {
            if (e.first == QLatin1String("eat.json")) e.second = "broken";
        }
    });
    // A QCoro task starts when it is called, so this load is already under way when the caches are
    // released beneath it.
    QCoro::Task<PetComposition> running = PetAssets::load("eat", "", "");
    PetAssets::release();
    const PetComposition idle = loadArt("idle");
    ASSERT_TRUE(idle);
    // The old load fails only after idle has been cached. A failure normally empties the caches,
    // but this one belongs to the state before the release and must leave the newer entries alone.
    EXPECT_THROW(testenv::await(std::move(running)), std::exception);
    EXPECT_EQ(PetAssets::compositionKeys(), QStringList{"idle::"});
    EXPECT_EQ(PetAssets::imageCount(), 2);
    const int reads = pack.reads();
    // A hit gives back the same composition, and pet is new but is composed from the archive
    // already held, so neither adds a read.
    EXPECT_EQ(loadArt("idle"), idle);
    loadArt("pet");
    EXPECT_EQ(pack.reads(), reads) << "the archive read after the release is kept";
}

TEST(PetAssets, AnOutfitFileNameMustStayInTheOutfitFolder)
{
    petart::ColourPack pack;
    // Only the picture names of two outfits are changed: one climbs out with "..", the other is an
    // absolute path. sprout-clip is left as it was, to serve as the control at the end.
    core::Json table = petart::outfitTable();
    table["items"]["ink-beret"]["asset"]["p"] = "../../quillo-v02/runtime.zip";
    table["items"]["ink-bow"]["asset"]["p"] = "/etc/passwd";
    petart::writeBytes(pack.root + PetAssets::kOutfitTablePath,
                       GZipUtil::gzipEncode(QByteArray::fromStdString(table.dump())));
    // Releasing after the write makes the loads below read the changed table instead of one
    // already held.
    PetAssets::release();
    QStringList asked;
    const QString base = pack.root;
    // Each path is noted before the file is opened, so even an attempt to read a file that does
    // not exist would show up in `asked`.
    PetAssets::setReader([base, &asked](const QString &path) -> std::optional<QByteArray> {
        asked << path;
        QFile file(base + path);
        if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
        return file.readAll();
    });
    // A picture that is merely missing gives this message too, so the text alone does not prove a
    // refusal. The check of `asked` below shows that the reader was never given such a path.
    EXPECT_EQ(failureOf("idle", "ink-beret"), QStringLiteral("宠物图片不可用"));
    EXPECT_EQ(failureOf("idle", "", "ink-bow"), QStringLiteral("宠物图片不可用"));
    for (const QString &path : asked) EXPECT_FALSE(path.contains("..") || path.contains("passwd")) << path.toStdString();
    EXPECT_TRUE(loadArt("idle", "sprout-clip")) << "a plain file name is read";
}
