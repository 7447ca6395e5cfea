// What a text change typed: the inserted text between two editor values and its last
// visible character.

#include "pages/book/effects/typing_effect_text_util.h"
#include "pages/book/effects/typing_effect_type.h"

#include <gtest/gtest.h>

namespace {

// An extent of -2 means "not given" and collapses the selection onto base. It can't be -1, because
// -1 is itself a value under test: typingValue("夜色", -1) has to yield base -1 and extent -1, an
// editor value without a caret.
TypingTextValue typingValue(const QString &text, int base, int extent = -2)
{
    return {text, base, extent == -2 ? base : extent};
}

TEST(TypingEffectText, InsertedTextOfEachKindOfEdit)
{
    // One character here but two UTF-16 units, which is why its row below puts the caret at 3
    // after "好" and this pair: offsets count units, not characters.
    const QString heart = QString::fromUtf8("\xF0\x9F\x98\x80"); // a surrogate pair
    // A null `inserted` says that nothing was typed, which differs from typing something
    // invisible: the space row expects " " with an empty glyph. In the replacement row, units 1 to
    // 3 of "李四推门" are selected and the new caret stands at 2, so the text from 1 to 2, "王", is
    // what was typed. The cut row ends with its caret at 1, where the selection began, so nothing
    // is left between the two.
    const struct {
        const char *name;
        TypingTextValue previous;
        TypingTextValue current;
        std::optional<QString> inserted;
        QString glyph;
    } cases[] = {
        {"typing at the end", typingValue("夜色", 2), typingValue("夜色沉", 3), QStringLiteral("沉"), QStringLiteral("沉")},
        {"typing in the middle", typingValue("夜沉", 1), typingValue("夜色沉", 2), QStringLiteral("色"), QStringLiteral("色")},
        {"replacing a selection", typingValue("李四推门", 1, 3), typingValue("李王门", 2), QStringLiteral("王"),
         QStringLiteral("王")},
        {"a paste of eight", typingValue("", 0), typingValue("一二三四五六七八", 8), QStringLiteral("一二三四五六七八"),
         QStringLiteral("八")},
        {"a paste of nine", typingValue("", 0), typingValue("一二三四五六七八九", 9), QStringLiteral("一二三四五六七八九"),
         QStringLiteral("九")},
        {"a deletion", typingValue("夜色沉", 3), typingValue("夜色", 2), std::nullopt, QString()},
        {"a cut of a selection", typingValue("夜色沉沉", 1, 3), typingValue("夜沉", 1), std::nullopt, QString()},
        {"aa to aaa", typingValue("aa", 2), typingValue("aaa", 3), QStringLiteral("a"), QStringLiteral("a")},
        {"aa to aaa before the caret moved", typingValue("aa", 1), typingValue("aaa", 2), QStringLiteral("a"),
         QStringLiteral("a")},
        {"an input-method commit of two", typingValue("她说", 2), typingValue("她说你好", 4), QStringLiteral("你好"),
         QStringLiteral("好")},
        {"a space", typingValue("夜色", 2), typingValue("夜色 ", 3), QStringLiteral(" "), QString()},
        {"a surrogate pair", typingValue("好", 1), typingValue(QStringLiteral("好") + heart, 3), heart, heart},
        {"a change without a caret", typingValue("夜色", -1), typingValue("夜色浓", -1), QStringLiteral("浓"),
         QStringLiteral("浓")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TypingEffectTextUtil::insertedText(c.previous, c.current), c.inserted);
        // The guard keeps a null optional from being dereferenced, so the glyph column is not
        // checked in the deletion and cut rows.
        if (c.inserted) EXPECT_EQ(TypingEffectTextUtil::lastVisibleGlyph(*c.inserted), c.glyph);
    }
}

TEST(TypingEffectText, LastVisibleGlyphIsOneGraphemeCluster)
{
    // The result may span several UTF-16 units: the last row must return all four units of the
    // emoji and its modifier and drop "ok". Whitespace after the glyph is skipped, and text of
    // nothing but whitespace gives an empty string.
    const struct {
        QString text;
        QString glyph;
    } cases[] = {
        {QStringLiteral("  好 \n"), QStringLiteral("好")},
        {QStringLiteral("   "), QString()},
        {QStringLiteral("e\u0301"), QStringLiteral("e\u0301")},                    // a letter with its mark
        {QString::fromUtf8("ok\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"), QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD")}, // an emoji with its skin tone
    };
    for (const auto &c : cases) EXPECT_EQ(TypingEffectTextUtil::lastVisibleGlyph(c.text), c.glyph) << c.text.toStdString();
}

TEST(TypingEffectText, EffectTableAndIndexRange)
{
    EXPECT_EQ(typing_effect::nameList().size(), 11);
    EXPECT_EQ(typing_effect::nameList().first(), QStringLiteral("关闭特效"));
    EXPECT_EQ(typing_effect::name(TypingEffectType::lightning), QStringLiteral("闪电裂隙"));
    // Starts at index 0, so the first entry needs a duration within these bounds as well.
    for (int i = 0; i < typing_effect::kCount; ++i) {
        const int ms = typing_effect::durationMs(TypingEffectType(i));
        EXPECT_GE(ms, 280);
        EXPECT_LE(ms, 600);
    }
    // -1 and 11 lie directly outside the eleven names, so an off-by-one in the range check shows
    // up here.
    for (int outside : {-1, 11, 1000}) EXPECT_EQ(typing_effect::fromIndex(outside), TypingEffectType::off);
    // Pins a position inside the table: reordering the effects so that bubbles leaves index 4
    // fails here.
    EXPECT_EQ(typing_effect::fromIndex(4), TypingEffectType::bubbles);
}

} // namespace
