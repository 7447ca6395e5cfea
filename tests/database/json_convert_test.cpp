// The converter's coercion table and the records' JSON forms.

#include "core/json/json_convert.h"
#include "core/json/json_fields.h"
#include "entity/book/book_entity.h"
#include "entity/book/group_entity.h"
#include "entity/correction/corrected_fragment_entity.h"
#include "entity/font/dynamic_font_entity.h"
#include "entity/random_name/random_name_entity.h"
#include "entity/trash/trash_entity.h"

#include <gtest/gtest.h>

#include <cmath>

using core::Json;
using core::JsonConvert;

namespace {
// Malformed text throws here, so a typing error in a test's JSON fails the test and does not pass
// as a conversion result.
Json parse(const char *text)
{
    return Json::parse(text);
}

// Has the same shape as a real record, with name, reader and writer, but is not registered. A
// failed conversion thus comes from the missing registration and not from the data.
struct Unregistered {
    static constexpr const char *jsonTypeName = "NotARegisteredEntity";
    static Unregistered fromJson(const Json &) { return {}; }
    Json toJson() const { return Json::object(); }
};

// Runs `fn` and gives what it wrote to stderr.
template<typename F>
std::string stderrOf(F fn)
{
    // The capture covers just the call of fn. Several tests drop the returned text and use this
    // helper to keep expected messages off the console.
    testing::internal::CaptureStderr();
    fn();
    return testing::internal::GetCapturedStderr();
}
} // namespace

TEST(JsonConvert, IntegerCoercions)
{
    struct Case {
        const char *json;
        // nullopt stands for a conversion that gives no value, as distinct from a converted 0.
        std::optional<qint64> expected;
    };
    // Fractions are cut towards zero, so 12.7 gives 12 and -2.9 gives -2. Text is trimmed and may
    // hold a sign, hexadecimal digits, a fraction or an exponent: "-0x10" is -16 and "1e3" is
    // 1000. A boolean is not taken as 0 or 1. The last number is the largest qint64 and must not
    // pass through a double, which would round it up to 2^63.
    const std::vector<Case> cases = {
        {"17", 17},          {"\"17\"", 17},        {"\" 17 \"", 17},    {"\"-4\"", -4},
        {"\"+4\"", 4},       {"\"0x1F\"", 31},      {"\"-0x10\"", -16},  {"\"12.9\"", 12},
        {"12.7", 12},        {"3.0", 3},            {"-2.9", -2},        {"\"1e3\"", 1000},
        {"true", std::nullopt}, {"\"abc\"", std::nullopt}, {"\"\"", std::nullopt}, {"null", std::nullopt},
        {"[1]", std::nullopt}, {"{\"a\":1}", std::nullopt},
        {"9223372036854775807", 9223372036854775807LL},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(JsonConvert::convert<qint64>(parse(c.json)), c.expected) << c.json;
    }
    // A real number that is not finite is a failure and says so on the console.
    const std::string line = stderrOf([] { EXPECT_FALSE(JsonConvert::convert<qint64>(Json("Infinity")).has_value()); });
    // The message says int although the C++ target is qint64, so the test looks for that spelling.
    EXPECT_NE(line.find("asT<int>"), std::string::npos);
    // Too large for the field's type: none, not a wrapped value.
    EXPECT_FALSE(JsonConvert::convert<int>(Json(5000000000LL)).has_value());
}

