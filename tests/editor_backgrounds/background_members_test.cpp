// The background members of the editor configuration over a real settings store and
// real picture files.

#include "backgrounds_test_support.h"

#include "core/json/json.h"
#include "core/worker_task.h"
#include "utils/theme_util.h"

#include <QDir>
#include <QFileInfo>
#include <QSemaphore>

using namespace bgtest;
using testenv::await;

namespace {

// Gives an empty list when the setting is absent or is not a string list, so the checks that a key
// is gone also hold when the setting itself is missing.
QStringList storedBaseColorKeys(const std::optional<HiveValue> &value)
{
    QStringList keys;
    if (!value || value->type() != HiveValue::Type::StringList) return keys;
    for (const QString &text : std::get<QStringList>(value->storage())) {
        // With exceptions off, text that is not JSON comes back as a discarded value instead of
        // throwing out of the parser.
        const core::Json json = core::Json::parse(text.toStdString(), nullptr, false);
        keys << QString::fromStdString(json.value("key", std::string()));
    }
    return keys;
}

// The picture key is built from the id, so "a" becomes "editor-bg/a.jpg". The tests below spell
// such keys out in full and have to change together with this pattern.
EditorBackgroundItemEntity cloudItem(const QString &id, bool selected = false)
{
    EditorBackgroundItemEntity item;
    item.id = id;
    item.qiniuKey = QStringLiteral("editor-bg/") + id + QStringLiteral(".jpg");
    item.selected = selected;
    item.mimeType = QStringLiteral("image/jpeg");
    return item;
}

// A limit of 0 stands for a reply without one; the owner test shows that 3 is then displayed.
EditorBackgroundListEntity cloudList(QList<EditorBackgroundItemEntity> items, qint64 limit = 0)
{
    EditorBackgroundListEntity list;
    list.enabled = true;
    list.limit = limit;
    list.items = std::move(items);
    return list;
}

} // namespace

