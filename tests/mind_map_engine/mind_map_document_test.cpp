// The stored form of mind map documents: exact round trips, the readers of the book's
// stored documents, the reading rules of single keys and the refusal of bad input.

#include "mind_map_engine/models/mind_map_data.h"
#include "utils/mind_map/mind_map_document_util.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

#include <functional>
#include <random>

using namespace mind_map;

namespace {

// Reads a fixture without its surrounding whitespace. The byte comparison needs this: dump() ends
// without a newline, so a final newline in the file would make an otherwise equal text differ.
std::string fixtureText(const char *name)
{
    QFile file(QStringLiteral(MIND_MAP_FIXTURES "/") + QLatin1String(name));
    // A fatal assertion cannot stand in a function that returns a value. If the file does not
    // open, the test is marked failed and goes on with an empty text, which Json::parse then
    // rejects.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll().trimmed().toStdString();
}

NodePtr readNode(const char *json)
{
    return NodeData::fromJson(Json::parse(json));
}

// Counts nodes whose binding is a JSON object; a null or a text under that key does not count. The
// parse result is used unchecked, so the text must be one that MindMapDocumentUtil::parse accepts.
int countBindings(const QString &documentJson)
{
    auto document = MindMapDocumentUtil::parse(documentJson);
    int count = 0;
    MindMapDocumentUtil::forEachNode(*document, [&](Json &node) {
        const auto binding = node.find("binding");
        if (binding != node.end() && binding->is_object()) ++count;
    });
    return count;
}

} // namespace

// The comparison is on text, so the fixture has to stand in the writer's own form: compact, keys
// in writing order, reals such as 4.0 kept as reals. A change to what the writer puts out needs
// the fixture changed with it.
TEST(MindMapDocument, FixtureWithEveryRecordWritesBackByteIdentical)
{
    const std::string stored = fixtureText("full_document.json");
    const MindMapData data = MindMapData::fromJson(Json::parse(stored));
    EXPECT_EQ(data.toJson().dump(), stored);
    // and a second read of the written form gives an equal value with an equal hash
    const MindMapData again = MindMapData::fromJson(data.toJson());
    EXPECT_EQ(again, data);
    EXPECT_EQ(again.hash(), data.hash());
    EXPECT_EQ(data.theme.name(), QStringLiteral("墨青"));
    EXPECT_EQ(data.arrows[0].style->dashPattern, (std::vector<double>{4.0, 2.0}));
}

// Only the map under "data" goes through the model classes; the wrapper stays a plain JSON tree
// and takes the rewritten map back. Counting on both texts shows what survived the trip.
TEST(MindMapDocument, PulledDocumentKeepsMarkersAndBindingsThroughARoundTrip)
{
    const QString stored = QString::fromStdString(fixtureText("pulled_document.json"));
    Json wrapper = *MindMapDocumentUtil::parse(stored);
    const MindMapData data = MindMapData::fromJson(wrapper["data"]);
    wrapper["data"] = data.toJson();
    const QString written = MindMapDocumentUtil::encode(wrapper);

    const QSet<QString> markers{QStringLiteral("m1"), QStringLiteral("m2")};
    EXPECT_EQ(MindMapDocumentUtil::countNodeMarkers(stored, markers), 3);
    EXPECT_EQ(MindMapDocumentUtil::countNodeMarkers(written, markers), 3);
    EXPECT_EQ(MindMapDocumentUtil::countNodeMarkers(written, {QStringLiteral("m2")}), 1);
    EXPECT_EQ(countBindings(written), countBindings(stored));
    EXPECT_EQ(countBindings(written), 2);
    EXPECT_TRUE(MindMapDocumentUtil::isValidDocument(written));
    EXPECT_EQ(data.direction, LayoutDirection::right);
    EXPECT_EQ(data.theme, MindMapTheme::light()); // no theme stored: the built-in one, written in full
    EXPECT_EQ(wrapper["data"]["theme"]["palette"].size(), 14u);
    // clearing a binding in the written form works as on the stored one
    const auto cleared = MindMapDocumentUtil::clearTargetBinding(written, QStringLiteral("a1b2c3d4e5f60718293a4b5c6d7e8f90"));
    ASSERT_TRUE(cleared);
    EXPECT_EQ(countBindings(*cleared), 1);
}

