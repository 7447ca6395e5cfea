#include "data/speech/speech_sentence.h"

namespace {

bool isTerminator(char16_t ch)
{
    switch (ch) {
    case u'。': case u'！': case u'？': case u'!': case u'?': case u'；': case u';': case u'…':
        return true;
    default:
        return false;
    }
}

bool isCloser(char16_t ch)
{
    switch (ch) {
    case u'”': case u'’': case u'」': case u'』': case u'）': case u'》': case u'】': case u'〕': case u'〉':
    case u'〗': case u'〙': case u'〛': case u')': case u']': case u'}': case u'"': case u'\'':
        return true;
    default:
        return false;
    }
}

bool isPauseMark(char16_t ch)
{
    return ch == u'，' || ch == u',' || ch == u'：' || ch == u':';
}

bool isAsciiDigit(char16_t ch)
{
    return ch >= u'0' && ch <= u'9';
}

// Characters that belong to one spoken unit: ASCII words, numbers, times, percentages,
// web addresses. The offline rules never break between two of them.
bool isWordUnit(char16_t ch)
{
    if ((ch >= u'A' && ch <= u'Z') || (ch >= u'a' && ch <= u'z') || isAsciiDigit(ch)) return true;
    if (ch >= u'０' && ch <= u'９') return true;
    switch (ch) {
    case u'.': case u'_': case u':': case u'/': case u'%': case u'+': case u'-': case u'\'': case u'’':
        return true;
    default:
        return false;
    }
}

// What trimming removes: Unicode white space, the byte-order mark included.
bool isTrimmedSpace(char16_t ch)
{
    return QChar::isSpace(ch) || ch == 0xFEFF;
}

struct Limits {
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
    const Limits limits = options.offline ? Limits{32, 12} : Limits{80, 40};
    const int length = int(text.size());
    const char16_t *units = reinterpret_cast<const char16_t *>(text.utf16());
    QList<SpeechSentence> out;
    int start = 0;

    auto close = [&](int end) {
        int from = start;
        int to = end;
        while (from < to && isTrimmedSpace(units[from])) ++from;
        while (to > from && isTrimmedSpace(units[to - 1])) --to;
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
            ? !(i > 0 && i + 1 < length && isAsciiDigit(units[i - 1]) && isAsciiDigit(units[i + 1]))
            : isTerminator(ch);
        const bool inWord = options.offline && i + 1 < length && isWordUnit(ch) && isWordUnit(units[i + 1]);
        const int reached = i - start + 1; // characters of the open sentence, this one included
        const bool forced = reached >= limits.forced && !QChar::isHighSurrogate(ch) && !inWord;
        const bool paused = isPauseMark(ch) && reached >= limits.pause && !inWord;
        if (!terminal && ch != u'\n' && !forced && !paused) continue;
        if (terminal) {
            while (i + 1 < length && (isCloser(units[i + 1]) || isTerminator(units[i + 1]) || units[i + 1] == u'.')) ++i;
        }
        close(i + 1);
    }
    if (start < length) close(length);
    return out;
}