TEST(JsonConvert, TextRealBooleanAndDateCoercions)
{
    EXPECT_EQ(JsonConvert::convert<QString>(Json(3)), QStringLiteral("3"));
    EXPECT_EQ(JsonConvert::convert<QString>(Json(2.5)), QStringLiteral("2.5"));
    // Text accepts a boolean, which the integer conversion refuses.
    EXPECT_EQ(JsonConvert::convert<QString>(Json(true)), QStringLiteral("true"));
    EXPECT_EQ(JsonConvert::convert<QString>(Json("章节")), QStringLiteral("章节"));
    EXPECT_FALSE(JsonConvert::convert<QString>(Json(nullptr)).has_value());

    EXPECT_EQ(JsonConvert::convert<double>(Json(3)), 3.0);
    EXPECT_EQ(JsonConvert::convert<double>(Json("2.25")), 2.25);
    EXPECT_EQ(JsonConvert::convert<double>(Json(" -1e2 ")), -100.0);
    // Infinity is a valid double although it cannot become an integer, so the finite check belongs
    // to the integer conversion alone.
    EXPECT_TRUE(std::isinf(*JsonConvert::convert<double>(Json("-Infinity"))));
    const std::string line = stderrOf([] { EXPECT_FALSE(JsonConvert::convert<double>(Json("abc")).has_value()); });
    EXPECT_NE(line.find("asT<double>"), std::string::npos);

    struct BoolCase {
        const char *json;
        bool expected;
    };
    // True comes from the integer 1 and the exact texts "1" and "true". Other values here give
    // false and not an empty result: 2, the real number 1.0, "yes", and "True" because of its
    // capital.
    const std::vector<BoolCase> bools = {{"true", true},   {"false", false},   {"1", true},      {"0", false},
                                         {"2", false},     {"\"1\"", true},    {"\"0\"", false}, {"\"true\"", true},
                                         {"\"True\"", false}, {"\"yes\"", false}, {"1.0", false}};
    for (const auto &c : bools) EXPECT_EQ(JsonConvert::convert<bool>(parse(c.json)), c.expected) << c.json;

    const auto date = JsonConvert::convert<QDateTime>(Json("2026-01-05T09:00:00.250+08:00"));
    ASSERT_TRUE(date.has_value());
    // 09:00 at +08:00 is 01:00 UTC, and the fraction .250 gives the last three digits, so both the
    // offset and the milliseconds must have been read.
    EXPECT_EQ(date->toMSecsSinceEpoch(), 1767574800250LL);
    // A blank is accepted in place of the T. This text carries no offset, so the test checks that
    // it parses and leaves the instant open.
    EXPECT_TRUE(JsonConvert::convert<QDateTime>(Json("2026-01-05 09:00:00")).has_value());
    stderrOf([] { EXPECT_FALSE(JsonConvert::convert<QDateTime>(Json("next tuesday")).has_value()); });
}

TEST(JsonConvert, MapsRecordsAndUnimplementedTypes)
{
    const Json map = parse(R"({"a":1})");
    // Json as the target type means a map: an object comes back unchanged, while a bare number
    // such as 5 gives none.
    EXPECT_EQ(JsonConvert::convert<Json>(map), map);
    stderrOf([] { EXPECT_FALSE(JsonConvert::convert<Json>(Json(5)).has_value()); });

    const auto chapter = JsonConvert::convert<ChapterEntity>(parse(R"({"id":"c1","bookId":"b1","title":"一"})"));
    ASSERT_TRUE(chapter.has_value());
    EXPECT_EQ(chapter->id.value(), QStringLiteral("c1"));
    stderrOf([] { EXPECT_FALSE(JsonConvert::convert<ChapterEntity>(Json("c1")).has_value()); });

    // The elements are valid integers; it is the list type itself that has no converter, and the
    // message has to name it.
    const std::string listLine = stderrOf([] { EXPECT_FALSE(JsonConvert::convert<std::vector<qint64>>(parse("[1,2]")).has_value()); });
    EXPECT_NE(listLine.find("asT<List<int>> List<int> unimplemented,you can try running the app again"), std::string::npos);

    const std::string line = stderrOf([] { EXPECT_FALSE(JsonConvert::convert<Unregistered>(Json::object()).has_value()); });
    EXPECT_NE(line.find("NotARegisteredEntity unimplemented,you can try running the app again"), std::string::npos);

    // A reader that throws (a non-text visibilitySyncError) gives none, not an escape.
    stderrOf([] { EXPECT_FALSE(JsonConvert::convert<BookEntity>(parse(R"({"id":"b","name":"n","visibilitySyncError":5})")).has_value()); });

    // Conversion to a record depends on this registry, so a record type missing here could not be
    // converted by name.
    const auto &collection = JsonConvert::instance().classCollection();
    for (const char *name : {"BookEntity", "ChapterEntity", "GroupEntity", "TrashEntity", "VolumeEntity",
                             "DynamicFontEntity", "CorrectedFragmentEntity", "RandomNameEntity"})
        EXPECT_TRUE(collection.containsKey(QString::fromUtf8(name))) << name;
    EXPECT_FALSE(collection.containsKey(QStringLiteral("NotARegisteredEntity")));
    // Looking up an unknown name gives an empty entry that tests false, so a caller can check it
    // before use.
    EXPECT_FALSE(bool(collection[QStringLiteral("NotARegisteredEntity")]));
}

