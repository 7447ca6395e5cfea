// The shared white-space, blank-line and line-end rules of imported text, and the
// ECMAScript reading of regular expressions over QRegularExpression.

#include "utils/book_io/book_file_name_util.h"
#include "utils/book_io/import_text.h"
#include "utils/ecma_regex.h"
#include "utils/text_file_util.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <stdexcept>

// These tests pin down the small helpers that imported text passes through: trimming, blank lines,
// line ends, file names, strict UTF-8, size-capped reads and regular expressions. They are
// independent of each other and work on literals, except that one writes a file into a temporary
// directory. The expression tests concentrate on places where QRegularExpression by itself would
// read a pattern differently from ECMAScript.
TEST(ImportText, TrimsUnicodeWhiteSpaceAndByteOrderMarksAtBothEndsOnly)
{
    // The same characters that are trimmed at the ends also stand in the middle here, where they
    // must stay.
    const QString inner = QStringLiteral("甲\u3000\uFEFF乙");
    EXPECT_EQ(ImportText::trim(QStringLiteral("\uFEFF\u3000 \t") + inner + QStringLiteral("\u2028\u00A0\u0085\r\n")),
              inner);
    EXPECT_EQ(ImportText::trim(QStringLiteral("\u3000\uFEFF")), QString());
    // Not white space: zero-width space and the word joiner are format characters.
    EXPECT_EQ(ImportText::trim(QStringLiteral("\u200B甲\u2060")), QStringLiteral("\u200B甲\u2060"));
    // The space at the end has to survive, since only the start is trimmed.
    EXPECT_EQ(ImportText::trimmedStart(u"\u3000 甲 "), QStringView(u"甲 "));
    // The file-name code trims the same way.
    EXPECT_EQ(BookFileNameUtil::trim(QStringLiteral("\uFEFF 书\u3000")), QStringLiteral("书"));
    EXPECT_EQ(BookFileNameUtil::sanitize(QStringLiteral("\uFEFF\u3000书名\u3000"), QStringLiteral("x")),
              QStringLiteral("书名"));
}

TEST(ImportText, BlankLinesAndLineEnds)
{
    EXPECT_TRUE(ImportText::isBlank(u""));
    EXPECT_TRUE(ImportText::isBlank(u" \u3000\uFEFF\t"));
    EXPECT_FALSE(ImportText::isBlank(u" 。"));

    // CR LF must be taken as a pair before a lone CR is replaced, or "a\r\nb" would gain an empty
    // line.
    EXPECT_EQ(TextFileUtil::normalizeLineEnds(QStringLiteral("a\r\nb\rc\n\r\nd\r")), QStringLiteral("a\nb\nc\n\nd\n"));
    // Empty text is one empty line, not an empty list, so a first line always exists.
    EXPECT_EQ(ImportText::lines(QString()), QStringList{QString()});
    // CR LF ends "a", the next CR ends an empty line, and the final LF leaves one more empty line
    // after "b".
    EXPECT_EQ(ImportText::lines(QStringLiteral("a\r\n\rb\n")),
              (QStringList{QStringLiteral("a"), QString(), QStringLiteral("b"), QString()}));
}

TEST(TextFileUtil, ExtensionsBaseNamesStrictUtf8AndCappedReads)
{
    // The last dot of the last path part decides, and the extension comes back in lower case with
    // its dot. A leading dot belongs to the name, and a dot at the end is itself the extension.
    const struct {
        QString path;
        QString extension;
        QString baseName;
    } names[] = {
        {QStringLiteral("/书/第一卷.TXT"), QStringLiteral(".txt"), QStringLiteral("第一卷")},
        {QStringLiteral("a.b/c"), QString(), QStringLiteral("c")},
        {QStringLiteral("dir/.profile"), QString(), QStringLiteral(".profile")},
        {QStringLiteral("书.tar.docx"), QStringLiteral(".docx"), QStringLiteral("书.tar")},
        {QStringLiteral("末尾."), QStringLiteral("."), QStringLiteral("末尾")},
    };
    for (const auto &n : names) {
        EXPECT_EQ(TextFileUtil::extensionOf(n.path), n.extension) << n.path.toStdString();
        EXPECT_EQ(TextFileUtil::baseNameOf(n.path), n.baseName) << n.path.toStdString();
    }

    // The byte-order mark stays in the text here; BookImportTextDecoder is the one that removes
    // it.
    EXPECT_EQ(TextFileUtil::decodeUtf8Strictly("\xEF\xBB\xBF\xE4\xB9\xA6"), QStringLiteral("\uFEFF书"));
    // Empty input is a successful decode to empty text, not a failure.
    EXPECT_EQ(TextFileUtil::decodeUtf8Strictly(""), QString());
    EXPECT_FALSE(TextFileUtil::decodeUtf8Strictly("\xE4\xB9")); // cut off at the end
    EXPECT_FALSE(TextFileUtil::decodeUtf8Strictly("\xC0\xAF")); // overlong
    // A sequence across the decoder's chunk boundary is whole.
    QByteArray long_(65535, 'a');
    // The first byte of this character is byte 65536 of the input, so a cut at 64 KiB leaves its
    // other two bytes in the next chunk.
    long_ += "\xE4\xB9\xA6";
    EXPECT_EQ(TextFileUtil::decodeUtf8Strictly(long_)->right(1), QStringLiteral("书"));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("12345");
    // Closing flushes the buffered bytes; before that the reads below could see a shorter file.
    file.close();
    // The limit is inclusive: five bytes pass a limit of 5 and are too large for 4.
    EXPECT_EQ(TextFileUtil::readWholeFile(path, 5).status, TextFileUtil::WholeFileStatus::read);
    EXPECT_EQ(TextFileUtil::readWholeFile(path, 5).bytes, QByteArray("12345"));
    EXPECT_EQ(TextFileUtil::readWholeFile(path, 4).status, TextFileUtil::WholeFileStatus::tooLarge);
    EXPECT_EQ(TextFileUtil::readWholeFile(dir.filePath(QStringLiteral("none")), 5).status,
              TextFileUtil::WholeFileStatus::unreadable);
    EXPECT_EQ(TextFileUtil::readWholeFile(QString(), 5).status, TextFileUtil::WholeFileStatus::unreadable);
}

