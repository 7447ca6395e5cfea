#include "richtext/html/html_document.h"

#include <gumbo.h>

#include <QHash>
#include <QSet>

#include <algorithm>

namespace {

bool htmlIsVoidElement(QStringView name)
{
    static const QSet<QString> names{QStringLiteral("area"),  QStringLiteral("base"),   QStringLiteral("basefont"),
                                     QStringLiteral("bgsound"), QStringLiteral("br"),   QStringLiteral("col"),
                                     QStringLiteral("embed"), QStringLiteral("frame"),  QStringLiteral("hr"),
                                     QStringLiteral("img"),   QStringLiteral("input"),  QStringLiteral("keygen"),
                                     QStringLiteral("link"),  QStringLiteral("meta"),   QStringLiteral("param"),
                                     QStringLiteral("source"), QStringLiteral("track"), QStringLiteral("wbr")};
    return names.contains(name.toString());
}

// Elements whose text the serialiser writes as it is.
bool htmlIsRawTextElement(QStringView name)
{
    return name == u"style" || name == u"script" || name == u"xmp" || name == u"iframe" || name == u"noembed"
        || name == u"noframes" || name == u"plaintext";
}

// Elements the tokenizer reads as text up to their own end tag. (Without scripting, as
// the parser runs, a noscript's content is markup.)
bool htmlIsRawTextForScan(QStringView name)
{
    return htmlIsRawTextElement(name) || name == u"textarea" || name == u"title";
}

QString htmlFromGumboPiece(const char *data, size_t length)
{
    return QString::fromUtf8(data, qsizetype(length));
}

QString htmlGumboElementName(const GumboElement &element)
{
    if (element.tag != GUMBO_TAG_UNKNOWN) return QString::fromLatin1(gumbo_normalized_tagname(element.tag));
    GumboStringPiece piece = element.original_tag;
    if (!piece.data || piece.length == 0) return QString();
    gumbo_tag_from_original_text(&piece);
    if (element.tag_namespace == GUMBO_NAMESPACE_SVG) {
        if (const char *svg = gumbo_normalize_svg_tagname(&piece)) return QString::fromLatin1(svg);
        return htmlFromGumboPiece(piece.data, piece.length);
    }
    return htmlFromGumboPiece(piece.data, piece.length).toLower();
}

// One step of a selector list: an optional type (empty = any) and optional attribute
// tests.
struct HtmlSimpleSelector {
    QString type;
    QList<QPair<QString, std::optional<QString>>> attributes;
    bool valid = true;

    bool matches(const HtmlNode &node) const
    {
        if (!valid || !node.isElement()) return false;
        if (!type.isEmpty() && type != u"*" && type != node.localName()) return false;
        for (const auto &[name, value] : attributes) {
            const std::optional<QString> actual = node.attribute(name);
            if (!actual) return false;
            if (value && *actual != *value) return false;
        }
        return true;
    }
};

QList<HtmlSimpleSelector> parseHtmlSelectors(QStringView text)
{
    QList<HtmlSimpleSelector> out;
    for (QStringView part : text.split(u',')) {
        part = part.trimmed();
        HtmlSimpleSelector s;
        qsizetype i = 0;
        while (i < part.size() && part[i] != u'[') ++i;
        s.type = part.left(i).trimmed().toString().toLower();
        if (s.type.contains(u' ')) s.valid = false; // descendant combinators are not supported
        while (i < part.size() && s.valid) {
            if (part[i] != u'[') {
                s.valid = false;
                break;
            }
            const qsizetype close = part.indexOf(u']', i);
            if (close < 0) {
                s.valid = false;
                break;
            }
            const QStringView inner = part.mid(i + 1, close - i - 1);
            const qsizetype eq = inner.indexOf(u'=');
            if (eq < 0) {
                s.attributes.append({inner.trimmed().toString().toLower(), std::nullopt});
            } else {
                QStringView value = inner.mid(eq + 1).trimmed();
                if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
                    value = value.mid(1, value.size() - 2);
                s.attributes.append({inner.left(eq).trimmed().toString().toLower(), value.toString()});
            }
            i = close + 1;
        }
        if (s.type.isEmpty() && s.attributes.isEmpty()) s.valid = false;
        out.append(s);
    }
    return out;
}

} // namespace

