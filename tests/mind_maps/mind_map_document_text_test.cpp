// The one-pass check, count and rewrites of stored mind-map documents against the answers
// of a parsed tree (the reference beside this test): a table of texts at the edges of the
// JSON grammar and of the tree parser's habits (repeated keys, a byte order mark, a NUL
// byte, escapes), marker clean-up cases, long texts, and random documents and damaged
// texts compared answer for answer.

#include "mind_map_document_tree_reference.h"

#include "utils/mind_map/mind_map_document_util.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using Json = nlohmann::ordered_json;

// The names known to the marker clean-up. The quote inside the second one forces the rewrite to
// escape it, and a marker id that is absent here, such as gone, counts as lost.
const QHash<QString, QString> kNames{{QStringLiteral("builtin:key"), QStringLiteral("关键")},
                                     {QStringLiteral("custom:x"), QStringLiteral("甲\"乙")}};
const QSet<QString> kCleared{QStringLiteral("c1")};
// Three kinds of replacement: a backslash that must be escaped in JSON, a target replaced by
// itself, which must count as no change, and a text outside ASCII.
const QHash<QString, QString> kMoved{{QStringLiteral("c1"), QStringLiteral("n\\1")},
                                     {QStringLiteral("c2"), QStringLiteral("c2")},
                                     {QStringLiteral("c3"), QStringLiteral("新")}};
// One id that kNames knows and one that it does not, so clearing by id is tested independently of
// whether the marker has a name.
const QSet<QString> kMarkers{QStringLiteral("builtin:key"), QStringLiteral("gone")};

// Two answers of a rewrite agree: both none, or texts that decode to the same document.
void expectSameRewrite(const std::optional<QString> &text, const std::optional<QString> &tree, const char *what)
{
    SCOPED_TRACE(what);
    // ASSERT leaves this helper at once, so the code below never dereferences an optional whose
    // counterpart is empty.
    ASSERT_EQ(text.has_value(), tree.has_value());
    if (!text) return;
    // With exceptions turned off, a broken text comes back as a discarded value, which the next
    // check reports along with the text itself.
    const Json a = Json::parse(text->toStdString(), nullptr, false);
    const Json b = Json::parse(tree->toStdString(), nullptr, false);
    ASSERT_FALSE(a.is_discarded()) << text->toStdString();
    // Parsing evens out spacing and escapes, but ordered_json compares members in their order, so
    // a member moved to another place still counts as a difference.
    EXPECT_EQ(a, b);
}

// Every one-pass answer against the tree's on one text; for a text the encoder wrote, the
// rewritten texts are the same bytes.
void expectSameAnswers(const QString &text)
{
    SCOPED_TRACE(text.left(300).toStdString());
    // Runs for valid and invalid texts alike: the reference decides what the right answer is,
    // including when the answer is a refusal.
    EXPECT_EQ(MindMapDocumentUtil::isValidDocument(text), mind_map_tree_reference::isValidDocument(text));
    expectSameRewrite(MindMapDocumentUtil::sanitizeNodeMarkers(text, kNames),
                      mind_map_tree_reference::sanitizeNodeMarkers(text, kNames), "markers");
    expectSameRewrite(MindMapDocumentUtil::clearTargetBinding(text, kCleared),
                      mind_map_tree_reference::clearTargetBinding(text, kCleared), "clear");
    expectSameRewrite(MindMapDocumentUtil::replaceTargetBindings(text, kMoved),
                      mind_map_tree_reference::replaceTargetBindings(text, kMoved), "replace");
    EXPECT_EQ(MindMapDocumentUtil::countNodeMarkers(text, kMarkers),
              mind_map_tree_reference::countNodeMarkers(text, kMarkers));
    expectSameRewrite(MindMapDocumentUtil::clearNodeMarkers(text, kMarkers),
                      mind_map_tree_reference::clearNodeMarkers(text, kMarkers), "clear markers");
}

// The text has to be laid out as the encoder writes it. The tested functions keep the layout they
// are given, so a text with its own spacing could hold the same content and still differ in bytes
// from the reference.
void expectSameBytesWhenEncoded(const QString &encoded)
{
    SCOPED_TRACE(encoded.left(300).toStdString());
    EXPECT_EQ(MindMapDocumentUtil::sanitizeNodeMarkers(encoded, kNames),
              mind_map_tree_reference::sanitizeNodeMarkers(encoded, kNames));
    EXPECT_EQ(MindMapDocumentUtil::clearTargetBinding(encoded, kCleared),
              mind_map_tree_reference::clearTargetBinding(encoded, kCleared));
    EXPECT_EQ(MindMapDocumentUtil::replaceTargetBindings(encoded, kMoved),
              mind_map_tree_reference::replaceTargetBindings(encoded, kMoved));
    EXPECT_EQ(MindMapDocumentUtil::clearNodeMarkers(encoded, kMarkers),
              mind_map_tree_reference::clearNodeMarkers(encoded, kMarkers));
}

