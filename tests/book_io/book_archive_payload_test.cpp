// The archive payload's records: their JSON form and the reading rules of each section,
// with the faults they name.

#include "book_io_test_support.h"

#include "utils/book_io/book_archive_codec.h"

#include <functional>

using namespace bookiotest;

namespace {

using Edit = std::function<void(core::Json &)>;

// Builds a new value on each call, so an edit in one case cannot reach the next.
core::Json sampleJson()
{
    return sampleArchive().toJson();
}

// The payload read after `edit`, or the FormatError's message.
struct Reading {
    // Filled only when the reading succeeds; after a fault it stays empty.
    std::optional<BookArchiveData> data;
    QString error;
};

// Applies one edit to a fresh sample and reads the result. A FormatError is turned into its
// message, so a table can hold good and bad readings side by side.
Reading readEdited(const Edit &edit)
{
    core::Json json = sampleJson();
    edit(json);
    Reading reading;
    // The assignment happens inside the guarded call: if fromJson throws, `data` keeps its empty
    // state.
    reading.error = formatErrorOf([&] { reading.data = BookArchiveData::fromJson(json); });
    return reading;
}

// Returns a reference into `j`, so that the edits change the JSON itself. It relies on the sample
// having at least one character.
core::Json &firstCharacter(core::Json &j)
{
    return j["characterData"]["characters"][0];
}

// A change to the sample's JSON and what reading it gives: the fault's message, or
// (when `error` is empty) a record that `check` looks at.
struct PayloadCase {
    const char *name;
    Edit edit;
    QString error;
    // The default lets a case leave it out. An empty function means that success alone is enough.
    std::function<void(const BookArchiveData &)> check = {};
};

// Runs the cases one after another, and none of them ends the run, so one call reports all the
// cases that fail.
void expectReadings(std::initializer_list<PayloadCase> cases)
{
    for (const PayloadCase &c : cases) {
        // All cases share the same expectation lines, so the name is what tells them apart in the
        // output.
        SCOPED_TRACE(c.name);
        const Reading r = readEdited(c.edit);
        if (c.error.isEmpty()) {
            EXPECT_EQ(r.error, QStringLiteral("<none>"));
            // The expectation before this does not stop the function, so `data` may be empty here
            // after an unexpected fault. An empty `check` must not be called either.
            if (r.data && c.check) c.check(*r.data);
        } else {
            EXPECT_EQ(r.error, c.error);
        }
    }
}

} // namespace

TEST(BookArchivePayload, ToJsonWritesEveryKeyInTheFormatsOrder)
{
    const core::Json json = sampleJson();
    // Walks the object in its own order, so the comparison covers the order of the keys and not
    // just their presence. It depends on the JSON type keeping keys as they were inserted: sorted
    // keys would put "author" first.
    const auto keys = [](const core::Json &object) {
        QStringList names;
        for (auto it = object.begin(); it != object.end(); ++it) names << QString::fromStdString(it.key());
        return names.join(u',');
    };
    EXPECT_EQ(keys(json), QStringLiteral("schemaVersion,coverPreset,name,author,tag,quickInput,mindMapMarkerJson,"
                                         "outlines,chapters,volumes,characterData,foreshadowData,mindMapData"));
    // Looks at the first element of each list, so the sample must have one in each list that is
    // indexed here.
    EXPECT_EQ(keys(json["volumes"][0]), QStringLiteral("title,sort,chapters"));
    EXPECT_EQ(keys(json["chapters"][0]), QStringLiteral("title,content,type,sort"));
    // The character, foreshadow and mind map sections carry a version of their own, which is
    // checked apart from the root's.
    EXPECT_EQ(keys(json["characterData"]), QStringLiteral("schemaVersion,groups,characters,relations"));
    EXPECT_EQ(keys(json["characterData"]["groups"][0]), QStringLiteral("ref,name,sort"));
    EXPECT_EQ(keys(json["characterData"]["characters"][0]),
              QStringLiteral("ref,groupRef,name,aliases,summary,tags,attributes,outlineIndex,highlightColor,sort"));
    EXPECT_EQ(keys(json["characterData"]["relations"][0]),
              QStringLiteral("characterARef,characterBRef,aToBLabel,bToALabel,description,color"));
    EXPECT_EQ(keys(json["foreshadowData"]), QStringLiteral("schemaVersion,items"));
    // The plant and payoff halves have the same five fields, in the same order.
    EXPECT_EQ(keys(json["foreshadowData"]["items"][0]),
              QStringLiteral("title,note,status,plantChapterRef,plantText,plantOffsetHint,plantPrefix,plantSuffix,"
                             "payoffChapterRef,payoffText,payoffOffsetHint,payoffPrefix,payoffSuffix,completedAt"));
    EXPECT_EQ(keys(json["mindMapData"]["items"][0]), QStringLiteral("title,documentJson,sort"));
    // Integers stay integers; texts are texts.
    EXPECT_TRUE(json["schemaVersion"].is_number_integer());
    // A floating -1.0 would still equal -1 in the comparison after this, so the kind of number is
    // checked separately.
    EXPECT_TRUE(json["foreshadowData"]["items"][0]["payoffOffsetHint"].is_number_integer());
    EXPECT_EQ(json["foreshadowData"]["items"][0]["payoffOffsetHint"], -1);
    // Reading back what was written must give an equal record, which covers the values that the
    // key lists leave out.
    EXPECT_EQ(BookArchiveData::fromJson(json), sampleArchive());
}