// ---- nodes -------------------------------------------------------------------------------------

HtmlNode::~HtmlNode()
{
    // Deep trees are taken apart with a list instead of recursive destructors.
    std::vector<std::unique_ptr<HtmlNode>> pending = std::move(m_children);
    for (auto &d : m_detached) pending.push_back(std::move(d));
    m_detached.clear();
    while (!pending.empty()) {
        std::unique_ptr<HtmlNode> node = std::move(pending.back());
        pending.pop_back();
        for (auto &child : node->m_children) pending.push_back(std::move(child));
        node->m_children.clear();
        for (auto &d : node->m_detached) pending.push_back(std::move(d));
        node->m_detached.clear();
    }
}

std::unique_ptr<HtmlNode> HtmlNode::createElement(const QString &localName, QList<Attribute> attributes)
{
    std::unique_ptr<HtmlNode> node(new HtmlNode(Kind::element));
    node->m_name = localName;
    node->m_attributes = std::move(attributes);
    return node;
}

std::unique_ptr<HtmlNode> HtmlNode::createText(const QString &text)
{
    std::unique_ptr<HtmlNode> node(new HtmlNode(Kind::text));
    node->m_data = text;
    return node;
}

QList<HtmlNode *> HtmlNode::childElements() const
{
    QList<HtmlNode *> out;
    for (const auto &c : m_children)
        if (c->isElement()) out.append(c.get());
    return out;
}

QStringList HtmlNode::attributeNames() const
{
    QStringList out;
    for (const Attribute &a : m_attributes) out << a.first;
    return out;
}

bool HtmlNode::hasAttribute(QStringView name) const
{
    return attribute(name).has_value();
}

std::optional<QString> HtmlNode::attribute(QStringView name) const
{
    for (const Attribute &a : m_attributes)
        if (a.first == name) return a.second;
    return std::nullopt;
}

QString HtmlNode::attributeOr(QStringView name, const QString &fallback) const
{
    return attribute(name).value_or(fallback);
}

void HtmlNode::setAttribute(const QString &name, const QString &value)
{
    for (Attribute &a : m_attributes) {
        if (a.first == name) {
            a.second = value;
            return;
        }
    }
    m_attributes.append({name, value});
}

bool HtmlNode::removeAttribute(QStringView name)
{
    for (qsizetype i = 0; i < m_attributes.size(); ++i) {
        if (m_attributes.at(i).first == name) {
            m_attributes.removeAt(i);
            return true;
        }
    }
    return false;
}

QString HtmlNode::textContent() const
{
    if (m_kind == Kind::text) return m_data;
    QString out;
    std::vector<const HtmlNode *> stack;
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) stack.push_back(it->get());
    while (!stack.empty()) {
        const HtmlNode *node = stack.back();
        stack.pop_back();
        if (node->m_kind == Kind::text) out += node->m_data;
        for (auto it = node->m_children.rbegin(); it != node->m_children.rend(); ++it) stack.push_back(it->get());
    }
    return out;
}

QList<HtmlNode *> HtmlNode::select(QStringView selectors) const
{
    const QList<HtmlSimpleSelector> parsed = parseHtmlSelectors(selectors);
    QList<HtmlNode *> out;
    std::vector<HtmlNode *> stack;
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) stack.push_back(it->get());
    while (!stack.empty()) {
        HtmlNode *node = stack.back();
        stack.pop_back();
        if (node->isElement() && std::any_of(parsed.begin(), parsed.end(), [&](const HtmlSimpleSelector &s) { return s.matches(*node); }))
            out.append(node);
        for (auto it = node->m_children.rbegin(); it != node->m_children.rend(); ++it) stack.push_back(it->get());
    }
    return out;
}

