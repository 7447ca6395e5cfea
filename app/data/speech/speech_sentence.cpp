#include "data/speech/speech_sentence.h"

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

} // namespace

bool SpeechSentence::hasReadableText(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t code = text[i].unicode();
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
    const int length = int(text.size());
    const char16_t *units = reinterpret_cast<const char16_t *>(text.utf16());
    QList<SpeechSentence> out;
    int start = 0;

    auto close = [&](int end) {
        int from = start;
        int to = end;
        while (from < to && isSentenceTrimmedSpace(units[from])) ++from;
        while (to > from && isSentenceTrimmedSpace(units[to - 1])) --to;
        if (from < to) {
            const QStringView piece(units + from, to - from);
            if (hasReadableText(piece)) out.append(SpeechSentence{from, to, piece.toString()});
        }
        start = end;
    };

    for (int i = 0; i < length; ++i) {
        if (options.resumeOffset && *options.resumeOffset == i && start < i) close(i);
        const char16_t ch = units[i];
        const bool terminal = ch == u'.'
            ? !(i > 0 && i + 1 < length && isSentenceAsciiDigit(units[i - 1]) && isSentenceAsciiDigit(units[i + 1]))
            : isSentenceTerminator(ch);
        const bool inWord = options.offline && i + 1 < length && isSentenceWordUnit(ch) && isSentenceWordUnit(units[i + 1]);
        const int reached = i - start + 1; // characters of the open sentence, this one included
        const bool forced = reached >= limits.forced && !QChar::isHighSurrogate(ch) && !inWord;
        const bool paused = isSentencePauseMark(ch) && reached >= limits.pause && !inWord;
        if (!terminal && ch != u'\n' && !forced && !paused) continue;
        if (terminal) {
            while (i + 1 < length && (isSentenceCloser(units[i + 1]) || isSentenceTerminator(units[i + 1]) || units[i + 1] == u'.')) ++i;
        }
        close(i + 1);
    }
    if (start < length) close(length);
    return out;
}