TEST(Records, ChapterDefaultsAndRoundTrip)
{
    // Covers the lenient paths in one record: "1200" and "17" become numbers, the unknown key is
    // dropped, and null for conflict and the unreadable "abc" for sort both end as 0.
    // lastInputPosition is absent and its default is -1, which keeps it apart from a real position
    // 0.
    const auto c = ChapterEntity::fromJson(parse(R"({"id":"c1","bookId":"b1","title":"第一章","wordCount":"1200",
        "usn":"17","unknown":"ignored","conflict":null,"sort":"abc"})"));
    EXPECT_EQ(c.lastInputPosition, -1);
    EXPECT_EQ(c.wordCount, 1200);
    EXPECT_EQ(c.usn, 17);
    EXPECT_EQ(c.conflict, 0);
    EXPECT_EQ(c.sort, 0);
    EXPECT_TRUE(c.isSynced());
    const Json out = c.toJson();
    QStringList keys;
    for (auto it = out.begin(); it != out.end(); ++it) keys << QString::fromStdString(it.key());
    // The comparison includes the order of the keys, so moving a field in the record's description
    // changes this result.
    EXPECT_EQ(keys, QStringList({"id", "userId", "bookId", "volumeId", "title", "content", "lastInputPosition",
                                 "wordCount", "type", "sort", "usn", "conflict", "dirty", "expunged", "createdAt",
                                 "updatedAt", "deletedAt"}));
    // Reading the written form and writing it again must give the same text, so no field is lost
    // or changed on the way.
    EXPECT_EQ(ChapterEntity::fromJson(out).toJson().dump(), out.dump());
    // The input held usn as text; the output holds a number, so writing also settles the type.
    EXPECT_TRUE(out["usn"].is_number_integer());

    // Required fields: unassigned, reading them (also through toJson) is an error.
    ChapterEntity blank;
    EXPECT_THROW(blank.toJson(), core::JsonRequiredFieldError);
    EXPECT_THROW((void)blank.id.value(), core::JsonRequiredFieldError);
    // A null other record compares as unequal and is not dereferenced.
    EXPECT_FALSE(blank.isEqualTo(nullptr));
}

TEST(Records, ChapterEquality)
{
    const auto base = ChapterEntity::fromJson(parse(R"({"id":"c","bookId":"b","title":"t","content":"正文"})"));
    auto other = base;
    other.userId = 42;
    other.isSelected = true;
    // userId and isSelected take no part in equality, so setting both leaves the records equal.
    EXPECT_TRUE(base.isEqualTo(other));
    other.content = QStringLiteral("正文。");
    EXPECT_FALSE(base.isEqualTo(other));
    // Starts again from base and not from other, so that the input position is the one field that
    // differs.
    auto moved = base;
    moved.lastInputPosition = 3;
    EXPECT_FALSE(base.isEqualTo(moved));
}

