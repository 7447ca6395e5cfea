#pragma once

// The correction service's suggestions are edits over the submitted text in UTF-16
// offsets. Before a suggestion is shown or applied every edit must fit the text
// exactly; applying must give exactly the text the author accepts, and the edits left
// over must stay valid for the new text. Nothing here repairs: one misfit edit rejects
// the whole list (CorrectionFormatError).

#include "data/correction/correction_api.h"
#include "entity/correction/correction_entities.h"

#include <QList>
#include <QString>

class CorrectionEdits {
public:
    static constexpr const char *kInvalidUnicode = "无效 Unicode";
    static constexpr const char *kMismatch = "纠错建议与正文不匹配";

    // Raises "无效 Unicode" unless the text is well-formed UTF-16 (no lone surrogate).
    static void unicode(const QString &text);
    static bool isWellFormed(const QString &text);
    // A valid cut position: inside [0, length] and not between the halves of a pair.
    static bool boundary(const QString &text, qint64 offset);
    // The edits sorted by start (then end), each proven to fit the text; the caller's
    // list is left as it is.
    static QList<CorrectionEditEntity> validate(const QString &text, const QList<CorrectionEditEntity> &edits);
    // Lowercase hex SHA-256 of the text's UTF-8 bytes.
    static QString hash(const QString &text);
    // The text with every edit applied, built in one forward pass.
    static QString apply(const QString &text, const QList<CorrectionEditEntity> &edits);
    // The other edits of a validated list, copied and moved to the text after `applied`.
    static QList<CorrectionEditEntity> remaining(const QList<CorrectionEditEntity> &validated,
                                                 const CorrectionEditEntity &applied);
    // Unicode code points of the text (a lone surrogate counts as one).
    static qint64 codePoints(const QString &text);
};

// "当前正文 12,345 字符，超过“…”单篇 10,000 字符上限，超出 2,345 字符。请缩减正文或拆分章节后重试。"
QString correctionTextLimitMessage(qint64 actual, qint64 limit, const QString &tierName);
