// The editor font registry: list order, de-duplication, imports and the chosen font.

#include "await.h"
#include "channel/method_channel.h"
#include "core/host_channel.h"
#include "entity/font/dynamic_font_entity.h"
#include "utils/file_util.h"
#include "utils/hive_util.h"
#include "utils/theme_util.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// The defaults describe a font without a file; the tests pass type 2 and a relative path for an
// imported one.
DynamicFontEntity font(const QString &name, const QString &family, qint64 type = 0, const QString &path = {})
{
    DynamicFontEntity e;
    e.fontName = name;
    e.fontFamily = family;
    e.type = type;
    e.path = path;
    return e;
}

// Answers the host's font list request from a local list, so that a test decides which system
// fonts exist.
class FontRegistry : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The storage must be ready before a test writes or reads the import list.
        testenv::await(HiveUtil::init());
        // The list is read when the request arrives, so a test may fill hostFonts after SetUp but
        // has to do it before the refresh.
        registry.setHandler(QStringLiteral("desktop_font_list"),
                            [this](const channel::MethodCall &, const channel::Reply &reply) { reply.success(hostFonts); });
        core::setHostRegistry(&registry);
    }
    // The registry is a member of the fixture, so the global pointer to it must be cleared before
    // the fixture is destroyed.
    void TearDown() override { core::setHostRegistry(nullptr); }

    static QVariantMap hostFont(const QString &family, const QString &name)
    {
        return {{QStringLiteral("fontFamily"), family}, {QStringLiteral("fontName"), name}};
    }

    QStringList names() const
    {
        QStringList out;
        // Joins name and family with a bar; the default font has an empty family and reads
        // "默认字体|".
        for (const auto &e : ThemeUtil::allFontList()) out << e.fontName.value() + QLatin1Char('|') + e.fontFamily.value();
        return out;
    }

    channel::ChannelRegistry registry;
    QVariantList hostFonts;
};

} // namespace

TEST_F(FontRegistry, OrderDeduplicationAndTheImportedEntryWins)
{
    // A repeated entry, one without a name and one whose family is also imported: of the four only
    // one PingFang SC entry may remain.
    hostFonts = {hostFont(QStringLiteral("PingFang SC"), QStringLiteral("苹方")),
                 hostFont(QStringLiteral("PingFang SC"), QStringLiteral("苹方")),
                 hostFont(QStringLiteral("Empty Name"), QString()),
                 hostFont(QStringLiteral("imported-1"), QStringLiteral("系统同名"))};
    // Only the first record decodes; the second is not JSON and the third lacks the other fields.
    testenv::await(HiveUtil().setStringList(
        QStringLiteral("importFontList"),
        {QString::fromStdString(font(QStringLiteral("我的字体"), QStringLiteral("imported-1"), 2,
                                     QStringLiteral("vrek_fonts/a.ttf")).toJson().dump()),
         QStringLiteral("not json"), QStringLiteral("{\"fontName\": \"缺字段\"}")}));
    // Has to exist before the refresh, because a spy records only signals emitted after its
    // creation.
    QSignalSpy revisions(ThemeUtil::notifier(), &ThemeNotifier::fontListRevisionChanged);
    testenv::await(ThemeUtil::refreshAllFontList());
    // Built-in fonts come first, then imports, then system fonts. For the family imported-1 the
    // imported name wins over the system's.
    EXPECT_EQ(names(), (QStringList{QStringLiteral("默认字体|"), QStringLiteral("霞鹜文楷|LXGWWenKai"),
                                    QStringLiteral("我的字体|imported-1"), QStringLiteral("苹方|PingFang SC")}));
    EXPECT_EQ(ThemeUtil::importFontList().size(), 1);
    EXPECT_EQ(revisions.size(), 1);
    EXPECT_EQ(ThemeUtil::fontListRevision(), 1);

    const auto &all = ThemeUtil::allFontList();
    EXPECT_EQ(ThemeUtil::fontSourceName(all[0]), QStringLiteral("内置"));
    EXPECT_EQ(ThemeUtil::fontSourceName(all[1]), QStringLiteral("内置"));
    EXPECT_EQ(ThemeUtil::fontSourceName(all[2]), QStringLiteral("导入"));
    EXPECT_EQ(ThemeUtil::fontSourceName(all[3]), QStringLiteral("系统"));
}

