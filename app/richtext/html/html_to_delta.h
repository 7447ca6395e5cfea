#pragma once

// HTML to the rich-text document model: one rule per element (callers replace single
// rules and may wrap the default one), a list of elements to skip with everything
// inside them, and the document's closing line break. The attributes are the model's
// own vocabulary: lines end in "\n" carrying "header", "list" + "indent", "blockquote",
// "code-block" and "align"; runs carry "bold", "italic", "underline", "strike",
// "script", "code" and "link"; an image is the embed {"image": src}.
//
// White space is collapsed as a browser shows it (runs of spaces, tabs and line feeds
// are one space, none at a line's start or end) except inside `pre`.

#include "richtext/delta.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>

class HtmlNode;

class HtmlToDelta {
public:
    using Ops = QList<DeltaOp>;

    // What an element inherits from the elements around it.
    struct Context {
        DeltaAttributes inlineAttributes; // from b, i, a … around it
        DeltaAttributes lineAttributes;   // from blockquote, list items … around it
        int listDepth = 0;                // lists around it
        int depth = 0;                    // elements around it
    };

    // An element's conversion: the operations it gives, in order. A block element's
    // operations end with its line break (a separate "\n" operation).
    using Rule = std::function<Ops(const HtmlToDelta &converter, const HtmlNode &element, const Context &context)>;

    // Deeper elements are read as their text only.
    static constexpr int kMaxDepth = 256;

    HtmlToDelta();

    // Replaces the conversion of the elements named `localName`.
    void setRule(const QString &localName, Rule rule);
    // The conversion used now for `localName` (the default one unless replaced).
    Rule rule(const QString &localName) const;
    // Elements converted to nothing, with all their content (script, style and the other
    // non-content elements are always skipped).
    void setSkipTags(const QStringList &localNames);

    // Parses `html` (HtmlDocument::parseFragment: throws HtmlParseLimitError over its
    // limits) and converts it.
    Delta convert(QStringView html) const;
    // Converts the children of `root`, then adds the document's closing line break.
    Delta convertChildren(const HtmlNode &root) const;

    // For rules: one node in `context` (text, or an element through its rule).
    Ops convertNode(const HtmlNode &node, const Context &context) const;
    // The children of a block as lines: inline runs become lines ending in "\n" with
    // `lineAttributes`; block children give their own lines. With `emptyLine`, a block
    // without content still gives one empty line.
    Ops convertBlock(const HtmlNode &element, const Context &context, const DeltaAttributes &lineAttributes,
                     bool emptyLine) const;
    // The children of an inline element with `added` on top of the inherited runs.
    Ops convertInline(const HtmlNode &element, const Context &context, const DeltaAttributes &added) const;
    // Whether the element starts its own line.
    static bool isBlockElement(QStringView localName);
    // `lineAttributes` of the context with `key` set; a header, list, quote or code block
    // replaces any other of these four.
    static DeltaAttributes withLineKey(const DeltaAttributes &lineAttributes, const QString &key, core::Json value);
    // The element's alignment ("align", else the style's "text-align"), or empty.
    static QString alignmentOf(const HtmlNode &element);
    // The value of one declaration of a style attribute, or none.
    static std::optional<QString> styleValue(const QString &style, QStringView property);

private:
    QHash<QString, Rule> m_rules;
    QSet<QString> m_skip;
};
