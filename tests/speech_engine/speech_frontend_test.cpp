// The text normaliser's readings and the front end's chunks over a model directory
// written here.

#include "speech_model_dir.h"

#include "vrek_onnxruntime/kokoro_frontend.h"
#include "vrek_onnxruntime/speech_error.h"
#include "vrek_onnxruntime/speech_normalizer.h"

#include <gtest/gtest.h>

namespace {

using vrek::KokoroFrontend;
using vrek::SpeechError;
using vrek::SpeechErrorKind;
using vrek::SpeechNormalizer;

TEST(SpeechNormalizer, ReadsNumbersDatesTimesAndPunctuation)
{
    const struct {
        const char16_t *text;
        const char16_t *reading;
    } cases[] = {
        {u"2024-01-05", u"二零二四年一月五日"},
        {u"2024/12/31", u"二零二四年十二月三十一日"},
        {u"2024年", u"二零二四年"},
        {u"12024-01-05", u"一万二千零二十四负零一负零五"}, // no date inside a longer number
        {u"9:30", u"九点三十分"},
        {u"12:00", u"十二点整"},
        {u"09:05", u"零九点零五分"},
        {u"13812345678", u"一三八一二三四五六七八"},
        {u"23812345678", u"二百三十八亿一千二百三十四万五千六百七十八"},
        {u"50%", u"百分之五十"},
        {u"-5%", u"百分之负五"},
        {u"12.5%", u"百分之十二点五"},
        {u"-3.5", u"负三点五"},
        {u"3-5", u"三负五"},
        {u"0", u"零"},
        {u"0.5", u"零点五"},
        {u"007", u"零零七"},
        {u"10", u"十"},
        {u"15", u"十五"},
        {u"105", u"一百零五"},
        {u"1005", u"一千零五"},
        {u"1050", u"一千零五十"},
        {u"10005", u"一万零五"},
        {u"100000", u"十万"},
        {u"20001", u"二万零一"},
        {u"100010000", u"一亿零一万"},
        {u"120000000", u"一亿二千万"},
        {u"999999999999", u"九千九百九十九亿九千九百九十九万九千九百九十九"},
        {u"1234567890123", u"一二三四五六七八九零一二三"}, // 13 digits: digit by digit
        {u"０９", u"零九"},
        {u"〇", u"零"},
        {u"٣", u"٣"}, // an Arabic-Indic digit is no digit here
        {u"你好，世界。", u"你好,世界."},
        {u"！？；：、…—“”‘’（）《》【】「」", u"!?;:,., "
                                                u"           "},
    };
    for (const auto &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(SpeechNormalizer::normalize(text), QString::fromUtf16(c.reading)) << text.toStdString();
    }
    EXPECT_EQ(SpeechNormalizer::digitReading(QStringLiteral("a1b20")), QStringLiteral("a一b二零"));
}

class SpeechFrontendTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_dir = testenv::testRoot() + "/model";
        QDir().mkpath(m_dir);
    }
    QString m_dir;
};

std::vector<std::vector<int64_t>> chunks(std::initializer_list<std::initializer_list<int64_t>> list)
{
    std::vector<std::vector<int64_t>> out;
    for (const auto &c : list) out.emplace_back(c);
    return out;
}

std::vector<int64_t> range(int64_t first, int count)
{
    std::vector<int64_t> out;
    for (int i = 0; i < count; ++i) out.push_back(first + i);
    return out;
}

TEST_F(SpeechFrontendTest, EncodesTextIntoChunksOfTokenIds)
{
    speechtest::writeLexicons(m_dir);
    const KokoroFrontend f = KokoroFrontend::load(m_dir);
    EXPECT_EQ(f.longestChineseWord(), 5);

    const struct {
        const char16_t *text;
        std::vector<std::vector<int64_t>> expected;
    } cases[] = {
        // Longest lexicon piece first; full-width punctuation becomes its ASCII token.
        {u"你好，世界。", chunks({{103, 104, 2, 105, 106, 1}})},
        {u"你世", chunks({{101, 107}})},
        // A word of the lexicon, then the space token after it.
        {u"Hello", chunks({{180, 181, 8}})},
        // A word missing from it is spelled; "Don't" is looked up as "don't".
        {u"abc", chunks({{200, 201, 202, 8}})},
        {u"Don't", chunks({{182, 8}})},
        // Numbers are read first.
        {u"15", chunks({{114, 120}})},
        // An emoji and symbols are skipped.
        {u"你😀好", chunks({{101, 102}})},
        {u"  (你)  ", chunks({{101}})},
    };
    for (const auto &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(f.encode(text, 64), c.expected) << text.toStdString();
    }

    // Entries of 10 ids under maxTokens 32: three to a chunk, a fourth would pass 32.
    std::vector<int64_t> thirty = range(130, 10);
    for (int64_t id : range(140, 10)) thirty.push_back(id);
    for (int64_t id : range(150, 10)) thirty.push_back(id);
    std::vector<int64_t> rest = range(160, 10);
    for (int64_t id : range(130, 10)) rest.push_back(id);
    EXPECT_EQ(f.encode(QStringLiteral("甲乙丙丁甲"), 32), (std::vector<std::vector<int64_t>>{thirty, rest}));
    // A punctuation id stays in the open chunk, even past maxTokens.
    std::vector<int64_t> withStop = thirty;
    withStop.push_back(1);
    EXPECT_EQ(f.encode(QStringLiteral("甲乙丙。"), 32), (std::vector<std::vector<int64_t>>{withStop}));
}

