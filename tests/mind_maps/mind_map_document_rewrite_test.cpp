// Rewrites of stored mind-map documents: bindings following re-keyed targets, and
// hostile texts (deep nesting, random JSON) that every rewrite must refuse quietly.

#include "utils/mind_map/mind_map_document_util.h"
#include "utils/mind_map/mind_map_presets.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <string>

namespace {

using Json = nlohmann::ordered_json;

// Wraps a root node in the smallest envelope and writes it with the same encoder the rewrites use,
// so expected and actual texts can be compared character by character.
QString documentWith(const Json &root)
{
    Json document;
    document["schemaVersion"] = 1;
    document["data"]["nodeData"] = root;
    return MindMapDocumentUtil::encode(document);
}

// The target is taken as Json and not as text, so that a test can bind a node to a number such as
// 42.
Json bound(const char *id, const Json &targetId)
{
    return {{"id", id}, {"topic", "章节"}, {"binding", {{"type", "chapter"}, {"targetId", targetId}, {"label", "第1章"}}}};
}

// A chain of `levels` nodes, built as text so that no deep tree is ever held in memory.
QString chainText(int levels)
{
    std::string text = R"({"schemaVersion":1,"data":{"nodeData":)";
    for (int i = 0; i < levels; ++i) {
        // Each level carries a marker and a binding to c1, so counting, clearing and replacing all
        // find something to do at all depths.
        text += R"({"id":"n)" + std::to_string(i) + R"(","topic":"t","tags":[{"text":"重点","className":"vrek-node-marker:builtin:key"}],"binding":{"type":"chapter","targetId":"c1"})";
        if (i + 1 < levels) text += R"(,"children":[)";
    }
    // Closes from the innermost node outwards. For two levels this writes }]} after the nodes, and
    // the }} that follows closes data and the document.
    for (int i = 0; i < levels; ++i) {
        text += "}";
        if (i + 1 < levels) text += "]";
    }
    text += "}}";
    return QString::fromStdString(text);
}

// Every rewrite on one text: whether any of them read it.
bool anyRewriteReads(const QString &text)
{
    const QSet<QString> markers{QStringLiteral("builtin:key")};
    const QHash<QString, QString> names{{QStringLiteral("custom:x"), QStringLiteral("甲")}};
    // In the lines below the call stands to the left of ||. The other way round, the first success
    // would short-circuit and the remaining rewrites would not run at all.
    bool read = MindMapDocumentUtil::parse(text).has_value();
    read = MindMapDocumentUtil::isValidDocument(text) || read;
    read = MindMapDocumentUtil::countNodeMarkers(text, markers) > 0 || read;
    read = MindMapDocumentUtil::clearNodeMarkers(text, markers).has_value() || read;
    read = MindMapDocumentUtil::sanitizeNodeMarkers(text, names).has_value() || read;
    read = MindMapDocumentUtil::clearTargetBinding(text, QStringLiteral("c1")).has_value() || read;
    read = MindMapDocumentUtil::replaceTargetBindings(text, {{QStringLiteral("c1"), QStringLiteral("c9")}}).has_value()
        || read;
    read = MindMapDocumentUtil::toArchiveJson(text, {{QStringLiteral("c1"), QStringLiteral("r1")}}).has_value() || read;
    read = MindMapDocumentUtil::fromArchiveJson(text, {{QStringLiteral("r1"), QStringLiteral("c1")}}).has_value() || read;
    // The editor's reading never fails: at worst a lone root.
    const mind_map::MindMapData data = MindMapPresets::decodeData(MindMapPresets::decodeText(text));
    // Checked apart from the return value: decoding has to yield a root even for a text that the
    // rewrites above refuse.
    EXPECT_TRUE(data.nodeData);
    return read;
}

} // namespace

