// The theme's stored form and defaults, the configuration, and the engine's texts.

#include "mind_map_engine/i18n/mind_map_strings.h"
#include "mind_map_engine/models/mind_map_data.h"

#include <gtest/gtest.h>

using namespace mind_map;

TEST(MindMapTheme, ReadsWithItsDefaults)
{
    struct Case {
        const char *theme;
        QString name;
        ThemeVariables variables;
    };
    // Defaults for single fields, used once a "variables" object is present, even an empty one.
    // They are not the light theme's values, which apply when the object is absent or null; the
    // first three cases pin that difference.
    const ThemeVariables readDefaults{50, 20, 80, 30,
                                      0xFF000000, 0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF, 0xFF2196F3, 0xFFFF9800,
                                      0xFFFFFFFF, 0xFF2196F3, 0xFF1976D2,
                                      8, 4, EdgeInsets::all(3),
                                      0xFF000000, 0xFFFFFFFF, 0xFFE0E0E0, EdgeInsets::all(50)};
    ThemeVariables leftPadded = readDefaults;
    // The order is left, top, right, bottom. The stored object names only the left side, so 6
    // replaces its 3 and the other sides keep theirs.
    leftPadded.topicPadding = {6, 3, 3, 3};
    ThemeVariables gaps = readDefaults;
    gaps.nodeGapX = 30;
    gaps.mainGapX = 30;
    // The last case gives one gap as 30 and the other as 30.0: both must read as the same number.
    const std::vector<Case> cases = {
        {"{}", "custom", ThemeVariables::light()},
        {R"({"name":null,"variables":null})", "custom", ThemeVariables::light()},
        {R"({"variables":{}})", "custom", readDefaults},
        {R"({"name":"夜","variables":{"topicPadding":{"left":6}}})", "夜", leftPadded},
        {R"({"variables":{"nodeGapX":30,"mainGapX":30.0}})", "custom", gaps},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.theme);
        const MindMapTheme theme = MindMapTheme::fromJson(Json::parse(c.theme));
        EXPECT_EQ(theme.name(), c.name);
        // None of these documents holds a palette, so each must fall back to the light theme's,
        // whatever its variables are.
        EXPECT_EQ(theme.palette(), MindMapTheme::light().palette());
        EXPECT_EQ(theme.variables(), c.variables);
    }
    // integer and real gaps are written back alike, as reals
    const Json written = MindMapTheme::fromJson(Json::parse(R"({"variables":{"nodeGapX":30}})")).toJson();
    // Compares the written text, because comparing JSON numbers could take 30 and 30.0 for equal
    // and miss a change of form.
    EXPECT_EQ(written["variables"]["nodeGapX"].dump(), "30.0");
    EXPECT_EQ(written["variables"]["topicPadding"].dump(),
              R"({"left":3.0,"top":3.0,"right":3.0,"bottom":3.0})");
}

// Pins the stored form: key names, their order and unsigned colours. A document written earlier
// has to read back as the same theme.
TEST(MindMapTheme, WritesTheLightThemeInFullAndInOrder)
{
    const Json written = MindMapTheme::light().toJson();
    EXPECT_EQ(written["name"], "light");
    ASSERT_EQ(written["palette"].size(), 14u);
    // Colours are written unsigned, so this one is 4293467747. As a signed 32-bit number the same
    // bits would be -1499549 and the comparison would fail.
    EXPECT_EQ(written["palette"][0], 0xFFE91E63u);
    std::vector<std::string> keys;
    for (auto it = written["variables"].begin(); it != written["variables"].end(); ++it) keys.push_back(it.key());
    // The keys come in the order they were written. A JSON type that sorts its keys would put
    // accentColor first and fail here.
    EXPECT_EQ(keys, (std::vector<std::string>{"nodeGapX", "nodeGapY", "mainGapX", "mainGapY", "mainColor",
                                              "mainBgColor", "color", "bgColor", "selectedColor", "accentColor",
                                              "rootColor", "rootBgColor", "rootBorderColor", "rootRadius",
                                              "mainRadius", "topicPadding", "panelColor", "panelBgColor",
                                              "panelBorderColor", "mapPadding"}));
    EXPECT_EQ(written["variables"]["rootBgColor"], 0xFF4C4F69u);
    EXPECT_EQ(MindMapTheme::fromJson(written), MindMapTheme::light());
    // Compares addresses: light() hands out one shared instance, not a new theme for each call.
    EXPECT_EQ(&MindMapTheme::light(), &MindMapTheme::light());
}

