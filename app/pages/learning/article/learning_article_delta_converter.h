#pragma once

// The cleaned HTML of an article's native document as rich text: the platform's
// converter with the article's own paragraph rule (a paragraph always ends its line),
// forms skipped, and the converter's surplus closing line break removed. A converter
// error (HtmlParseLimitError) reaches the caller, which then shows the plain text.

#include "richtext/delta.h"

#include <QList>
#include <QString>

Delta convertLearningArticleHtmlToDelta(const QString &html);

namespace learning_article_delta {
// Whether the document's last two characters are both line breaks.
bool hasDuplicateTerminalNewline(const QList<DeltaOp> &operations);
// The delta without its surplus final line break, or the same delta.
Delta removeRedundantTerminalNewline(const Delta &delta);
} // namespace learning_article_delta
