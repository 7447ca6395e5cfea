#include "pages/learning/article/learning_article_delta_converter.h"

#include "richtext/html/html_to_delta.h"

namespace learning_article_delta {

namespace {

// The article's conversion set: the platform's, with a paragraph that always ends its
// own line.
HtmlToDelta learningArticleHtmlToOperations()
{
    HtmlToDelta converter;
    const HtmlToDelta::Rule paragraph = converter.rule(QStringLiteral("p"));
    converter.setRule(QStringLiteral("p"), [paragraph](const HtmlToDelta &c, const HtmlNode &e, const HtmlToDelta::Context &ctx) {
        HtmlToDelta::Ops ops = paragraph(c, e, ctx);
        if (!ops.isEmpty() && !ops.last().isEmbed() && ops.last().text == u"\n") return ops;
        DeltaOp lineBreak;
        lineBreak.text = QStringLiteral("\n");
        ops.append(lineBreak);
        return ops;
    });
    converter.setSkipTags({QStringLiteral("form")});
    return converter;
}

} // namespace

bool hasDuplicateTerminalNewline(const QList<DeltaOp> &operations)
{
    int count = 0;
    for (auto op = operations.crbegin(); op != operations.crend(); ++op) {
        if (op->isEmbed()) return false;
        for (auto c = op->text.crbegin(); c != op->text.crend(); ++c) {
            if (*c != u'\n') return false;
            if (++count == 2) return true;
        }
    }
    return false;
}

Delta removeRedundantTerminalNewline(const Delta &delta)
{
    if (!hasDuplicateTerminalNewline(delta.ops())) return delta;
    Delta out;
    out.reserve(delta.ops().size());
    const qsizetype last = delta.ops().size() - 1;
    for (qsizetype i = 0; i <= last; ++i) {
        DeltaOp op = delta.ops().at(i);
        if (i == last && !op.isEmbed()) op.text.chop(1);
        if (!op.isEmbed() && op.text.isEmpty()) continue;
        out.push(std::move(op));
    }
    return out;
}

} // namespace learning_article_delta

Delta convertLearningArticleHtmlToDelta(const QString &html)
{
    const HtmlToDelta converter = learning_article_delta::learningArticleHtmlToOperations();
    return learning_article_delta::removeRedundantTerminalNewline(converter.convert(html));
}