// Puts a root node into a compact envelope. Used for both input and expected text, it leaves the
// root as the only place where the two can differ.
QString sound(const QString &root)
{
    return QStringLiteral(R"({"schemaVersion":1,"template":"logical","style":"classic","data":{"nodeData":%1}})")
        .arg(root);
}

// Bound to c1, which is in both kCleared and kMoved, so clearing and replacing each have a change
// to make.
const QString kRoot = QStringLiteral(
    R"({"id":"root","topic":"主线","binding":{"type":"chapter","targetId":"c1"},"children":[{"id":"a","topic":"甲"}]})");

// Random documents: shuffled members, repeated and escaped keys, nulls, numbers where
// texts belong, markers known and unknown, styles, and random spacing.
class DocumentGenerator {
public:
    // The seed fixes the whole series of documents, so a failure can be repeated.
    explicit DocumentGenerator(quint32 seed) : m_random(seed) {}

    QString document()
    {
        // Ids start again for each document, as they need to be unique only within one.
        m_ids = 0;
        std::vector<std::string> members;
        const char *versions[] = {"1", "1.0", "10e-1", "2", "\"1\"", "null", "-1"};
        // In 80 of 100 cases pick(1) returns 0 and the version is 1; otherwise any of the seven is
        // taken. 1.0 and 10e-1 are the same number as 1, while the last four make the document
        // invalid.
        if (chance(95)) members.push_back(key("schemaVersion") + ":" + versions[pick(chance(80) ? 1 : 7)]);
        if (chance(50)) members.push_back(key("template") + ":" + pickOf({"\"logical\"", "null", "3", "\"" + std::string(51, 't') + "\""}));
        if (chance(50)) members.push_back(key("style") + ":" + pickOf({"\"classic\"", "null", "{}"}));
        std::string data = chance(97) ? "{" + key("nodeData") + ":" + node(1) + "}" : "[]";
        members.push_back(key("data") + ":" + data);
        // A second data member. object() shuffles the members afterwards, so either of the two may
        // come last and be the one that counts.
        if (chance(5)) members.push_back(key("data") + ":{" + key("nodeData") + ":" + node(1) + "}");
        return QString::fromStdString(object(members));
    }

private:
    // bounded(100) gives 0 to 99, so chance(95) is true for 0 to 94.
    bool chance(int percent) { return int(m_random.bounded(100)) < percent; }
    // Gives 0 to n - 1; pick(4) used as a count therefore includes an empty list.
    int pick(int n) { return int(m_random.bounded(n)); }
    // Returns a copy, because the strings of the initializer list are gone once the calling
    // expression ends.
    std::string pickOf(std::initializer_list<std::string> items) { return *(items.begin() + pick(int(items.size()))); }
    // Covers the four characters that JSON allows as spacing: space, line feed, tab and carriage
    // return.
    std::string space() { return chance(85) ? "" : pickOf({" ", "\n  ", "\t", "\r\n"}); }

    // Keys sometimes spelled with an escape.
    std::string key(const std::string &name)
    {
        if (name.size() > 1 && chance(4)) return "\"\\u00" + toHex(uchar(name[0])) + name.substr(1) + "\"";
        return "\"" + name + "\"";
    }
    // Two digits, high half first: the letter b is 0x62 and gives 62.
    static std::string toHex(uchar c)
    {
        static const char hex[] = "0123456789abcdef";
        return {hex[c >> 4], hex[c & 0xF]};
    }

    // Takes the members by value, so shuffling leaves the caller's list alone. A repeated key
    // thereby lands before or after its twin, which decides whose value is live.
    std::string object(std::vector<std::string> members)
    {
        // Walks from the end and swaps each place with one at or before it, which can produce any
        // order of the members.
        for (size_t i = members.size(); i > 1; --i) std::swap(members[i - 1], members[size_t(pick(int(i)))]);
        std::string out = "{" + space();
        for (size_t i = 0; i < members.size(); ++i) out += (i ? "," + space() : "") + members[i] + space();
        return out + "}";
    }

    // Usually n1, n2 and so on, unique within the document. The rare picks are blank texts, values
    // of the wrong type, and a plain a that may come up twice and make a duplicate id.
    std::string idText()
    {
        if (chance(3)) return pickOf({"\"\"", "\" \"", "7", "null", "\"a\"", "\"\\u3000\""});
        return "\"n" + std::to_string(++m_ids) + (chance(5) ? "\\u4e2d" : "") + "\"";
    }

