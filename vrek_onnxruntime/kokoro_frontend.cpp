/*
 * Builds a token table and one shared lexicon from text files, then turns text into chunks of ids
 * by walking it from left to right. load() must read the tokens before the lexicons, because the
 * symbols of a word are replaced by ids as its line is read. encode() tries punctuation, then
 * English words, then the longest lexicon match, and skips or refuses what is left.
 */
#include "vrek_onnxruntime/kokoro_frontend.h"

#include "vrek_onnxruntime/speech_error.h"
#include "vrek_onnxruntime/speech_normalizer.h"

#include <QFile>
#include <QStringView>

namespace vrek {

namespace {

QString readText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw SpeechError::fileSystem(path + QStringLiteral("：") + file.errorString());
    const QByteArray bytes = file.readAll();
    // readAll() returns what it got even when a read fails part way, so the error state is checked
    // before the bytes are used.
    if (file.error() != QFileDevice::NoError)
        throw SpeechError::fileSystem(path + QStringLiteral("：") + file.errorString());
    return QString::fromUtf8(bytes);
}

// Calls `line` for each line of `text` (LF, CR LF or CR endings).
template<typename F>
void forEachLine(QStringView text, F &&line)
{
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == u'\n' || c == u'\r') {
            line(text.mid(start, i - start));
            if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') ++i;
            start = i + 1;
        }
    }
    if (start < n) line(text.mid(start));
}

bool isBlank(QChar c)
{
    // QChar does not count U+FEFF, the byte order mark, as a space.
    return c.isSpace() || c.unicode() == 0xFEFF;
}

bool isSkippedSymbol(QChar c)
{
    static const QString symbols = QStringLiteral("()[]{}<>*/\\_~|@#^&+=\"'`");
    return symbols.contains(c);
}

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

} // namespace

KokoroFrontend KokoroFrontend::load(const QString &modelDir)
{
    KokoroFrontend f;
    const QString tokens = readText(modelDir + QStringLiteral("/tokens.txt"));
    forEachLine(tokens, [&f](QStringView line) {
        // The last space splits the line, so a token may itself be a space: two spaces followed by
        // 5 give the token " " with id 5. A line without a space is skipped.
        const qsizetype space = line.lastIndexOf(u' ');
        if (space < 0) return;
        const QStringView idText = line.mid(space + 1);
        bool ok = false;
        const qint64 id = idText.toLongLong(&ok);
        if (!ok) throw SpeechError::format(QStringLiteral("读音符号编号不是整数：") + idText.toString());
        f.m_tokens.insert(line.left(space).toString(), id);
    });

    for (int file = 0; file < 2; ++file) {
        const bool chinese = file == 0;
        const QString text =
            readText(modelDir + (chinese ? QStringLiteral("/lexicon-zh.txt") : QStringLiteral("/lexicon-us-en.txt")));
        std::vector<QStringView> fields;
        forEachLine(text, [&](QStringView line) {
            fields.clear();
            qsizetype i = 0;
            const qsizetype n = line.size();
            while (i < n) {
                while (i < n && line[i].isSpace()) ++i;
                const qsizetype start = i;
                while (i < n && !line[i].isSpace()) ++i;
                if (i > start) fields.push_back(line.mid(start, i - start));
            }
            if (fields.size() < 2) return;
            Ids ids;
            ids.reserve(fields.size() - 1);
            for (size_t k = 1; k < fields.size(); ++k) {
                const auto it = f.m_tokens.constFind(fields[k].toString());
                // One unknown symbol drops the whole word, so that no entry has a gap in its
                // sounds. The return leaves only the lambda, and reading goes on with the next
                // line.
                if (it == f.m_tokens.constEnd()) return;
                ids.push_back(*it);
            }
            const QString word = fields[0].toString();
            if (chinese && word.size() > f.m_longestChinese) f.m_longestChinese = int(word.size());
            // A later line replaces an earlier one for the same word, so the English file, read
            // second, wins over the Chinese one.
            f.m_lexicon.insert(word, std::move(ids));
        });
    }
    if (f.m_lexicon.size() < 1000 || !f.m_tokens.contains(QStringLiteral(".")))
        throw SpeechError::format(QStringLiteral("读音词典不完整"));
    return f;
}