TEST(BookArchivePayload, SectionsTitlesAndTypes)
{
    // The root lists and the character section are required. Foreshadows and mind maps may be
    // missing or null, but a mind map section that is present needs its items, while foreshadow
    // items may be missing. Title length is checked before blankness: 40 spaces in a volume title
    // give the default title, 41 are refused although they are blank too. The limit for chapter
    // titles is 255. A title that is not blank keeps its outer spaces.
    expectReadings({
        // Sections.
        {"no outlines", [](core::Json &j) { j.erase("outlines"); }, "书籍归档列表无效"},
        {"null outlines", [](core::Json &j) { j["outlines"] = nullptr; }, "书籍归档列表无效"},
        {"empty outlines", [](core::Json &j) { j["outlines"] = core::Json::array(); }, {},
         [](const BookArchiveData &d) { EXPECT_TRUE(d.outlines.isEmpty()); }},
        {"volumes as an object", [](core::Json &j) { j["volumes"] = core::Json::object(); }, "书籍归档列表无效"},
        {"a chapter that is a text", [](core::Json &j) { j["chapters"].push_back("第二章"); }, "书籍归档条目无效"},
        {"no characters", [](core::Json &j) { j.erase("characterData"); }, "角色归档数据结构无效"},
        {"null characters", [](core::Json &j) { j["characterData"] = nullptr; }, "角色归档数据结构无效"},
        {"no foreshadows and mind maps",
         [](core::Json &j) {
             // One section is removed and the other set to null, so a single case covers both ways
             // of being absent.
             j.erase("foreshadowData");
             j["mindMapData"] = nullptr;
         },
         {},
         [](const BookArchiveData &d) {
             // An absent section equals the default record, so a caller need not tell the two
             // apart.
             EXPECT_EQ(d.foreshadowData, BookArchiveForeshadowData());
             EXPECT_EQ(d.mindMapData, BookArchiveMindMapData());
         }},
        {"mind maps without items", [](core::Json &j) { j["mindMapData"].erase("items"); }, "脑图归档列表无效"},
        {"foreshadows without items", [](core::Json &j) { j["foreshadowData"].erase("items"); }, {},
         [](const BookArchiveData &d) { EXPECT_TRUE(d.foreshadowData.items.isEmpty()); }},
        {"foreshadows as a list", [](core::Json &j) { j["foreshadowData"] = core::Json::array(); }, "伏笔归档数据结构无效"},
        {"mind maps as a text", [](core::Json &j) { j["mindMapData"] = "x"; }, "脑图归档数据结构无效"},
        {"a foreshadow that is a number", [](core::Json &j) { j["foreshadowData"]["items"].push_back(1); },
         "伏笔归档条目无效"},
        {"a mind map that is null", [](core::Json &j) { j["mindMapData"]["items"].push_back(nullptr); },
         "脑图归档条目无效"},
        {"unknown keys", [](core::Json &j) { j["extra"] = {{"a", 1}}; j["chapters"][0]["words"] = 5; }, {}},
        // Titles.
        {"blank chapter title", [](core::Json &j) { j["chapters"][0]["title"] = "   "; }, {},
         [](const BookArchiveData &d) { EXPECT_EQ(d.chapters[0].title, QStringLiteral("未命名章节")); }},
        {"blank outline title", [](core::Json &j) { j["outlines"][0]["title"] = "\u3000\t"; j["outlines"][0]["type"] = 3; },
         {}, [](const BookArchiveData &d) { EXPECT_EQ(d.outlines[0].title, QStringLiteral("未命名大纲")); }},
        {"empty volume title", [](core::Json &j) { j["volumes"][0]["title"] = ""; }, {},
         [](const BookArchiveData &d) { EXPECT_EQ(d.volumes[0].title, QStringLiteral("未命名分卷")); }},
        {"title kept untrimmed", [](core::Json &j) { j["volumes"][0]["title"] = " 卷 "; }, {},
         [](const BookArchiveData &d) { EXPECT_EQ(d.volumes[0].title, QStringLiteral(" 卷 ")); }},
        {"volume title of 40 spaces", [](core::Json &j) { j["volumes"][0]["title"] = std::string(40, ' '); }, {},
         [](const BookArchiveData &d) { EXPECT_EQ(d.volumes[0].title, QStringLiteral("未命名分卷")); }},
        {"volume title of 41 spaces", [](core::Json &j) { j["volumes"][0]["title"] = std::string(41, ' '); },
         "标题最多40个可见字符"},
        {"chapter title of 256 spaces", [](core::Json &j) { j["volumes"][0]["chapters"][1]["title"] = std::string(256, ' '); },
         "标题最多255个可见字符"},
        {"no chapter title", [](core::Json &j) { j["chapters"][0].erase("title"); }, "书籍归档标题字段无效"},
        {"null volume title", [](core::Json &j) { j["volumes"][1]["title"] = nullptr; }, "书籍归档标题字段无效"},
        {"numeric title", [](core::Json &j) { j["outlines"][1]["title"] = 3; }, "书籍归档标题字段无效"},
        // Types.
        {"type 7", [](core::Json &j) { j["volumes"][0]["chapters"][0]["type"] = 7; }, "书籍归档章节类型无效"},
        {"type -1", [](core::Json &j) { j["outlines"][0]["type"] = -1; }, "书籍归档章节类型无效"},
        {"outline of type 0", [](core::Json &j) { j["outlines"][1]["type"] = 0; }, "书籍归档大纲类型无效"},
        {"chapter of type 2", [](core::Json &j) { j["chapters"][0]["type"] = 2; }, "书籍归档正文类型无效"},
        {"volume chapter of type 1", [](core::Json &j) { j["volumes"][0]["chapters"][1]["type"] = 1; },
         "书籍归档正文类型无效"},
        // An element's own fault comes before the type checks of the lists.
        {"outline of type 0 and a later broken volume",
         [](core::Json &j) {
             // Type 0 is a known type, so the outline itself reads without a fault. It is refused
             // by the later check on what the outline list may hold, unlike 7 or -1, which fail on
             // the element.
             j["outlines"][0]["type"] = 0;
             // This volume comes after the outlines in the record, yet its fault is the one named.
             // Moving the list check into the reading of the outlines would change the message.
             j["volumes"][1]["title"] = 1;
         },
         "书籍归档标题字段无效"},
        {"missing type reads as a chapter", [](core::Json &j) { j["chapters"][0].erase("type"); }, {},
         [](const BookArchiveData &d) { EXPECT_EQ(d.chapters[0].type, 0); }},
        // Texts of the root.
        {"numeric name", [](core::Json &j) { j["name"] = 5; }, "书籍归档文本字段无效"},
        {"null author", [](core::Json &j) { j["author"] = nullptr; }, {},
         [](const BookArchiveData &d) { EXPECT_EQ(d.author, QString()); }},
        {"content as a list", [](core::Json &j) { j["chapters"][0]["content"] = core::Json::array(); },
         "书籍归档文本字段无效"},
    });
}

