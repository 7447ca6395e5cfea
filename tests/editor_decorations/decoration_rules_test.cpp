// The rules behind the writing aids: the dialogue parser, the colour texts and their
// presets, and the grid-line and highlight settings as stored.

#include "../editor_config/editor_config_test_support.h"

#include "pages/book/highlights/dialogue_highlight_parser.h"
#include "pages/book/highlights/editor_highlight_colors.h"
#include "utils/theme_util.h"

using namespace editorconfigtest;
using testenv::await;

namespace {

// Checks the writing aids on two levels. The parser and the colour helpers are plain functions fed
// from tables, and the helper here turns the parser's ranges into bracketed text so that a failure
// can be read. The stored settings go through a controller loaded from a seeded store; tests that
// look at raw keys flush first, so that queued writes have arrived.
QString dialogueMarked(const QString &text, const QList<TextRange> &ranges)
{
    QString out;
    // `at` is the end of the text copied so far. This works only for ranges that are sorted, don't
    // overlap and have an exclusive end: for “甲” the range 1 to 2 gives “[甲]”.
    int at = 0;
    for (const TextRange &r : ranges) {
        out += text.mid(at, r.start - at) + u'[' + text.mid(r.start, r.end - r.start) + u']';
        at = r.end;
    }
    return out + text.mid(at);
}

// Each text is parsed twice, with content only and with the marks included. Of ranges that
// overlap, the one that starts first is kept and the other is dropped whole.
TEST(DialogueHighlightParser, QuotesOfEveryKind)
{
    struct Case {
        const char *name;
        QString text;
        QString content;     // ranges shown in [ ] with content only
        QString withSymbols; // and with the marks
    };
    // Empty quotes have no content range but do have one with marks. For straight quotes, one
    // backslash escapes the mark after it, whereas two are an escaped backslash and the next mark
    // closes. In the crossing case the curly quote starts at 0 and the corner quote at 2, so only
    // the curly one remains.
    const QList<Case> cases = {
        {"curly quotes", u"她说：“你好。”"_qs, u"她说：“[你好。]”"_qs, u"她说：[“你好。”]"_qs},
        {"empty quotes", u"“”"_qs, u"“”"_qs, u"[“”]"_qs},
        {"a second opening mark is ignored", u"“甲“乙”"_qs, u"“[甲“乙]”"_qs, u"[“甲“乙”]"_qs},
        {"closing before opening", u"甲”乙“丙"_qs, u"甲”乙“丙"_qs, u"甲”乙“丙"_qs},
        {"nested kinds: the outer quote wins", u"“甲「乙」丙”"_qs, u"“[甲「乙」丙]”"_qs, u"[“甲「乙」丙”]"_qs},
        {"corner and white corner and single quotes", u"「一」『二』‘三’"_qs, u"「[一]」『[二]』‘[三]’"_qs,
         u"[「一」][『二』][‘三’]"_qs},
        {"a quote over a line break", u"他说：“第一行\n第二行”完"_qs, u"他说：“[第一行\n第二行]”完"_qs,
         u"他说：[“第一行\n第二行”]完"_qs},
        {"straight quotes, one escaped", u"a\"b\\\"c\"d"_qs, u"a\"[b\\\"c]\"d"_qs, u"a[\"b\\\"c\"]d"_qs},
        {"straight quotes, escaped backslash", u"a\"b\\\\\"c\"d"_qs, u"a\"[b\\\\]\"c\"d"_qs, u"a[\"b\\\\\"]c\"d"_qs},
        {"an unclosed quote", u"“没有结尾"_qs, u"“没有结尾"_qs, u"“没有结尾"_qs},
        {"crossing kinds: the earlier start wins", u"“甲「乙”丙」"_qs, u"“[甲「乙]”丙」"_qs, u"[“甲「乙”]丙」"_qs},
        {"empty text", QString(), QString(), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dialogueMarked(c.text, DialogueHighlightParser::parse(c.text, false)), c.content);
        EXPECT_EQ(dialogueMarked(c.text, DialogueHighlightParser::parse(c.text, true)), c.withSymbols);
    }
}

TEST(DialogueHighlightParser, RangesAreSortedAndNeverOverlap)
{
    const QString text = u"“一”「二『三』」\"四\"‘五’“六"_qs;
    const QList<TextRange> ranges = DialogueHighlightParser::parse(text, true);
    // Four, not six: 『三』 lies inside the corner quote and the last curly quote is never closed.
    // The assertion ends the test on a wrong count, before the loop compares neighbours.
    ASSERT_EQ(ranges.size(), 4);
    // Ends are exclusive, so two quotes side by side may share a position; equality is allowed
    // here.
    for (qsizetype i = 1; i < ranges.size(); ++i) EXPECT_GE(ranges[i].start, ranges[i - 1].end);
}

// A colour text is a decimal or 0x number with an optional sign in front, cut to 32 bits. Anything
// else gives no value, and black or 0 never stands in for an unreadable text.
TEST(EditorHighlightColors, ColourTexts)
{
    struct Case {
        const char *text;
        std::optional<quint32> value;
    };
    // -1 wraps to 0xFFFFFFFF, and 0x1FF768395 loses its leading 1. The 23-digit decimal isn't
    // wrapped but refused. The sign belongs before the prefix, so -0x1 is read and 0x-5 is not.
    const QList<Case> cases = {
        {"0xFF768395", 0xFF768395u},
        {"0xff768395", 0xFF768395u},
        {"4285957013", 0xFF768395u},
        {"  0x10  ", 0x10u},
        {"010", 10u}, // a leading zero is decimal, never octal
        {"+0x20", 0x20u},
        {"-1", 0xFFFFFFFFu},
        {"-0x1", 0xFFFFFFFFu},
        {"0x1FF768395", 0xFF768395u}, // the low 32 bits
        {"0x", std::nullopt},
        {"automatic", std::nullopt},
        {"#FF768395", std::nullopt},
        {"12a", std::nullopt},
        {"0x-5", std::nullopt},
        {"", std::nullopt},
        {"99999999999999999999999", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(EditorHighlightColors::parseColorInt(QString::fromLatin1(c.text)), c.value);
        // The configuration's own reader is the same one.
        const auto colour = EditorConfigLogic::colorFromText(QString::fromLatin1(c.text));
        EXPECT_EQ(colour.has_value(), c.value.has_value());
        // Without this guard, a row where the two readers disagree would go on to dereference an
        // empty optional.
        if (colour && c.value) {
            EXPECT_EQ(colour->rgba(), *c.value);
        }
    }
}

TEST(EditorHighlightColors, PresetsAndDisplayColours)
{
    // Presets are matched by value, not by spelling, and the answer is the preset's own spelling:
    // 4285957013 is 0xFF768395 in decimal.
    EXPECT_EQ(EditorHighlightColors::matchingPreset(QStringLiteral("4285957013")), QStringLiteral("0xFF768395"));
    EXPECT_EQ(EditorHighlightColors::matchingPreset(QStringLiteral("0xfff2b84b")), QStringLiteral("0xFFF2B84B"));
    EXPECT_EQ(EditorHighlightColors::matchingPreset(QStringLiteral("0xFF000000")), std::nullopt);
    EXPECT_EQ(EditorHighlightColors::matchingPreset(QStringLiteral("automatic")), std::nullopt);

    // Five texts go in and two remain. "bad" is unreadable, 0xFF768395 is already a preset, and
    // 4279312947 is 0xff112233 again in decimal. 0x80112233 differs in alpha only and so counts as
    // a colour of its own.
    EXPECT_EQ(EditorHighlightColors::sanitizeCustomValues({QStringLiteral("0xff112233"), QStringLiteral("bad"),
                                                           QStringLiteral("0xFF768395"), QStringLiteral("4279312947"),
                                                           QStringLiteral("0x80112233")}),
              (QStringList{QStringLiteral("0xff112233"), QStringLiteral("0x80112233")}));

    const QColor font = QColor::fromRgba(0xFF252A38);
    struct Case {
        const char *value;
        qreal alpha;
        QRgb expected;
    };
    // The given opacity is rounded to a byte: 0.11 * 255 = 28.05 gives 28 and 0.18 * 255 = 45.9
    // gives 46. It applies to the automatic colour and the presets.
    const QList<Case> cases = {
        {"automatic", 0.11, qRgba(0x25, 0x2A, 0x38, 28)},
        {"automatic", 0.18, qRgba(0x25, 0x2A, 0x38, 46)},
        {"0xFF6AAE92", 0.11, qRgba(0x6A, 0xAE, 0x92, 28)},
        {"4285957013", 0.18, qRgba(0x76, 0x83, 0x95, 46)},
        {"0x40123456", 0.18, 0x40123456u}, // a custom colour keeps its alpha
        {"garbage", 0.11, qRgba(0x25, 0x2A, 0x38, 28)}, // shown as the automatic colour
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.value) + " at " + std::to_string(c.alpha));
        EXPECT_EQ(EditorHighlightColors::lineDisplayColor(QString::fromLatin1(c.value), font, c.alpha).rgba(),
                  c.expected);
    }
    // The second argument is the answer for a text that names no colour of its own; it isn't mixed
    // into a readable one.
    EXPECT_EQ(EditorHighlightColors::parse(QStringLiteral("automatic"), Qt::red), QColor(Qt::red));
    EXPECT_EQ(EditorHighlightColors::parse(QStringLiteral("0x80FF0000"), Qt::blue).rgba(), 0x80FF0000u);
}

