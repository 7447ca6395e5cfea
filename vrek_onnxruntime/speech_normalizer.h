#pragma once

// Rewrites the numbers, dates, times, telephone numbers, percentages and Chinese
// punctuation of a text into what the lexicons can read. Only the ASCII digits 0-9 count
// as digits (full-width ones are turned into them first); a Unicode digit class would
// also match Arabic-Indic and other digits the readings cannot name.

#include <QString>

namespace vrek {

class SpeechNormalizer {
public:
    static QString normalize(const QString &text);
    // Each of 0-9 replaced by its reading; everything else unchanged.
    static QString digitReading(const QString &text);
    // The Chinese reading of a run of decimal digits: digit by digit past 12 digits or
    // with a leading zero, else with the units 十 百 千 万 亿.
    static QString integer(const QString &digits);
};

} // namespace vrek