    std::string tag()
    {
        // A few entries are not objects at all; the clean-up has to step over them.
        if (chance(5)) return pickOf({"\"tag\"", "3", "null"});
        std::vector<std::string> members;
        if (chance(90))
            members.push_back(key("className") + ":" +
                              pickOf({"\"vrek-node-marker:builtin:key\"", "\"vrek-node-marker:custom:x\"",
                                      "\"vrek-node-marker:gone\"", "\"vrek-node-marker:\\u0063ustom:x\"", "\"plain\"",
                                      "5"}));
        // Two of these texts are the names in kNames, so a marker may already be right and need no
        // change. The others, including the number and null, call for a rewrite.
        if (chance(75)) members.push_back(key("text") + ":" + pickOf({"\"关键\"", "\"甲\\\"乙\"", "\"旧\"", "1", "null"}));
        if (chance(30)) members.push_back("\"style\":{\"color\":\"#fff\"}");
        // Keeps the list from being empty, since front() on the next line needs an element.
        if (members.empty()) members.push_back("\"x\":1");
        if (chance(3)) members.push_back(members.front());
        return object(members);
    }

    std::string node(int depth)
    {
        // Members are left out now and then, so a node may lack its id or topic, and the shuffle
        // in object() puts a binding before or after the children.
        std::vector<std::string> members;
        if (chance(97)) members.push_back(key("id") + ":" + idText());
        if (chance(97)) members.push_back(key("topic") + ":" + pickOf({"\"主题😀𠀀\"", "\"\"", "\"a\\nb\"", "12", "\"\\ud83d\\ude00\""}));
        if (chance(50)) {
            std::vector<std::string> binding;
            // Chapter with a capital letter and the number 1 are not accepted as types, but a
            // rewrite may still find the target, so validity and rewriting are exercised apart.
            if (chance(95)) binding.push_back(key("type") + ":" + pickOf({"\"chapter\"", "\"outline\"", "\"Chapter\"", "1"}));
            if (chance(95)) binding.push_back(key("targetId") + ":" + pickOf({"\"c1\"", "\"c2\"", "\"c3\"", "\"c9\"", "\"\\u00631\"", "5", "null", "\"\""}));
            if (chance(50)) binding.push_back("\"label\":\"第1章\"");
            if (chance(3) && !binding.empty()) binding.push_back(binding.front());
            // Now and then the binding is not an object, which must neither match a target nor
            // stop the reading.
            members.push_back(key("binding") + ":" + (chance(93) ? object(binding) : pickOf({"null", "\"c1\"", "[]"})));
        }
        if (chance(50)) {
            std::string tags = "[" + space();
            // 0 to 3 tags, so a node can have an empty list or several markers of which only the
            // last may stay.
            const int count = pick(4);
            for (int i = 0; i < count; ++i) tags += (i ? "," : "") + tag() + space();
            members.push_back(key("tags") + ":" + (chance(95) ? tags + "]" : "{}"));
        }
        if (chance(40)) {
            std::vector<std::string> style;
            // background, color and fontWeight go with a lost marker and fontSize stays, so the
            // style may end up unchanged, reduced or removed.
            for (const char *k : {"background", "color", "fontWeight", "fontSize"})
                if (chance(50)) style.push_back(key(k) + ":\"v\"");
            if (chance(3) && !style.empty()) style.push_back(style.front());
            members.push_back(key("style") + ":" + (chance(93) ? object(style) : "\"bold\""));
        }
        // Nodes are made on levels 1 to 5, with at most three children each, which ends the
        // recursion and keeps a document to at most 121 nodes per root drawn at level 1 when no
        // member is repeated.
        if (depth < 5 && chance(60)) {
            std::string children = "[" + space();
            const int count = pick(4);
            for (int i = 0; i < count; ++i) children += (i ? "," : "") + (chance(95) ? node(depth + 1) : pickOf({"1", "null", "\"x\""}));
            members.push_back(key("children") + ":" + (chance(95) ? children + "]" : "null"));
        }
        // A member that no rewrite looks at; the scanner still has to pass over its nested lists,
        // literals, numbers and escapes to find what follows.
        if (chance(10)) members.push_back("\"note\":[1,2.5e3,{\"a\":[true,false,null]},\"\\/\"]");
        // Repeats a whole member. If it is children, the same ids stand twice in the text, yet the
        // tree keeps one copy, so they must not be taken for duplicates.
        if (chance(4) && !members.empty()) members.push_back(members[size_t(pick(int(members.size())))]);
        return object(members);
    }