TEST(EcmaRegex, WhiteSpaceDigitsDotAndEndMeanWhatECMAScriptSays)
{
    const EcmaRegex space(u"^a\\sb$");
    // U+0085 counts as white space here as it does in ImportText::trim.
    for (const char16_t *s : {u"a b", u"a\u3000b", u"a\uFEFFb", u"a\u2028b", u"a\tb", u"a\u00A0b", u"a\u0085b"})
        EXPECT_TRUE(space.test(s)) << QString::fromUtf16(s).toStdString();
    EXPECT_FALSE(space.test(u"a\u200Bb"));
    EXPECT_FALSE(space.test(u"ab"));

    const EcmaRegex notSpace(u"^\\S+$");
    EXPECT_TRUE(notSpace.test(u"第一章"));
    EXPECT_FALSE(notSpace.test(u"第一\u3000章"));
    EXPECT_FALSE(notSpace.test(u"第一\uFEFF章"));

    // The shorthand must also cover these characters inside a negated class, next to other
    // members.
    const EcmaRegex classSpace(u"^[^\\s，]+$");
    EXPECT_TRUE(classSpace.test(u"风起"));
    EXPECT_FALSE(classSpace.test(u"风\u3000起"));
    EXPECT_FALSE(classSpace.test(u"风，起"));

    // ASCII digits only, also inside a class.
    const EcmaRegex digits(u"^\\d+$");
    EXPECT_TRUE(digits.test(u"0123456789"));
    EXPECT_FALSE(digits.test(u"１２"));
    EXPECT_FALSE(digits.test(u"\u0663")); // Arabic-Indic three
    EXPECT_TRUE(EcmaRegex(u"^[\\d.]+$").test(u"1.2"));
    EXPECT_FALSE(EcmaRegex(u"^[\\d.]+$").test(u"１.2"));

    // "." stops at every line terminator; "$" is the end of the text, not before a final LF.
    const EcmaRegex dot(u"^a.b$");
    EXPECT_TRUE(dot.test(u"a\u3000b"));
    for (const char16_t *s : {u"a\nb", u"a\rb", u"a\u2028b", u"a\u2029b"}) EXPECT_FALSE(dot.test(s));
    // By default QRegularExpression lets "$" match before a final line feed, which would accept
    // this text.
    EXPECT_FALSE(EcmaRegex(u"^abc$").test(u"abc\n"));
    // Here "$" stands inside a group, so handling it only at the end of a pattern would not be
    // enough.
    EXPECT_TRUE(EcmaRegex(u"^(?:abc|d)(?:$|x)").test(u"abc"));

    // \uXXXX escapes, inside and outside classes.
    EXPECT_TRUE(EcmaRegex(u"^[ \\t\\u3000]+$").test(u" \u3000\t"));
    // The doubled backslash hands the escape to the expression instead of the compiler, and the
    // expression has to turn it into "第".
    EXPECT_TRUE(EcmaRegex(u"^\\u7b2c$").test(u"第"));
}

TEST(EcmaRegex, CaseLookAheadAndEmptyClasses)
{
    const EcmaRegex chapter(u"^(?:chapter|prologue)\\b", EcmaRegex::Case::ignored);
    EXPECT_TRUE(chapter.test(u"CHAPTER 1"));
    EXPECT_TRUE(chapter.test(u"Prologue"));
    EXPECT_FALSE(EcmaRegex(u"^chapter").test(u"Chapter"));

    const QRegularExpressionMatch m = EcmaRegex(u"^\\[\\s*(\\d+)\\s*\\](?=第)").match(u"[ 12 ]第3章");
    ASSERT_TRUE(m.hasMatch());
    EXPECT_EQ(m.captured(1), QStringLiteral("12"));
    // "[ 12 ]" is six characters; the look-ahead requires "第" but leaves it out of the match, so
    // cutting off the match keeps the heading whole.
    EXPECT_EQ(m.capturedLength(0), 6);

    // An empty class matches nothing, and its negation matches any character, a line feed
    // included.
    EXPECT_FALSE(EcmaRegex(u"a[]").test(u"a]"));
    EXPECT_TRUE(EcmaRegex(u"a[^]b").test(u"a\nb"));

    // Failure has two forms: these class errors throw from the constructor, while the unclosed
    // group below gives an object that reports itself invalid.
    EXPECT_THROW(EcmaRegex(u"[\\S]"), std::invalid_argument);
    EXPECT_THROW(EcmaRegex(u"[abc"), std::invalid_argument);
    EXPECT_FALSE(EcmaRegex(u"(").isValid());
}