TEST(BookArchivePayload, NumbersByEachSectionsRule)
{
    // The sections treat the same value differently. At the root, 1.9 is cut to 1 and accepted as
    // the version, -2.7 becomes -2 and not -3, and texts, booleans and values outside the integer
    // range are faults. A missing version reads as 0, which is then unsupported. In the character
    // section the text "12" counts, but 1.0, 2.5, "0x10" and " 12 " fall back without a fault of
    // their own: to 0 for the version and sort, to -1 for the outline index.
    expectReadings({
        // The root: numbers only, fractions cut toward zero.
        {"root version 1.9", [](core::Json &j) { j["schemaVersion"] = 1.9; }, {}},
        {"root version as text", [](core::Json &j) { j["schemaVersion"] = "1"; }, "书籍归档数字字段无效"},
        {"root version missing", [](core::Json &j) { j.erase("schemaVersion"); }, "不支持的书籍归档版本: 0"},
        {"root version 2", [](core::Json &j) { j["schemaVersion"] = 2; }, "不支持的书籍归档版本: 2"},
        {"root version beyond 64 bits", [](core::Json &j) { j["schemaVersion"] = 18446744073709551615ull; },
         "书籍归档数字字段无效"},
        {"sort -2.7", [](core::Json &j) { j["chapters"][0]["sort"] = -2.7; }, {},
         [](const BookArchiveData &d) { EXPECT_EQ(d.chapters[0].sort, -2); }},
        {"sort true", [](core::Json &j) { j["chapters"][0]["sort"] = true; }, "书籍归档数字字段无效"},
        {"sort 1e300", [](core::Json &j) { j["volumes"][0]["sort"] = 1e300; }, "书籍归档数字字段无效"},
        // Characters: integers or decimal texts, anything else falls back.
        {"character version as text", [](core::Json &j) { j["characterData"]["schemaVersion"] = "1"; }, {}},
        {"character version 1.0", [](core::Json &j) { j["characterData"]["schemaVersion"] = 1.0; },
         "不支持的角色归档版本: 0"},
        {"character version missing", [](core::Json &j) { j["characterData"].erase("schemaVersion"); },
         "不支持的角色归档版本: 0"},
        {"character sort from text", [](core::Json &j) { firstCharacter(j)["sort"] = "12"; }, {},
         [](const BookArchiveData &d) { EXPECT_EQ(d.characterData.characters[0].sort, 12); }},
        {"character sort from negative text", [](core::Json &j) { firstCharacter(j)["sort"] = "-3"; }, {},
         [](const BookArchiveData &d) { EXPECT_EQ(d.characterData.characters[0].sort, -3); }},
        {"character sort in hex", [](core::Json &j) { firstCharacter(j)["sort"] = "0x10"; }, {},
         [](const BookArchiveData &d) { EXPECT_EQ(d.characterData.characters[0].sort, 0); }},
        {"character sort with spaces", [](core::Json &j) { firstCharacter(j)["sort"] = " 12 "; }, {},
         [](const BookArchiveData &d) { EXPECT_EQ(d.characterData.characters[0].sort, 0); }},
        {"character sort 2.5", [](core::Json &j) { firstCharacter(j)["sort"] = 2.5; }, {},
         [](const BookArchiveData &d) { EXPECT_EQ(d.characterData.characters[0].sort, 0); }},
        {"outline index 2.0 falls back to none", [](core::Json &j) { firstCharacter(j)["outlineIndex"] = 2.0; }, {},
         [](const BookArchiveData &d) { EXPECT_EQ(d.characterData.characters[0].outlineIndex, -1); }},
        {"outline index -2", [](core::Json &j) { firstCharacter(j)["outlineIndex"] = -2; }, "角色大纲引用无效"},
        {"outline index beyond the outlines is the import's to check",
         [](core::Json &j) { firstCharacter(j)["outlineIndex"] = 99; }, {}},
        // Foreshadows and mind maps: numbers only, with a fault of their own.
        {"foreshadow status 2.9", [](core::Json &j) { j["foreshadowData"]["items"][0]["status"] = 2.9; }, {},
         [](const BookArchiveData &d) { EXPECT_EQ(d.foreshadowData.items[0].status, 2); }},
        {"foreshadow hints missing",
         [](core::Json &j) {
             // The fallbacks differ by field, so two fields with different ones are removed
             // together: a missing offset hint reads as -1, a missing completion time as 0.
             j["foreshadowData"]["items"][0].erase("plantOffsetHint");
             j["foreshadowData"]["items"][0].erase("completedAt");
         },
         {},
         [](const BookArchiveData &d) {
             // Must not become 0, which would read as an offset at the very start.
             EXPECT_EQ(d.foreshadowData.items[0].plantOffsetHint, -1);
             EXPECT_EQ(d.foreshadowData.items[0].completedAt, 0);
         }},
        {"foreshadow status as text", [](core::Json &j) { j["foreshadowData"]["items"][0]["status"] = "1"; },
         "伏笔归档数字字段无效"},
        {"foreshadow version 2", [](core::Json &j) { j["foreshadowData"]["schemaVersion"] = 2; },
         "不支持的伏笔归档版本: 2"},
        {"foreshadow title as number", [](core::Json &j) { j["foreshadowData"]["items"][0]["title"] = 1; },
         "伏笔归档文本字段无效"},
        {"mind map sort as text", [](core::Json &j) { j["mindMapData"]["items"][0]["sort"] = "1"; },
         "脑图归档数字字段无效"},
        {"mind map version missing", [](core::Json &j) { j["mindMapData"].erase("schemaVersion"); },
         "不支持的脑图归档版本: 0"},
        {"mind map document as object", [](core::Json &j) { j["mindMapData"]["items"][0]["documentJson"] = core::Json::object(); },
         "脑图归档文本字段无效"},
    });
}

