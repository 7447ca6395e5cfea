// Parsing of word lists the author pastes or imports from a file.

#include "utils/sensitive_word_input_util.h"

#include "utils/business_text.h"

#include <QRegularExpression>
#include <QSet>

namespace {

const QString kParsedWordStorageKey = QStringLiteral("tb_user_editor_sensitive_word.word");
constexpr int kParsedWordMaxLength = 128;

bool isAcceptableWord(const QString &word)
{
    if (word.isEmpty()) return false;
    if (BusinessText::length(word) > kParsedWordMaxLength) return false;
    return !BusinessText::validateStorage(word, QString(), kParsedWordStorageKey).has_value();
}

} // namespace

SensitiveWordInputResult SensitiveWordInputUtil::parse(const QString &input, const QStringList &existing)
{
    SensitiveWordInputResult result;
    // Blank input returns zero counts; past this point its empty lines would each count as
    // invalid.
    if (trimWord(input).isEmpty()) return result;

    // Trimmed like the parsed entries, so that the exact lookup below can match them.
    QSet<QString> known;
    for (const QString &entry : existing) {
        const QString word = trimWord(entry);
        if (!word.isEmpty()) known.insert(word);
    }
    // CR LF stands first, or it would split twice and add an empty invalid line.
    static const QRegularExpression lineBreak(QStringLiteral("\\r\\n|\\n|\\r"));
    static const QRegularExpression separators(QStringLiteral("[,，、;；\\t]+"));
    QSet<QString> met;
    const QStringList lines = input.split(lineBreak);
    for (const QString &rawLine : lines) {
        const QString line = trimWord(rawLine);
        // A final line break counts too: "a\n" splits into "a" and "", giving one word and one
        // invalid.
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || line.startsWith(QStringLiteral("//"))) {
            ++result.invalid;
            continue;
        }
        // A run splits once, but separators at the line's ends leave empty entries: ",a,,b," gives
        // two words and two invalid.
        const QStringList entries = line.split(separators);
        for (const QString &rawEntry : entries) {
            const QString word = trimWord(rawEntry);
            // Checked before the duplicate lookup, so a repeated unacceptable entry counts as
            // invalid each time.
            if (!isAcceptableWord(word)) {
                ++result.invalid;
                continue;
            }
            if (met.contains(word) || known.contains(word)) {
                ++result.duplicates;
                continue;
            }
            met.insert(word);
            result.words.append(word);
        }
    }
    return result;
}
