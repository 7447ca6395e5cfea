// The JSON text cursor takes a string or a value exactly when the parser does, and gives
// the parser's text: every kind of special byte at every place of a string (the plain
// runs are scanned eight bytes at a time), numbers at their edges, and nesting.

#include "core/json/json.h"
#include "core/json/json_text_cursor.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

// The string the cursor reads from `text`, or none when it refuses it.
std::optional<std::string> cursorString(const std::string &text)
{
    core::JsonTextCursor cursor(text.data(), text.data() + text.size(), 8);
    try {
        std::string out(cursor.readString());
        if (!cursor.atEnd()) return std::nullopt;
        return out;
    } catch (const core::JsonTextError &) {
        return std::nullopt;
    }
}

std::optional<std::string> parserString(const std::string &text)
{
    const core::Json json = core::Json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_string()) return std::nullopt;
    return json.get<std::string>();
}

bool cursorTakes(const std::string &text, int maxNesting = 64)
{
    core::JsonTextCursor cursor(text.data(), text.data() + text.size(), maxNesting);
    try {
        cursor.skipValue();
        return cursor.atEnd();
    } catch (const core::JsonTextError &) {
        return false;
    }
}

} // namespace

TEST(JsonTextCursor, StringsReadAsTheParserReadsThem)
{
    const std::vector<std::string> specials = {
        "\"",  "\\\"", "\\\\", "\\/", "\\b", "\\f", "\\n", "\\r", "\\t", "\\u0041", "\\u4e2d", "\\ud83d\\ude00",
        "中",  "😀",   "\x7F", "\x01", "\x1F", "\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\\x",
        "\\u12", "\\ud800", "\\udc00", "\\ud800\\u0041", "\xE4\xB8", "\xFF",
    };
    int compared = 0;
    for (const std::string &special : specials) {
        for (size_t before = 0; before < 18; ++before) {
            for (size_t after : {size_t(0), size_t(1), size_t(7), size_t(9)}) {
                const std::string text = "\"" + std::string(before, 'a') + special + std::string(after, 'b') + "\"";
                EXPECT_EQ(cursorString(text), parserString(text)) << text;
                ++compared;
            }
        }
    }
    EXPECT_GT(compared, 1000);
    // Cut short inside a plain run.
    EXPECT_FALSE(cursorString("\"" + std::string(20, 'a')).has_value());
}

TEST(JsonTextCursor, ValuesAreTakenExactlyWhenTheParserTakesThem)
{
    const std::vector<std::string> values = {
        "0", "-0", "01", "-", "1.", ".5", "1e5", "1E+5", "1e-400", "1e400", "-1e309", "1" + std::string(400, '0'),
        "18446744073709551616", "0." + std::string(400, '0') + "1", "1.5e", "true", "tru", "falsey", "null",
        "[]", "[1,]", "[,1]", "{}", "{\"a\":1,}", "{\"a\" 1}", "{\"a\":1}", "{1:2}", " [ 1 , { \"b\" : [ ] } ] ",
        "[1]x", "", " ", "\xEF\xBB\xBF[]", "[1\n,\r2\t]", "/* */1",
    };
    for (const std::string &v : values) {
        const bool parser = !core::Json::parse(v, nullptr, false).is_discarded();
        // The cursor may refuse more (a byte order mark), never less.
        if (v.rfind("\xEF\xBB\xBF", 0) == 0) EXPECT_FALSE(cursorTakes(v)) << v;
        else EXPECT_EQ(cursorTakes(v), parser) << v;
    }

    // Numbers as the document holds them.
    const std::vector<std::string> numbers = {"-9223372036854775808", "9223372036854775807", "9223372036854775808",
                                              "1.0", "0.1", "12", "-0", "2.5e3"};
    std::vector<core::JsonTextCursor::Number> read;
    for (const std::string &n : numbers) {
        core::JsonTextCursor cursor(n.data(), n.data() + n.size(), 1);
        read.push_back(cursor.readNumber());
    }
    using C = core::JsonTextCursor;
    EXPECT_EQ(C::integerOf(read[0]), std::numeric_limits<qint64>::min());
    EXPECT_EQ(C::integerOf(read[1]), std::numeric_limits<qint64>::max());
    EXPECT_EQ(C::integerOf(read[2]), std::nullopt);
    EXPECT_EQ(C::integerOf(read[3]), std::nullopt);
    EXPECT_EQ(C::doubleOf(read[4]), 0.1);
    EXPECT_EQ(C::doubleOf(read[5]), 12.0);
    EXPECT_EQ(C::integerOf(read[6]), 0);
    EXPECT_EQ(C::doubleOf(read[7]), 2500.0);
    EXPECT_EQ(C::doubleOf(read[2]), std::nullopt);
}

TEST(JsonTextCursor, NestingBeyondTheLimitIsRefused)
{
    EXPECT_TRUE(cursorTakes(std::string(8, '[') + std::string(8, ']'), 8));
    EXPECT_FALSE(cursorTakes(std::string(9, '[') + std::string(9, ']'), 8));
    EXPECT_TRUE(cursorTakes("[[[[[[[[]],[[]]]]]]]]", 8));
    EXPECT_FALSE(cursorTakes("{\"a\":{\"b\":[[[[[[[1]]]]]]]}}", 8));
    // A string's brackets do not count.
    EXPECT_TRUE(cursorTakes("[\"[[[[[[[[[[[[\"]", 2));
}
