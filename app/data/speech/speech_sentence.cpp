#include "data/speech/speech_sentence.h"

#include <memory>
#include <utility>
#include <vector>

namespace {

bool isSentenceTerminator(char16_t ch)
{
    switch (ch) {
    case u'。': case u'！': case u'？': case u'!': case u'?': case u'；': case u';': case u'…':
        return true;
    default:
        return false;
    }
}

bool isSentenceCloser(char16_t ch)
{
    switch (ch) {
    case u'”': case u'’': case u'」': case u'』': case u'）': case u'》': case u'】': case u'〕': case u'〉':
    case u'〗': case u'〙': case u'〛': case u')': case u']': case u'}': case u'"': case u'\'':
        return true;
    default:
        return false;
    }
}

bool isSentencePauseMark(char16_t ch)
{
    return ch == u'，' || ch == u',' || ch == u'：' || ch == u':';
}

bool isSentenceAsciiDigit(char16_t ch)
{
    return ch >= u'0' && ch <= u'9';
}

// Characters that belong to one spoken unit: ASCII words, numbers, times, percentages,
// web addresses. The offline rules never break between two of them.
bool isSentenceWordUnit(char16_t ch)
{
    if ((ch >= u'A' && ch <= u'Z') || (ch >= u'a' && ch <= u'z') || isSentenceAsciiDigit(ch)) return true;
    if (ch >= u'０' && ch <= u'９') return true;
    switch (ch) {
    case u'.': case u'_': case u':': case u'/': case u'%': case u'+': case u'-': case u'\'': case u'’':
        return true;
    default:
        return false;
    }
}

// What trimming removes: Unicode white space, the byte-order mark included.
bool isSentenceTrimmedSpace(char16_t ch)
{
    return QChar::isSpace(ch) || ch == 0xFEFF;
}

struct SentenceLimits {
    int forced;
    int pause;
};

// Every UTF-16 unit's classes in one table (64 KiB, made on first use): a chapter of a
// million units is classified with one load per unit.
enum SentenceClass : quint8 {
    kSentenceTerminator = 1, // terminators other than "."
    kSentenceExtends = 2,    // what a terminal character takes with it: closers, terminators, "."
    kSentencePause = 4,
    kSentenceWord = 8,
    kSentenceSpace = 16,
    kSentenceDigit = 32,     // ASCII digits
};

const quint8 *sentenceClassTable()
{
    static const auto table = [] {
        auto t = std::make_unique<quint8[]>(65536);
        for (int code = 0; code < 65536; ++code) {
            const char16_t ch = char16_t(code);
            quint8 f = 0;
            if (isSentenceTerminator(ch)) f |= kSentenceTerminator | kSentenceExtends;
            if (isSentenceCloser(ch) || ch == u'.') f |= kSentenceExtends;
            if (isSentencePauseMark(ch)) f |= kSentencePause;
            if (isSentenceWordUnit(ch)) f |= kSentenceWord;
            if (isSentenceTrimmedSpace(ch)) f |= kSentenceSpace;
            if (isSentenceAsciiDigit(ch)) f |= kSentenceDigit;
            t[code] = f;
        }
        return t;
    }();
    return table.get();
}

} // namespace

bool SpeechSentence::hasReadableText(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t code = text[i].unicode();
        // The common answers without the character database: CJK ideographs, ASCII.
        if ((code >= 0x4E00 && code <= 0x9FFF) || (code >= u'a' && code <= u'z') || (code >= u'A' && code <= u'Z')
            || (code >= u'0' && code <= u'9'))
            return true;
        if (QChar::isHighSurrogate(code) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            code = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        if (QChar::isLetterOrNumber(code)) return true;
    }
    return false;
}

QList<SpeechSentence> SpeechSentence::split(const QString &text, Options options)
{
    const SentenceLimits limits = options.offline ? SentenceLimits{32, 12} : SentenceLimits{80, 40};
    const quint8 *classes = sentenceClassTable();
    const int length = int(text.size());
    const char16_t *units = reinterpret_cast<const char16_t *>(text.utf16());
    // The ranges first, then the sentences in a list of the right size: growing a list of
    // tens of thousands of sentences step by step costs more than finding them.
    std::vector<std::pair<int, int>> ranges;
    ranges.reserve(size_t(length / 8 + 1));
    int start = 0;

    auto close = [&](int end) {
        int from = start;
        int to = end;
        while (from < to && (classes[units[from]] & kSentenceSpace)) ++from;
        while (to > from && (classes[units[to - 1]] & kSentenceSpace)) --to;
        if (from < to && hasReadableText(QStringView(units + from, to - from))) ranges.emplace_back(from, to);
        start = end;
    };

    for (int i = 0; i < length; ++i) {
        if (options.resumeOffset && *options.resumeOffset == i && start < i) close(i);
        const char16_t ch = units[i];
        const quint8 f = classes[ch];
        // A "." ends a sentence unless it stands between two ASCII digits (3.5).
        const bool terminal = (f & kSentenceTerminator)
            || (ch == u'.'
                && !(i > 0 && i + 1 < length && (classes[units[i - 1]] & kSentenceDigit)
                     && (classes[units[i + 1]] & kSentenceDigit)));
        if (!terminal && ch != u'\n') {
            const int reached = i - start + 1; // characters of the open sentence, this one included
            const bool forced = reached >= limits.forced && !QChar::isHighSurrogate(ch);
            const bool paused = (f & kSentencePause) && reached >= limits.pause;
            if (!forced && !paused) continue;
            // Offline, no break falls between two word characters (12:30, 3.5%, ASCII words).
            const bool inWord = options.offline && i + 1 < length && (f & kSentenceWord)
                && (classes[units[i + 1]] & kSentenceWord);
            if (inWord) continue;
        }
        if (terminal) {
            while (i + 1 < length && (classes[units[i + 1]] & kSentenceExtends)) ++i;
        }
        close(i + 1);
    }
    if (start < length) close(length);

    QList<SpeechSentence> out;
    out.reserve(qsizetype(ranges.size()));
    for (const auto &[from, to] : ranges) out.emplaceBack(SpeechSentence{from, to, QString(reinterpret_cast<const QChar *>(units + from), to - from)});
    return out;
}
