/*
 * Tests how text is measured in visible characters, code points and UTF-8 bytes, and how it is
 * judged against a visible limit and the storage limits of a database column. validate applies
 * both kinds of limit, validateStorage only the second, and both look up the storage limits by key
 * through BusinessTextStorage. An accepted text gives nullopt and a refused one gives a message,
 * while an unknown key throws ArgumentError. If the original text is passed in and already exceeds
 * a limit, its own size becomes the bound.
 */
#include "utils/argument_error.h"
#include "utils/business_text.h"
#include "utils/business_text_storage.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

QString repeat(const QString &piece, int times)
{
    QString text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

const QString kThumb = QStringLiteral("👍🏽");           // two code points, one visible character
// In UTF-8 the four emoji take four bytes each and the three joiners three bytes each: 4 × 4 + 3 ×
// 3 = 25.
const QString kFamily = QStringLiteral("👨‍👩‍👧‍👦"); // seven code points joined by ZWJ

// The three measures are kept apart because one text can differ in all of them: kThumb gives 1, 2
// and 8.
struct MeasureCase {
    QString text;
    qsizetype visible, codePoints, bytes;
};

TEST(BusinessTextTest, MeasuresVisibleCharactersCodePointsAndBytes)
{
    const std::vector<MeasureCase> cases = {
        {QString(), 0, 0, 0},
        {QStringLiteral("abc"), 3, 3, 3},
        {QStringLiteral("书名"), 2, 2, 6},
        {kThumb, 1, 2, 8},
        {kFamily, 1, 7, 25},
        {QStringLiteral("🇨🇳"), 1, 2, 8},
        {QStringLiteral("e\u0301"), 1, 2, 3}, // a letter with a combining accent
        {QStringLiteral("\u00e9"), 1, 1, 2},
        {QStringLiteral("a\r\nb"), 3, 4, 4},  // CR LF is one character
        {QString(QChar(0xD800)), 1, 1, 3},     // a lone surrogate is encoded as U+FFFD
    };
    for (const auto &c : cases) {
        EXPECT_EQ(BusinessText::length(c.text), c.visible) << c.text.toStdString();
        EXPECT_EQ(BusinessText::codePoints(c.text), c.codePoints) << c.text.toStdString();
        EXPECT_EQ(BusinessText::bytes(c.text), c.bytes) << c.text.toStdString();
    }
    // Compares the count with the bytes Qt really produces, so the 25 in the table does not rest
    // on hand counting alone.
    EXPECT_EQ(BusinessText::bytes(kFamily), kFamily.toUtf8().size());
}

TEST(BusinessTextTest, VisibleLimitAllowsAnAlreadyLongerOriginal)
{
    const QString label = QStringLiteral("书名");
    // The message is the label followed by the limit, so it changes with both arguments.
    const QString message = QStringLiteral("书名最多40个可见字符");
    EXPECT_EQ(BusinessText::validate(repeat(QStringLiteral("书"), 40), 40, label), std::nullopt);
    EXPECT_EQ(BusinessText::validate(repeat(QStringLiteral("书"), 41), 40, label), message);

    // A stored name of 45 characters may be kept or shortened, never lengthened; the
    // message names the limit, not the allowance.
    const QString stored = repeat(QStringLiteral("书"), 45);
    // The last argument is the original text. Its 45 characters raise the bound from 40 to 45 for
    // this call.
    EXPECT_EQ(BusinessText::validate(stored, 40, label, QStringLiteral("tb_book.name"), stored), std::nullopt);
    EXPECT_EQ(BusinessText::validate(repeat(QStringLiteral("书"), 44), 40, label, QStringLiteral("tb_book.name"), stored),
              std::nullopt);
    // 46 characters are still far below the column's 255 code points, so it is the visible limit
    // that refuses them.
    EXPECT_EQ(BusinessText::validate(repeat(QStringLiteral("书"), 46), 40, label, QStringLiteral("tb_book.name"), stored),
              message);
}

TEST(BusinessTextTest, StorageLimitsByCodePointsAndBytes)
{
    const QString fourByte = QStringLiteral("😀");
    const QString key = QStringLiteral("tb_book_chapter.title");
    const QString atLimit = repeat(fourByte, 255); // 255 code points, 1020 bytes
    EXPECT_EQ(BusinessText::validate(atLimit, 300, QStringLiteral("标题"), key), std::nullopt);
    // 256 visible characters are within the limit of 300, so the refusal comes from storage, and
    // the message speaks of combining characters instead of the visible limit.
    EXPECT_EQ(BusinessText::validate(atLimit + fourByte, 300, QStringLiteral("标题"), key),
              QStringLiteral("标题包含过多组合字符，超过存储容量，原文未被截断"));

    // 20 emoji with skin tones: 20 visible characters but 40 code points in a
    // 30-code-point column.
    const QString groupKey = QStringLiteral("tb_book_character_group.name");
    EXPECT_EQ(BusinessText::validate(repeat(kThumb, 20), 30, QStringLiteral("分组名"), groupKey),
              QStringLiteral("分组名包含过多组合字符，超过存储容量，原文未被截断"));
    // 15 × 2 = 30 code points fill the column exactly.
    EXPECT_EQ(BusinessText::validate(repeat(kThumb, 15), 30, QStringLiteral("分组名"), groupKey), std::nullopt);

    // Without a code-point limit only the bytes count.
    const QString content = QStringLiteral("tb_circle_post.content");
    EXPECT_EQ(BusinessText::validateStorage(repeat(QStringLiteral("a"), 65535), QStringLiteral("正文"), content),
              std::nullopt);
    // 21846 × 3 = 65538 bytes, three more than the column holds; 21845 characters would fit
    // exactly. With no code-point limit involved, the message is the shorter one.
    EXPECT_EQ(BusinessText::validateStorage(repeat(QStringLiteral("中"), 21846), QStringLiteral("正文"), content),
              QStringLiteral("正文超过存储容量，原文未被截断"));
    // Without a key the general bound of 65535 bytes applies, and this text is one byte over it.
    EXPECT_EQ(BusinessText::validateStorage(repeat(QStringLiteral("a"), 65536), QStringLiteral("正文")),
              QStringLiteral("正文超过存储容量，原文未被截断"));

    // An original already past the storage limit may stay as it is.
    const QString tooBig = atLimit + fourByte + fourByte;
    // 257 code points in a column for 255 pass only because the original is just as long.
    EXPECT_EQ(BusinessText::validateStorage(tooBig, QStringLiteral("标题"), key, tooBig), std::nullopt);
    // One more code point than the original is refused, even though it adds a single byte.
    EXPECT_NE(BusinessText::validateStorage(tooBig + QStringLiteral("a"), QStringLiteral("标题"), key, tooBig),
              std::nullopt);
}

TEST(BusinessTextStorageTest, KeysAndLimits)
{
    // Zero code points means that there is no code-point limit and only the bytes count.
    EXPECT_EQ(BusinessTextStorage::forKey(std::nullopt), (BusinessTextStorage{0, 65535}));
    EXPECT_EQ(BusinessTextStorage::forKey(QStringLiteral("tb_book.name")), (BusinessTextStorage{255, 1020}));
    EXPECT_EQ(BusinessTextStorage::forKey(QStringLiteral("tb_book.quick_input")), (BusinessTextStorage{0, 65535}));
    EXPECT_EQ(BusinessTextStorage::forKey(QStringLiteral("$document.text")), (BusinessTextStorage{0, 65535}));
    EXPECT_EQ(BusinessTextStorage::forKey(QStringLiteral("tb_version_upgrade.upgrade_point")),
              (BusinessTextStorage{1024, 4096}));

    try {
        BusinessTextStorage::forKey(QStringLiteral("tb_book.nmae"));
        // Reached only if forKey returns; without this line a lookup that accepts the misspelt key
        // would go unnoticed.
        FAIL() << "an unknown key must be refused";
    } catch (const ArgumentError &error) {
        EXPECT_EQ(error.name(), QStringLiteral("storageKey"));
        EXPECT_EQ(error.message(), QStringLiteral("Unknown text storage field"));
        EXPECT_EQ(error.value(), QStringLiteral("tb_book.nmae"));
    }
    // A null string passed as the key is looked up and refused. Only nullopt means that there is
    // no key.
    EXPECT_THROW(BusinessText::validate(QStringLiteral("x"), 10, QStringLiteral("x"), QString()), ArgumentError);

    // Every column with a code-point limit allows four bytes per code point.
    for (auto it = BusinessTextStorage::table().cbegin(); it != BusinessTextStorage::table().cend(); ++it) {
        EXPECT_TRUE(it.key() == QLatin1String("$document.text") || it.key().startsWith(QLatin1String("tb_")))
            << it.key().toStdString();
        // Ties the two limits of each entry together: 255 code points need 1020 bytes, and an
        // entry without a code-point limit must have 65535.
        if (it->maxCodePoints > 0) EXPECT_EQ(it->maxUtf8Bytes, 4 * it->maxCodePoints) << it.key().toStdString();
        else EXPECT_EQ(it->maxUtf8Bytes, 65535) << it.key().toStdString();
    }
    // A fixed count, so adding or removing a column in the table must be matched here.
    EXPECT_EQ(BusinessTextStorage::table().size(), 121);
}

} // namespace