TEST_F(SpeechFrontendTest, UnreadableTextFailsWithItsMessage)
{
    speechtest::writeLexicons(m_dir);
    const KokoroFrontend f = KokoroFrontend::load(m_dir);
    const struct {
        const char16_t *text;
        int maxTokens;
        const char16_t *error;
        SpeechErrorKind kind;
    } cases[] = {
        {u"  ()*/ ", 64, u"这段内容没有可朗读的文字", SpeechErrorKind::Format},
        {u"", 64, u"这段内容没有可朗读的文字", SpeechErrorKind::Format},
        {u"你好𠀀", 64, u"本地词典暂未收录“𠀀”，可手动改用系统音色", SpeechErrorKind::Format},
        // Lines with an unknown symbol, or without phonemes, were never taken in.
        {u"坏", 64, u"本地词典暂未收录“坏”，可手动改用系统音色", SpeechErrorKind::Format},
        {u"单", 64, u"本地词典暂未收录“单”，可手动改用系统音色", SpeechErrorKind::Format},
        {u"你好", 31, u"maxTokens 超出范围：31", SpeechErrorKind::Argument},
        {u"你好", 481, u"maxTokens 超出范围：481", SpeechErrorKind::Argument},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
        try {
            f.encode(QString::fromUtf16(c.text), c.maxTokens);
            ADD_FAILURE() << "no error";
        } catch (const SpeechError &e) {
            EXPECT_EQ(e.message(), QString::fromUtf16(c.error));
            EXPECT_EQ(e.kind(), c.kind);
        }
    }
    // English letters without an entry: the word as written.
    speechtest::writeText(m_dir + "/lexicon-us-en.txt", QStringLiteral("hello p80\n"));
    const KokoroFrontend noLetters = KokoroFrontend::load(m_dir);
    try {
        noLetters.encode(QStringLiteral("你 Xyz"), 64);
        ADD_FAILURE() << "no error";
    } catch (const SpeechError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("暂不支持这段英文：Xyz"));
    }
    // Without a space token, nothing follows an English word.
    speechtest::writeLexicons(m_dir, 1000, false);
    EXPECT_EQ(KokoroFrontend::load(m_dir).encode(QStringLiteral("hello"), 64), chunks({{180, 181}}));
}

TEST_F(SpeechFrontendTest, AnIncompleteDictionaryIsRefused)
{
    // Exactly 1,000 entries are enough, 999 are not.
    speechtest::writeLexicons(m_dir, 1000);
    const int full = KokoroFrontend::load(m_dir).lexiconSize();
    speechtest::writeLexicons(m_dir, 1000 - (full - 1000));
    EXPECT_EQ(KokoroFrontend::load(m_dir).lexiconSize(), 1000);
    speechtest::writeLexicons(m_dir, 1000 - (full - 1000) - 1);
    const auto failure = [&](const QString &dir) -> QString {
        try {
            KokoroFrontend::load(dir);
        } catch (const SpeechError &e) {
            return e.message();
        }
        return QString();
    };
    EXPECT_EQ(failure(m_dir), QStringLiteral("读音词典不完整"));
    // Without "." in the token table.
    speechtest::writeLexicons(m_dir);
    speechtest::writeText(m_dir + "/tokens.txt", speechtest::tokenTable().mid(4));
    EXPECT_EQ(failure(m_dir), QStringLiteral("读音词典不完整"));
    // A token id that is no integer fails the load; a missing file gives the file system's text.
    speechtest::writeText(m_dir + "/tokens.txt", QStringLiteral(". 1\np0 x1\n"));
    EXPECT_EQ(failure(m_dir), QStringLiteral("读音符号编号不是整数：x1"));
    QFile::remove(m_dir + "/tokens.txt");
    EXPECT_TRUE(failure(m_dir).contains(QStringLiteral("tokens.txt")));
    // CR LF and CR line ends read like LF; a later line for a symbol replaces the earlier id.
    speechtest::writeLexicons(m_dir);
    speechtest::writeText(m_dir + "/tokens.txt", speechtest::tokenTable().replace(u'\n', QStringLiteral("\r\n")) +
                                                     QStringLiteral("p1 900\r"));
    EXPECT_EQ(KokoroFrontend::load(m_dir).encode(QStringLiteral("你"), 64), chunks({{900}}));
}

} // namespace
