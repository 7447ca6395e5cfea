#pragma once

// An article body prepared for the article view: resource addresses made absolute,
// scripts, styles and form controls removed, every attribute that could run code or
// reach a non-web address removed, and each video block, media element and table
// replaced by a marker image ("vrek-learning-embed://N", alt = the title) that points
// into the embed table the view draws itself. A body too large or too deeply nested to
// parse safely becomes its stripped plain text with no markup and no embeds.

#include <QList>
#include <QString>
#include <QStringList>

enum class LearningArticleEmbedKind { video, audio, external, table };

struct LearningArticleEmbedData {
    LearningArticleEmbedKind kind = LearningArticleEmbedKind::external;
    QString title;              // never empty
    QString url;                // trimmed; empty when none was found; always empty for tables
    QList<QStringList> rows;    // table cells; empty for media
    bool hasHeader = false;     // the first non-empty row holds a header cell

    bool operator==(const LearningArticleEmbedData &) const = default;
};

struct LearningArticleNativeDocument {
    QString html;
    QString plainText;
    QList<LearningArticleEmbedData> embeds;
    // True when the body was not parsed (over the parser's limits): html holds the plain
    // text as paragraphs.
    bool plainOnly = false;
};

constexpr const char *kLearningEmbedScheme = "vrek-learning-embed://";

LearningArticleNativeDocument prepareLearningArticleNativeDocument(const QString &html);

namespace learning_article_html {
// Exposed for the tests of each step.
bool isSafeLink(const QString &value);
QString normalizePlainText(const QString &text);
bool looksLikeVideoEmbedUrl(const QString &url);
} // namespace learning_article_html