    QRandomGenerator m_random;
    // The number of regular ids given out since document() began.
    int m_ids = 0;
};

} // namespace

TEST(MindMapDocumentText, EdgesOfTheGrammarGetTheTreesAnswer)
{
    struct Case {
        const char *name;
        // Built as QString and not as bytes, because some cases need units that UTF-8 cannot
        // carry, such as a lone surrogate.
        QString text;
        bool valid;
    };
    const QString root = kRoot;
    // The cases on repeated keys show that the last value counts for content, while grammar is
    // checked in the dropped ones too. A NUL at the end hides trailing text, yet 2004 brackets
    // after it still exceed the depth limit. For numbers the range of a double decides: 1 with 400
    // zeros is refused and 1 with 300 is accepted; 0.0000017976931348623159e314 is
    // 1.7976931348623159e308 and rounds past the largest double.
    const std::vector<Case> cases{
        {"sound", sound(root), true},
        {"spaced out", QStringLiteral(" {\n \"schemaVersion\" : 1 ,\r\n\t\"data\" : { \"nodeData\" : %1 } }\n ").arg(root), true},
        {"byte order mark", QChar(0xFEFF) + sound(root), true},
        {"byte order mark after a space", QStringLiteral(" ") + QChar(0xFEFF) + sound(root), false},
        {"a NUL byte ends the text", sound(root) + QChar(0) + QStringLiteral("garbage"), true},
        {"levels after a NUL byte still count", sound(root) + QChar(0) + QString(2004, QLatin1Char('[')), false},
        {"a NUL byte inside", QStringLiteral(R"({"schemaVersion":1)") + QChar(0) + QStringLiteral("}"), false},
        {"trailing text", sound(root) + QStringLiteral("x"), false},
        {"trailing comma", QStringLiteral(R"({"schemaVersion":1,"data":{"nodeData":{"id":"r","topic":"t"}},})"), false},
        {"version 1.0", QStringLiteral(R"({"schemaVersion":1.0,"data":{"nodeData":{"id":"r","topic":"t"}}})"), true},
        {"version 10e-1", QStringLiteral(R"({"schemaVersion":10e-1,"data":{"nodeData":{"id":"r","topic":"t"}}})"), true},
        {"version 01", QStringLiteral(R"({"schemaVersion":01,"data":{"nodeData":{"id":"r","topic":"t"}}})"), false},
        {"version 1.", QStringLiteral(R"({"schemaVersion":1.,"data":{"nodeData":{"id":"r","topic":"t"}}})"), false},
        {"version -1", QStringLiteral(R"({"schemaVersion":-1,"data":{"nodeData":{"id":"r","topic":"t"}}})"), false},
        {"a later repeated key wins", QStringLiteral(R"({"schemaVersion":2,"schemaVersion":1,"data":{"nodeData":{"id":"","topic":"t","id":"r"}}})"), true},
        {"a later repeated key loses", QStringLiteral(R"({"schemaVersion":1,"schemaVersion":2,"data":{"nodeData":{"id":"r","topic":"t"}}})"), false},
        {"repeated children, the bad first", QStringLiteral(R"({"schemaVersion":1,"data":{"nodeData":{"id":"r","topic":"t","children":[1],"children":[]}}})"), true},
        {"a repeated key nobody reads", QStringLiteral(R"({"schemaVersion":1,"data":{"nodeData":{"id":"r","topic":"t","x":1,"x":[}}})"), false},
        {"escaped keys", QStringLiteral(R"({"schemaVersion":1,"data":{"nodeData":{"\u0069d":"r","top\u0069c":"t"}}})"), true},
        {"an id escaped to blank", QStringLiteral(R"({"schemaVersion":1,"data":{"nodeData":{"id":"\u3000","topic":"t"}}})"), false},
        {"a surrogate pair", QStringLiteral(R"({"schemaVersion":1,"data":{"nodeData":{"id":"\ud83d\ude00","topic":"t"}}})"), true},
        {"a lone high surrogate", QStringLiteral(R"({"schemaVersion":1,"data":{"nodeData":{"id":"\ud83d","topic":"t"}}})"), false},
        {"a lone low surrogate", QStringLiteral(R"({"schemaVersion":1,"data":{"nodeData":{"id":"\ude00x","topic":"t"}}})"), false},
        {"a bad escape", QStringLiteral(R"({"schemaVersion":1,"data":{"nodeData":{"id":"\x","topic":"t"}}})"), false},
        {"a raw control character", QStringLiteral("{\"schemaVersion\":1,\"data\":{\"nodeData\":{\"id\":\"r\",\"topic\":\"a\tb\"}}}"), false},
        {"an escaped NUL in a topic", QStringLiteral(R"({"schemaVersion":1,"data":{"nodeData":{"id":"r","topic":"a\u0000b"}}})"), true},
        {"ids equal once decoded", QStringLiteral(R"({"schemaVersion":1,"data":{"nodeData":{"id":"r","topic":"t","children":[{"id":"\u0072","topic":""}]}}})"), false},
        {"type Chapter", QStringLiteral(R"({"schemaVersion":1,"data":{"nodeData":{"id":"r","topic":"t","binding":{"type":"Chapter","targetId":"c"}}}})"), false},
        {"numeric target", QStringLiteral(R"({"schemaVersion":1,"data":{"nodeData":{"id":"r","topic":"t","binding":{"type":"chapter","targetId":5}}}})"), false},
        {"null binding", QStringLiteral(R"({"schemaVersion":1,"data":{"nodeData":{"id":"r","topic":"t","binding":null}}})"), true},
        {"a number too large for a double", QStringLiteral(R"({"schemaVersion":1,"data":{"nodeData":{"id":"r","topic":"t","x":-1.5e308}},"y":1e309})"), false},
        {"a number too small reads as zero", QStringLiteral(R"({"schemaVersion":1,"data":{"nodeData":{"id":"r","topic":"t","x":1e-400,"y":0.00e999999}}})"), true},
        {"an integer of 400 digits", QStringLiteral(R"({"schemaVersion":1,"data":{"nodeData":{"id":"r","topic":"t","x":1%1}}})").arg(QString(400, QLatin1Char('0'))), false},
        {"an integer of 300 digits", QStringLiteral(R"({"schemaVersion":1,"data":{"nodeData":{"id":"r","topic":"t","x":-1%1}}})").arg(QString(300, QLatin1Char('0'))), true},
        {"the largest double", QStringLiteral(R"({"schemaVersion":1,"data":{"nodeData":{"id":"r","topic":"t","x":1.7976931348623157e308,"y":0.0000017976931348623159e314}}})"), false},
        {"just below the largest double", QStringLiteral(R"({"schemaVersion":1,"data":{"nodeData":{"id":"r","topic":"t","x":1.7976931348623157e308}}})"), true},
        {"a lone surrogate and characters beyond the basic plane before the edits",
         QStringLiteral(R"({"schemaVersion":1,"data":{"nodeData":{"id":"r","topic":"x%1y👩‍💻😀","binding":{"type":"chapter","targetId":"c1"},"tags":[{"className":"vrek-node-marker:gone"}],"children":[{"id":"a","topic":"𠀀","binding":{"type":"chapter","targetId":"c3"}}]}}})")
             .arg(QChar(0xD800)),
         true},
        {"literal typo", QStringLiteral(R"({"schemaVersion":1,"data":{"nodeData":{"id":"r","topic":"t","x":nul}}})"), false},
        {"not an object", QStringLiteral(R"([{"schemaVersion":1}])"), false},
        {"empty", QString(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The reference is held to the table as well. If only the two were compared, a mistake
        // they share would pass unnoticed.
        EXPECT_EQ(mind_map_tree_reference::isValidDocument(c.text), c.valid);
        EXPECT_EQ(MindMapDocumentUtil::isValidDocument(c.text), c.valid);
        expectSameAnswers(c.text);
    }
}

TEST(MindMapDocumentText, DeepTreesGetTheTreesAnswer)
{
    // Deep trees are read without recursion, to the deepest readable level.
    for (const int levels : {31, 32, 33, 64, 65, 200}) {
        SCOPED_TRACE(levels);
        std::string text = R"({"schemaVersion":1,"data":{"nodeData":)";
        for (int i = 0; i < levels; ++i) {
            // Markers and bindings stand on all levels, so an answer that stopped part of the way
            // down would differ from the reference.
            text += R"({"id":"n)" + std::to_string(i) +
                    R"(","topic":"t","tags":[{"text":"x","className":"vrek-node-marker:builtin:key"}],"binding":{"type":"chapter","targetId":"c1"})";
            if (i + 1 < levels) text += R"(,"children":[)";
        }
        // The innermost node is closed first. With three levels this writes }]}]}, where the
        // outermost node has no list around it.
        for (int i = 0; i < levels; ++i) text += i + 1 < levels ? "}]" : "}";
        text += "}}";
        const QString document = QString::fromStdString(text);
        // 31, 32 and 33 stand on both sides of the validity limit of 32 levels.
        EXPECT_EQ(MindMapDocumentUtil::isValidDocument(document), levels <= 32);
        expectSameAnswers(document);
        // The text was built without spacing, as the encoder writes it, so the comparison of bytes
        // applies even though encode was not called.
        expectSameBytesWhenEncoded(document);
    }
}