TEST_F(BackgroundsTest, BaseColourFollowsTheBackgroundRules)
{
    start();
    struct Case {
        const char *name;
        bool dark;
        int type;
        int index;
        QRgb expected;
    };
    // The dark row has the same type and index as the row for built-in picture 2, so the different
    // colour can come from the appearance alone. An index outside its table gives 0xFFF6F6F6,
    // while a type 2 or 3 picture without a sample gives the placeholder 0xFFE5E1D8.
    const Case cases[] = {
        {"dark mode gives the page colour", true, 1, 2, 0xFF22252B},
        {"colour 1", false, 0, 1, 0xFFF0F1F3},
        {"built-in picture 2", false, 1, 2, 0xFFB0D2F9},
        {"colour index past the table", false, 0, 14, 0xFFF6F6F6},
        {"picture index below the table", false, 1, -1, 0xFFF6F6F6},
        {"own picture not sampled yet", false, 2, 0, 0xFFE5E1D8},
        {"cloud picture not sampled yet", false, 3, 0, 0xFFE5E1D8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The flag is copied into the reader, so the store does not depend on the loop variable
        // staying alive. The writer is a coroutine that ends at once, because nothing here changes
        // the appearance through it.
        ThemeUtil::setAppearanceStore([dark = c.dark] { return dark; }, [](bool) -> QCoro::Task<> { co_return; });
        logic->setBgType(c.type);
        logic->setBgIndex(c.index);
        EXPECT_EQ(logic->currentBackgroundBaseColor().rgba(), c.expected);
        // Light mode, type 0 and index 0 must all hold together. Colour 1 misses by its index
        // alone and must already answer false.
        EXPECT_EQ(logic->isNormalBgStyle(), !c.dark && c.type == 0 && c.index == 0);
    }
    // The appearance store is set through a static call and outlives this fixture, so it is taken
    // away again to keep later tests from reading this one's value.
    ThemeUtil::setAppearanceStore(nullptr, nullptr);
}

TEST_F(BackgroundsTest, PaletteIsCachedPerInputAndFollowsTheSettings)
{
    start();
    logic->setBgType(0);
    logic->setBgIndex(0);
    // The address is kept, not a copy: equal colours would not show caching, while an equal
    // address shows that the second call handed back the same palette object.
    const EditorThemePalette *first = &logic->editorThemePalette();
    EXPECT_EQ(&logic->editorThemePalette(), first);
    EXPECT_EQ(logic->chromeSurfaceColor().rgba(), 0xFFFFFFFFu);
    EXPECT_EQ(logic->chromeBrandTextColor().rgba(), 0xFF0099FFu);

    logic->setBgIndex(1);
    // The expected surface is calculated with the palette's own colour type, 72% of the way from
    // the background to white, so that rounding to eight bits happens in the same way on both
    // sides.
    const RgbaF surface0 = EditorColorMath::lerp(RgbaF::fromArgb(0xFFF0F1F3), RgbaF::fromArgb(0xFFFFFFFF), 0.72);
    EXPECT_EQ(logic->chromeSurfaceColor().rgba(), surface0.toArgb());
    EXPECT_EQ(logic->chromeSecondaryTextColor().rgba(), 0xFF697386u);

    logic->setEditorChromeMode(EditorChromeMode::transparent);
    // Reveal is held to the range 0 to 1, so 1.4 becomes 1.0, and in transparent mode a full
    // reveal leaves the surface with alpha 0. Clarity has the same lower bound: -2.0 becomes 0.0.
    logic->setEditorBackgroundReveal(1.4);
    EXPECT_EQ(logic->editorBackgroundReveal(), 1.0);
    EXPECT_EQ(logic->chromeSurfaceColor().alpha(), 0);
    logic->setEditorChromeClarity(-2.0);
    EXPECT_EQ(logic->editorChromeClarity(), 0.0);
    // What reaches the store is the name of the mode and the already limited number, not the 1.4
    // that was passed in.
    EXPECT_EQ(std::get<QString>(stored("editorChromeMode")->storage()), QStringLiteral("transparent"));
    EXPECT_EQ(std::get<double>(stored("editorBackgroundReveal")->storage()), 1.0);

    // Setting the mode it already has still writes and notifies.
    int notified = 0;
    // Connected after the setters above have run, so the count covers nothing but the repeated
    // call that follows.
    QObject::connect(logic.get(), &EditorConfigLogic::changed, [&] { ++notified; });
    logic->setEditorChromeMode(EditorChromeMode::transparent);
    EXPECT_EQ(notified, 1);
}

TEST_F(BackgroundsTest, StoredChromeSettingsAreMendedAtStart)
{
    // These values are in the store before the controller starts. Of the six colour entries two
    // survive: broken JSON, an empty key, a colour that is text and an array are dropped one by
    // one without losing their neighbours. Colours are stored as decimal ARGB, so 4294901760 is
    // 0xFFFF0000.
    start({{QStringLiteral("editorChromeMode"), HiveValue(QStringLiteral("glass"))},
           {QStringLiteral("editorChromeClarity"), HiveValue(3.5)},
           {QStringLiteral("editorBackgroundReveal"), HiveValue(-1)},
           {QStringLiteral("editorBackgroundBaseColors"),
            HiveValue(QStringList{QStringLiteral(R"({"key":"2:vrek_images/a.png","color":4294901760})"),
                                  QStringLiteral("not json"), QStringLiteral(R"({"key":"","color":1})"),
                                  QStringLiteral(R"({"key":"3:k","color":"red"})"), QStringLiteral("[1,2]"),
                                  QStringLiteral(R"({"key":"3:k2","color":4278190335})")})}});
    EXPECT_EQ(logic->editorChromeMode(), EditorChromeMode::adaptive);
    // The unknown mode is replaced in the store as well, not just in memory.
    EXPECT_EQ(std::get<QString>(stored("editorChromeMode")->storage()), QStringLiteral("adaptive"));
    EXPECT_EQ(logic->editorChromeClarity(), 1.0);
    EXPECT_EQ(logic->editorBackgroundReveal(), 0.0);
    const auto &cache = logic->backgroundBaseColorCache();
    // An ASSERT, because the reads by position below need both entries to be there.
    ASSERT_EQ(cache.size(), 2);
    EXPECT_EQ(cache.at(0).first, QStringLiteral("2:vrek_images/a.png"));
    EXPECT_EQ(cache.at(0).second, 0xFFFF0000u);
    EXPECT_EQ(cache.at(1).first, QStringLiteral("3:k2"));
}

TEST_F(BackgroundsTest, RemovingOwnPicturesKeepsTheCurrentOneOrFallsBackToColour)
{
    start();
    const QString a = saveOwnPicture(QStringLiteral("background_1.png"), 0xFFFF0000);
    const QString b = saveOwnPicture(QStringLiteral("background_2.png"), 0xFF00FF00);
    const QString c = saveOwnPicture(QStringLiteral("background_3.png"), 0xFF0000FF);
    EXPECT_EQ(a, QStringLiteral("vrek_images/background_1.png"));
    for (const QString &p : {a, b, c}) logic->addDiyBgImage(p);
    logic->setBgType(2);
    logic->setBgIndex(2);
    // Waits for the sample of the blue picture at index 2; before that the placeholder colour
    // could still be returned.
    await(logic->refreshCurrentBackgroundBaseColor());
    EXPECT_EQ(logic->currentBackgroundBaseColor().rgba(), 0xFF0000FFu);
    // The first picture is not the current one, so its colour is cached by hand. Without this
    // entry the later check that removal drops it would prove nothing.
    await(logic->cacheBackgroundBaseColor(2, encodedPicture(0xFFFF0000), a));
    EXPECT_TRUE(storedBaseColorKeys(stored("editorBackgroundBaseColors")).contains(QStringLiteral("2:") + a));

    // Removing an entry before the current one moves the index down with it: 2 becomes 1, and the
    // blue picture stays selected.
    logic->removeDiyBgImage(0);
    EXPECT_EQ(logic->bgType(), 2);
    EXPECT_EQ(logic->bgIndex(), 1);
    EXPECT_EQ(logic->currentDiyBgImagePath(), c);
    EXPECT_FALSE(storedBaseColorKeys(stored("editorBackgroundBaseColors")).contains(QStringLiteral("2:") + a));
    EXPECT_EQ(std::get<QStringList>(stored("diyBgImageNameList")->storage()), (QStringList{b, c}));
    // The file itself stays.
    EXPECT_TRUE(QFileInfo::exists(FileUtil::absolutePathFromSandBox(a)));

    // Index 1 is now the current picture itself. There is nothing to keep, so both type and index
    // return to 0, in the store too.
    logic->removeDiyBgImage(1);
    EXPECT_EQ(logic->bgType(), 0);
    EXPECT_EQ(logic->bgIndex(), 0);
    EXPECT_EQ(std::get<qint64>(stored("bgType")->storage()), 0);
    logic->removeDiyBgImage(5); // no such picture
    EXPECT_EQ(logic->diyBgImageNameList(), QStringList{b});
}

TEST_F(BackgroundsTest, SwitchingTheBackgroundWhileSamplingStoresNothingForTheOldOne)
{
    start();
    // Samples are held in their worker until the switch has happened, so a quick sample
    // cannot land before the switch and be cached, rightly, for the picture then shown.
    // Held from the start: choosing the first picture already samples it.
    auto gate = std::make_shared<QSemaphore>();
    // Atomic because the probe counts on a worker thread while the test thread polls. The probe
    // holds its own references to the counter and the gate, so a late worker never touches freed
    // locals.
    auto held = std::make_shared<std::atomic<int>>(0);
    core::setWorkerProbe([gate, held](const char *what) {
        // Other kinds of worker task pass straight through; holding them would stall work this
        // test does not wait for.
        if (qstrcmp(what, "EditorBackgroundColorSampler.sample") != 0) return;
        ++*held;
        // The time limit of 20 seconds lets the worker go on even if the test fails before it
        // opens the gate.
        gate->tryAcquire(1, 20000);
    });
    const QString a = saveOwnPicture(QStringLiteral("background_10.png"), 0xFFFF0000);
    const QString b = saveOwnPicture(QStringLiteral("background_11.png"), 0xFF0000FF);
    logic->addDiyBgImage(a);
    logic->addDiyBgImage(b);
    logic->setBgType(2);
    logic->setBgIndex(0);
    // A QCoro task starts running when it is called, so the sample is under way before anything
    // awaits it.
    QCoro::Task<> late = logic->refreshCurrentBackgroundBaseColor();
    // The switch must come after the sample has begun; otherwise there would be no late result to
    // discard.
    ASSERT_TRUE(testenv::waitUntil([&] { return held->load() > 0; })) << "the first picture is being sampled";
    logic->setBgIndex(1);
    // A sample takes one permit. Sixteen leave enough for the held ones and for those the switch
    // to the second picture starts.
    gate->release(16);
    await(std::move(late));
    // Removed once the late task is finished, so the refresh below runs without the gate.
    core::setWorkerProbe(nullptr);
    await(logic->refreshCurrentBackgroundBaseColor());
    QStringList keys;
    for (const auto &entry : logic->backgroundBaseColorCache()) keys << entry.first;
    // The sample of the first picture did complete, but by then it was no longer current, so the
    // second picture's key stands alone.
    EXPECT_EQ(keys, QStringList{QStringLiteral("2:") + b});
    EXPECT_EQ(logic->currentBackgroundBaseColor().rgba(), 0xFF0000FFu);

    // A picture that does not decode leaves the placeholder colour and caches nothing.
    const QString broken = testenv::await(
        FileUtil::saveFileToSandBox(QByteArray("garbage"), QStringLiteral("background_12.png"), QStringLiteral("vrek_images")));
    logic->addDiyBgImage(broken);
    logic->setBgIndex(2);
    await(logic->refreshCurrentBackgroundBaseColor());
    EXPECT_EQ(logic->currentBackgroundBaseColor().rgba(), 0xFFE5E1D8u);
    // The one entry is still that of the second picture.
    EXPECT_EQ(logic->backgroundBaseColorCache().size(), 1);
}

TEST_F(BackgroundsTest, CloudListIsShownOnlyToItsOwner)
{
    start();
    neighbours->signIn(1);
    // Type and index are set before the list arrives. No item is marked selected, so index 1 is
    // kept and points to "b".
    logic->setBgType(3);
    logic->setBgIndex(1);
    logic->updateCloudBgList(cloudList({cloudItem(QStringLiteral("a")), cloudItem(QStringLiteral("b"))}, 5));
    EXPECT_EQ(logic->currentCloudBgKey(), QStringLiteral("editor-bg/b.jpg"));
    EXPECT_EQ(logic->cloudBgDisplayLimit(), 5);

    // Nothing is stored or cleared here by the test: the change of account alone hides the list,
    // its limit and the current key.
    neighbours->signIn(2);
    EXPECT_TRUE(logic->cloudBgList().isEmpty());
    EXPECT_EQ(logic->cloudBgLimit(), 0);
    EXPECT_EQ(logic->cloudBgDisplayLimit(), 3);
    EXPECT_TRUE(logic->currentCloudBgKey().isEmpty());

    // Back to the first account before anyone else stored a list: it shows at once.
    neighbours->signIn(1);
    EXPECT_EQ(logic->cloudBgList().size(), 2);
    EXPECT_EQ(logic->currentCloudBgKey(), QStringLiteral("editor-bg/b.jpg"));

    // A new controller restores the list and its owner.
    auto restored = std::make_shared<EditorConfigLogic>(neighbours);
    // It is started while account 1 is still signed in, the owner of the stored list; under
    // another account the list would stay hidden.
    restored->onInit();
    EXPECT_EQ(restored->cloudBgList(), logic->cloudBgList());
    EXPECT_EQ(restored->cloudBgLimit(), 5);
    neighbours->signOut();
    EXPECT_TRUE(restored->cloudBgList().isEmpty());
}

TEST_F(BackgroundsTest, CloudListRepliesMoveTheSelection)
{
    start();
    neighbours->signIn(7);
    struct Case {
        const char *name;
        int type;
        int index;
        QList<EditorBackgroundItemEntity> items;
        int expectedType;
        int expectedIndex;
    };
    const Case cases[] = {
        {"the service's selection wins", 3, 0,
         {cloudItem(QStringLiteral("a")), cloudItem(QStringLiteral("b")), cloudItem(QStringLiteral("c"), true)}, 3, 2},
        {"no selection, index still valid", 3, 1, {cloudItem(QStringLiteral("a")), cloudItem(QStringLiteral("b"))}, 3, 1},
        {"no selection, index gone", 3, 2, {cloudItem(QStringLiteral("a"))}, 0, 0},
        {"another type keeps its choice", 1, 4, {cloudItem(QStringLiteral("a"), true)}, 1, 4},
    };
    // The rows share one controller and each reply replaces the list before it. The last row must
    // leave exactly one item, because the check after the loop counts on it.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        logic->setBgType(c.type);
        logic->setBgIndex(c.index);
        logic->updateCloudBgList(cloudList(c.items));
        EXPECT_EQ(logic->bgType(), c.expectedType);
        EXPECT_EQ(logic->bgIndex(), c.expectedIndex);
    }

    // Without a ready session nothing is taken.
    neighbours->ready = false;
    // An empty list would be visible as size 0 if it were taken; the size of 1 shows that the
    // earlier list stood.
    logic->updateCloudBgList(cloudList({}));
    neighbours->ready = true;
    EXPECT_EQ(logic->cloudBgList().size(), 1);
}

