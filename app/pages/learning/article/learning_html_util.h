#pragma once

// Resource addresses of an article body made absolute, as a text rewrite of the raw
// HTML: every quoted, non-empty src, href, poster or data-href value that follows white
// space ("//x" gains "https:"; "system/…" and "/system/…" go below the learning web base
// address). Other values, unquoted or empty ones are left alone. Never fails.

#include <QString>

QString normalizeLearningArticleHtml(const QString &html);
// With an explicit base address instead of the setting (trimmed, one trailing "/" dropped).
QString normalizeLearningArticleHtml(const QString &html, const QString &baseUrl);
