/*
 * Converts an article's HTML into reduced markup, a plain text and a list of embeds. The body is
 * normalized, parsed, stripped of unwanted elements, filtered attribute by attribute, and only
 * then has its media and tables swapped for marker images. That order matters: the embeds take
 * their addresses from filtered attributes, and the markers use a scheme the filter would remove.
 * A body the parser cannot take goes through plainDocument instead.
 */
#include "pages/learning/article/learning_article_html_parser.h"

#include "pages/learning/article/learning_html_util.h"
#include "pages/learning/kit/learning_links.h"
#include "richtext/html/html_document.h"

#include <QRegularExpression>
#include <QUrl>

namespace learning_article_html {

namespace {

// A relative address or an invalid one gives an empty scheme, so both checks built on this reject
// it.
QString schemeOf(const QString &value)
{
    const QUrl url(value, QUrl::TolerantMode);
    if (!url.isValid()) return {};
    return url.scheme().toLower();
}

bool isWebAddress(const QString &value)
{
    if (value.isEmpty()) return false;
    const QString scheme = schemeOf(value);
    return scheme == u"http" || scheme == u"https";
}

// Names are compared in lower case but looked up and removed as written. Links may also use
// mailto, while resource addresses must be http or https. A marker address already present in the
// incoming body is therefore dropped here and cannot point into the embed table.
void sanitizeAttributes(HtmlNode &element)
{
    // Over a copy of the names: removal during the walk is safe.
    for (const QString &attributeName : element.attributeNames()) {
        const QString name = attributeName.toLower();
        const QString value = element.attributeOr(attributeName).trimmed();
        bool remove = false;
        if (name.startsWith(u"on") || name == u"srcdoc") remove = true;
        else if (name == u"href" || name == u"data-href") remove = !isSafeLink(value);
        else if (name == u"src" || name == u"poster" || name == u"data") remove = !isWebAddress(value);
        if (remove) element.removeAttribute(attributeName);
    }
}

bool isMediaName(const QString &name)
{
    return name == u"video" || name == u"audio" || name == u"iframe" || name == u"object" || name == u"embed";
}

// The node itself comes back when it neither is nor holds a media element, so the result is always
// a valid reference; mediaData then classes it as external.
const HtmlNode &firstMediaElement(const HtmlNode &node)
{
    if (isMediaName(node.localName())) return node;
    if (const HtmlNode *media = node.selectFirst(u"video, audio, iframe, object, embed")) return *media;
    return node;
}

// Works on a bare media element as well as on a wrapper around one. The address is taken from the
// element itself, then from its first source child, and may end up empty.
LearningArticleEmbedData mediaData(const HtmlNode &node)
{
    const HtmlNode &media = firstMediaElement(node);
    const QString tag = media.localName().toLower();
    QString url = (tag == u"object" ? media.attributeOr(u"data") : media.attributeOr(u"src")).trimmed();
    if (url.isEmpty()) {
        if (const HtmlNode *source = media.selectFirst(u"source")) url = source->attributeOr(u"src").trimmed();
    }
    LearningArticleEmbedData embed;
    embed.kind = tag == u"video"   ? LearningArticleEmbedKind::video
                 : tag == u"audio" ? LearningArticleEmbedKind::audio
                                   : LearningArticleEmbedKind::external;
    QString fallback;
    switch (embed.kind) {
    case LearningArticleEmbedKind::video: fallback = QStringLiteral("视频"); break;
    case LearningArticleEmbedKind::audio: fallback = QStringLiteral("音频"); break;
    case LearningArticleEmbedKind::external:
        // An external embed has no type of its own, so its address decides the label.
        fallback = looksLikeVideoEmbedUrl(url) ? QStringLiteral("视频") : QStringLiteral("嵌入内容");
        break;
    case LearningArticleEmbedKind::table: fallback = QStringLiteral("表格"); break;
    }
    QString title;
    // A title on the media element wins over the wrapper's even when blank; a blank one then gives
    // way to the fallback, so the title is never empty.
    if (const auto own = media.attribute(u"title")) title = own->trimmed();
    else if (const auto outer = node.attribute(u"title")) title = outer->trimmed();
    embed.title = title.isEmpty() ? fallback : title;
    embed.url = url;
    return embed;
}

// Rows without cells are skipped, while a cell with no text is kept so that its column stays in
// place. A table without any cells but with text becomes one row of one cell. If there is no text
// either, rows stays empty and the view shows a card.
LearningArticleEmbedData tableData(const HtmlNode &table)
{
    LearningArticleEmbedData embed;
    embed.kind = LearningArticleEmbedKind::table;
    embed.title = QStringLiteral("表格");
    for (const HtmlNode *row : table.select(u"tr")) {
        QStringList cells;
        bool header = false;
        for (const HtmlNode *cell : row->childElements()) {
            const QString name = cell->localName();
            if (name != u"th" && name != u"td") continue;
            header = header || name == u"th";
            cells << normalizePlainText(cell->textContent());
        }
        if (cells.isEmpty()) continue;
        // Only the first kept row counts, so a th further down, such as a row label, does not make
        // a header.
        if (embed.rows.isEmpty() && header) embed.hasHeader = true;
        embed.rows.append(cells);
    }
    if (embed.rows.isEmpty()) {
        const QString text = normalizePlainText(table.textContent());
        if (!text.isEmpty()) embed.rows.append(QStringList{text});
    }
    return embed;
}

void replaceWithEmbedMarker(HtmlNode &node, LearningArticleEmbedData embed, QList<LearningArticleEmbedData> &list)
{
    // Read before the append, so the number in the marker is the position the entry is about to
    // take: the first embed gets 0.
    const qsizetype index = list.size();
    // Copied out before embed is moved into the list, as the marker's alt text still needs it.
    const QString title = embed.title;
    list.append(std::move(embed));
    node.replaceWith(HtmlNode::createElement(
        QStringLiteral("img"),
        {{QStringLiteral("src"), QString::fromLatin1(kLearningEmbedScheme) + QString::number(index)}, {QStringLiteral("alt"), title}}));
}

// The body over the parser's limits: its text only, as paragraphs.
LearningArticleNativeDocument plainDocument(const QString &html)
{
    LearningArticleNativeDocument doc;
    doc.plainOnly = true;
    doc.plainText = normalizePlainText(HtmlDocument::stripTags(html));
    QString out;
    for (const QString &line : doc.plainText.split(u'\n')) {
        if (line.trimmed().isEmpty()) continue;
        // Stripped text can still hold characters such as "<"; escaping keeps them from being read
        // as markup when the view loads this HTML.
        out += QStringLiteral("<p>") + HtmlDocument::escape(line, false) + QStringLiteral("</p>");
    }
    doc.html = out;
    return doc;
}

} // namespace

// Relative links and bare "#anchor" links have no scheme and are refused, as are schemes such as
// javascript and file.
bool isSafeLink(const QString &value)
{
    if (value.isEmpty()) return false;
    const QString scheme = schemeOf(value);
    return scheme == u"http" || scheme == u"https" || scheme == u"mailto";
}

// Runs of spaces, tabs and carriage returns shrink first, then blank lines: "a \t b\n \n\nc"
// becomes "a b\nc". Single line breaks stay, which plainDocument relies on to split paragraphs.
QString normalizePlainText(const QString &text)
{
    static const QRegularExpression spaces(QStringLiteral("[\\t\\r ]+"));
    static const QRegularExpression blankLines(QStringLiteral("\\n\\s*\\n+"));
    QString out = text;
    out.replace(spaces, QStringLiteral(" "));
    out.replace(blankLines, QStringLiteral("\n"));
    return out.trimmed();
}

bool looksLikeVideoEmbedUrl(const QString &url)
{
    static const QRegularExpression videoPath(QStringLiteral("\\.(mp4|mov|m4v|webm|mkv|flv|m3u8)$"),
                                              QRegularExpression::CaseInsensitiveOption);
    const QUrl parsed(url.trimmed(), QUrl::TolerantMode);
    if (!parsed.isValid()) return false;
    const QString host = parsed.host().toLower();
    // The empty test keeps an address without a host from matching if the player host is empty
    // too.
    if (!host.isEmpty() && host == LearningLinks::videoPlayerHost()) return true;
    return videoPath.match(parsed.path()).hasMatch();
}

} // namespace learning_article_html