TEST(MindMapBindingRewrite, BindingsFollowTheirReplacedTargets)
{
    struct Case {
        const char *name;
        Json root;
        QHash<QString, QString> replacements;
        std::optional<Json> expected; // none: nothing to rewrite
    };
    const Json twoBound = {{"id", "root"}, {"topic", "主线"}, {"children", {bound("a", "c1"), bound("b", "c2")}}};
    Json twoBoundMoved = twoBound;
    // Only the target changes in the copy; type, label and the second child stay, so a rewrite
    // that touched them would fail the comparison.
    twoBoundMoved["children"][0]["binding"]["targetId"] = "n1";
    Json nestedMoved = {{"id", "root"}, {"topic", "主线"}, {"children", {{{"id", "x"}, {"topic", ""}, {"children", {bound("a", "n1")}}}}}};
    const Json nested = {{"id", "root"}, {"topic", "主线"}, {"children", {{{"id", "x"}, {"topic", ""}, {"children", {bound("a", "c1")}}}}}};
    // The number 42 is matched by the key \"42\" and replaced by a string, so the member changes
    // its JSON type as well as its value.
    Json numberMoved = bound("root", 42);
    numberMoved["binding"]["targetId"] = "n42";
    // The cases without an expected root demand an empty result and not an unchanged text. A
    // caller can thus tell that there is nothing to store, also when a target is replaced by
    // itself.
    const std::vector<Case> cases{
        {"one of two moves, label and type stay", twoBound, {{"c1", "n1"}}, twoBoundMoved},
        {"a nested node moves", nested, {{"c1", "n1"}}, nestedMoved},
        {"a numeric target compares by its text", bound("root", 42), {{"42", "n42"}}, numberMoved},
        {"no bound target is replaced", twoBound, {{"c9", "n9"}}, std::nullopt},
        {"a replacement by the same id changes nothing", twoBound, {{"c1", "c1"}}, std::nullopt},
        {"no replacements", twoBound, {}, std::nullopt},
        {"a document without bindings", Json{{"id", "root"}, {"topic", "主线"}}, {{"c1", "n1"}}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto rewritten = MindMapDocumentUtil::replaceTargetBindings(documentWith(c.root), c.replacements);
        ASSERT_EQ(rewritten.has_value(), c.expected.has_value());
        // Both sides come from the encoder and ordered_json keeps member order, so this also
        // checks that the target stays in its place within the binding.
        if (c.expected) EXPECT_EQ(*rewritten, documentWith(*c.expected));
    }
}

TEST(MindMapBindingRewrite, EscapedKeysAreStillFound)
{
    // JSON may spell "binding" with escapes; the quick check must not skip such a text.
    const QString text = QStringLiteral(
        R"({"schemaVersion":1,"data":{"nodeData":{"id":"root","topic":"t","\u0062inding":{"type":"chapter","targetId":"c1"}}}})");
    const auto moved = MindMapDocumentUtil::replaceTargetBindings(text, {{QStringLiteral("c1"), QStringLiteral("n1")}});
    ASSERT_TRUE(moved);
    EXPECT_TRUE(moved->contains(QStringLiteral(R"("targetId":"n1")")));
    const auto cleared = MindMapDocumentUtil::clearTargetBinding(text, QStringLiteral("c1"));
    ASSERT_TRUE(cleared);
    EXPECT_FALSE(cleared->contains(QStringLiteral("binding")));
}

TEST(MindMapBindingRewrite, ClearingAndReplacingAgreeOnWhatIsBound)
{
    const QString text = documentWith({{"id", "root"}, {"topic", "主线"}, {"children", {bound("a", "c1"), bound("b", "c2")}}});
    const auto cleared = MindMapDocumentUtil::clearTargetBinding(text, QSet<QString>{QStringLiteral("c1")});
    ASSERT_TRUE(cleared);
    // The quotes are part of the search, so only a whole JSON string c1 can match.
    EXPECT_FALSE(cleared->contains(QStringLiteral("\"c1\"")));
    EXPECT_TRUE(cleared->contains(QStringLiteral("\"c2\"")));
    // An empty set and an id that no node is bound to both give no result, the same answer
    // replacing gives when nothing matches.
    EXPECT_FALSE(MindMapDocumentUtil::clearTargetBinding(text, QSet<QString>{}));
    EXPECT_FALSE(MindMapDocumentUtil::clearTargetBinding(text, QStringLiteral("c3")));
}

TEST(MindMapHostileDocument, DepthBeyondTheReadableBoundIsNeverRead)
{
    struct Case {
        int levels;
        bool readable;
    };
    // Tries both sides of the limit: kMaxReadableDepth levels are read and one more is not. The
    // chain of 100,000 shows that refusal does not depend on how far the text goes beyond it.
    for (const Case c : {Case{1, true}, Case{MindMapDocumentUtil::kMaxReadableDepth, true},
                         Case{MindMapDocumentUtil::kMaxReadableDepth + 1, false}, Case{100'000, false}}) {
        SCOPED_TRACE(c.levels);
        const QString text = chainText(c.levels);
        EXPECT_EQ(MindMapDocumentUtil::parse(text).has_value(), c.readable);
        EXPECT_EQ(MindMapDocumentUtil::replaceTargetBindings(text, {{QStringLiteral("c1"), QStringLiteral("c9")}})
                      .has_value(),
                  c.readable);
        // Clearing, marker counting and the archive conversions must refuse the same texts as
        // parse; one that did not would turn this true.
        if (!c.readable) EXPECT_FALSE(anyRewriteReads(text));
    }
    // Within the bound every rewrite walks the whole chain without recursing.
    const QString deepest = chainText(MindMapDocumentUtil::kMaxReadableDepth);
    // There is one marker per level, so the count equals the depth if no node is skipped.
    EXPECT_EQ(MindMapDocumentUtil::countNodeMarkers(deepest, {QStringLiteral("builtin:key")}),
              MindMapDocumentUtil::kMaxReadableDepth);
    const auto cleared = MindMapDocumentUtil::clearTargetBinding(deepest, QStringLiteral("c1"));
    ASSERT_TRUE(cleared);
    EXPECT_FALSE(cleared->contains(QStringLiteral("binding")));
    // Readable and valid are different bounds: a document refused by the validity check can still
    // be counted and rewritten.
    EXPECT_FALSE(MindMapDocumentUtil::isValidDocument(deepest)); // deeper than 32 levels
}

TEST(MindMapHostileDocument, RandomTextsAreRefusedWithoutThrowing)
{
    // Several texts hold the words binding or vrek-node-marker: where no such member exists, so a
    // search for the words alone cannot turn them away and the shapes themselves must be checked.
    const std::vector<QString> fixed{
        QString(), QStringLiteral("null"), QStringLiteral("[]"), QStringLiteral("{"), QStringLiteral("\"binding\""),
        QStringLiteral(R"({"data":[]})"), QStringLiteral(R"({"data":{"nodeData":[]}})"),
        QStringLiteral(R"({"data":{"nodeData":{"children":"binding vrek-node-marker:"}}})"),
        QStringLiteral(R"({"data":{"nodeData":{"children":[1,"x",null,[{"binding":{"targetId":"c1"}}]]}}})"),
        QString(5000, QLatin1Char('[')) + QStringLiteral("binding"), QString(5000, QLatin1Char('{')),
    };
    for (const QString &text : fixed) {
        SCOPED_TRACE(text.left(80).toStdString());
        // Only the absence of exceptions is demanded here. Whether a rewrite reads the text is
        // left open, as some of these are well-formed JSON.
        EXPECT_NO_THROW(anyRewriteReads(text));
        EXPECT_FALSE(MindMapDocumentUtil::isValidDocument(text));
    }
    // Random bytes and random cuts of a sound document.
    const QString sound = documentWith({{"id", "root"}, {"topic", "主线"},
                                        {"tags", {{{"text", "重点"}, {"className", "vrek-node-marker:builtin:key"}}}},
                                        {"children", {bound("a", "c1"), bound("b", "c2")}}});
    // The seed is fixed, so a failing round comes up again with the same text on the next run.
    QRandomGenerator random(20261217);
    // Made mostly of JSON punctuation, digits and the letters of binding and the marker prefix, so
    // that random picks come near real syntax more often than arbitrary characters would.
    const QString alphabet = QStringLiteral("{}[]\":,\\u0123456789abcdefbindingvrek-node-marker: 中文");
    for (int round = 0; round < 2000; ++round) {
        QString text;
        // Even rounds build a text of 0 to 199 random characters; odd rounds damage the sound
        // document. That gives 1000 of each.
        if (round % 2 == 0) {
            const int length = int(random.bounded(200));
            for (int i = 0; i < length; ++i) text += alphabet.at(int(random.bounded(alphabet.size())));
        } else {
            text = sound;
            const int cut = int(random.bounded(int(sound.size())));
            // bounded(1, 6) yields 1 to 5. Near the end of the text remove takes whatever is left.
            text.remove(cut, int(random.bounded(1, 6)));
        }
        EXPECT_NO_THROW(anyRewriteReads(text)) << text.toStdString();
    }
}