HtmlNode *HtmlNode::selectFirst(QStringView selectors) const
{
    const QList<HtmlSimpleSelector> parsed = parseHtmlSelectors(selectors);
    std::vector<HtmlNode *> stack;
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) stack.push_back(it->get());
    while (!stack.empty()) {
        HtmlNode *node = stack.back();
        stack.pop_back();
        if (node->isElement() && std::any_of(parsed.begin(), parsed.end(), [&](const HtmlSimpleSelector &s) { return s.matches(*node); }))
            return node;
        for (auto it = node->m_children.rbegin(); it != node->m_children.rend(); ++it) stack.push_back(it->get());
    }
    return nullptr;
}

void HtmlNode::appendChild(std::unique_ptr<HtmlNode> child)
{
    child->m_parent = this;
    m_children.push_back(std::move(child));
}

HtmlNode *HtmlNode::documentRoot()
{
    HtmlNode *node = this;
    while (node->m_parent) node = node->m_parent;
    return node;
}

std::unique_ptr<HtmlNode> HtmlNode::detach()
{
    HtmlNode *parent = m_parent;
    if (!parent) return nullptr;
    auto &siblings = parent->m_children;
    for (auto it = siblings.begin(); it != siblings.end(); ++it) {
        if (it->get() != this) continue;
        std::unique_ptr<HtmlNode> self = std::move(*it);
        siblings.erase(it);
        m_parent = nullptr;
        return self;
    }
    return nullptr;
}

void HtmlNode::remove()
{
    HtmlNode *root = documentRoot();
    std::unique_ptr<HtmlNode> self = detach();
    if (!self) return;
    // Kept until the document goes: a selection made earlier may still point inside.
    root->m_detached.push_back(std::move(self));
}

HtmlNode *HtmlNode::replaceWith(std::unique_ptr<HtmlNode> other)
{
    HtmlNode *parent = m_parent;
    if (!parent || !other) return nullptr;
    HtmlNode *root = documentRoot();
    auto &siblings = parent->m_children;
    for (auto &slot : siblings) {
        if (slot.get() != this) continue;
        std::unique_ptr<HtmlNode> self = std::move(slot);
        other->m_parent = parent;
        HtmlNode *placed = other.get();
        slot = std::move(other);
        m_parent = nullptr;
        root->m_detached.push_back(std::move(self));
        return placed;
    }
    return nullptr;
}

// ---- document ----------------------------------------------------------------------------------

HtmlDocument::HtmlDocument() : m_root(new HtmlNode(HtmlNode::Kind::root)) {}
HtmlDocument::HtmlDocument(HtmlDocument &&) noexcept = default;
HtmlDocument &HtmlDocument::operator=(HtmlDocument &&) noexcept = default;
HtmlDocument::~HtmlDocument() = default;

bool HtmlDocument::withinLimits(QStringView html)
{
    // UTF-8 is at most 3 bytes per UTF-16 unit: only texts near the limit are measured.
    if (html.size() * 3 > kMaxBytes && html.toUtf8().size() > kMaxBytes) return false;
    const HtmlScanEstimate scan = estimate(html, kMaxDepth);
    return scan.depth <= kMaxDepth && scan.work <= kMaxWork;
}