TEST(MindMapTheme, EqualityCountsTheNameAndAnEmptyPaletteStays)
{
    // Palette and variables are the light theme's, so the name alone makes the two unequal.
    const MindMapTheme renamed(QStringLiteral("other"), MindMapTheme::light().palette(), ThemeVariables::light());
    EXPECT_NE(renamed, MindMapTheme::light());
    const MindMapTheme same(QStringLiteral("light"), MindMapTheme::light().palette(), ThemeVariables::light());
    EXPECT_EQ(same, MindMapTheme::light());
    // Equal themes must hash alike even when built separately, or a hashed container could hold
    // the same theme twice.
    EXPECT_EQ(same.hash(), MindMapTheme::light().hash());

    // An empty palette that is present differs from an absent one: it is kept and written back as
    // [], while an absent one is filled from the light theme.
    const MindMapTheme empty = MindMapTheme::fromJson(Json::parse(R"({"palette":[]})"));
    EXPECT_TRUE(empty.palette().empty());
    EXPECT_EQ(empty.toJson()["palette"].dump(), "[]");
    // a signed colour in the palette is its bit pattern
    EXPECT_EQ(MindMapTheme::fromJson(Json::parse(R"({"palette":[-1]})")).palette(), std::vector<Argb>{0xFFFFFFFF});
}

// Checks a default-constructed configuration, so a changed default shows up here. The text forms
// carry the type's name before the value's.
TEST(MindMapConfig, TheApplicationsOptions)
{
    const MindMapConfig config;
    EXPECT_EQ(config.maxHistorySize, 50);
    EXPECT_EQ(config.maxTopicLength, 500);
    EXPECT_FALSE(config.enableContextMenu);
    EXPECT_EQ(config.locale, MindMapLocale::zh);
    EXPECT_EQ(toString(config.locale), QStringLiteral("MindMapLocale.zh"));
    EXPECT_EQ(toString(LayoutDirection::side), QStringLiteral("LayoutDirection.side"));
}

TEST(MindMapStrings, LocaleChoosesTheSet)
{
    // An explicit choice wins over the system's locale: Chinese texts under an English QLocale,
    // and the reverse on the next line.
    EXPECT_EQ(MindMapStrings::resolve(MindMapLocale::zh, QLocale(QLocale::English)).newNode, QStringLiteral("新节点"));
    EXPECT_EQ(MindMapStrings::resolve(MindMapLocale::en, QLocale(QLocale::Chinese)).newNode, QStringLiteral("New Node"));
    struct Case {
        const char *code;
        bool chinese;
    };
    // The language part is matched without regard to case and may be followed by a hyphen or an
    // underscore. A plain prefix test would be wrong, as zhx shows.
    for (const Case c : {Case{"zh", true}, Case{"ZH", true}, Case{"zh-Hant", true}, Case{"zh_CN", true},
                         Case{"en", false}, Case{"ja", false}, Case{"zhx", false}}) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(MindMapStrings::isChinese(QString::fromLatin1(c.code)), c.chinese);
    }
    for (const Case c : {Case{"zh", true}, Case{"zh_Hant", true}, Case{"en", false}, Case{"ja", false}}) {
        SCOPED_TRACE(c.code);
        const MindMapStrings &strings = MindMapStrings::resolve(MindMapLocale::system, QLocale(QString::fromLatin1(c.code)));
        // Compares addresses, so resolve must return one of the two shared sets and not a copy.
        // The temporary QLocale is gone by now, which does no harm because the set does not live
        // in it.
        EXPECT_EQ(&strings, c.chinese ? &MindMapStrings::zh() : &MindMapStrings::en());
    }
}

TEST(MindMapStrings, TemplatesAndExceptions)
{
    const MindMapStrings &zh = MindMapStrings::zh();
    EXPECT_EQ(zh.errorInvalidNodeId(QStringLiteral("abc")), QStringLiteral("未找到节点 ID: abc"));
    EXPECT_EQ(MindMapStrings::en().errorInvalidNodeId(QStringLiteral("abc")), QStringLiteral("Node with ID abc not found"));
    EXPECT_EQ(zh.errorFailedToCreateSummary(QStringLiteral("x")), QStringLiteral("创建摘要失败: x"));
    EXPECT_EQ(zh.focusModeTitle(QStringLiteral("主角")), QStringLiteral("聚焦模式: 主角"));
    // Here the caller passes the fallback name in; the title is then built from it like any other
    // name.
    EXPECT_EQ(zh.focusModeTitle(zh.nodeNameFallback), QStringLiteral("聚焦模式: 未知节点"));
    // Unlike the texts above, this one is plain data, and its {start} and {end} markers are still
    // in it.
    EXPECT_EQ(zh.errorInvalidChildRange, QStringLiteral("无效的子节点范围: {start} 到 {end}"));

    // toString puts the exception's type name before the message, while message() gives the text
    // alone, which is the form fit for showing to a user.
    const RootNodeDeletionException root(zh.errorCannotDeleteRoot);
    EXPECT_EQ(root.toString(), QStringLiteral("RootNodeDeletionException: 不能删除根节点"));
    const InvalidNodeIdException invalid(zh.errorInvalidNodeId(QStringLiteral("abc")));
    EXPECT_EQ(invalid.message(), QStringLiteral("未找到节点 ID: abc"));
    EXPECT_EQ(invalid.toString(), QStringLiteral("InvalidNodeIdException: 未找到节点 ID: abc"));
}
