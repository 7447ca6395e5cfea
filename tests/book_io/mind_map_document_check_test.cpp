// The check a stored mind-map document must pass before a book export takes it.

#include "utils/mind_map/mind_map_document_util.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// The baseline the cases edit, so it has to pass the check unchanged. It covers both binding
// types, nodes without a binding, an empty topic and three levels. Its ids matter too: the
// repeated-id case renames the root's second child to "b", which already sits under the first
// child, so ids must be unique across the whole tree, not just among siblings.
core::Json soundDocument()
{
    return core::Json::parse(R"({"schemaVersion":1,"template":"logical","style":"classic","data":{"nodeData":{
        "id":"root","topic":"主线","binding":{"type":"outline","targetId":"o1"},
        "children":[{"id":"a","topic":"甲","children":[{"id":"b","topic":"乙","binding":{"type":"chapter","targetId":"c1"}}]},
                    {"id":"c","topic":""}]}}})");
}

// Returns a reference into the caller's document, so assigning through it changes that document,
// up to replacing the whole root.
core::Json &rootNode(core::Json &document)
{
    return document["data"]["nodeData"];
}

// A chain of `depth` nodes below the root's first place.
core::Json chainOf(int depth)
{
    core::Json node = {{"id", "leaf"}, {"topic", "t"}};
    // Wraps from the leaf outwards, so n1 ends up outermost: chainOf(3) gives n1 > n2 > leaf. The
    // cases put the chain in place of the root, so its top node counts as level one. Ids stay
    // distinct, leaving depth as the only thing that differs between 32 and 33.
    for (int i = depth - 1; i >= 1; --i) node = {{"id", "n" + std::to_string(i)}, {"topic", "t"}, {"children", {node}}};
    return node;
}

} // namespace

TEST(MindMapDocumentCheck, SoundAndDamagedDocuments)
{
    struct Case {
        const char *name;
        std::function<void(core::Json &)> edit;
        bool valid;
    };
    // Limits come in pairs, the last accepted value and the first refused one. Null or absent
    // passes for optional fields such as style, while a topic may be empty but not missing.
    const Case cases[] = {
        {"sound", [](core::Json &) {}, true},
        {"no template or style", [](core::Json &d) { d.erase("template"); d["style"] = nullptr; }, true},
        {"version 2", [](core::Json &d) { d["schemaVersion"] = 2; }, false},
        {"version as text", [](core::Json &d) { d["schemaVersion"] = "1"; }, false},
        {"no version", [](core::Json &d) { d.erase("schemaVersion"); }, false},
        {"template of 50 code points", [](core::Json &d) { d["template"] = std::string(50, 'x'); }, true},
        {"template of 51 code points", [](core::Json &d) { d["template"] = std::string(51, 'x'); }, false},
        {"style as an object", [](core::Json &d) { d["style"] = core::Json::object(); }, false},
        {"no root node", [](core::Json &d) { d["data"].erase("nodeData"); }, false},
        {"32 levels", [](core::Json &d) { rootNode(d) = chainOf(32); }, true},
        {"33 levels", [](core::Json &d) { rootNode(d) = chainOf(33); }, false},
        {"1000 nodes", [](core::Json &d) {
             core::Json children = core::Json::array();
             // 999 children plus the root make 1000 nodes; the assignment below drops the
             // baseline's a, b and c, so they don't add to the count.
             for (int i = 0; i < 999; ++i) children.push_back({{"id", "k" + std::to_string(i)}, {"topic", ""}});
             rootNode(d)["children"] = children;
         }, true},
        {"1001 nodes", [](core::Json &d) {
             core::Json children = core::Json::array();
             // One child more than above: 1000 and the root make 1001.
             for (int i = 0; i < 1000; ++i) children.push_back({{"id", "k" + std::to_string(i)}, {"topic", ""}});
             rootNode(d)["children"] = children;
         }, false},
        {"blank id", [](core::Json &d) { rootNode(d)["id"] = " \u3000"; }, false},
        {"numeric id", [](core::Json &d) { rootNode(d)["id"] = 7; }, false},
        {"id of 64 code points", [](core::Json &d) { rootNode(d)["id"] = std::string(64, 'a'); }, true},
        {"id of 65 code points", [](core::Json &d) { rootNode(d)["id"] = std::string(65, 'a'); }, false},
        {"id of 64 Chinese characters", [](core::Json &d) {
             std::string id;
             // 64 characters of three UTF-8 bytes each are 192 bytes, so a limit counted in bytes
             // would refuse this id.
             for (int i = 0; i < 64; ++i) id += "图";
             rootNode(d)["id"] = id;
         }, true},
        {"a repeated id", [](core::Json &d) { rootNode(d)["children"][1]["id"] = "b"; }, false},
        {"topic of 500 visible characters", [](core::Json &d) {
             std::string topic;
             // One visible character made of three code points (woman, zero-width joiner, laptop).
             // The topic holds 1500 code points and still passes, so the limit must count grapheme
             // clusters.
             for (int i = 0; i < 500; ++i) topic += "👩‍💻";
             rootNode(d)["topic"] = topic;
         }, true},
        {"topic of 501 visible characters", [](core::Json &d) { rootNode(d)["topic"] = std::string(501, 'x'); }, false},
        {"no topic", [](core::Json &d) { rootNode(d).erase("topic"); }, false},
        {"binding of another type", [](core::Json &d) { rootNode(d)["binding"]["type"] = "memo"; }, false},
        {"binding without a target", [](core::Json &d) { rootNode(d)["binding"].erase("targetId"); }, false},
        {"binding as a text", [](core::Json &d) { rootNode(d)["binding"] = "o1"; }, false},
        {"children as an object", [](core::Json &d) { rootNode(d)["children"] = core::Json::object(); }, false},
        {"a child that is a text", [](core::Json &d) { rootNode(d)["children"].push_back("x"); }, false},
        {"null children", [](core::Json &d) { rootNode(d)["children"] = nullptr; }, true},
    };
    for (const Case &c : cases) {
        // Built anew for each case, so no edit carries over into the next.
        core::Json document = soundDocument();
        c.edit(document);
        EXPECT_EQ(MindMapDocumentUtil::isValidDocument(MindMapDocumentUtil::encode(document)), c.valid) << c.name;
    }
    EXPECT_FALSE(MindMapDocumentUtil::isValidDocument(QString()));
    // Well-formed JSON is not enough: the top level must be an object.
    EXPECT_FALSE(MindMapDocumentUtil::isValidDocument(QStringLiteral("[]")));
    // The size limit counts UTF-8 bytes of the whole text.
    core::Json padded = soundDocument();
    // The filler alone is as long as the limit, so the JSON around it takes the text over while
    // the node tree stays sound.
    padded["padding"] = std::string(MindMapDocumentUtil::kMaxDocumentBytes, 'x');
    EXPECT_FALSE(MindMapDocumentUtil::isValidDocument(MindMapDocumentUtil::encode(padded)));
}