QString HtmlDocument::stripTags(QStringView html)
{
    static const QSet<QString> breaks{QStringLiteral("br"), QStringLiteral("p"),   QStringLiteral("div"),
                                      QStringLiteral("li"), QStringLiteral("tr"),  QStringLiteral("h1"),
                                      QStringLiteral("h2"), QStringLiteral("h3"),  QStringLiteral("h4"),
                                      QStringLiteral("h5"), QStringLiteral("h6"),  QStringLiteral("blockquote"),
                                      QStringLiteral("pre"), QStringLiteral("table"), QStringLiteral("section"),
                                      QStringLiteral("article"), QStringLiteral("hr"), QStringLiteral("ul"),
                                      QStringLiteral("ol")};
    static const QHash<QString, QString> entities{{QStringLiteral("amp"), QStringLiteral("&")},
                                                  {QStringLiteral("lt"), QStringLiteral("<")},
                                                  {QStringLiteral("gt"), QStringLiteral(">")},
                                                  {QStringLiteral("quot"), QStringLiteral("\"")},
                                                  {QStringLiteral("apos"), QStringLiteral("'")},
                                                  {QStringLiteral("nbsp"), QString(QChar(0x00A0))}};
    QString out;
    out.reserve(html.size() / 2);
    const qsizetype n = html.size();
    qsizetype i = 0;
    auto isAlpha = [](QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
    while (i < n) {
        const QChar c = html[i];
        if (c == u'&') {
            const qsizetype semi = html.indexOf(u';', i + 1);
            if (semi > i + 1 && semi - i <= 10) {
                const QStringView name = html.mid(i + 1, semi - i - 1);
                if (name.startsWith(u'#')) {
                    bool ok = false;
                    const uint code = name.startsWith(u"#x") || name.startsWith(u"#X") ? name.mid(2).toUInt(&ok, 16)
                                                                                        : name.mid(1).toUInt(&ok, 10);
                    if (ok && code > 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF)) {
                        const char32_t cp = code;
                        out += QString::fromUcs4(&cp, 1);
                        i = semi + 1;
                        continue;
                    }
                } else if (const auto it = entities.constFind(name.toString()); it != entities.constEnd()) {
                    out += *it;
                    i = semi + 1;
                    continue;
                }
            }
            out += c;
            ++i;
            continue;
        }
        if (c != u'<' || i + 1 >= n) {
            out += c;
            ++i;
            continue;
        }
        const QChar next = html[i + 1];
        if (next == u'!' || next == u'?') {
            const bool comment = html.mid(i, 4) == u"<!--";
            const qsizetype end = comment ? html.indexOf(u"-->", i + 4) : html.indexOf(u'>', i + 2);
            i = end < 0 ? n : end + (comment ? 3 : 1);
            continue;
        }
        const bool closing = next == u'/';
        qsizetype p = i + (closing ? 2 : 1);
        if (p >= n || !isAlpha(html[p])) {
            out += c;
            ++i;
            continue;
        }
        const qsizetype nameStart = p;
        while (p < n && !html[p].isSpace() && html[p] != u'>' && html[p] != u'/') ++p;
        const QString name = html.mid(nameStart, p - nameStart).toString().toLower();
        QChar quote;
        while (p < n) {
            const QChar ch = html[p];
            if (!quote.isNull()) {
                if (ch == quote) quote = QChar();
            } else if (ch == u'"' || ch == u'\'') {
                quote = ch;
            } else if (ch == u'>') {
                break;
            }
            ++p;
        }
        i = p < n ? p + 1 : n;
        if (breaks.contains(name)) out += u'\n';
        if (!closing && htmlIsRawTextForScan(name)) {
            // Scripts, styles and the like leave nothing behind.
            const qsizetype close = html.indexOf(QStringLiteral("</") + name, i, Qt::CaseInsensitive);
            if (close < 0) break;
            const qsizetype end = html.indexOf(u'>', close);
            i = end < 0 ? n : end + 1;
        }
    }
    return out;
}