LearningArticleNativeDocument prepareLearningArticleNativeDocument(const QString &html)
{
    using namespace learning_article_html;
    const QString normalized = normalizeLearningArticleHtml(html);
    if (!HtmlDocument::withinLimits(normalized)) return plainDocument(normalized);
    HtmlDocument document;
    try {
        // The limits can still be hit while parsing, after the check above has passed; both cases
        // end in the same plain-text result.
        document = HtmlDocument::parseFragment(normalized);
    } catch (const HtmlParseLimitError &) {
        return plainDocument(normalized);
    }
    HtmlNode *root = document.root();

    // Removed before the text is taken, or script and style content would show up in plainText.
    for (HtmlNode *node : root->select(u"script, style, link, meta, base, noscript, input, button, textarea, select"))
        if (node->parent()) node->remove();
    for (HtmlNode *element : root->select(u"*")) sanitizeAttributes(*element);

    LearningArticleNativeDocument out;
    // Taken before the markers go in, so the text inside tables is still part of it.
    out.plainText = normalizePlainText(root->textContent());

    QList<LearningArticleEmbedData> embeds;
    // Wrappers go before bare media: the inner element leaves with its wrapper and is not found by
    // the next select, which would list the same video twice.
    for (HtmlNode *block : root->select(u"div[data-w-e-type=\"video\"]"))
        if (block->parent()) replaceWithEmbedMarker(*block, mediaData(*block), embeds);
    for (HtmlNode *media : root->select(u"video, audio, iframe, object, embed"))
        if (media->parent()) replaceWithEmbedMarker(*media, mediaData(*media), embeds);
    for (HtmlNode *table : root->select(u"table"))
        if (table->parent()) replaceWithEmbedMarker(*table, tableData(*table), embeds);
    // Comes last because mediaData still reads source children for an address.
    for (HtmlNode *source : root->select(u"source"))
        if (source->parent()) source->remove();

    out.html = document.serialize();
    out.embeds = std::move(embeds);
    return out;
}