TEST(MindMapDocumentText, MarkerCleanUpCases)
{
    struct Case {
        const char *name;
        const char *root;
        const char *expected; // none: nothing changes
    };
    // A stale text is replaced in its place and a missing one is added last in the tag. Of two
    // markers the later stays. When no marker is left, color, background and fontWeight leave the
    // style, and a style or tag list that ends up empty goes altogether: {color, fontSize,
    // background} becomes {fontSize}. One marker that stays keeps the style whole.
    const Case cases[] = {
        {"a known marker with its name", R"({"id":"r","topic":"t","tags":[{"text":"关键","className":"vrek-node-marker:builtin:key"}]})", nullptr},
        {"a renamed marker", R"({"id":"r","topic":"t","tags":[{"text":"旧","className":"vrek-node-marker:builtin:key"}]})",
         R"({"id":"r","topic":"t","tags":[{"text":"关键","className":"vrek-node-marker:builtin:key"}]})"},
        {"a marker without text gets one last",
         R"({"id":"r","topic":"t","tags":[{"className":"vrek-node-marker:custom:x"}]})",
         R"({"id":"r","topic":"t","tags":[{"className":"vrek-node-marker:custom:x","text":"甲\"乙"}]})"},
        {"a text that is a number", R"({"id":"r","topic":"t","tags":[{"text":3,"className":"vrek-node-marker:builtin:key"}]})",
         R"({"id":"r","topic":"t","tags":[{"text":"关键","className":"vrek-node-marker:builtin:key"}]})"},
        {"only the last of two markers stays",
         R"({"id":"r","topic":"t","tags":[{"text":"关键","className":"vrek-node-marker:builtin:key"},{"text":"plain"},{"text":"甲\"乙","className":"vrek-node-marker:custom:x"}]})",
         R"({"id":"r","topic":"t","tags":[{"text":"plain"},{"text":"甲\"乙","className":"vrek-node-marker:custom:x"}]})"},
        {"a lost marker takes its colours, the style stays for the rest",
         R"({"id":"r","style":{"color":"#1","fontSize":14,"background":"#2"},"topic":"t","tags":[{"text":"x","className":"vrek-node-marker:gone"}],"children":[]})",
         R"({"id":"r","style":{"fontSize":14},"topic":"t","children":[]})"},
        {"an emptied style goes", R"({"style":{"fontWeight":600},"tags":[{"className":"vrek-node-marker:gone"}],"id":"r","topic":"t"})",
         R"({"id":"r","topic":"t"})"},
        {"an empty style goes too", R"({"id":"r","topic":"t","tags":[{"className":"vrek-node-marker:gone"}],"style":{}})",
         R"({"id":"r","topic":"t"})"},
        {"a style that is not an object stays", R"({"id":"r","topic":"t","tags":[{"className":"vrek-node-marker:gone"},{"text":"a"}],"style":"bold"})",
         R"({"id":"r","topic":"t","tags":[{"text":"a"}],"style":"bold"})"},
        {"a kept marker keeps the colours", R"({"id":"r","topic":"t","tags":[{"className":"vrek-node-marker:gone"},{"text":"关键","className":"vrek-node-marker:builtin:key"}],"style":{"color":"#1"}})",
         R"({"id":"r","topic":"t","tags":[{"text":"关键","className":"vrek-node-marker:builtin:key"}],"style":{"color":"#1"}})"},
        {"tags that are not a list", R"({"id":"r","topic":"t","tags":{"className":"vrek-node-marker:gone"}})", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = sound(QString::fromUtf8(c.root));
        const auto cleaned = MindMapDocumentUtil::sanitizeNodeMarkers(text, kNames);
        // A null expected text means that no result may come back at all; returning the unchanged
        // text would fail here.
        ASSERT_EQ(cleaned.has_value(), c.expected != nullptr);
        // Compares exact characters and not parsed content, so a comma left over or lost at a
        // removed member is caught.
        if (c.expected) EXPECT_EQ(*cleaned, sound(QString::fromUtf8(c.expected)));
        expectSameAnswers(text);
    }
}

