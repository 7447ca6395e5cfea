// The delta model and its bridge as tables: every stored form goes through parse, write,
// QTextDocument and back, and every malformed text names its reason.

#include "richtext/delta.h"
#include "richtext/rich_text_controller.h"
#include "richtext/rich_text_document.h"

#include "pages/memo/search/memo_global_search_logic.h"

#include <QTextDocument>

#include <gtest/gtest.h>

namespace {

// One row of the table below. A set output marks text that reading and writing bring to another
// form, such as "f3":1e2, which comes back as "f3":100.0, or a missing last line break, which is
// added. With a null output the written bytes must equal the input, down to the order of the
// attributes and the difference between 18, 18.0 and "18". The input travels as a C string, so a
// row cannot hold a NUL byte.
struct RoundTrip {
    const char *name;
    const char *input;
    const char *output; // null: the same as the input
};

// Each attribute alone, then combined; embeds; unknown values; number forms; text forms;
// merging and the empty document.
const RoundTrip kRoundTrips[] = {
    {"plain", R"([{"insert":"hello\n"}])", nullptr},
    {"bold", R"([{"insert":"a","attributes":{"bold":true}},{"insert":"\n"}])", nullptr},
    {"italic", R"([{"insert":"a","attributes":{"italic":true}},{"insert":"\n"}])", nullptr},
    {"underline", R"([{"insert":"a","attributes":{"underline":true}},{"insert":"\n"}])", nullptr},
    {"strike", R"([{"insert":"a","attributes":{"strike":true}},{"insert":"\n"}])", nullptr},
    {"sub", R"([{"insert":"a","attributes":{"script":"sub"}},{"insert":"\n"}])", nullptr},
    {"super", R"([{"insert":"a","attributes":{"script":"super"}},{"insert":"\n"}])", nullptr},
    {"font", R"([{"insert":"a","attributes":{"font":"serif"}},{"insert":"\n"}])", nullptr},
    {"size number", R"([{"insert":"a","attributes":{"size":18}},{"insert":"\n"}])", nullptr},
    {"size float", R"([{"insert":"a","attributes":{"size":18.0}},{"insert":"\n"}])", nullptr},
    {"size text", R"([{"insert":"a","attributes":{"size":"18"}},{"insert":"\n"}])", nullptr},
    {"size small", R"([{"insert":"a","attributes":{"size":"small"}},{"insert":"\n"}])", nullptr},
    {"size large", R"([{"insert":"a","attributes":{"size":"large"}},{"insert":"\n"}])", nullptr},
    {"size huge", R"([{"insert":"a","attributes":{"size":"huge"}},{"insert":"\n"}])", nullptr},
    {"small", R"([{"insert":"a","attributes":{"small":true}},{"insert":"\n"}])", nullptr},
    {"color", R"([{"insert":"a","attributes":{"color":"#e53935"}},{"insert":"\n"}])", nullptr},
    {"background", R"([{"insert":"a","attributes":{"background":"#ffeb3b"}},{"insert":"\n"}])", nullptr},
    {"code", R"([{"insert":"a","attributes":{"code":true}},{"insert":"\n"}])", nullptr},
    {"link", R"([{"insert":"a","attributes":{"link":"https://example.com/x?y=1"}},{"insert":"\n"}])", nullptr},
    {"header 1", R"([{"insert":"t"},{"insert":"\n","attributes":{"header":1}}])", nullptr},
    {"header 6", R"([{"insert":"t"},{"insert":"\n","attributes":{"header":6}}])", nullptr},
    {"ordered", R"([{"insert":"t"},{"insert":"\n","attributes":{"list":"ordered"}}])", nullptr},
    {"bullet", R"([{"insert":"t"},{"insert":"\n","attributes":{"list":"bullet"}}])", nullptr},
    {"checked", R"([{"insert":"t"},{"insert":"\n","attributes":{"list":"checked"}}])", nullptr},
    {"unchecked", R"([{"insert":"t"},{"insert":"\n","attributes":{"list":"unchecked"}}])", nullptr},
    {"blockquote", R"([{"insert":"t"},{"insert":"\n","attributes":{"blockquote":true}}])", nullptr},
    {"code-block", R"([{"insert":"x = 1"},{"insert":"\n","attributes":{"code-block":true}}])", nullptr},
    {"indent", R"([{"insert":"t"},{"insert":"\n","attributes":{"indent":3}}])", nullptr},
    {"indent 8", R"([{"insert":"t"},{"insert":"\n","attributes":{"indent":8}}])", nullptr},
    {"align", R"([{"insert":"t"},{"insert":"\n","attributes":{"align":"center"}}])", nullptr},
    {"align justify", R"([{"insert":"t"},{"insert":"\n","attributes":{"align":"justify"}}])", nullptr},
    {"line-height", R"([{"insert":"t"},{"insert":"\n","attributes":{"line-height":1.5}}])", nullptr},
    {"line-height 2", R"([{"insert":"t"},{"insert":"\n","attributes":{"line-height":2.0}}])", nullptr},
    // Combined, in their own order.
    {"inline combined",
     R"([{"insert":"a","attributes":{"italic":true,"bold":true,"underline":true,"strike":true,"color":"#123456","background":"#abcdef","link":"https://a.b","size":"large","font":"serif","script":"super"}},{"insert":"\n"}])",
     nullptr},
    {"line combined", R"([{"insert":"t"},{"insert":"\n","attributes":{"indent":2,"list":"ordered","align":"right","line-height":1.15}}])", nullptr},
    {"runs and lines",
     R"([{"insert":"Title"},{"insert":"\n","attributes":{"header":2}},{"insert":"one "},{"insert":"two","attributes":{"bold":true}},{"insert":"\nitem"},{"insert":"\n","attributes":{"list":"bullet"}},{"insert":"nested"},{"insert":"\n","attributes":{"list":"bullet","indent":1}},{"insert":"end\n"}])",
     nullptr},
    {"bold newline", R"([{"insert":"ab\n","attributes":{"bold":true}}])", nullptr},
    {"empty lines with attributes", R"([{"insert":"\n\n","attributes":{"list":"checked"}},{"insert":"\n"}])", nullptr},
    // Embeds.
    {"image", R"([{"insert":{"image":"memo-image://0123456789abcdef0123456789abcdef"}},{"insert":"\n"}])", nullptr},
    {"image with style", R"([{"insert":{"image":"https://x.y/a.png"},"attributes":{"style":"width: 50%;alignment:center"}},{"insert":"\n"}])", nullptr},
    {"inline embed", R"([{"insert":"a"},{"insert":{"image":"memo-image://x"}},{"insert":"b\n"}])", nullptr},
    {"adjacent embeds", R"([{"insert":{"image":"memo-image://a"}},{"insert":{"image":"memo-image://a"}},{"insert":{"image":"memo-image://b"}},{"insert":"\n"}])", nullptr},
    {"unknown embed", R"([{"insert":{"video":"https://v.example/1.mp4"}},{"insert":"\n"},{"insert":{"table":{"rows":[["a","b"],[1,2.5]],"hasHeader":true}}},{"insert":"\n"}])", nullptr},
    {"embed on a list line", R"([{"insert":{"image":"memo-image://a"}},{"insert":"\n","attributes":{"list":"bullet"}}])", nullptr},
    // Unknown attributes and values draw plainly and stay.
    {"unknown values",
     R"([{"insert":"a","attributes":{"bold":"yes","size":"enormous","color":"not-a-colour","script":"middle","link":"javascript:x"}},{"insert":"\n","attributes":{"header":9,"list":"weird","align":"middle","indent":12,"line-height":3}}])",
     nullptr},
    {"unknown keys", R"([{"insert":"a","attributes":{"mystery":{"nested":[1,2.5,null,"x",false]},"z":null}},{"insert":"\n","attributes":{"direction":"rtl","owner":"x"}}])", nullptr},
    // Number forms.
    {"integer forms", R"([{"insert":"a","attributes":{"n1":0,"n2":-7,"n3":12345678901234567890,"n4":-9223372036854775808}},{"insert":"\n"}])", nullptr},
    {"float forms", R"([{"insert":"a","attributes":{"f1":18.5,"f2":-0.25,"f3":1e2,"f4":1.5E-7,"f5":0.1}},{"insert":"\n"}])",
     R"([{"insert":"a","attributes":{"f1":18.5,"f2":-0.25,"f3":100.0,"f4":1.5e-07,"f5":0.1}},{"insert":"\n"}])"},
    // Text forms.
    {"cjk", R"([{"insert":"中文段落，标点。\n"}])", nullptr},
    {"escaped cjk", R"([{"insert":"\u4e2d\u6587\n"}])", R"([{"insert":"中文\n"}])"},
    {"emoji", R"([{"insert":"😀👍🏽👨‍👩‍👧\n"}])", nullptr},
    {"escaped emoji", R"([{"insert":"\ud83d\ude00\n"}])", R"([{"insert":"😀\n"}])"},
    {"lone high surrogate", R"([{"insert":"a\ud800b\n"}])", nullptr},
    {"lone low surrogate", R"([{"insert":"\udc00\n"}])", nullptr},
    {"lone surrogate in a value", R"([{"insert":"a","attributes":{"link":"x\ud83dy"}},{"insert":"\n"}])", nullptr},
    {"controls", R"([{"insert":"tab\there \"q\" back\\slash \u0001 \u001f /\n"}])", R"([{"insert":"tab\there \"q\" back\\slash \u0001 \u001f /\n"}])"},
    {"escaped slash", R"([{"insert":"a\/b\n"}])", R"([{"insert":"a/b\n"}])"},
    {"object replacement as text", "[{\"insert\":\"a\xEF\xBF\xBC" "b\\n\"}]", nullptr},
    {"line and paragraph separators", R"([{"insert":"a\u2028b\u2029c\r\nd\re\n"}])", "[{\"insert\":\"a\xE2\x80\xA8" "b\\nc\\nd\\ne\\n\"}]"},
    // Merging, empties and the final line break.
    {"merging", R"([{"insert":"a"},{"insert":"b"},{"insert":"","attributes":{"bold":true}},{"insert":"c","attributes":{}},{"insert":"\n"}])", R"([{"insert":"abc\n"}])"},
    {"no merge across order", R"([{"insert":"a","attributes":{"bold":true,"italic":true}},{"insert":"b","attributes":{"italic":true,"bold":true}},{"insert":"\n"}])", nullptr},
    {"no merge across number forms", R"([{"insert":"a","attributes":{"size":18}},{"insert":"b","attributes":{"size":18.0}},{"insert":"c","attributes":{"size":"18"}},{"insert":"\n"}])", nullptr},
    {"missing final newline", R"([{"insert":"abc"}])", R"([{"insert":"abc\n"}])"},
    {"missing newline after embed", R"([{"insert":{"image":"memo-image://a"}}])", R"([{"insert":{"image":"memo-image://a"}},{"insert":"\n"}])"},
    {"blank", "", R"([{"insert":"\n"}])"},
    {"spaces", "  \n\t ", R"([{"insert":"\n"}])"},
    {"empty array", " [ ] ", R"([{"insert":"\n"}])"},
    {"whitespace between tokens", " [ { \"attributes\" : { \"bold\" : true } , \"insert\" : \"a\" } , {\"insert\":\"\\n\"} ] ",
     R"([{"insert":"a","attributes":{"bold":true}},{"insert":"\n"}])"},
};

// Parses text that the test expects to be readable. A failure is recorded with the parser's
// message and an empty Delta is returned, so the caller runs on and its own checks show what else
// breaks. EXPECT is needed here: gtest's ASSERT macros return without a value and do not compile
// in a function that returns one.
Delta parsed(const char *json)
{
    DeltaParseError error;
    const std::optional<Delta> d = Delta::parse(QString::fromUtf8(json), &error);
    EXPECT_TRUE(d.has_value()) << json << " -> " << error.message().toStdString();
    return d.value_or(Delta());
}

} // namespace

// Sends each row along several routes that must agree: the QString and QByteArray parsers, a
// second parse of the written bytes, a controller's document, and a slice of that document. Models
// are compared with d, bytes with expected.
TEST(DeltaRoundTrip, Table)
{
    for (const RoundTrip &c : kRoundTrips) {
        SCOPED_TRACE(c.name);
        // Compared as UTF-8 bytes, so an escape and the character it names count as different: the
        // "escaped emoji" row must come out as the character itself.
        const QByteArray expected(c.output ? c.output : c.input);
        const Delta d = parsed(c.input);
        const QByteArray written = d.toJson();
        EXPECT_EQ(written, expected);
        // Stable bytes: writing what was read gives the same bytes again.
        EXPECT_EQ(parsed(written.constData()).toJson(), written);
        // The models must match as well as the bytes. In the "float forms" row d was parsed from
        // 1e2 while the second parse reads 100.0, and the two still have to be equal.
        EXPECT_EQ(parsed(written.constData()), d);
        // The same from UTF-8 bytes.
        EXPECT_EQ(Delta::parse(QByteArray(c.input)).value_or(Delta()).toJson(), expected);

        // Through a QTextDocument and back.
        RichTextController controller;
        // The controller gets the raw input, not the written form, so this route has to normalise
        // too: the "merging" row loads five inserts and must give back the single insert "abc\n".
        EXPECT_TRUE(controller.load(QString::fromUtf8(c.input)));
        EXPECT_EQ(controller.toJson().toUtf8(), expected);
        // Checked here right after loading and again once invalidate has covered the full length.
        // Without the second check, a mistake in reading the formats back from the document could
        // hide behind the remembered delta.
        EXPECT_EQ(controller.delta(), d);
        // Read afresh from the document, not from what the build remembered.
        richtext_doc::invalidate(controller.document(), 0, controller.length());
        EXPECT_EQ(controller.delta(), d);
        EXPECT_EQ(controller.plainText(), d.plainText());
        // The length counts the last line break, so the "blank" row has length 1. Both sides must
        // agree before an offset taken from one can be used in the other.
        EXPECT_EQ(controller.length(), d.length());
        EXPECT_FALSE(controller.canUndo()) << "loading is no undo step";

        // And through the slice every copy takes.
        EXPECT_EQ(richtext_doc::slice(controller.document(), 0, controller.length()), d);
    }
}

// Ties the three users of offsets together: the delta's plain text, the controller's document and
// the memo search. An offset found by one must mean the same place in the others, also after an
// embed or a character outside the basic plane.
TEST(DeltaRoundTrip, PlainTextAndOffsets)
{
    const char *json =
        R"([{"insert":"甲"},{"insert":{"image":"memo-image://a"}},{"insert":"乙😀\n","attributes":{"bold":true}},{"insert":{"video":"v"}},{"insert":"\n"}])";
    const Delta d = parsed(json);
    // The memo search's document text: one U+FFFC per embed, offsets in UTF-16 code units.
    EXPECT_EQ(d.plainText(), QStringLiteral("甲\uFFFC乙😀\n\uFFFC\n"));
    // Counted out: 甲 is 0, the image 1, 乙 2, 😀 takes 3 and 4 as a surrogate pair, the line break
    // is 5, the video 6 and the last line break 7. The offsets used below come from this count.
    EXPECT_EQ(d.length(), 8);
    // The search is given the JSON rather than d. If it cannot read it, value_or yields an empty
    // string, which fails the comparison. chopped(0) removes nothing, so the last line break is
    // compared too.
    EXPECT_EQ(memoSearchDocumentText(QString::fromUtf8(json)).value_or(QString()), d.plainText().chopped(0));

    RichTextController controller;
    controller.load(QString::fromUtf8(json));
    EXPECT_EQ(controller.plainText(), d.plainText());
    EXPECT_EQ(controller.length(), 8);
    // The offset of "乙" is 2 in the document too; its slice is the bold run.
    EXPECT_EQ(richtext_doc::slice(controller.document(), 2, 3).toJson(), QByteArray(R"([{"insert":"乙","attributes":{"bold":true}}])"));
    // Ranges are half-open, so 1 to 2 is the image alone. A slice is a fragment and gets no
    // closing line break, while parse adds one to a text that lacks it.
    EXPECT_EQ(richtext_doc::slice(controller.document(), 1, 2).toJson(), QByteArray(R"([{"insert":{"image":"memo-image://a"}}])"));
    // The range has to hold both halves of the surrogate pair, units 3 and 4; an end of 4 would
    // cut the emoji in two.
    EXPECT_EQ(richtext_doc::slice(controller.document(), 3, 5).toJson(),
              QByteArray(R"([{"insert":"😀","attributes":{"bold":true}}])"));
    // The line break at 5 was part of the bold insert and keeps that attribute, so it stays in one
    // run with the emoji.
    EXPECT_EQ(richtext_doc::slice(controller.document(), 3, 6).toJson(),
              QByteArray(R"([{"insert":"😀\n","attributes":{"bold":true}}])"));
    // Selecting by offsets selects those units.
    controller.setSelection(2, 3);
    EXPECT_EQ(controller.selection().start(), 2);
    EXPECT_EQ(controller.selectionAttributes().toJson(), QByteArray(R"({"bold":true})"));
    // The search's matches are offsets the controller selects.
    const QList<MemoTextMatch> matches = memoTextMatches(controller.plainText(), QStringLiteral("乙😀"));
    // ASSERT, because the next lines index the first match. The keyword is three units long, one
    // for 乙 and two for 😀, which gives the range 2 to 5.
    ASSERT_EQ(matches.size(), 1);
    EXPECT_EQ(matches[0].start, 2);
    EXPECT_EQ(matches[0].end, 5);

    // An empty document and plain text.
    EXPECT_EQ(parsed("").plainText(), QStringLiteral("\n"));
    // Blank does not mean without ops: an empty array is given one line break, as the round trip
    // table shows, and still counts as blank.
    EXPECT_TRUE(parsed("[]").isBlank());
}

namespace {

struct Malformed {
    const char *name;
    QByteArray input;
    // Zero-based index of the op being read when parsing stopped, or -1 when the text as a whole
    // is at fault: no array, text after the array, too many bytes. The op may already be closed:
    // "unterminated" ends behind the brace of op 0 and reports 0, while a trailing comma already
    // counts as the start of op 1.
    int opIndex;
    // Matched with contains, so the wording around this part can change without touching the
    // table.
    const char *reason; // a part of the reason
};

// Wraps the number 1 in the given count of arrays, so nested(2) holds [[1]]. The outer array, the
// op and its attributes object add three more levels around it.
QByteArray nested(int levels)
{
    QByteArray v = "1";
    for (int i = 0; i < levels; ++i) v = "[" + v + "]";
    return R"([{"insert":"a","attributes":{"deep":)" + v + "}}]";
}

} // namespace

// Checks each malformed text twice: the parser must name the op and the reason, and a controller
// must keep the text untouched while refusing edits.
TEST(DeltaMalformed, Table)
{
    // The run of x alone fills 16 MiB, and the 15 bytes of JSON around it push the text over the
    // limit. It is well-formed otherwise, so size is the one reason to refuse it.
    const QByteArray huge = R"([{"insert":")" + QByteArray(16 * 1024 * 1024, 'x') + R"("}])";
    const Malformed cases[] = {
        {"not JSON", "not json", -1, "not JSON"},
        {"object", R"({"insert":"x"})", -1, "not an array"},
        {"string", R"("text")", -1, "not an array"},
        {"number op", "[1]", 0, "not an object"},
        {"array op", R"([{"insert":"a"},[]])", 1, "not an object"},
        {"retain", R"([{"insert":"a"},{"retain":3}])", 1, "retain is not allowed"},
        {"delete", R"([{"delete":1}])", 0, "delete is not allowed"},
        {"no insert", R"([{"attributes":{"bold":true}}])", 0, "no insert"},
        {"empty op", R"([{}])", 0, "no insert"},
        {"number insert", R"([{"insert":5}])", 0, "neither text nor a one-key object"},
        {"null insert", R"([{"insert":null}])", 0, "neither text nor a one-key object"},
        {"array insert", R"([{"insert":["a"]}])", 0, "neither text nor a one-key object"},
        {"empty embed", R"([{"insert":{}}])", 0, "not exactly one key"},
        {"two-key embed", R"([{"insert":{"image":"a","video":"b"}}])", 0, "not exactly one key"},
        {"array attributes", R"([{"insert":"a","attributes":[]}])", 0, "attributes is not an object"},
        {"text attributes", R"([{"insert":"a","attributes":"bold"}])", 0, "attributes is not an object"},
        {"twice attribute", R"([{"insert":"a","attributes":{"bold":true,"bold":false}}])", 0, "given twice"},
        {"twice insert", R"([{"insert":"a","insert":"b"}])", 0, "insert given twice"},
        {"unknown key", R"([{"insert":"a","extra":1}])", 0, "unknown key \"extra\""},
        {"unterminated", R"([{"insert":"a"})", 0, "unexpected end"},
        {"trailing comma", R"([{"insert":"a"},])", 1, "not JSON"},
        {"text after", R"([{"insert":"a\n"}] x)", -1, "text after the array"},
        {"bad escape", R"([{"insert":"a\x"}])", 0, "bad escape"},
        {"bad unicode escape", R"([{"insert":"a\u12G4"}])", 0, "bad \\u escape"},
        {"raw control", "[{\"insert\":\"a\x01\"}]", 0, "control character"},
        {"number out of range", R"([{"insert":"a","attributes":{"size":1e999}}])", 0, "out of range"},
        {"bad number", R"([{"insert":"a","attributes":{"size":01}}])", 0, "not JSON"},
        {"deep", nested(40), 0, "deeper than 32 levels"},
        {"too large", huge, -1, "larger than 16 MiB"},
    };
    for (const Malformed &c : cases) {
        SCOPED_TRACE(c.name);
        DeltaParseError error;
        const std::optional<Delta> d = Delta::parse(c.input, &error);
        // A text that parses against expectation ends the whole test here, and the rows after it
        // are not run, since the checks below have no error to look at.
        ASSERT_FALSE(d.has_value());
        EXPECT_EQ(error.opIndex, c.opIndex) << error.message().toStdString();
        EXPECT_TRUE(error.reason.contains(QString::fromUtf8(c.reason))) << error.message().toStdString();

        // A controller shows it read-only and gives the raw text back unchanged.
        const QString raw = QString::fromUtf8(c.input);
        RichTextController controller;
        int changes = 0;
        QObject::connect(&controller, &RichTextController::contentChanged, [&] { ++changes; });
        EXPECT_FALSE(controller.load(raw));
        EXPECT_TRUE(controller.isUnreadable());
        EXPECT_TRUE(controller.isReadOnly());
        // Guards the dereference on the next line, which would be undefined on an empty optional.
        ASSERT_TRUE(controller.loadError().has_value());
        EXPECT_EQ(*controller.loadError(), error);
        // An unreadable text leaves an empty delta, unlike a blank one, which holds a line break.
        // The original can therefore not be rebuilt from the model and has to come from the kept
        // raw text below.
        EXPECT_TRUE(controller.delta().isEmpty()) << "builds nothing";
        EXPECT_EQ(controller.toJson(), raw);
        // Both calls go straight to the controller, past any widget, so the controller itself has
        // to refuse them. If either got through, saving would replace the stored text with a
        // fragment.
        controller.replace(0, 0, QStringLiteral("x"));
        controller.format(0, 1, QStringLiteral("bold"), true);
        EXPECT_EQ(controller.toJson(), raw);
        // Covers the failed load as well as the two refused edits, since the signal was connected
        // before load.
        EXPECT_EQ(changes, 0);
    }
    // Just inside the depth limit is a document.
    EXPECT_TRUE(Delta::parse(nested(28)).has_value());
}
