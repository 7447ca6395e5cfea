#include "utils/sensitive_word_input_util.h"

#include "utils/business_text.h"

#include <QSet>

namespace {

const QString kSensitiveWordStorageKey = QStringLiteral("tb_user_editor_sensitive_word.word");
constexpr int kSensitiveWordMaxLength = 128;

// Unicode White_Space (QChar::isSpace covers it) and the byte-order mark.
bool isSensitiveWordPadding(char32_t c)
{
    return c == 0xFEFF || QChar::isSpace(c);
}

} // namespace

QString SensitiveWordInputUtil::trimWord(const QString &word)
{
    qsizetype start = 0;
    qsizetype end = word.size();
    // Every padding character lies in the Basic Multilingual Plane, so units suffice.
    while (start < end && isSensitiveWordPadding(word.at(start).unicode())) ++start;
    while (end > start && isSensitiveWordPadding(word.at(end - 1).unicode())) --end;
    return word.mid(start, end - start);
}

QStringList SensitiveWordInputUtil::normalizeWordList(const QStringList &words)
{
    QStringList kept;
    QSet<QString> seen;
    kept.reserve(words.size());
    seen.reserve(words.size());
    for (const QString &entry : words) {
        const QString word = trimWord(entry);
        if (word.isEmpty() || seen.contains(word)) continue;
        // Up to 128 code units a word is within every limit (at most 128 characters and
        // code points, at most 3 UTF-8 bytes per unit); only longer ones are measured.
        if (word.size() > kSensitiveWordMaxLength) {
            if (BusinessText::length(word) > kSensitiveWordMaxLength) continue;
            if (BusinessText::validateStorage(word, QString(), kSensitiveWordStorageKey)) continue;
        }
        seen.insert(word);
        kept.append(word);
    }
    return kept;
}
