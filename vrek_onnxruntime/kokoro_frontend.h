#pragma once

// Text to phoneme token ids for one installed model directory: its token table
// (tokens.txt) and its Chinese and English lexicons (lexicon-zh.txt, lexicon-us-en.txt),
// loaded once and only read afterwards. Positions and lengths are UTF-16 code units.

#include <QHash>
#include <QString>

#include <cstdint>
#include <vector>

namespace vrek {

class KokoroFrontend {
public:
    using Ids = std::vector<int64_t>;

    // Reads the three files of `modelDir` (no trailing separator). Throws SpeechError:
    // FileSystem for a missing or unreadable file, Format for a broken token id or a
    // lexicon below 1,000 entries or without ".".
    static KokoroFrontend load(const QString &modelDir);

    // The chunks of token ids of `text`, in reading order; chunks are cut between lexicon
    // entries so that each stays within maxTokens (32..480) where it can.
    std::vector<Ids> encode(const QString &text, int maxTokens) const;

    int lexiconSize() const { return int(m_lexicon.size()); }
    int longestChineseWord() const { return m_longestChinese; }

private:
    QHash<QString, int64_t> m_tokens;
    QHash<QString, Ids> m_lexicon;
    int m_longestChinese = 1;
};

} // namespace vrek