HtmlDocument HtmlDocument::parseFragment(QStringView html)
{
    if (!withinLimits(html)) throw HtmlParseLimitError("html over the parser's limits");
    const QByteArray utf8 = html.toUtf8();
    GumboOptions options = kGumboDefaultOptions;
    options.fragment_context = GUMBO_TAG_DIV;
    options.fragment_namespace = GUMBO_NAMESPACE_HTML;
    options.max_errors = 0;
    GumboOutput *output = gumbo_parse_with_options(&options, utf8.constData(), size_t(utf8.size()));
    HtmlDocument doc;
    if (!output) return doc;
    struct Frame {
        const GumboNode *source;
        HtmlNode *into;
    };
    std::vector<Frame> stack;
    const GumboNode *holder = output->root;
    if (holder && (holder->type == GUMBO_NODE_ELEMENT || holder->type == GUMBO_NODE_TEMPLATE)) {
        const GumboVector &kids = holder->v.element.children;
        for (unsigned k = kids.length; k > 0; --k) stack.push_back({static_cast<const GumboNode *>(kids.data[k - 1]), doc.root()});
    }
    // Children are pushed in reverse so that they are appended in their order.
    while (!stack.empty()) {
        const Frame frame = stack.back();
        stack.pop_back();
        const GumboNode *node = frame.source;
        switch (node->type) {
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_CDATA:
        case GUMBO_NODE_WHITESPACE:
            frame.into->appendChild(HtmlNode::createText(QString::fromUtf8(node->v.text.text)));
            break;
        case GUMBO_NODE_COMMENT: {
            std::unique_ptr<HtmlNode> comment(new HtmlNode(HtmlNode::Kind::comment));
            comment->m_data = QString::fromUtf8(node->v.text.text);
            frame.into->appendChild(std::move(comment));
            break;
        }
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE: {
            const GumboElement &element = node->v.element;
            QList<HtmlNode::Attribute> attributes;
            attributes.reserve(qsizetype(element.attributes.length));
            for (unsigned a = 0; a < element.attributes.length; ++a) {
                const auto *attr = static_cast<const GumboAttribute *>(element.attributes.data[a]);
                attributes.append({QString::fromUtf8(attr->name), QString::fromUtf8(attr->value)});
            }
            std::unique_ptr<HtmlNode> copy = HtmlNode::createElement(htmlGumboElementName(element), std::move(attributes));
            HtmlNode *placed = copy.get();
            frame.into->appendChild(std::move(copy));
            for (unsigned k = element.children.length; k > 0; --k)
                stack.push_back({static_cast<const GumboNode *>(element.children.data[k - 1]), placed});
            break;
        }
        case GUMBO_NODE_DOCUMENT:
            break;
        }
    }
    gumbo_destroy_output(&options, output);
    return doc;
}

QString HtmlDocument::escape(QStringView text, bool attribute)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&': out += QStringLiteral("&amp;"); break;
        case 0x00A0: out += QStringLiteral("&nbsp;"); break;
        case u'"':
            if (attribute) out += QStringLiteral("&quot;");
            else out += c;
            break;
        case u'<': out += QStringLiteral("&lt;"); break;
        case u'>': out += QStringLiteral("&gt;"); break;
        default: out += c;
        }
    }
    return out;
}

QString HtmlDocument::serialize() const
{
    return serialize(*m_root);
}

QString HtmlDocument::serialize(const HtmlNode &node)
{
    QString out;
    // (node, closing): a node is visited once to open it and, for elements with an end
    // tag, once more to close it.
    std::vector<std::pair<const HtmlNode *, bool>> stack;
    auto pushChildren = [&](const HtmlNode *parent) {
        for (auto it = parent->children().rbegin(); it != parent->children().rend(); ++it) stack.push_back({it->get(), false});
    };
    pushChildren(&node);
    while (!stack.empty()) {
        const auto [current, closing] = stack.back();
        stack.pop_back();
        if (closing) {
            out += QStringLiteral("</") + current->localName() + QLatin1Char('>');
            continue;
        }
        switch (current->kind()) {
        case HtmlNode::Kind::text: {
            const HtmlNode *parent = current->parent();
            if (parent && parent->isElement() && htmlIsRawTextElement(parent->localName())) out += current->data();
            else out += escape(current->data(), false);
            break;
        }
        case HtmlNode::Kind::comment:
            out += QStringLiteral("<!--") + current->data() + QStringLiteral("-->");
            break;
        case HtmlNode::Kind::element: {
            out += QLatin1Char('<') + current->localName();
            for (const HtmlNode::Attribute &a : current->attributes())
                out += QLatin1Char(' ') + a.first + QStringLiteral("=\"") + escape(a.second, true) + QLatin1Char('"');
            out += QLatin1Char('>');
            if (htmlIsVoidElement(current->localName())) break;
            const QString &name = current->localName();
            if ((name == u"pre" || name == u"textarea" || name == u"listing") && !current->children().empty()
                && current->children().front()->isText() && current->children().front()->data().startsWith(u'\n'))
                out += QLatin1Char('\n'); // the parser drops one leading line feed
            stack.push_back({current, true});
            pushChildren(current);
            break;
        }
        case HtmlNode::Kind::root:
            pushChildren(current);
            break;
        }
    }
    return out;
}