std::vector<KokoroFrontend::Ids> KokoroFrontend::encode(const QString &input, int maxTokens) const
{
    if (maxTokens < 32 || maxTokens > 480)
        throw SpeechError::argument(QStringLiteral("maxTokens 超出范围：%1").arg(maxTokens));
    const QString text = SpeechNormalizer::normalize(input);
    std::vector<Ids> result;
    Ids current;
    const auto addEntry = [&](const Ids &ids) {
        // An entry is never split. With maxTokens 32 and 30 ids waiting, an entry of 3 would make
        // 33, so the 30 become a chunk and the 3 start the next. The test for empty keeps an entry
        // longer than maxTokens from pushing an empty chunk ahead of itself.
        if (!current.empty() && current.size() + ids.size() > size_t(maxTokens)) {
            result.push_back(std::move(current));
            current = Ids();
        }
        current.insert(current.end(), ids.begin(), ids.end());
    };
    static const QString directSymbols = QStringLiteral(",.!?;:-");
    const auto space = m_tokens.constFind(QStringLiteral(" "));

    const qsizetype n = text.size();
    qsizetype pos = 0;
    while (pos < n) {
        const QChar c = text[pos];
        if (isBlank(c) || isSkippedSymbol(c)) {
            ++pos;
            continue;
        }
        if (directSymbols.contains(c)) {
            const auto it = m_tokens.constFind(QString(c));
            if (it != m_tokens.constEnd()) {
                // Punctuation skips the length test and stays in the chunk of the words before it.
                // A symbol without a token falls through to the lexicon lookup below.
                current.push_back(*it);
                ++pos;
                continue;
            }
        }
        if (isAsciiLetter(c)) {
            qsizetype end = pos;
            while (end < n && isAsciiLetter(text[end])) ++end;
            // An apostrophe joins a word only between letters: "don't" is looked up whole, while
            // the mark ending "dogs'" is left for the skip test above.
            if (end + 1 < n && text[end] == u'\'' && isAsciiLetter(text[end + 1])) {
                end += 1;
                while (end < n && isAsciiLetter(text[end])) ++end;
            }
            const QString word = text.mid(pos, end - pos);
            const QString lower = word.toLower();
            const auto entry = m_lexicon.constFind(lower);
            if (entry != m_lexicon.constEnd()) {
                addEntry(*entry);
            } else {
                // A word the lexicon lacks is spelled out letter by letter, and a chunk may end
                // between two letters.
                for (QChar letter : lower) {
                    if (letter == u'\'') continue;
                    const auto single = m_lexicon.constFind(QString(letter));
                    if (single == m_lexicon.constEnd())
                        throw SpeechError::format(QStringLiteral("暂不支持这段英文：") + word);
                    addEntry(*single);
                }
            }
            if (space != m_tokens.constEnd()) current.push_back(*space);
            pos = end;
            continue;
        }
        bool matched = false;
        // Longest first, so that a word wins over its own first character. With a longest word of
        // 4 and 2 units left, lengths 2 and 1 are tried.
        for (qsizetype len = std::min<qsizetype>(m_longestChinese, n - pos); len >= 1; --len) {
            const auto entry = m_lexicon.constFind(text.mid(pos, len));
            if (entry != m_lexicon.constEnd()) {
                addEntry(*entry);
                pos += len;
                matched = true;
                break;
            }
        }
        if (matched) continue;
        // U+20000 is stored as the two units D840 DC00, so a pair is joined before the range test
        // and passed over as a whole. An ideograph without an entry stops the request; other
        // unmatched characters are skipped silently.
        char32_t code = c.unicode();
        qsizetype width = 1;
        if (c.isHighSurrogate() && pos + 1 < n && text[pos + 1].isLowSurrogate()) {
            code = QChar::surrogateToUcs4(c, text[pos + 1]);
            width = 2;
        }
        if ((code >= 0x3400 && code <= 0x9FFF) || (code >= 0x20000 && code <= 0x3134F))
            throw SpeechError::format(QStringLiteral("本地词典暂未收录“") + text.mid(pos, width) +
                                      QStringLiteral("”，可手动改用系统音色"));
        pos += width;
    }
    if (!current.empty()) result.push_back(std::move(current));
    // Text made only of blanks and skipped symbols ends here, so a caller that gets a result has
    // at least one chunk.
    if (result.empty()) throw SpeechError::format(QStringLiteral("这段内容没有可朗读的文字"));
    return result;
}

} // namespace vrek