TEST(MindMapDocumentText, SplicedTextsKeepTheSpacingAround)
{
    // A hand-written text keeps its own layout; only the changed values move.
    const QString text = QStringLiteral(
        "{ \"schemaVersion\": 1,\n  \"data\": { \"nodeData\": { \"binding\" : { \"targetId\" : \"c1\" } ,\n"
        "    \"id\": \"r\", \"topic\": \"t\", \"children\": [ { \"id\": \"a\", \"topic\": \"\", \"binding\": {\"targetId\":\"c3\"} } ] } } }");
    // Only c1 is cleared, so the child's binding to c3 has to come through with its own tight
    // spacing.
    const auto cleared = MindMapDocumentUtil::clearTargetBinding(text, kCleared);
    ASSERT_TRUE(cleared);
    // The removed member takes its comma and the line break up to the next key along: the brace
    // and its space are followed directly by \"id\".
    EXPECT_EQ(*cleared, QStringLiteral(
        "{ \"schemaVersion\": 1,\n  \"data\": { \"nodeData\": { \"id\": \"r\", \"topic\": \"t\", \"children\": [ { \"id\": \"a\", "
        "\"topic\": \"\", \"binding\": {\"targetId\":\"c3\"} } ] } } }"));
    const auto moved = MindMapDocumentUtil::replaceTargetBindings(text, kMoved);
    ASSERT_TRUE(moved);
    // The new id n\\1 is written with its backslash doubled, as JSON demands, while the spaces
    // around the colon stay as they were.
    EXPECT_TRUE(moved->contains(QStringLiteral(R"("targetId" : "n\\1")")));
    EXPECT_TRUE(moved->contains(QStringLiteral(R"("targetId":"新")")));
    expectSameAnswers(text);
}