// The shipped Kai face is installed on the system too, under its spaced family and
// sometimes once per foundry: it stays one entry, while its sibling families stay listed.
TEST_F(FontRegistry, TheShippedKaiFaceIsListedOnceWhenTheSystemHasItToo)
{
    // The first three match the shipped LXGWWenKai once the spaces and the bracketed suffix are
    // disregarded, whatever their display name. The Mono family is a different one and stays.
    hostFonts = {hostFont(QStringLiteral("LXGW WenKai"), QStringLiteral("霞鹜文楷")),
                 hostFont(QStringLiteral("LXGW WenKai"), QStringLiteral("LXGW WenKai")),
                 hostFont(QStringLiteral("LXGW WenKai [UKWN]"), QStringLiteral("霞鹜文楷")),
                 hostFont(QStringLiteral("LXGW WenKai Mono"), QStringLiteral("霞鹜文楷等宽"))};
    testenv::await(ThemeUtil::refreshAllFontList());
    EXPECT_EQ(names(), (QStringList{QStringLiteral("默认字体|"), QStringLiteral("霞鹜文楷|LXGWWenKai"),
                                    QStringLiteral("霞鹜文楷等宽|LXGW WenKai Mono")}));
}

TEST_F(FontRegistry, ChosenFontIndexAvailabilityAndDeletion)
{
    hostFonts = {hostFont(QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Noto Serif CJK SC"))};
    testenv::await(ThemeUtil::refreshAllFontList());
    // Index 0 is the default font at the head of the list.
    EXPECT_EQ(ThemeUtil::customFontIndex(), 0);
    EXPECT_TRUE(ThemeUtil::isCustomFontAvailable());

    // Import a real font file, as the editor settings' font manager stores it.
    const QString stored = QStringLiteral("vrek_fonts/2026-01-05 09-00-00-LXGWWenKaiMono-Regular.ttf");
    const QString target = FileUtil::absolutePathFromSandBox(stored);
    // QFile::copy does not create directories, so the target's folder has to exist first.
    QDir().mkpath(QFileInfo(target).path());
    // Needs this font installed on the machine; the assertion ends the test here if the copy
    // fails.
    ASSERT_TRUE(QFile::copy(QStringLiteral("/usr/share/fonts/truetype/lxgw-wenkai/LXGWWenKaiMono-Regular.ttf"), target));
    const auto imported = font(QStringLiteral("LXGWWenKaiMono-Regular.ttf"), QStringLiteral("id-123"), 2, stored);
    testenv::await(ThemeUtil::importFont(imported));
    testenv::await(ThemeUtil::changeFont(imported));
    EXPECT_EQ(ThemeUtil::customFontFamily(), QStringLiteral("id-123"));
    // The two built-in entries take 0 and 1, so the import lands at 2, ahead of the system font.
    EXPECT_EQ(ThemeUtil::customFontIndex(), 2);
    // The stored family is only an identifier; the real family name comes from the font file. Only
    // its beginning is compared, so a suffix after it does not matter.
    EXPECT_TRUE(ThemeUtil::resolveFontFamily(QStringLiteral("id-123")).startsWith(QStringLiteral("LXGW WenKai Mono")));

    testenv::await(ThemeUtil::renameFontName(imported, QStringLiteral("等宽楷体")));
    EXPECT_EQ(ThemeUtil::allFontList()[2].fontName.value(), QStringLiteral("等宽楷体"));

    // The entity passed still carries the name from before the rename, so the record has to be
    // found by something other than its name.
    testenv::await(ThemeUtil::deleteFont(imported));
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_EQ(ThemeUtil::customFontFamily(), QStringLiteral("id-123")) << "the choice is not changed by a deletion";
    EXPECT_FALSE(ThemeUtil::isCustomFontAvailable());
    // The chosen family is kept but no longer in the list, so the index falls back to the default
    // entry.
    EXPECT_EQ(ThemeUtil::customFontIndex(), 0);
    EXPECT_TRUE(HiveUtil().getStringList(QStringLiteral("importFontList")).isEmpty());
}

TEST_F(FontRegistry, MissingOrEscapingFontFilesAreSkippedWithoutThrowing)
{
    // The file does not exist; the result has to be false, not an exception out of the await.
    EXPECT_FALSE(testenv::await(ThemeUtil::loadFontResource(font(QStringLiteral("x"), QStringLiteral("gone"), 2,
                                                                 QStringLiteral("vrek_fonts/none.ttf")))));
    // This path climbs out of the storage folder and has to be refused in the same way.
    EXPECT_FALSE(testenv::await(ThemeUtil::loadFontResource(font(QStringLiteral("x"), QStringLiteral("out"), 2,
                                                                 QStringLiteral("../../etc/passwd")))));
    // A shipped font loads without a path.
    EXPECT_TRUE(testenv::await(ThemeUtil::loadFontResource(font(QStringLiteral("霞鹜文楷"), QStringLiteral("LXGWWenKai")))));
    EXPECT_EQ(ThemeUtil::resolveFontFamily(QStringLiteral("LXGWWenKai")), QStringLiteral("LXGW WenKai"));
    EXPECT_EQ(ThemeUtil::resolveFontFamily(QString()), QString());
}

TEST_F(FontRegistry, RecordsThatDoNotDecodeSurviveImportRenameAndDelete)
{
    const QString key = QStringLiteral("importFontList");
    const QString first = QString::fromStdString(
        font(QStringLiteral("甲"), QStringLiteral("family-a"), 2, QStringLiteral("vrek_fonts/a.ttf")).toJson().dump());
    const QString second = QString::fromStdString(
        font(QStringLiteral("乙"), QStringLiteral("family-b"), 2, QStringLiteral("vrek_fonts/b.ttf")).toJson().dump());
    const QString unreadable = QStringLiteral("not json");
    // Valid JSON without a family, and with a key of its own; the whole string has to survive
    // unchanged, not just the known fields.
    const QString incomplete = QStringLiteral("{\"fontName\": \"缺字段\", \"futureField\": 1}");
    // Readable records sit at 0 and 2 and the others at 1 and 3, so any reordering shows up.
    testenv::await(HiveUtil().setStringList(key, {first, unreadable, second, incomplete}));
    testenv::await(ThemeUtil::refreshAllFontList());
    // An assertion, because the steps below index into this list.
    ASSERT_EQ(ThemeUtil::importFontList().size(), 2);

    // Reads the storage anew on each call, so every step sees what was really written.
    auto storedList = [&] { return HiveUtil().getStringList(key); };
    auto keepsTheUnreadable = [&](const char *step) {
        const QStringList now = storedList();
        EXPECT_TRUE(now.contains(unreadable)) << step;
        EXPECT_TRUE(now.contains(incomplete)) << step;
    };

    const auto third = font(QStringLiteral("丙"), QStringLiteral("family-c"), 2, QStringLiteral("vrek_fonts/c.ttf"));
    testenv::await(ThemeUtil::importFont(third));
    keepsTheUnreadable("import");
    EXPECT_EQ(storedList().size(), 5);
    // Where they were: the readable records keep their places around them.
    EXPECT_EQ(storedList()[1], unreadable);
    EXPECT_EQ(storedList()[3], incomplete);

    // importFontList() counts only decoded records: its index 1 is the record at index 2 in
    // storage.
    testenv::await(ThemeUtil::renameFontName(ThemeUtil::importFontList()[1], QStringLiteral("乙改名")));
    keepsTheUnreadable("rename");
    EXPECT_TRUE(storedList()[2].contains(QStringLiteral("乙改名")));

    testenv::await(ThemeUtil::deleteFont(ThemeUtil::importFontList()[0]));
    keepsTheUnreadable("delete");
    // Five records less the deleted one; three of them were readable, so two imports remain.
    EXPECT_EQ(storedList().size(), 4);
    EXPECT_EQ(ThemeUtil::importFontList().size(), 2);
    // Searches all stored records at once, so the deleted family may not be left in any of them.
    EXPECT_FALSE(storedList().join(QString()).contains(QStringLiteral("family-a")));
}