TEST(Records, VolumeReadsTextSyncColumns)
{
    struct Case {
        const char *usn;
        qint64 expected;
    };
    // The usn fragment is pasted into the JSON unquoted, so the escaped quotes in the table decide
    // between text and a bare null. "12.9" is cut to 12, and unreadable text or null falls back to
    // 0.
    for (const Case &c : std::vector<Case>{{"\"17\"", 17}, {"\"12.9\"", 12}, {"\"abc\"", 0}, {"null", 0}}) {
        const auto v = VolumeEntity::fromJson(
            parse((std::string(R"({"id":"v","bookId":"b","title":"卷一","expunged":"1","usn":)") + c.usn + "}").c_str()));
        EXPECT_EQ(v.usn, c.expected) << c.usn;
        EXPECT_EQ(v.expunged, 1);
    }
    // A volume read without any chapters has to count 0 for both.
    VolumeEntity empty = VolumeEntity::fromJson(parse(R"({"id":"v","bookId":"b","title":"卷"})"));
    EXPECT_EQ(empty.wordCount(), 0);
    EXPECT_EQ(empty.chapterCount(), 0);
}

TEST(Records, BookVisibilityCountsAndCatalogue)
{
    const auto book = BookEntity::fromJson(parse(R"({"id":"b","name":"书","visibilityHidden":1,
        "groupVisibilityHidden":1,"visibilitySyncError":"网络错误"})"));
    // Both flags are set here, and the book's own one wins over the group's. The next book sets
    // just the group flag and gets the other label.
    EXPECT_EQ(book.visibilityLabel(), QStringLiteral("已隐藏"));
    EXPECT_EQ(book.visibilitySyncError, QStringLiteral("网络错误"));
    EXPECT_TRUE(book.cover.isEmpty());
    const Json out = book.toJson();
    EXPECT_EQ(out.size(), 23u);
    // The visibility state is read from JSON but not written back, so a book does not keep it
    // through a round trip.
    EXPECT_FALSE(out.contains("visibilityHidden"));
    EXPECT_EQ(out["chapterWordCount"], 0);

    auto groupHidden = BookEntity::fromJson(parse(R"({"id":"b","name":"书","groupVisibilityHidden":1,"visibilitySyncError":null})"));
    EXPECT_EQ(groupHidden.visibilityLabel(), QStringLiteral("随组隐藏"));
    // Unlike the lenient number fields, this one accepts text or null and throws on a number.
    EXPECT_THROW(BookEntity::fromJson(parse(R"({"id":"b","name":"书","visibilitySyncError":3})")), std::exception);

    // Catalogue: a volume with two chapters, one chapter outside volumes, one outline.
    auto chapter = [](const char *id, qint64 words) {
        auto c = std::make_shared<ChapterEntity>();
        c->id = QString::fromUtf8(id);
        c->wordCount = words;
        return c;
    };
    BookEntity b = book;
    auto volume = std::make_shared<VolumeEntity>();
    volume->id = QStringLiteral("v1");
    // The chapters are shared pointers and the volume is one as well, so the test's own variable
    // shows the changes that the book makes later.
    volume->chapterList = {chapter("c1", 10), chapter("c2", 5)};
    b.volumeList = {volume};
    b.chapterList = {chapter("c3", 1)};
    b.outlineList = {chapter("o1", 0)};
    EXPECT_EQ(volume->wordCount(), 15);
    // The volume and the loose chapter make 2, with the volume in front. The outline is not an
    // item of this list.
    EXPECT_EQ(b.itemList().size(), 2);
    EXPECT_TRUE(std::holds_alternative<VolumeEntityPtr>(b.itemList().front()));
    // Compares addresses: the lookup reaches into volumes and outlines and returns the stored
    // object, so an edit through the result reaches the catalogue.
    EXPECT_EQ(b.getChapterEntity(QStringLiteral("c2")).get(), volume->chapterList[1].get());
    EXPECT_EQ(b.getChapterEntity(QStringLiteral("o1")).get(), b.outlineList[0].get());
    EXPECT_EQ(b.getChapterEntity(QStringLiteral("none")), nullptr);
    // Removing an unknown id changes nothing and raises no error.
    b.removeChapter(QStringLiteral("none"));
    EXPECT_EQ(volume->chapterList.size(), 2);
    // c1 lies inside the volume, so the removal has to search there too. The loose chapter c3
    // stays.
    b.removeChapter(QStringLiteral("c1"));
    EXPECT_EQ(volume->chapterList.size(), 1);
    EXPECT_EQ(b.chapterList.size(), 1);
}

