#pragma once

// An HTML fragment as a mutable tree of our own, parsed by gumbo in the context of a
// `div` (the way a browser parses innerHTML). Outside text is hostile: a text over 4 MiB,
// nested deeper than 512 levels or making the parser search its open elements more than
// kMaxWork steps (estimated by a linear pre-scan) is never handed to the parser
// (HtmlParseLimitError); such text can still be read through stripTags.
// Every walk over the tree is iterative, so deep trees cost no stack.
//
//   HtmlDocument doc = HtmlDocument::parseFragment(html);
//   for (HtmlNode *img : doc.root()->select(u"img, [data-w-e-type=\"video\"]")) ...
//   QString out = doc.serialize();

#include <QList>
#include <QPair>
#include <QString>
#include <QStringView>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

// The text was not parsed: too large or too deeply nested.
class HtmlParseLimitError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class HtmlNode {
public:
    enum class Kind { root, element, text, comment };
    using Attribute = QPair<QString, QString>;

    ~HtmlNode();
    HtmlNode(const HtmlNode &) = delete;
    HtmlNode &operator=(const HtmlNode &) = delete;

    static std::unique_ptr<HtmlNode> createElement(const QString &localName, QList<Attribute> attributes = {});
    static std::unique_ptr<HtmlNode> createText(const QString &text);

    Kind kind() const { return m_kind; }
    bool isElement() const { return m_kind == Kind::element; }
    bool isText() const { return m_kind == Kind::text; }
    // Lower case for HTML elements; empty for other kinds.
    const QString &localName() const { return m_name; }
    // The data of a text or comment node.
    const QString &data() const { return m_data; }
    void setData(const QString &data) { m_data = data; }

    HtmlNode *parent() const { return m_parent; }
    const std::vector<std::unique_ptr<HtmlNode>> &children() const { return m_children; }
    QList<HtmlNode *> childElements() const;

    const QList<Attribute> &attributes() const { return m_attributes; }
    QStringList attributeNames() const;
    bool hasAttribute(QStringView name) const;
    // The value, or none when the element has no such attribute (names are lower case).
    std::optional<QString> attribute(QStringView name) const;
    QString attributeOr(QStringView name, const QString &fallback = {}) const;
    void setAttribute(const QString &name, const QString &value);
    bool removeAttribute(QStringView name);

    // All descendant text joined in document order, nothing added between elements.
    QString textContent() const;

    // The descendants matched by a selector list ("video, audio", "*", "div[a=\"b\"]",
    // "[title]"), in document order. Unknown syntax matches nothing.
    QList<HtmlNode *> select(QStringView selectors) const;
    // The first such descendant, or null.
    HtmlNode *selectFirst(QStringView selectors) const;

    void appendChild(std::unique_ptr<HtmlNode> child);
    // Takes this node out of its parent; it stays alive (with its own subtree) until
    // the document goes, so pointers from an earlier selection stay valid.
    void remove();
    // Puts `other` in this node's place; this node is kept alive as by remove().
    HtmlNode *replaceWith(std::unique_ptr<HtmlNode> other);

private:
    friend class HtmlDocument;
    explicit HtmlNode(Kind kind) : m_kind(kind) {}
    std::unique_ptr<HtmlNode> detach();
    HtmlNode *documentRoot();

    Kind m_kind;
    QString m_name;
    QString m_data;
    QList<Attribute> m_attributes;
    HtmlNode *m_parent = nullptr;
    std::vector<std::unique_ptr<HtmlNode>> m_children;
    // On the topmost node: the subtrees taken out below it.
    std::vector<std::unique_ptr<HtmlNode>> m_detached;
};

// What the pre-scan makes of a text: the deepest nesting it expects and the steps the
// parser's searches of its open elements would take.
struct HtmlScanEstimate {
    int depth = 0;
    qint64 work = 0;
};

class HtmlDocument {
public:
    static constexpr int kMaxDepth = 512;
    static constexpr qsizetype kMaxBytes = 4 * 1024 * 1024;
    // Steps of the parser's searches over its open elements (about one per open element
    // for each tag): a flat article of 4 MiB takes about a million; two and a half million
    // keep the parser of a shallow text that searches deep under some 50 ms.
    static constexpr qint64 kMaxWork = 2'500'000;

    HtmlDocument();
    HtmlDocument(HtmlDocument &&) noexcept;
    HtmlDocument &operator=(HtmlDocument &&) noexcept;
    ~HtmlDocument();

    // Parses `html` as the content of a `div`. Throws HtmlParseLimitError over the limits.
    static HtmlDocument parseFragment(QStringView html);
    // Whether parseFragment would take the text: within 4 MiB (UTF-8), 512 levels and
    // kMaxWork steps, so it parses in a bounded time on any thread.
    static bool withinLimits(QStringView html);
    // The pre-scan: a model of the parser's open elements (its implied closes stop where
    // the parser's scopes do, its formatting elements are opened again as the parser
    // does), never below the parser's own depth; it stops once the depth passes
    // `stopAbove` or the work kMaxWork.
    static HtmlScanEstimate estimate(QStringView html, int stopAbove = kMaxDepth);
    static int estimateDepth(QStringView html, int stopAbove = kMaxDepth);
    // The text of `html` without tags, comments, and the content of script, style and
    // the other raw-text elements; the common entities decoded; a line break for every
    // block boundary and `br`. Linear, never parses.
    static QString stripTags(QStringView html);

    // The fragment's holder: its children are the fragment's top-level nodes.
    HtmlNode *root() const { return m_root.get(); }

    // The HTML5 serialisation of the fragment.
    QString serialize() const;
    static QString serialize(const HtmlNode &node);
    // Text escaped as the serialiser does (& < > U+00A0, and " in attributes).
    static QString escape(QStringView text, bool attribute);

private:
    std::unique_ptr<HtmlNode> m_root;
};