TEST_F(BackgroundsTest, SelectingAndDeletingCloudBackgrounds)
{
    start();
    neighbours->signIn(7);
    logic->updateCloudBgList(
        cloudList({cloudItem(QStringLiteral("a")), cloudItem(QStringLiteral("b")), cloudItem(QStringLiteral("c"))}));
    // Selecting also switches the type to 3 and moves the selected mark, so the item flags and the
    // index agree.
    logic->selectCloudBg(2);
    EXPECT_EQ(logic->bgType(), 3);
    EXPECT_EQ(logic->bgIndex(), 2);
    EXPECT_TRUE(logic->cloudBgList().at(2).selected);
    EXPECT_FALSE(logic->cloudBgList().at(0).selected);

    await(logic->cacheBackgroundBaseColor(3, encodedPicture(0xFF336699), QStringLiteral("editor-bg/a.jpg")));
    EXPECT_TRUE(storedBaseColorKeys(stored("editorBackgroundBaseColors")).contains(QStringLiteral("3:editor-bg/a.jpg")));
    // With "c" current at index 2, removing "a" shifts the index to 1 and drops the cached colour
    // of "a".
    logic->removeCloudBg(0);
    EXPECT_EQ(logic->bgIndex(), 1);
    EXPECT_EQ(logic->currentCloudBgKey(), QStringLiteral("editor-bg/c.jpg"));
    EXPECT_FALSE(storedBaseColorKeys(stored("editorBackgroundBaseColors")).contains(QStringLiteral("3:editor-bg/a.jpg")));
    // The list is now "b" and "c", so this removes the current one and falls back to colour 0,
    // leaving "b" as the single stored item.
    logic->removeCloudBg(1);
    EXPECT_EQ(logic->bgType(), 0);
    EXPECT_EQ(logic->bgIndex(), 0);

    // The stored form and its mirrors.
    const core::Json cache = core::Json::parse(std::get<QString>(stored("editorCloudBackgroundCacheV1")->storage()).toStdString());
    EXPECT_EQ(cache["ownerId"], 7);
    EXPECT_EQ(cache["items"].size(), 1u);
    EXPECT_EQ(std::get<QStringList>(stored("cloudBgList")->storage()).size(), 1);
}

TEST_F(BackgroundsTest, ListLoadsAreGuarded)
{
    start();
    neighbours->signIn(3);
    EXPECT_TRUE(logic->beginCloudBgLoad(false));
    EXPECT_FALSE(logic->beginCloudBgLoad(true)); // one at a time
    // The list is empty on purpose: having been loaded for this account is what counts, not having
    // items.
    logic->updateCloudBgList(cloudList({}));
    logic->finishCloudBgLoad(true);
    EXPECT_FALSE(logic->beginCloudBgLoad(false)); // loaded and owned
    neighbours->signIn(4);
    EXPECT_TRUE(logic->beginCloudBgLoad(false)); // another account's list loads again
    // A failed load ends the running state without marking the list as loaded, so the next start
    // is accepted and the loaded flag stays false.
    logic->finishCloudBgLoad(false);
    EXPECT_TRUE(logic->beginCloudBgLoad(true));
    EXPECT_FALSE(logic->isCloudBgLoaded());
}