TEST(Records, SmallRecords)
{
    const auto g = GroupEntity::fromJson(parse(R"({"id":"g","name":"分组","visibilityHidden":1,"sort":"3"})"));
    EXPECT_EQ(g.visibilityLabel(), QStringLiteral("已隐藏"));
    EXPECT_EQ(g.sort, 3);
    EXPECT_EQ(g.toJson().size(), 9u);

    const auto trash = TrashEntity::fromJson(parse(R"({"dataId":"x","dataType":3})"));
    // The number 3 is read into a text field, so it is written back in quotes.
    EXPECT_EQ(trash.dataType, QStringLiteral("3"));
    // An absent usn stays distinct from 0 and is written as null; the key itself is not left out.
    EXPECT_FALSE(trash.usn.has_value());
    EXPECT_EQ(trash.toJson().dump(), R"({"dataId":"x","dataType":"3","usn":null})");

    const auto font = DynamicFontEntity::fromJson(parse(R"({"fontName":"楷体","fontFamily":"LXGW WenKai","type":"1","path":"fonts/kai.ttf"})"));
    EXPECT_EQ(font.type.value(), 1);
    EXPECT_EQ(font.toJson().dump(), R"({"fontName":"楷体","fontFamily":"LXGW WenKai","type":1,"path":"fonts/kai.ttf"})");
    // Family, type and path are absent here. A required field has no fallback value, so the
    // expression must end in an error and not in a half-filled object.
    EXPECT_THROW(DynamicFontEntity::fromJson(parse(R"({"fontName":"x"})")).toJson(), core::JsonRequiredFieldError);

    // endPos and correctFrag are absent and come out as 0 and an empty text, so the written form
    // has its four keys even from partial input.
    const auto frag = CorrectedFragmentEntity::fromJson(parse(R"({"beginPos":"2","oriFrag":"的"})"));
    EXPECT_EQ(frag.toJson().dump(), R"({"beginPos":2,"endPos":0,"oriFrag":"的","correctFrag":""})");

    const auto name = RandomNameEntity::fromJson(parse(R"({"id":"7","type":"男","location":"古代","category":"姓","condition":"","content":"李"})"));
    EXPECT_EQ(name.toJson().dump(), R"({"id":7,"type":"男","location":"古代","category":"姓","condition":"","content":"李"})");
}

namespace {

// A small record on every strict and lenient field kind of the descriptor.
struct FieldKindsPart {
    static constexpr const char *jsonTypeName = "FieldKindsPart";
    // The default is 5 and not 0, so a test can tell a kept default from a field that was reset.
    qint64 n = 5;
    QList<qint64> list;
    static const core::JsonFields<FieldKindsPart> &jsonFields()
    {
        // Built once on first use and then shared by reading and writing, so both work from the
        // same field list.
        static const auto fields = core::JsonFields<FieldKindsPart>().field("n", &FieldKindsPart::n).field("list", &FieldKindsPart::list);
        return fields;
    }
    static FieldKindsPart fromJson(const Json &map)
    {
        // Reading starts from a default record. If read() throws, the partly filled record is
        // dropped with it and does not reach the caller.
        FieldKindsPart p;
        jsonFields().read(p, map);
        return p;
    }
    Json toJson() const { return jsonFields().write(*this); }
};

struct FieldKindsHolder {
    static constexpr const char *jsonTypeName = "FieldKindsHolder";
    FieldKindsPart part;
    std::optional<FieldKindsPart> maybe;
    // The object field has an empty default, yet reading requires the key; the default does not
    // stand in for a missing value.
    Json object = Json::object();
    qint64 tail = 0;
    static const core::JsonFields<FieldKindsHolder> &jsonFields()
    {
        // The order of these calls is the order of the keys in the written JSON. nested() forgives
        // bad input, requiredObject() raises an error for the whole record.
        static const auto fields = core::JsonFields<FieldKindsHolder>()
                                       .nested("part", &FieldKindsHolder::part)
                                       .nested("maybe", &FieldKindsHolder::maybe)
                                       .requiredObject("object", &FieldKindsHolder::object)
                                       .field("tail", &FieldKindsHolder::tail);
        return fields;
    }
    static FieldKindsHolder fromJson(const Json &map)
    {
        FieldKindsHolder h;
        jsonFields().read(h, map);
        return h;
    }
    Json toJson() const { return jsonFields().write(*this); }
};

} // namespace