TEST(BookArchivePayload, CharacterTextsListsAndReferences)
{
    // Character texts are read leniently: numbers and booleans become their JSON text. Null
    // depends on the place: inside the tag list it becomes "null", as a field of its own it
    // becomes an empty text. A list field of the wrong kind is still a fault. Refs must be present
    // and unique within their kind, a group or character that is named must exist, and a relation
    // needs two different characters.
    expectReadings({
        {"tags 1 and null", [](core::Json &j) { firstCharacter(j)["tags"] = {1, nullptr, "主角", true}; }, {},
         [](const BookArchiveData &d) {
             // The entries keep their order and number; a value that is not a text is converted,
             // not dropped.
             EXPECT_EQ(d.characterData.characters[0].tags, (QStringList{"1", "null", "主角", "true"}));
         }},
        {"tags as text", [](core::Json &j) { firstCharacter(j)["tags"] = "主角"; }, "角色归档文本列表无效"},
        {"texts from numbers", [](core::Json &j) { firstCharacter(j)["name"] = 12; firstCharacter(j)["summary"] = true; }, {},
         [](const BookArchiveData &d) {
             // The JSON number 12 gives the same record as the text "12" would.
             EXPECT_EQ(d.characterData.characters[0].name, QStringLiteral("12"));
             EXPECT_EQ(d.characterData.characters[0].summary, QStringLiteral("true"));
         }},
        {"null summary", [](core::Json &j) { firstCharacter(j)["summary"] = nullptr; }, {},
         [](const BookArchiveData &d) { EXPECT_EQ(d.characterData.characters[0].summary, QString()); }},
        {"aliases kept as they are", [](core::Json &j) { firstCharacter(j)["aliases"].push_back({{"x", {1, 2}}}); }, {},
         [](const BookArchiveData &d) {
             // The sample brings one alias and the edit adds a second. The ASSERT protects the
             // index used after it.
             ASSERT_EQ(d.characterData.characters[0].aliases.size(), 2);
             // The alias is an object with a key that the reader does not know, and it comes back
             // whole, with its nested list.
             EXPECT_EQ(d.characterData.characters[0].aliases[1].dump(), R"({"x":[1,2]})");
         }},
        {"an alias that is a text", [](core::Json &j) { firstCharacter(j)["aliases"].push_back("小林"); },
         "角色归档对象无效"},
        {"attributes as an object", [](core::Json &j) { firstCharacter(j)["attributes"] = core::Json::object(); },
         "角色归档对象列表无效"},
        {"no lists at all",
         [](core::Json &j) {
             // Replaces the whole section with an object that holds just a version. Missing
             // groups, characters and relations read as empty lists here, while a missing list at
             // the root is a fault.
             j["characterData"] = {{"schemaVersion", 1}};
         },
         {},
         [](const BookArchiveData &d) { EXPECT_EQ(d.characterData, BookArchiveCharacterData()); }},
        {"groups as a text", [](core::Json &j) { j["characterData"]["groups"] = "g0"; }, "角色归档列表无效"},
        {"a relation that is a list", [](core::Json &j) { j["characterData"]["relations"].push_back(core::Json::array()); },
         "角色归档条目无效"},
        // References.
        {"duplicate group refs", [](core::Json &j) { j["characterData"]["groups"].push_back({{"ref", "g0"}}); },
         "角色分组引用无效"},
        {"empty group ref", [](core::Json &j) { j["characterData"]["groups"][0]["ref"] = ""; }, "角色分组引用无效"},
        {"empty character ref", [](core::Json &j) { firstCharacter(j)["ref"] = nullptr; }, "角色引用无效"},
        {"duplicate character refs", [](core::Json &j) { j["characterData"]["characters"][1]["ref"] = "c0"; },
         "角色引用无效"},
        {"unknown group", [](core::Json &j) { firstCharacter(j)["groupRef"] = "g9"; }, "角色分组引用缺失"},
        {"any unique refs", [](core::Json &j) {
             // Refs are free texts, so any unique one will do. The character's groupRef has to
             // change with it, or the reading would end in the fault for an unknown group.
             j["characterData"]["groups"][0]["ref"] = "主角团";
             firstCharacter(j)["groupRef"] = "主角团";
             // Given as a number on purpose: it is converted to the text "7" before the refs are
             // compared.
             firstCharacter(j)["ref"] = 7;
             // Names the same character by the text "7". It resolves only if the conversion comes
             // before the lookup; otherwise the relation would point to nobody.
             j["characterData"]["relations"][0]["characterARef"] = "7";
         }, {}},
        {"a self relation", [](core::Json &j) { j["characterData"]["relations"][0]["characterBRef"] = "c0"; },
         "角色关系引用无效"},
        {"a relation to nobody", [](core::Json &j) { j["characterData"]["relations"][0]["characterARef"] = "c7"; },
         "角色关系引用无效"},
        // Character refs and chapter refs are apart: a relation cannot name a chapter.
        {"a relation to a chapter ref", [](core::Json &j) { j["characterData"]["relations"][0]["characterBRef"] = "v0c0"; },
         "角色关系引用无效"},
    });
}

