// UTF-16 to UTF-8 of well-formed text, eight units at a time where it can: the bytes and
// counts Qt gives, on every mixture of one- to four-byte characters and in runs long
// enough for the fast path; a lone surrogate anywhere is refused.

#include "core/text_utf8.h"

#include <QByteArray>
#include <QRandomGenerator>
#include <QString>

#include <vector>

#include <gtest/gtest.h>

using namespace core;

namespace {

QString mixedText(QRandomGenerator &random, int length, bool prose)
{
    QString text;
    while (text.size() < length) {
        const int kind = random.bounded(prose ? 40 : 10);
        if (kind == 0) text.append(QChar(char16_t(random.bounded(0x80))));
        else if (kind == 1) text.append(QChar(char16_t(0x80 + random.bounded(0x780))));
        else if (kind == 2) {
            const char32_t pair = 0x10000 + char32_t(random.bounded(0x100000));
            text.append(QString::fromUcs4(&pair, 1));
        }
        else if (kind == 3) text.append(QChar(char16_t(0xE000 + random.bounded(0x2000))));
        else text.append(QChar(char16_t(0x800 + random.bounded(0xD800 - 0x800))));
    }
    return text;
}

QByteArray encoded(const QString &text)
{
    std::vector<char> buffer(size_t(text.size()) * 3 + 1);
    const qsizetype n = utf8::encodeWellFormed(text, buffer.data());
    return n < 0 ? QByteArray() : QByteArray(buffer.data(), n);
}

} // namespace

TEST(TextUtf8Test, WellFormedTextGivesQtsBytesAndCount)
{
    QRandomGenerator random(20241217);
    for (int round = 0; round < 2000; ++round) {
        const QString text = mixedText(random, random.bounded(80), round % 2 == 0);
        EXPECT_EQ(encoded(text), text.toUtf8()) << round;
        EXPECT_EQ(utf8::wellFormedLength(text), std::optional<qsizetype>(text.toUtf8().size())) << round;
    }
    // A chapter: long runs of Chinese with punctuation and line breaks.
    QString chapter;
    for (int i = 0; chapter.size() < 300000; ++i)
        chapter += i % 97 == 96 ? QStringLiteral("\n　　") : QStringLiteral("夜色城南灯火，他握紧了信。“走吧”");
    EXPECT_EQ(encoded(chapter), chapter.toUtf8());
    EXPECT_EQ(utf8::wellFormedLength(chapter), std::optional<qsizetype>(chapter.toUtf8().size()));
    EXPECT_EQ(encoded(QString()), QByteArray());
    EXPECT_EQ(utf8::wellFormedLength(QString()), std::optional<qsizetype>(0));
}

TEST(TextUtf8Test, ALoneSurrogateAnywhereIsRefused)
{
    const QString run(40, QChar(u'夜'));
    for (const char16_t lone : {char16_t(0xD83D), char16_t(0xDE00)}) {
        for (const qsizetype at : {qsizetype(0), qsizetype(7), qsizetype(8), qsizetype(20), qsizetype(40)}) {
            QString text = run;
            text.insert(at, QChar(lone));
            EXPECT_EQ(utf8::encodeWellFormed(text, std::vector<char>(text.size() * 3).data()), -1) << at;
            EXPECT_EQ(utf8::wellFormedLength(text), std::nullopt) << at;
        }
    }
    // A low surrogate before its high one is no pair.
    const QString reversed = run + QChar(char16_t(0xDE00)) + QChar(char16_t(0xD83D)) + run;
    EXPECT_EQ(utf8::wellFormedLength(reversed), std::nullopt);
}
