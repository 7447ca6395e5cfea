/*
 * Rewrites resource addresses in raw HTML with a regular expression, without parsing the markup.
 * Text between matches is copied through unchanged, and only the value inside the quotes can
 * differ.
 */
#include "pages/learning/article/learning_html_util.h"

#include "pages/learning/kit/learning_links.h"

#include <QRegularExpression>

namespace {

QString normalizeLearningArticleBaseUrl(const QString &base)
{
    QString trimmed = base.trimmed();
    if (trimmed.endsWith(QLatin1Char('/'))) trimmed.chop(1);
    return trimmed;
}

// With base "B", both "system/a.png" and "/system/a.png" become "B/system/a.png". That works
// because the base has lost its trailing slash beforehand.
QString normalizeLearningArticleResourceUrl(const QString &value, const QString &base)
{
    if (value.startsWith(QStringLiteral("//"))) return QStringLiteral("https:") + value;
    if (value.startsWith(QStringLiteral("system/"))) return base + QLatin1Char('/') + value;
    if (value.startsWith(QStringLiteral("/system/"))) return base + value;
    return value;
}

} // namespace

QString normalizeLearningArticleHtml(const QString &html)
{
    return normalizeLearningArticleHtml(html, LearningLinks::learningWebBaseUrl());
}

QString normalizeLearningArticleHtml(const QString &html, const QString &baseUrl)
{
    // The groups split a match into the part up to the opening quote, the value, and the closing
    // quote, so the outer two go back exactly as written.
    static const QRegularExpression attribute(QStringLiteral(R"((\s(?:src|href|poster|data-href)\s*=\s*["'])([^"']+)(["']))"),
                                              QRegularExpression::CaseInsensitiveOption);
    const QString base = normalizeLearningArticleBaseUrl(baseUrl);
    QString out;
    out.reserve(html.size() + 64);
    qsizetype last = 0;
    QRegularExpressionMatchIterator it = attribute.globalMatch(html);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(html).mid(last, m.capturedStart() - last);
        out += m.capturedView(1);
        out += normalizeLearningArticleResourceUrl(m.captured(2), base);
        out += m.capturedView(3);
        last = m.capturedEnd();
    }
    // Copies the tail after the last match, or the whole text if nothing matched.
    out += QStringView(html).mid(last);
    return out;
}