TEST(MindMapDocumentText, RepeatedKeysAndOddTargetsAreReadAsTheTreeKeepsThem)
{
    // The last value of a repeated key counts, at the place of the first; what goes, goes
    // with every repetition; a dead value is never rewritten.
    struct Case {
        const char *name;
        const char *root;
        const char *cleared; // after clearing the bindings to c1, 5, 1.0, null and {"a":1}; none: unchanged
    };
    // With two children lists, a binding in the first is dead when the second is empty, so nothing
    // changes. In the reverse order only the live list is edited and the dead [] stays in the
    // text. A removed binding, by contrast, disappears with all its repetitions.
    const Case cases[] = {
        {"a repeated binding, the last to c1",
         R"({"id":"r","binding":{"type":"chapter","targetId":"c9"},"topic":"t","binding":{"type":"chapter","targetId":"c1"}})",
         R"({"id":"r","topic":"t"})"},
        {"a repeated binding, the first to c1",
         R"({"id":"r","binding":{"type":"chapter","targetId":"c1"},"topic":"t","binding":{"type":"chapter","targetId":"c9"}})",
         nullptr},
        {"a repeated target", R"({"id":"r","topic":"t","binding":{"targetId":"c9","type":"chapter","targetId":"c1"}})",
         R"({"id":"r","topic":"t"})"},
        {"a dead children list", R"({"id":"r","topic":"t","children":[{"id":"a","topic":"","binding":{"targetId":"c1"}}],"children":[]})",
         nullptr},
        {"a live children list after a dead one",
         R"({"id":"r","topic":"t","children":[],"children":[{"id":"a","topic":"","binding":{"targetId":"c1"}}]})",
         R"({"id":"r","topic":"t","children":[],"children":[{"id":"a","topic":""}]})"},
        {"a number target", R"({"id":"r","topic":"t","binding":{"type":"chapter","targetId":5}})", R"({"id":"r","topic":"t"})"},
        {"a decimal target", R"({"id":"r","topic":"t","binding":{"type":"chapter","targetId":10e-1}})", R"({"id":"r","topic":"t"})"},
        {"a null target", R"({"id":"r","topic":"t","binding":{"type":"chapter","targetId":null}})", R"({"id":"r","topic":"t"})"},
        {"an object target", R"({"id":"r","topic":"t","binding":{"targetId":{ "a" : 1 }}})", R"({"id":"r","topic":"t"})"},
        {"no target", R"({"id":"r","topic":"t","binding":{"type":"chapter"}})", nullptr},
    };
    // Targets that are not strings are matched by their JSON text: 10e-1 is read as 1.0, and the
    // spaced object as {\"a\":1}. A binding without a target is not the same as one with a null
    // target and stays.
    const QSet<QString> cleared{QStringLiteral("c1"), QStringLiteral("5"), QStringLiteral("1.0"), QStringLiteral("null"),
                                QStringLiteral(R"({"a":1})")};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = sound(QString::fromUtf8(c.root));
        const auto rewritten = MindMapDocumentUtil::clearTargetBinding(text, cleared);
        ASSERT_EQ(rewritten.has_value(), c.cleared != nullptr);
        if (c.cleared) EXPECT_EQ(*rewritten, sound(QString::fromUtf8(c.cleared)));
        // The general check below clears c1 alone, so the result for this wider set is compared
        // with the reference separately.
        expectSameRewrite(rewritten, mind_map_tree_reference::clearTargetBinding(text, cleared), "clear");
        expectSameAnswers(text);
    }
    // Repeated tags and styles: the last list is cleaned, both go when nothing is left.
    const QString markers = sound(QStringLiteral(
        R"({"id":"r","topic":"t","tags":[{"className":"vrek-node-marker:builtin:key"}],"style":{"color":"#1"},)"
        R"("tags":[{"className":"vrek-node-marker:gone"}],"style":{"background":"#2"}})"));
    // The last tags list holds only the lost marker, so the known marker in the first list does
    // not count. The last style loses its background and is empty, and both repetitions of both
    // members go.
    const auto cleaned = MindMapDocumentUtil::sanitizeNodeMarkers(markers, kNames);
    ASSERT_TRUE(cleaned);
    EXPECT_EQ(*cleaned, sound(QStringLiteral(R"({"id":"r","topic":"t"})")));
    expectSameAnswers(markers);
}

TEST(MindMapDocumentText, LongTextsAreReadAtEveryOffset)
{
    // Texts are scanned several units at a time: a quote, an escape, a control character,
    // a character beyond the basic plane or a lone surrogate at every place of a run.
    const QList<QString> marks{QStringLiteral("\\\""), QStringLiteral("\\u4e2d"), QStringLiteral("\\n"),
                               QStringLiteral("😀"), QString(QChar(0xDC00)), QString(QChar(0x1F)),
                               QStringLiteral("\\ud83d\\ude00"), QStringLiteral("\\ud83d")};
    // Some marks are valid in a JSON string and some are not, such as the raw control character
    // and the lone escaped surrogate, so acceptance and refusal are both tested at each offset.
    for (const QString &mark : marks) {
        // Offsets 0 to 39 put the mark at each place of a run, on and beside the borders of
        // whatever block size the scan uses.
        for (int at = 0; at < 40; ++at) {
            SCOPED_TRACE(QStringLiteral("%1 at %2").arg(mark).arg(at).toStdString());
            // There are always 40 filler characters, ASCII before the mark and Chinese after it,
            // so the change from one-byte to three-byte UTF-8 moves along with the mark.
            QString topic = QString(at, QLatin1Char('a')) + mark + QString(40 - at, QChar(0x4E2D));
            const QString text = sound(QStringLiteral(
                R"({"id":"r","topic":"%1","binding":{"type":"chapter","targetId":"c1"},"note":"%1",)"
                R"("tags":[{"text":"%1","className":"vrek-node-marker:builtin:key"}]})").arg(topic));
            // The same string stands as topic, as a note that is skipped and as a marker text that
            // gets replaced, so the different ways of passing over a string are all covered by one
            // text.
            expectSameAnswers(text);
            // Stops at the first failure; one fault in scanning would otherwise be reported for
            // many of the 320 texts.
            if (HasFailure()) return;
        }
    }
}

TEST(MindMapDocumentText, RandomDocumentsGetTheTreesAnswers)
{
    // Documents and damage draw from separate generators, so a change to the way texts are damaged
    // leaves the series of documents as it is.
    DocumentGenerator generator(20261217);
    QRandomGenerator random(1217);
    int valid = 0;
    int rewritten = 0;
    for (int round = 0; round < 2000; ++round) {
        QString text = generator.document();
        // Every third round, starting with round 1, damages its document; the other rounds use it
        // as generated.
        if (round % 3 == 1) {
            // A random cut or a stray character.
            const int at = int(random.bounded(int(text.size())));
            if (random.bounded(2)) text.remove(at, int(random.bounded(1, 4)));
            else text.insert(at, QStringLiteral("{}[]\":,\\x0 ").at(int(random.bounded(12))));
        }
        expectSameAnswers(text);
        const Json parsed = Json::parse(text.toStdString(), nullptr, false);
        // Byte equality is asked of the re-encoded document and not of the generated text, whose
        // random spacing and escapes the reference would not reproduce.
        if (!parsed.is_discarded()) expectSameBytesWhenEncoded(MindMapDocumentUtil::encode(parsed));
        // Counts how many rounds gave a positive answer, for the check after the loop.
        valid += MindMapDocumentUtil::isValidDocument(text) ? 1 : 0;
        rewritten += MindMapDocumentUtil::sanitizeNodeMarkers(text, kNames) ? 1 : 0;
        if (HasFailure()) break;
    }
    // The documents reach every answer.
    EXPECT_GT(valid, 50);
    // Two functions that refuse everything agree as well, so these minimums make sure that enough
    // documents were accepted and rewritten for the comparison to mean something. A change to the
    // generator's chances has to keep them reachable.
    EXPECT_GT(rewritten, 300);
}
