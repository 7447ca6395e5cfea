/*
 * Walks a parsed HTML tree and gives back the delta operations for it, choosing a rule for each
 * element by its local name. Control goes round a loop: convertNode looks up the rule, the rule
 * calls convertBlock or convertInline, and these call convertNode again for the children. A
 * Context copied at each step carries the inherited attributes down; text takes the inline ones
 * where it is read, and the "\n" that closes a line takes the line ones. The converter's own state
 * is the rule table and the skip set, which conversion reads but does not change, so both are set
 * up before convert runs.
 */
#include "richtext/html/html_to_delta.h"

#include "richtext/html/html_document.h"

namespace {

// Checked in convertNode beside m_skip, so a caller's setSkipTags cannot bring these elements
// back.
const QSet<QString> &htmlAlwaysSkipped()
{
    static const QSet<QString> names{QStringLiteral("script"), QStringLiteral("style"),   QStringLiteral("template"),
                                     QStringLiteral("head"),   QStringLiteral("title"),   QStringLiteral("meta"),
                                     QStringLiteral("link"),   QStringLiteral("noscript"), QStringLiteral("base")};
    return names;
}

bool isHtmlWhiteSpace(QChar c)
{
    // The no-break space is not in this list, so it survives collapsing and trimming;
    // QChar::isSpace would swallow it.
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

// Runs of HTML white space as one space.
QString htmlCollapsedSpace(const QString &text)
{
    QString out;
    out.reserve(text.size());
    // The flag lives for one text node: "a \n\t b" becomes "a b", but "a " followed by " b" in
    // another element still holds two spaces, which normaliseHtmlLine joins later.
    bool space = false;
    for (const QChar c : text) {
        if (isHtmlWhiteSpace(c)) {
            if (!space) out += u' ';
            space = true;
        } else {
            out += c;
            space = false;
        }
    }
    return out;
}

DeltaOp htmlTextOp(const QString &text, const DeltaAttributes &attributes = {})
{
    DeltaOp op;
    op.text = text;
    op.attributes = attributes;
    return op;
}

// Tells a break from a text run. Collapsed text cannot match, because its line feeds have already
// become spaces.
bool isHtmlLineBreakOp(const DeltaOp &op)
{
    return !op.isEmbed() && op.text == u"\n";
}

// No space at a line's start or end, none doubled across runs; empty runs dropped.
void normaliseHtmlLine(HtmlToDelta::Ops &line)
{
    bool atStart = true;
    // Index of the last non-empty text run since the line's start, a break or an embed; -1 when
    // there is none. Trimming that one run is enough: a run keeps a leading space only if the run
    // before it does not end in one, so a run trimmed to nothing leaves no space behind it.
    qsizetype lastText = -1;
    auto trimTrailing = [&] {
        if (lastText < 0) return;
        QString &t = line[lastText].text;
        while (!t.isEmpty() && t.back() == u' ') t.chop(1);
    };
    for (qsizetype i = 0; i < line.size(); ++i) {
        DeltaOp &op = line[i];
        // An image counts as visible content: the spaces on either side of it stay, and later text
        // is no longer at the line's start.
        if (op.isEmbed()) {
            atStart = false;
            lastText = -1;
            continue;
        }
        // A break ends one visual line and starts the next, so the space before it is trimmed and
        // the text after it is treated as a line's start.
        if (isHtmlLineBreakOp(op)) {
            trimTrailing();
            atStart = true;
            lastText = -1;
            continue;
        }
        // For the runs "a " and " b" the second loses its space, giving "a " and "b". A run that
        // becomes empty here does not move lastText, so the next run is still compared with "a ".
        const bool previousEndsInSpace = lastText >= 0 && line[lastText].text.endsWith(u' ');
        if (atStart || previousEndsInSpace) {
            qsizetype k = 0;
            while (k < op.text.size() && op.text[k] == u' ') ++k;
            op.text.remove(0, k);
        }
        if (!op.text.isEmpty()) {
            atStart = false;
            lastText = i;
        }
    }
    trimTrailing();
    // Empty runs are removed last, since dropping them inside the loop would shift the positions
    // that i and lastText hold.
    line.removeIf([](const DeltaOp &op) { return !op.isEmbed() && op.text.isEmpty(); });
}

bool htmlLineHasContent(const HtmlToDelta::Ops &ops)
{
    for (const DeltaOp &op : ops)
        if (op.isEmbed() || !op.text.isEmpty()) return true;
    return false;
}

// Works on a copy of the line attributes. The result goes to convertBlock, which also hands it
// down, so blocks inside an aligned one inherit the alignment.
DeltaAttributes htmlWithAlignment(DeltaAttributes attributes, const HtmlNode &element)
{
    const QString align = HtmlToDelta::alignmentOf(element);
    if (!align.isEmpty() && align != u"left") attributes.set(QStringLiteral("align"), align.toStdString());
    return attributes;
}

// The key and value are captured by copy because the rule is stored in m_rules and outlives this
// call.
HtmlToDelta::Rule htmlInlineRule(const QString &key, core::Json value)
{
    return [key, value](const HtmlToDelta &c, const HtmlNode &e, const HtmlToDelta::Context &ctx) {
        DeltaAttributes added;
        added.set(key, value);
        return c.convertInline(e, ctx, added);
    };
}

HtmlToDelta::Ops htmlParagraphRule(const HtmlToDelta &c, const HtmlNode &e, const HtmlToDelta::Context &ctx)
{
    // The final true keeps an empty paragraph as one blank line; an empty div, with false, gives
    // nothing.
    return c.convertBlock(e, ctx, htmlWithAlignment(ctx.lineAttributes, e), true);
}

HtmlToDelta::Ops htmlDivRule(const HtmlToDelta &c, const HtmlNode &e, const HtmlToDelta::Context &ctx)
{
    return c.convertBlock(e, ctx, htmlWithAlignment(ctx.lineAttributes, e), false);
}

HtmlToDelta::Ops htmlHeaderRule(int level, const HtmlToDelta &c, const HtmlNode &e, const HtmlToDelta::Context &ctx)
{
    // withLineKey drops an inherited list or quote, so an h2 inside a blockquote becomes a header
    // line and not a quoted one.
    return c.convertBlock(e, ctx, htmlWithAlignment(HtmlToDelta::withLineKey(ctx.lineAttributes, QStringLiteral("header"), level), e),
                          false);
}

HtmlToDelta::Ops htmlListItemRule(const QString &type, const HtmlToDelta &c, const HtmlNode &e, const HtmlToDelta::Context &ctx)
{
    // ctx.listDepth counts the list this item belongs to (1 for a top-level list).
    const int level = std::max(0, ctx.listDepth - 1);
    // The indent comes from the nesting depth and not from what the context carries: an item of a
    // third-level list has listDepth 3 and gets indent 2, a top-level one has the key removed.
    DeltaAttributes line = HtmlToDelta::withLineKey(ctx.lineAttributes, QStringLiteral("list"), type.toStdString());
    if (level > 0) line.set(QStringLiteral("indent"), level);
    else line.remove(u"indent");
    return c.convertBlock(e, ctx, htmlWithAlignment(line, e), true);
}

HtmlToDelta::Ops htmlListRule(const QString &type, const HtmlToDelta &c, const HtmlNode &e, const HtmlToDelta::Context &ctx)
{
    HtmlToDelta::Context inner = ctx;
    inner.listDepth = ctx.listDepth + 1;
    // Items are converted here without passing through convertNode, so their level of depth is
    // added by hand and still counts towards kMaxDepth.
    inner.depth = ctx.depth + 1;
    HtmlToDelta::Ops out;
    for (const auto &child : e.children()) {
        if (child->isElement() && child->localName() == u"li") {
            HtmlToDelta::Context item = inner;
            // Called directly because the item needs this list's type; the rule registered for
            // "li" would make an ordered item a bullet.
            out += htmlListItemRule(type, c, *child, item);
        } else if (child->isElement()) {
            // A list placed straight inside a list arrives here with listDepth already raised, so
            // its items are indented one level deeper.
            out += c.convertNode(*child, inner);
        }
        // Text directly inside a list is only the white space between items.
    }
    return out;
}

HtmlToDelta::Ops htmlPreRule(const HtmlToDelta &, const HtmlNode &e, const HtmlToDelta::Context &ctx)
{
    // Takes the raw text, so spaces and line feeds stay as written while markup inside the
    // element, such as a nested code tag, leaves no attributes.
    QString text = e.textContent();
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // One closing line feed belongs to the last row: "a\nb\n" gives the rows "a" and "b", not a
    // third empty one.
    if (text.endsWith(u'\n')) text.chop(1);
    HtmlToDelta::Ops out;
    if (text.isEmpty()) return out;
    const DeltaAttributes line = HtmlToDelta::withLineKey(ctx.lineAttributes, QStringLiteral("code-block"), true);
    for (const QString &row : text.split(u'\n')) {
        // An empty row adds no text operation but still gets its "\n", so blank lines inside the
        // code survive.
        if (!row.isEmpty()) out.append(htmlTextOp(row));
        out.append(htmlTextOp(QStringLiteral("\n"), line));
    }
    return out;
}

HtmlToDelta::Ops htmlImageRule(const HtmlToDelta &, const HtmlNode &e, const HtmlToDelta::Context &)
{
    const QString src = e.attributeOr(u"src");
    if (src.isEmpty()) return {};
    DeltaOp op;
    op.embed = DeltaEmbed{QStringLiteral("image"), delta_text::toJsonString(src)};
    const QString style = e.attributeOr(u"style").trimmed();
    if (!style.isEmpty()) {
        QStringList pairs;
        // Keeps three size properties and drops the rest: "Width: 50px; color: red" with align
        // "left" becomes "width:50px;alignment:left".
        for (const QString &declaration : style.split(u';')) {
            const qsizetype colon = declaration.indexOf(u':');
            if (colon < 0) continue;
            const QString name = declaration.left(colon).trimmed().toLower();
            if (name == u"width" || name == u"height" || name == u"margin")
                pairs << name + QLatin1Char(':') + declaration.mid(colon + 1).trimmed();
        }
        const QString align = e.attributeOr(u"align").trimmed();
        if (!align.isEmpty()) pairs << QStringLiteral("alignment:") + align;
        op.attributes.set(QStringLiteral("style"), pairs.join(u';').toStdString());
    }
    return {op};
}

HtmlToDelta::Ops htmlLinkRule(const HtmlToDelta &c, const HtmlNode &e, const HtmlToDelta::Context &ctx)
{
    const QString href = e.attributeOr(u"href").trimmed();
    DeltaAttributes added;
    // An anchor without an address keeps its text and gets no link.
    if (!href.isEmpty()) added.set(QStringLiteral("link"), delta_text::toJsonString(href));
    return c.convertInline(e, ctx, added);
}

HtmlToDelta::Ops htmlCodeRule(const HtmlToDelta &c, const HtmlNode &e, const HtmlToDelta::Context &ctx)
{
    DeltaAttributes added;
    added.set(QStringLiteral("code"), true);
    return c.convertInline(e, ctx, added);
}

HtmlToDelta::Ops htmlBreakRule(const HtmlToDelta &, const HtmlNode &, const HtmlToDelta::Context &)
{
    // Has to stay an operation holding exactly "\n", as that is how normaliseHtmlLine finds the
    // break within a line.
    return {htmlTextOp(QStringLiteral("\n"))};
}

HtmlToDelta::Ops htmlBlockquoteRule(const HtmlToDelta &c, const HtmlNode &e, const HtmlToDelta::Context &ctx)
{
    // Set as a line attribute, so two paragraphs inside the quote each end in a "\n" that carries
    // it.
    return c.convertBlock(e, ctx, htmlWithAlignment(HtmlToDelta::withLineKey(ctx.lineAttributes, QStringLiteral("blockquote"), true), e),
                          false);
}

} // namespace

HtmlToDelta::HtmlToDelta()
{
    m_rules.insert(QStringLiteral("p"), htmlParagraphRule);
    m_rules.insert(QStringLiteral("div"), htmlDivRule);
    // The level is captured by value, giving each of h1 to h6 its own number.
    for (int level = 1; level <= 6; ++level)
        m_rules.insert(QStringLiteral("h%1").arg(level), [level](const HtmlToDelta &c, const HtmlNode &e, const Context &ctx) {
            return htmlHeaderRule(level, c, e, ctx);
        });
    m_rules.insert(QStringLiteral("ul"), [](const HtmlToDelta &c, const HtmlNode &e, const Context &ctx) {
        return htmlListRule(QStringLiteral("bullet"), c, e, ctx);
    });
    m_rules.insert(QStringLiteral("ol"), [](const HtmlToDelta &c, const HtmlNode &e, const Context &ctx) {
        return htmlListRule(QStringLiteral("ordered"), c, e, ctx);
    });
    // An item outside any list reads as a bullet.
    m_rules.insert(QStringLiteral("li"), [](const HtmlToDelta &c, const HtmlNode &e, const Context &ctx) {
        return htmlListItemRule(QStringLiteral("bullet"), c, e, ctx);
    });
    m_rules.insert(QStringLiteral("blockquote"), htmlBlockquoteRule);
    m_rules.insert(QStringLiteral("pre"), htmlPreRule);
    m_rules.insert(QStringLiteral("code"), htmlCodeRule);
    m_rules.insert(QStringLiteral("a"), htmlLinkRule);
    m_rules.insert(QStringLiteral("img"), htmlImageRule);
    m_rules.insert(QStringLiteral("br"), htmlBreakRule);
    for (const char *name : {"b", "strong"}) m_rules.insert(QString::fromLatin1(name), htmlInlineRule(QStringLiteral("bold"), true));
    for (const char *name : {"i", "em"}) m_rules.insert(QString::fromLatin1(name), htmlInlineRule(QStringLiteral("italic"), true));
    for (const char *name : {"u", "ins"}) m_rules.insert(QString::fromLatin1(name), htmlInlineRule(QStringLiteral("underline"), true));
    for (const char *name : {"s", "del", "strike"})
        m_rules.insert(QString::fromLatin1(name), htmlInlineRule(QStringLiteral("strike"), true));
    // Both share the key "script", so when one is nested in the other the inner element decides.
    m_rules.insert(QStringLiteral("sub"), htmlInlineRule(QStringLiteral("script"), "sub"));
    m_rules.insert(QStringLiteral("sup"), htmlInlineRule(QStringLiteral("script"), "super"));
}

// The name is stored as given and compared exactly with the node's local name. To wrap the present
// rule, fetch it with rule() before replacing it.
void HtmlToDelta::setRule(const QString &localName, Rule rule)
{
    m_rules.insert(localName, std::move(rule));
}

HtmlToDelta::Rule HtmlToDelta::rule(const QString &localName) const
{
    if (const auto it = m_rules.constFind(localName); it != m_rules.constEnd()) return *it;
    // A block element with no rule of its own acts as a div, so each table cell gives its own
    // line. Other unknown elements let their content through unchanged.
    if (isBlockElement(localName)) return htmlDivRule;
    return [](const HtmlToDelta &c, const HtmlNode &e, const Context &ctx) { return c.convertInline(e, ctx, {}); };
}

void HtmlToDelta::setSkipTags(const QStringList &localNames)
{
    // The new list replaces the previous one and is not added to it.
    m_skip.clear();
    for (const QString &name : localNames) m_skip.insert(name.toLower());
}

// Decides in convertBlock whether a child ends the current line. A custom rule for an element
// missing from this set has its operations joined to the surrounding line.
bool HtmlToDelta::isBlockElement(QStringView localName)
{
    static const QSet<QString> blocks{
        QStringLiteral("p"),       QStringLiteral("div"),        QStringLiteral("h1"),      QStringLiteral("h2"),
        QStringLiteral("h3"),      QStringLiteral("h4"),         QStringLiteral("h5"),      QStringLiteral("h6"),
        QStringLiteral("ul"),      QStringLiteral("ol"),         QStringLiteral("li"),      QStringLiteral("blockquote"),
        QStringLiteral("pre"),     QStringLiteral("table"),      QStringLiteral("thead"),   QStringLiteral("tbody"),
        QStringLiteral("tfoot"),   QStringLiteral("tr"),         QStringLiteral("td"),      QStringLiteral("th"),
        QStringLiteral("caption"), QStringLiteral("section"),    QStringLiteral("article"), QStringLiteral("header"),
        QStringLiteral("footer"),  QStringLiteral("main"),       QStringLiteral("aside"),   QStringLiteral("nav"),
        QStringLiteral("figure"),  QStringLiteral("figcaption"), QStringLiteral("address"), QStringLiteral("dl"),
        QStringLiteral("dt"),      QStringLiteral("dd"),         QStringLiteral("hr"),      QStringLiteral("details"),
        QStringLiteral("summary"), QStringLiteral("fieldset"),   QStringLiteral("form"),    QStringLiteral("center"),
        QStringLiteral("hgroup"),  QStringLiteral("menu")};
    return blocks.contains(localName.toString());
}

// Keys outside the four stay: {list, indent: 1, align} with header 2 becomes {indent: 1, align,
// header: 2}.
DeltaAttributes HtmlToDelta::withLineKey(const DeltaAttributes &lineAttributes, const QString &key, core::Json value)
{
    DeltaAttributes out = lineAttributes.filtered([&](const QString &k) {
        return k == key || !(k == u"header" || k == u"list" || k == u"blockquote" || k == u"code-block");
    });
    out.set(key, std::move(value));
    return out;
}

std::optional<QString> HtmlToDelta::styleValue(const QString &style, QStringView property)
{
    // A later declaration replaces an earlier one, as in CSS: "text-align: left; TEXT-ALIGN:
    // Center" yields "Center". The value keeps its case, and none differs from an empty value.
    std::optional<QString> found;
    for (const QString &declaration : style.split(u';')) {
        const qsizetype colon = declaration.indexOf(u':');
        if (colon < 0) continue;
        if (QStringView(declaration).left(colon).trimmed().compare(property, Qt::CaseInsensitive) == 0)
            found = declaration.mid(colon + 1).trimmed();
    }
    return found;
}

QString HtmlToDelta::alignmentOf(const HtmlNode &element)
{
    QString align = element.attributeOr(u"align").trimmed().toLower();
    // The style is read when the attribute is blank. A value outside the four names below counts
    // as no alignment.
    if (align.isEmpty()) {
        if (const auto v = styleValue(element.attributeOr(u"style"), u"text-align")) align = v->toLower();
    }
    if (align == u"left" || align == u"center" || align == u"right" || align == u"justify") return align;
    return {};
}

HtmlToDelta::Ops HtmlToDelta::convertNode(const HtmlNode &node, const Context &context) const
{
    switch (node.kind()) {
    case HtmlNode::Kind::text:
        return {htmlTextOp(htmlCollapsedSpace(node.data()), context.inlineAttributes)};
    case HtmlNode::Kind::comment:
        return {};
    case HtmlNode::Kind::root:
        return convertBlock(node, context, context.lineAttributes, false);
    case HtmlNode::Kind::element:
        break;
    }
    const QString &name = node.localName();
    if (m_skip.contains(name) || htmlAlwaysSkipped().contains(name)) return {};
    // Bounds the recursion: from this depth on, an element is flattened to its collapsed text,
    // with the inline attributes gathered so far.
    if (context.depth >= kMaxDepth) return {htmlTextOp(htmlCollapsedSpace(node.textContent()), context.inlineAttributes)};
    Context inner = context;
    inner.depth = context.depth + 1;
    return rule(name)(*this, node, inner);
}

// Inline children collect in `line` until a block child or the end closes it. In a div holding a,
// a paragraph b and then c, the result is three lines, a, b and c.
HtmlToDelta::Ops HtmlToDelta::convertBlock(const HtmlNode &element, const Context &context,
                                           const DeltaAttributes &lineAttributes, bool emptyLine) const
{
    Context inner = context;
    inner.lineAttributes = lineAttributes;
    Ops out;
    Ops line;
    bool emitted = false;
    auto flush = [&] {
        normaliseHtmlLine(line);
        // White space between two block tags is trimmed to nothing, so it makes no blank line.
        if (htmlLineHasContent(line)) {
            out += line;
            out.append(htmlTextOp(QStringLiteral("\n"), lineAttributes));
            emitted = true;
        }
        line.clear();
    };
    for (const auto &child : element.children()) {
        if (child->isElement() && isBlockElement(child->localName())) {
            // The pending text comes before this child, so it has to be written out first to keep
            // the order.
            flush();
            const Ops block = convertNode(*child, inner);
            // Lines from nested blocks count as content, so a list item holding just a filled list
            // adds no empty line of its own.
            if (!block.isEmpty()) emitted = true;
            out += block;
        } else {
            line += convertNode(*child, inner);
        }
    }
    flush();
    if (!emitted && emptyLine) out.append(htmlTextOp(QStringLiteral("\n"), lineAttributes));
    return out;
}

HtmlToDelta::Ops HtmlToDelta::convertInline(const HtmlNode &element, const Context &context,
                                            const DeltaAttributes &added) const
{
    Context inner = context;
    // An added key overrides an inherited one with the same name. Spaces are left alone here; the
    // enclosing block tidies them once the whole line is known.
    for (const auto &[key, value] : added.entries()) inner.inlineAttributes.set(key, value);
    Ops out;
    for (const auto &child : element.children()) out += convertNode(*child, inner);
    return out;
}

Delta HtmlToDelta::convert(QStringView html) const
{
    // The document is kept in a local so that the tree lives until the conversion is done.
    const HtmlDocument document = HtmlDocument::parseFragment(html);
    return convertChildren(*document.root());
}

Delta HtmlToDelta::convertChildren(const HtmlNode &root) const
{
    // Empty input gives no operations, which leaves just the closing line break below. That break
    // carries no attributes, so the last block's own "\n" keeps its header or list.
    const Ops ops = convertBlock(root, Context{}, {}, false);
    Delta delta;
    delta.reserve(ops.size() + 1);
    for (const DeltaOp &op : ops) delta.push(op);
    // The document's closing line break.
    delta.push(htmlTextOp(QStringLiteral("\n")));
    return delta;
}