// Only the part is registered; the test reads the holder through the holder's own fromJson.
SORV_REGISTER_JSON_RECORD(FieldKindsPart)

TEST(JsonFields, NestedRecordsKeepTheirDefaultAndRequiredObjectsFailTheRecord)
{
    struct Case {
        const char *name;
        const char *json;
        bool fails;
        qint64 partN;      // the nested record's field after reading
        bool hasMaybe;
    };
    // The fourth case shows that a nested record is taken whole or not at all: n is 9 in the
    // input, but the broken list beside it fails the part, so n stays at the default 5. An
    // optional record that fails in the same way stays empty. In the failing cases the last two
    // values are placeholders that are not compared.
    const std::vector<Case> cases = {
        {"all present", R"({"part":{"n":"7"},"maybe":{"n":1},"object":{"b":1,"a":2},"tail":3})", false, 7, true},
        {"nested null", R"({"part":null,"maybe":null,"object":{}})", false, 5, false},
        {"nested not an object", R"({"part":"x","maybe":[1],"object":{}})", false, 5, false},
        {"nested whose own list fails", R"({"part":{"n":9,"list":"x"},"maybe":{"list":[null]},"object":{}})", false, 5, false},
        {"required object absent", R"({"part":{"n":7}})", true, 0, false},
        {"required object null", R"({"object":null})", true, 0, false},
        {"required object a list", R"({"object":[]})", true, 0, false},
        {"required object text", R"({"object":"{}"})", true, 0, false},
    };
    for (const Case &c : cases) {
        std::optional<FieldKindsHolder> holder;
        stderrOf([&] {
            try {
                // Only a record error is caught here. Another kind of exception would leave the
                // helper and fail the test, so the failing cases also check the error's type.
                holder = FieldKindsHolder::fromJson(parse(c.json));
            } catch (const core::JsonRecordError &) {
            }
        });
        // Must come before the continue below, otherwise a record that failed unexpectedly would
        // be skipped without notice.
        ASSERT_EQ(!holder.has_value(), c.fails) << c.name;
        if (!holder) continue;
        EXPECT_EQ(holder->part.n, c.partN) << c.name;
        EXPECT_EQ(holder->maybe.has_value(), c.hasMaybe) << c.name;
    }

    // The object is copied untouched and in its order; the optional record is written as null.
    const auto h = FieldKindsHolder::fromJson(parse(R"({"object":{"b":[1,"x"],"a":null}})"));
    // part and tail were absent and show their defaults, while b stays before a and the null
    // inside the object is kept.
    EXPECT_EQ(h.toJson().dump(), R"({"part":{"n":5,"list":[]},"maybe":null,"object":{"b":[1,"x"],"a":null},"tail":0})");
    // A list error is a record error too.
    EXPECT_THROW(FieldKindsPart::fromJson(parse(R"({"list":{}})")), core::JsonRecordError);
    // A null element fails the list and is not skipped. Read on its own the part throws; nested in
    // a holder the same failure just leaves the default.
    EXPECT_THROW(FieldKindsPart::fromJson(parse(R"({"list":[1,null]})")), core::JsonListError);
}
