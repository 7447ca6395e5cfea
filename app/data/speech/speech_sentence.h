#pragma once

// Cuts a chapter into the sentences that read-aloud speaks and marks one at a time. Each
// sentence keeps its place in the text (UTF-16 code units), so its range is the editor
// range that is highlighted while it is read. The offline rules (an on-device voice that
// synthesises one sentence per request) cut much shorter sentences than the online rules
// used for system voices.

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

struct SpeechSplitOptions {
    bool offline = false;
    // A sentence is made to begin at this offset (continuing where an earlier split,
    // perhaps under the other rules, stopped).
    std::optional<int> resumeOffset;
};

struct SpeechSentence {
    int start = 0;  // first character's offset
    int end = 0;    // just past the last character
    QString text;   // exactly the text between start and end

    bool operator==(const SpeechSentence &) const = default;

    using Options = SpeechSplitOptions;

    // Sentences in text order, never overlapping, neither starting nor ending with white
    // space, each holding at least one letter or digit.
    static QList<SpeechSentence> split(const QString &text, Options options = {});
    // True when the text holds a letter or a number (any script).
    static bool hasReadableText(QStringView text);
};