// An empty object is a valid map: the reader fills in a root, the side direction and the light
// theme. Empty arrows and summaries are left out of the written form, so three keys remain.
TEST(MindMapDocument, EmptyMapReadsAsANewDocument)
{
    const MindMapData data = MindMapData::fromJson(Json::object());
    EXPECT_EQ(data.nodeData->topic, QStringLiteral("中心主题"));
    EXPECT_TRUE(data.arrows.empty() && data.summaries.empty());
    EXPECT_EQ(data.direction, LayoutDirection::side);
    const Json written = data.toJson();
    std::vector<std::string> keys;
    for (auto it = written.begin(); it != written.end(); ++it) keys.push_back(it.key());
    // This is the order of writing, not of the alphabet, so Json has to be a type that keeps
    // insertion order. With sorted keys, direction would come first.
    EXPECT_EQ(keys, (std::vector<std::string>{"nodeData", "direction", "theme"}));
    EXPECT_EQ(written["nodeData"].dump(),
              Json({{"id", data.nodeData->id.toStdString()}, {"topic", "中心主题"}, {"expanded", true}}).dump());
    EXPECT_EQ(written["theme"]["name"], "light");
    EXPECT_EQ(written["theme"]["variables"].size(), 20u);
}

// A node stored without an id gets a new one on each read, so the same text read twice gives two
// different nodes. The pattern fixes the version digit to 4 and the first digit of the fourth
// group to 8, 9, a or b, the variant of such a UUID.
TEST(MindMapDocument, IdentifiersAreFreshVersionFourUuids)
{
    const QRegularExpression uuid(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    const NodePtr a = readNode(R"({"topic":"x"})");
    const NodePtr b = readNode(R"({"topic":"x"})");
    EXPECT_NE(a->id, b->id);
    for (const QString &id : {a->id, b->id, NodeData::generateId(), ArrowData::create("a", "b").id,
                              SummaryData::create("p", 0, 1).id})
        EXPECT_TRUE(uuid.match(id).hasMatch()) << id.toStdString();
    EXPECT_EQ(a->topic, QStringLiteral("x"));
    EXPECT_EQ(readNode("{}")->topic, QStringLiteral("New Node"));
}

// Values outside their rule become a default or are dropped here, and the node is still read.
// WronglyTypedValuesRefuseTheWholeDocument covers the other side, where a wrong type throws.
TEST(MindMapDocument, SingleKeysReadByTheirRules)
{
    struct Case {
        const char *node;
        std::function<void(const NodeData &)> check;
    };
    // fontWeight may be an index with weight = (index + 1) * 100: 6 gives 700 and 0 gives 100, and
    // 6.9 loses its fraction and gives 700 too. A plain weight such as 700 is taken as it stands,
    // while 950, -1, a text and 1e300 leave the weight unset.
    const std::vector<Case> cases = {
        {R"({"id":"n","style":{"fontWeight":6}})", [](auto &n) { EXPECT_EQ(n.style->fontWeight, 700); }},
        {R"({"id":"n","style":{"fontWeight":700}})", [](auto &n) { EXPECT_EQ(n.style->fontWeight, 700); }},
        {R"({"id":"n","style":{"fontWeight":6.9}})", [](auto &n) { EXPECT_EQ(n.style->fontWeight, 700); }},
        {R"({"id":"n","style":{"fontWeight":0}})", [](auto &n) { EXPECT_EQ(n.style->fontWeight, 100); }},
        {R"({"id":"n","style":{"fontWeight":950}})", [](auto &n) { EXPECT_FALSE(n.style->fontWeight); }},
        {R"({"id":"n","style":{"fontWeight":-1}})", [](auto &n) { EXPECT_FALSE(n.style->fontWeight); }},
        {R"({"id":"n","style":{"fontWeight":"bold"}})", [](auto &n) { EXPECT_FALSE(n.style->fontWeight); }},
        {R"({"id":"n","style":{"fontWeight":1e300}})", [](auto &n) { EXPECT_FALSE(n.style->fontWeight); }},
        {R"({"id":"n","style":{"textDecoration":"underline lineThrough"}})",
         [](auto &n) { EXPECT_EQ(n.style->textDecoration, TextDecoration::underline); }},
        {R"({"id":"n","style":{"textDecoration":"TextDecoration.overline"}})",
         [](auto &n) { EXPECT_EQ(n.style->textDecoration, TextDecoration::overline); }},
        {R"({"id":"n","style":{"textDecoration":"wavy"}})",
         [](auto &n) { EXPECT_EQ(n.style->textDecoration, TextDecoration::none); }},
        {R"({"id":"n","image":{"url":"a","fit":"BoxFit.none"}})", [](auto &n) {
             // BoxFit.none is not kept and falls back to contain, unlike BoxFit.fitHeight in the
             // next case. Without stored sizes the image is 100 by 100.
             EXPECT_EQ(n.image->fit, BoxFit::contain);
             EXPECT_EQ(n.image->width, 100);
             EXPECT_EQ(n.image->height, 100);
         }},
        {R"({"id":"n","image":{"url":"a","fit":"BoxFit.fitHeight"}})",
         [](auto &n) { EXPECT_EQ(n.image->fit, BoxFit::fitHeight); }},
        {R"({"id":"n","binding":"chapter"})", [](auto &n) { EXPECT_FALSE(n.binding); }},
        {R"({"id":"n","binding":["chapter"]})", [](auto &n) { EXPECT_FALSE(n.binding); }},
        {R"({"id":"n","binding":{"type":"chapter","targetId":12}})", [](auto &n) {
             EXPECT_EQ(n.binding->targetId, QStringLiteral("12"));
             EXPECT_EQ(n.binding->label, QString());
             EXPECT_FALSE(n.binding->isStale);
         }},
        {R"({"id":"n","direction":"up"})", [](auto &n) { EXPECT_EQ(n.direction, LayoutDirection::side); }},
        {R"({"id":"n","direction":"left"})", [](auto &n) { EXPECT_EQ(n.direction, LayoutDirection::left); }},
        {R"({"id":"n","expanded":null,"note":null})", [](auto &n) {
             // A null reads like a missing key, so expanded takes its default of true and note
             // stays unset.
             EXPECT_TRUE(n.expanded);
             EXPECT_FALSE(n.note);
         }},
        // a colour written as a signed 32-bit integer is its bit pattern
        {R"({"id":"n","branchColor":-1})", [](auto &n) { EXPECT_EQ(n.branchColor, 0xFFFFFFFFu); }},
        {R"({"id":"n","branchColor":-16777216})", [](auto &n) { EXPECT_EQ(n.branchColor, 0xFF000000u); }},
        {R"({"id":"n","unknown":{"deep":[1,2]}})", [](auto &n) { EXPECT_EQ(n.id, QStringLiteral("n")); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.node);
        c.check(*readNode(c.node));
    }
}

TEST(MindMapDocument, WrittenValuesUseTheirEncodings)
{
    const NodePtr bold = readNode(R"({"id":"n","style":{"fontWeight":700}})");
    EXPECT_EQ(bold->toJson()["style"]["fontWeight"], 6);
    const NodePtr collapsed = readNode(R"({"id":"n","expanded":false})");
    EXPECT_EQ(collapsed->toJson()["expanded"], false);
    EXPECT_EQ(readNode(R"({"id":"n"})")->toJson()["expanded"], true);
    // integer dash lengths are taken (not a failure of the whole map) and written as reals
    const ArrowData arrow = ArrowData::fromJson(Json::parse(R"({"style":{"dashPattern":[4,2]}})"));
    EXPECT_EQ(arrow.style->dashPattern, (std::vector<double>{4.0, 2.0}));
    EXPECT_EQ(arrow.toJson()["style"]["dashPattern"].dump(), "[4.0,2.0]");
}

// A node may store a single image or a list. The first of the list also serves as the single
// image, here A out of A and B, and effectiveImages is the view that both forms share.
TEST(MindMapDocument, ImagesFallBackAndCompareByWhatIsShown)
{
    const NodePtr listed = readNode(R"({"id":"n","images":[{"url":"A"},{"url":"B"}]})");
    ASSERT_TRUE(listed->image);
    EXPECT_EQ(listed->image->url, QStringLiteral("A"));
    EXPECT_EQ(listed->effectiveImages().size(), 2u);
    const Json written = listed->toJson();
    EXPECT_EQ(written["image"]["url"], "A");
    EXPECT_EQ(written["images"].size(), 2u);
    EXPECT_EQ(NodeData::fromJson(written)->effectiveImages(), listed->effectiveImages());

    const NodePtr single = readNode(R"({"id":"n","image":{"url":"A"}})");
    const NodePtr inList = readNode(R"({"id":"n","images":[{"url":"A"}]})");
    // The two nodes store A under different keys yet show the same, so they are equal, and equal
    // values need equal hashes. The fixed id keeps generated ids out of the comparison.
    EXPECT_EQ(*single, *inList);
    EXPECT_EQ(single->hash(), inList->hash());
}

// One wrong type at any of these places makes the whole read throw, so no half-read map results.
// The number 4294967296 is 2^32, one more than a 32-bit colour can hold.
TEST(MindMapDocument, WronglyTypedValuesRefuseTheWholeDocument)
{
    const char *bad[] = {
        R"({"nodeData":"root"})",
        R"({"arrows":{}})",
        R"({"arrows":["x"]})",
        R"({"summaries":[{"startIndex":"1"}]})",
        R"({"summaries":[{"startIndex":1.5}]})",
        R"({"direction":3})",
        R"({"nodeData":{"topic":7}})",
        R"({"nodeData":{"children":[{"id":"a"},"b"]}})",
        R"({"nodeData":{"icons":["⭐",1]}})",
        R"({"nodeData":{"expanded":"yes"}})",
        R"({"nodeData":{"branchColor":"#fff"}})",
        R"({"nodeData":{"branchColor":4294967296}})",
        R"({"nodeData":{"style":{"fontSize":"big"}}})",
        R"({"nodeData":{"tags":[{"text":1}]}})",
        R"({"arrows":[{"delta1":{"dx":"1"}}]})",
        R"({"arrows":[{"style":{"dashPattern":["4"]}}]})",
        R"({"theme":{"palette":["red"]}})",
        R"({"theme":{"variables":{"nodeGapX":"30"}}})",
        R"({"theme":{"variables":{"topicPadding":3}}})",
        R"({"theme":{"variables":{"mainColor":1.5}}})",
    };
    for (const char *json : bad) {
        SCOPED_TRACE(json);
        // Json::parse stands inside the checked expression but throws a different type, so a
        // typing slip in a case shows up as a failure and not as a passed refusal.
        EXPECT_THROW(MindMapData::fromJson(Json::parse(json)), MindMapFormatError);
    }
}

// The limit counts levels below the node read first: nested(d) puts its leaf d levels down, so d =
// kMaxDepth is still read and one more is refused. With 5000 levels the refusal has to come while
// descending, before the recursion can use up the stack.
TEST(MindMapDocument, NestingDeeperThanTheLimitIsRefusedNotOverflowed)
{
    auto nested = [](int depth) {
        std::string json;
        for (int i = 0; i < depth; ++i) json += R"({"id":"n","children":[)";
        json += R"({"id":"leaf"})";
        for (int i = 0; i < depth; ++i) json += "]}";
        return Json::parse(json);
    };
    EXPECT_NO_THROW(NodeData::fromJson(nested(NodeData::kMaxDepth)));
    EXPECT_THROW(NodeData::fromJson(nested(NodeData::kMaxDepth + 1)), MindMapFormatError);
    EXPECT_THROW(NodeData::fromJson(nested(5000)), MindMapFormatError);
}

// An edit builds new nodes on the path from the root to the change and reuses the others.
// EXPECT_EQ on two NodePtr compares addresses, which is how the reuse is shown; values are
// compared after dereferencing.
TEST(MindMapDocument, EditsCopyOnePathAndShareTheRest)
{
    const MindMapData data = MindMapData::fromJson(Json::parse(fixtureText("full_document.json")));
    const NodePtr root = data.nodeData;
    const NodePtr first = root->children[0];
    NodeChanges rename;
    rename.topic = QStringLiteral("改名");
    const NodePtr renamed = root->updateChild(first->id, first->copyWith(rename));
    EXPECT_NE(renamed, root);
    EXPECT_EQ(renamed->children[1], root->children[1]); // untouched siblings are the same objects
    EXPECT_EQ(renamed->children[0]->children[0], first->children[0]);
    EXPECT_EQ(renamed->children[0]->id, first->id);
    EXPECT_EQ(first->topic, QStringLiteral("主角登场")); // the receiver is unchanged
    EXPECT_FALSE(*renamed == *root);

    NodeChanges clear;
    // A clear flag wins over a value given for the same field, so style and binding end up unset
    // although both are supplied.
    clear.clearStyle = true;
    clear.style = NodeStyle{};
    clear.clearBinding = true;
    clear.binding = NodeBindingData{};
    const NodePtr plain = first->copyWith(clear);
    EXPECT_FALSE(plain->style);
    EXPECT_FALSE(plain->binding);
    EXPECT_EQ(plain->images, first->images);

    const NodePtr fewer = root->removeChild(first->id);
    EXPECT_EQ(fewer->children.size(), root->children.size() - 1);
    const NodePtr more = fewer->addChild(first);
    EXPECT_EQ(more->children.back(), first);

    const NodeBindingData binding{QStringLiteral("chapter"), QStringLiteral("t"), QStringLiteral("第一章"), false};
    const NodeBindingData stale = binding.copyWith({}, true);
    EXPECT_EQ(stale.displayLabel(), QStringLiteral("第一章（已失效）"));
    EXPECT_NE(stale, binding);
    EXPECT_EQ(stale.targetId, binding.targetId);
}

// The value at `index` in reading order (the document itself is 0).
Json *fuzzValueAt(Json &value, std::size_t &index)
{
    // index is shared by the whole recursion and counts down once per value visited. In
    // {"a":[1,2],"b":3} index 0 is the object, 1 the array, 2 and 3 its numbers and 4 the last
    // value. An index past the end gives null, which swap below would dereference, so it must stay
    // below fuzzValueCount.
    if (index == 0) return &value;
    --index;
    if (value.is_structured())
        for (Json &child : value)
            if (Json *found = fuzzValueAt(child, index)) return found;
    return nullptr;
}

// Counts containers and their values but not keys, in step with fuzzValueAt; the example there
// gives 5.
std::size_t fuzzValueCount(const Json &value)
{
    std::size_t count = 1;
    if (value.is_structured())
        for (const Json &child : value) count += fuzzValueCount(child);
    return count;
}

// Keeps the first `left` values in reading order and drops everything after them, as a
// stored text cut there and closed again would read. False when `value` itself goes.
bool fuzzKeepPrefix(Json &value, std::size_t &left)
{
    // left is shared by all levels, so once it is used up nothing more is kept at any of them.
    // With left = 3, {"a":[1,2],"b":3} spends one each on the object, the array and the 1, and
    // becomes {"a":[1]}. A start value of 0 leaves the tree untouched, so callers pass at least 1.
    if (left == 0) return false;
    --left;
    if (!value.is_structured()) return true;
    std::size_t kept = 0;
    for (auto it = value.begin(); it != value.end(); ++it, ++kept) {
        if (!fuzzKeepPrefix(*it, left)) break;
    }
    if (kept < value.size()) value.erase(std::next(value.begin(), static_cast<std::ptrdiff_t>(kept)), value.end());
    return true;
}

TEST(MindMapDocument, MutatedDocumentsGiveADocumentOrAFormatError)
{
    // Every mutation is made on the parsed tree (the parser is not under test): every value
    // of the full fixture swapped for every replacement, the document cut after every
    // value, nesting at every depth either side of the limit, then random pairs of these
    // from a fixed seed, about 10,000 documents in all. A round costs one copy, one read and
    // one write of the fixture.
    const Json base = Json::parse(fixtureText("full_document.json"));
    const std::size_t baseValues = fuzzValueCount(base);
    const std::vector<Json> replacements = {Json("text"), Json(42), Json(-7), Json(3.5), Json(true), Json(nullptr),
                                            Json::array(), Json::object(), Json::array({1, "a"}),
                                            Json(-2147483648LL), Json(4294967296LL), Json(1e300)};
    // Chains put under the root, so their leaves stand 6 levels either side of the limit.
    std::vector<Json> nested;
    for (int depth = NodeData::kMaxDepth - 7; depth <= NodeData::kMaxDepth + 5; ++depth) {
        // The chain grows from the leaf outwards, each turn wrapping it as the single child of a
        // new node. Hung under the root, a chain of depth d has its leaf at level d + 1, so the
        // leaves range from kMaxDepth - 6 to kMaxDepth + 6.
        Json node = {{"id", "leaf"}};
        for (int i = 0; i < depth; ++i) node = Json{{"id", "n"}, {"children", Json::array({std::move(node)})}};
        nested.push_back(std::move(node));
    }

    int documents = 0;
    int errors = 0;
    int cutDocuments = 0;
    int tooDeep = 0;
    auto read = [&](const Json &doc, bool cut) {
        // Only MindMapFormatError is caught, so a type error from the JSON library, while reading
        // or while writing, fails the test.
        try {
            const MindMapData data = MindMapData::fromJson(doc);
            (void)data.toJson().dump();
            ++documents;
            if (cut) ++cutDocuments;
        } catch (const MindMapFormatError &error) {
            ++errors;
            if (QString::fromUtf8(error.what()).contains(QStringLiteral("too deep"))) ++tooDeep;
        }
    };
    auto swap = [&](Json &doc, std::size_t index, const Json &replacement) { *fuzzValueAt(doc, index) = replacement; };
    auto cutAfter = [](Json &doc, std::size_t values) { fuzzKeepPrefix(doc, values); };
    auto nest = [&](Json &doc, const Json &deep) {
        // Earlier mutations may have removed the root or changed its type. The chain then becomes
        // the root itself, one level higher than usual.
        if (doc.is_object() && doc.contains("nodeData") && doc["nodeData"].is_object())
            doc["nodeData"]["children"] = Json::array({deep});
        else
            doc = Json{{"nodeData", deep}};
    };

    for (std::size_t index = 0; index < baseValues; ++index) {
        for (const Json &replacement : replacements) {
            Json doc = base;
            swap(doc, index, replacement);
            read(doc, false);
        }
        Json doc = base;
        cutAfter(doc, index + 1);
        read(doc, true);
    }
    for (const Json &deep : nested) {
        Json doc = base;
        nest(doc, deep);
        read(doc, false);
    }
    // Of the 13 chains, the 7 whose leaf is no deeper than kMaxDepth are read and the other 6 are
    // refused. The check has to stand before the random rounds, whose chains add to tooDeep.
    EXPECT_EQ(tooDeep, 6);

    std::mt19937 random(20261217);
    for (int round = 0; round < 8000; ++round) {
        Json doc = base;
        // Odd rounds cut and then swap one value, even rounds swap two, and each fiftieth round
        // adds a chain. The values are counted again before each swap because the step before it
        // may have changed their number.
        if (round % 2) cutAfter(doc, 1 + random() % baseValues);
        swap(doc, random() % fuzzValueCount(doc), replacements[random() % replacements.size()]);
        if (round % 2 == 0) swap(doc, random() % fuzzValueCount(doc), replacements[random() % replacements.size()]);
        if (round % 50 == 0) nest(doc, nested[random() % nested.size()]);
        read(doc, round % 2);
    }
    EXPECT_GT(documents, 0);
    EXPECT_GT(errors, 0);
    EXPECT_GT(cutDocuments, 0);
}