// ---- stored settings ---------------------------------------------------------------------------

class DecorationSettings : public EditorConfigTest {};

// Without a version key, the older underlineType is translated: 1 and 2 become solid lines, 3 and
// 4 short dashes, odd numbers dark grey and even ones light grey, and 0 or no key means off. Once
// the version key exists, only the newer keys count.
TEST_F(DecorationSettings, GridLinesLoadAndMigrateTheOlderUnderlineSetting)
{
    struct Case {
        const char *name;
        QMap<QString, HiveValue> fixture;
        bool enabled;
        GridLinePattern pattern;
        QString colour;
        int underlineAfter; // -1: the key stays absent
    };
    const QString automatic = QStringLiteral("automatic");
    // An unknown pattern falls back to shortDash and an unreadable colour to automatic, each on
    // its own, so one odd value doesn't spoil the other settings.
    const QList<Case> cases = {
        {"no keys", {}, false, GridLinePattern::shortDash, automatic, 0},
        {"underline 0", {{QStringLiteral("underlineType"), HiveValue(0)}}, false, GridLinePattern::shortDash, automatic, 0},
        {"underline 1", {{QStringLiteral("underlineType"), HiveValue(1)}}, true, GridLinePattern::solid,
         QStringLiteral("0x80333333"), 1},
        {"underline 2", {{QStringLiteral("underlineType"), HiveValue(2)}}, true, GridLinePattern::solid,
         QStringLiteral("0x80CCCCCC"), 2},
        {"underline 3", {{QStringLiteral("underlineType"), HiveValue(3)}}, true, GridLinePattern::shortDash,
         QStringLiteral("0x80333333"), 3},
        {"underline 4", {{QStringLiteral("underlineType"), HiveValue(4)}}, true, GridLinePattern::shortDash,
         QStringLiteral("0x80CCCCCC"), 4},
        {"version present: the older key is not read",
         {{QStringLiteral("gridLineConfigVersion"), HiveValue(1)},
          {QStringLiteral("underlineType"), HiveValue(2)},
          {QStringLiteral("gridLineEnabled"), HiveValue(true)},
          {QStringLiteral("gridLinePattern"), HiveValue(QStringLiteral("dotted"))},
          {QStringLiteral("gridLineColorValue"), HiveValue(QStringLiteral("0x66A99584"))}},
         true, GridLinePattern::dotted, QStringLiteral("0x66A99584"), 2},
        {"version present, odd values",
         {{QStringLiteral("gridLineConfigVersion"), HiveValue(1)},
          {QStringLiteral("gridLinePattern"), HiveValue(QStringLiteral("wavy"))},
          {QStringLiteral("gridLineColorValue"), HiveValue(QStringLiteral("blue"))}},
         false, GridLinePattern::shortDash, automatic, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        await(HiveUtil::init());
        // All cases share one store. A version key left by an earlier case would switch off the
        // migration that the next one checks, so each removal is awaited before seeding.
        for (const QString &key : HiveUtil().keysWithPrefix(QString())) await(HiveUtil().remove(key));
        seedStore(c.fixture);
        auto config = std::make_shared<EditorConfigLogic>(neighbours);
        config->onInit();
        // Loading may itself write, since a migration stores the version key; the flush lets that
        // finish before the raw values are read.
        await(HiveUtil::flush());
        EXPECT_EQ(config->gridLineEnabled(), c.enabled);
        EXPECT_EQ(config->gridLinePattern(), c.pattern);
        EXPECT_EQ(config->gridLineColorValue(), c.colour);
        EXPECT_EQ(config->gridLineAlignment(), GridLineAlignment::rowBottom);
        EXPECT_FALSE(config->gridLineBold());
        const auto stored = HiveUtil().value(QStringLiteral("underlineType"));
        // With the version key present and no older key, loading must not invent one. In the other
        // cases the key is there afterwards, even for "no keys", where 0 is written.
        if (c.underlineAfter < 0) {
            EXPECT_FALSE(stored.has_value());
        } else {
            ASSERT_TRUE(stored.has_value());
            EXPECT_EQ(describe(*stored), describe(HiveValue(c.underlineAfter)));
            EXPECT_TRUE(HiveUtil().value(QStringLiteral("gridLineConfigVersion")).has_value());
        }
    }
}

// The way back from the newer settings to the older number. The rows build on each other: the
// second changes only the colour, so the long dash of the first is still in force and the result
// is 4.
TEST_F(DecorationSettings, EverySaveKeepsTheOlderUnderlineKeyInStep)
{
    start();
    struct Case {
        const char *name;
        std::function<void(EditorConfigLogic &)> change;
        int underline;
    };
    // The older number knows only solid or dashed and two greys, so a long dash is saved as 3, the
    // number that loads as a short dash. Light grey is recognised by its exact spelling, which is
    // why 0x80cccccc gives 1 and not 2. Off gives 0 whatever the pattern and colour.
    const QList<Case> cases = {
        {"long dash in dark grey", [](EditorConfigLogic &c) {
             c.setGridLineEnabled(true);
             c.setGridLinePattern(GridLinePattern::longDash);
             c.setGridLineColorValue(QStringLiteral("0x80333333"));
         }, 3},
        {"light grey", [](EditorConfigLogic &c) { c.setGridLineColorValue(QStringLiteral("0x80CCCCCC")); }, 4},
        {"solid light grey", [](EditorConfigLogic &c) { c.setGridLinePattern(GridLinePattern::solid); }, 2},
        {"light grey spelt otherwise", [](EditorConfigLogic &c) { c.setGridLineColorValue(QStringLiteral("0x80cccccc")); }, 1},
        {"off", [](EditorConfigLogic &c) { c.setGridLineEnabled(false); }, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int changed = 0;
        auto connection = QObject::connect(logic.get(), &EditorConfigLogic::changed, [&] { ++changed; });
        c.change(*logic);
        // The lambda refers to `changed`, which lives for one pass only, so the connection has to
        // end before the pass does.
        QObject::disconnect(connection);
        // At least one, because the first row calls three setters and may announce more than one
        // change.
        EXPECT_GE(changed, 1);
        await(HiveUtil::flush());
        EXPECT_EQ(describe(*HiveUtil().value(QStringLiteral("underlineType"))), describe(HiveValue(c.underline)));
        EXPECT_EQ(logic->legacyUnderlineType(), c.underline);
    }
    // An unreadable colour becomes "automatic" rather than some other colour.
    logic->setGridLineColorValue(QStringLiteral("#123"));
    EXPECT_EQ(logic->gridLineColorValue(), QStringLiteral("automatic"));
}

TEST_F(DecorationSettings, UnreadableOwnGridColoursAreDroppedAtLoad)
{
    // The version key is seeded so that loading takes the newer grid keys and doesn't migrate.
    // Readable colours keep their spelling, so the decimal text stays beside the equal hex one.
    start({{QStringLiteral("gridLineConfigVersion"), HiveValue(1)},
           {QStringLiteral("diyGridLineColorList"),
            HiveValue(QStringList{QStringLiteral("0xff112233"), QStringLiteral("red"), QStringLiteral("4279312947")})}});
    EXPECT_EQ(logic->diyGridLineColorList(), (QStringList{QStringLiteral("0xff112233"), QStringLiteral("4279312947")}));

    // Adding a colour appends it and selects it at once. It lands at index 2, behind the two that
    // survived loading.
    logic->addDiyGridLineColor(QColor::fromRgba(0x80445566));
    EXPECT_EQ(logic->gridLineColorValue(), QStringLiteral("0x80445566"));
    EXPECT_EQ(logic->currentGridLineColor().rgba(), 0x80445566u);
    logic->removeDiyGridLineColor(9); // outside: nothing
    EXPECT_EQ(logic->diyGridLineColorList().size(), 3);
    // Index 2 is the selected colour. Removing it sends the selection back to automatic, so the
    // setting doesn't name a colour the list no longer holds.
    logic->removeDiyGridLineColor(2);
    EXPECT_EQ(logic->gridLineColorValue(), QStringLiteral("automatic"));

    // The automatic colour is the font colour at 0.24, or 0.38 when bold.
    EXPECT_EQ(logic->currentGridLineColor().alpha(), qRound(0.24 * 255));
    logic->setGridLineBold(true);
    EXPECT_DOUBLE_EQ(logic->gridLineWidth(), 1.75);
    // 0.24 * 255 = 61.2 gives alpha 61 for the normal line, and 0.38 * 255 = 96.9 gives 97 for the
    // bold one.
    EXPECT_EQ(logic->currentGridLineColor().alpha(), qRound(0.38 * 255));
}

// Loading cleans up each highlight value separately: the mode text "fullWidth" reads as off, the
// decimal colour becomes the preset's spelling and "pink" becomes automatic. The revision signal
// is raised for a real change and not for setting the same value again.
TEST_F(DecorationSettings, HighlightSettingsLoadSaveAndRaiseTheRevision)
{
    start({{QStringLiteral("editorFocusMode"), HiveValue(QStringLiteral("sentence"))},
           {QStringLiteral("editorLineHighlightMode"), HiveValue(QStringLiteral("fullWidth"))},
           {QStringLiteral("editorLineHighlightColorValue"), HiveValue(QStringLiteral("4285957013"))},
           {QStringLiteral("editorDialogueHighlightColorValue"), HiveValue(QStringLiteral("pink"))}});
    EXPECT_EQ(logic->editorFocusMode(), EditorFocusMode::sentence);
    EXPECT_EQ(logic->editorLineHighlightMode(), EditorLineHighlightMode::off);
    EXPECT_EQ(logic->editorLineHighlightColorValue(), QStringLiteral("0xFF768395"));
    EXPECT_EQ(logic->editorDialogueHighlightColorValue(), QStringLiteral("automatic"));

    int revisions = 0;
    QObject::connect(logic.get(), &EditorConfigLogic::highlightRevisionChanged, [&](int) { ++revisions; });
    logic->setEditorFocusMode(EditorFocusMode::sentence); // unchanged: nothing
    EXPECT_EQ(revisions, 0);
    logic->setEditorLineHighlightMode(EditorLineHighlightMode::textLine);
    EXPECT_EQ(revisions, 1);
    await(HiveUtil::flush());
    // The mode is stored as text under its name; the inner quotes come from describe(), which
    // shows a string value in quotes.
    EXPECT_EQ(describe(*HiveUtil().value(QStringLiteral("editorLineHighlightMode"))), "\"textLine\"");

    // The band: a preset at the theme's alpha, a custom colour as it is.
    const bool dark = ThemeUtil::isDarkMode();
    // The expected alpha depends on the theme the test runs under: 0.18 gives 46 in dark mode and
    // 0.11 gives 28 otherwise.
    EXPECT_EQ(logic->currentEditorLineHighlightColor().alpha(), qRound((dark ? 0.18 : 0.11) * 255));
    logic->setEditorLineHighlightColorValue(QStringLiteral("0x33AA0000"));
    EXPECT_EQ(logic->currentEditorLineHighlightColor().rgba(), 0x33AA0000u);
    // The dialogue colour was loaded as automatic, and for that the theme supplies the colour.
    EXPECT_EQ(logic->currentEditorDialogueHighlightColor(), ThemeUtil::editorDialogueHighlightColor());
}

} // namespace
