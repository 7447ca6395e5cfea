#pragma once

// The rules every title field follows (book titles, the titles of volumes, chapters
// and outlines), each at its own limit:
// - a title of spaces only is as good as none;
// - line breaks pasted into the one line become one space;
// - a paste that would pass the limit is cut to it, at a character boundary, and the
//   field says why ("书名最多40个可见字符") instead of silently taking nothing.
// Typing past the limit is still refused as before; input-method compositions are
// judged once they are committed.
//
//   TitleInputRules::install(field, {40, QStringLiteral("tb_book_chapter.title"), QStringLiteral("标题")},
//                            [](const QString &hint) { /* show it */ });

#include "utils/text_editing_value.h"

#include <QString>

#include <functional>

class QLineEdit;

struct TitleLimit {
    // Visible characters (grapheme clusters).
    int maxLength = 40;
    // The business text storage key of the title's column.
    QString storageKey = QStringLiteral("tb_book.name");
    // How the hint names the title ("书名", "分卷名称", …).
    QString label;
};

class TitleInputRules {
public:
    // Empty, or nothing but white space.
    static bool isBlank(const QString &title);
    // Every line break (CR, LF, CR LF, U+2028, U+2029), and every run of them with the
    // white space between, becomes one space.
    static QString joinLines(const QString &text);
    // "<label>最多<N>个可见字符".
    static QString limitHint(const TitleLimit &limit);

    // The edit from `before` to `after` as a title field takes it: the inserted text
    // with its line breaks joined, cut (at a character boundary) so that the title
    // stays within the limit. `cut` tells whether a paste (more than one character)
    // was cut or refused. A value that cannot be made to fit comes back as `before`.
    static TextEditingValue shape(const TextEditingValue &before, const TextEditingValue &after,
                                  const TitleLimit &limit, bool *cut = nullptr);

    // Installs the rules on a one-line field, with the business text limits of `limit`
    // (it takes the field's business text formatter, and so its validator slot).
    // `onHint` receives the hint once for each paste that was cut.
    static void install(QLineEdit *field, const TitleLimit &limit, std::function<void(const QString &hint)> onHint);
};