TEST(BookArchivePayload, TheCodecWritesTheLibrarysCompactJson)
{
    // Compares the codec's own writer with the JSON library's dump(), byte for byte, on values
    // chosen to be hard to write.
    BookArchiveData data = sampleArchive();
    QString controls;
    // Adds all 32 control characters, from 0 to 0x1F, which JSON does not allow unescaped inside a
    // string. The first is U+0000, so the text has to travel with its length and not end at the
    // first zero.
    for (char16_t c = 0; c < 0x20; ++c) controls += QChar(c);
    // Adds the quote and backslash, which need an escape, and the slash and U+007F, which JSON
    // allows as they are. The rest take two, three and four bytes in UTF-8; the emoji is a
    // surrogate pair in the QString.
    data.chapters[0].content = controls + QStringLiteral("\"\\/\u007f\u00e9\u3000😀\uFEFF");
    // Aliases are kept as raw JSON, so they can carry each kind of value to the writer. 1.0 must
    // stay a floating number and not shrink to 1, and 18446744073709551615 fits only an unsigned
    // 64-bit integer. The same number is refused as a root version, but here nothing converts it.
    data.characterData.characters[0].aliases << core::Json::parse(R"({"f":1.5,"g":1.0,"n":null,"b":[true,false],"u":18446744073709551615,"i":-7,"s":"a\u0001"})");
    const core::Json json = data.toJson();
    std::string written;
    // Appends to the string it is given, so `written` has to start empty for the comparison.
    BookArchiveCodec::_appendJson(written, json);
    // The text must match exactly: a different but valid escape or number form would fail here,
    // even if it parsed to the same value.
    EXPECT_EQ(written, json.dump());
    // Parses the written text again, so the result does not rest on the comparison with dump()
    // alone. Control characters, the emoji and the raw alias have to survive the whole way into an
    // equal record.
    EXPECT_EQ(BookArchiveData::fromJson(core::Json::parse(written)), data);
}
