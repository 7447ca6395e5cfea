#pragma once

// The bridge between a delta and a QTextDocument, both ways. Every line of the delta is one
// block; every text run keeps its ordered attributes in a user property of its character
// format, every line its attributes in a user property of its block format, every embed its
// type and value in a third one. The looks (fonts, colours, margins, line heights) come from
// the style set and are laid on beside them, so reading a document back answers exactly the
// delta it was built from. Delta offsets are document positions.
//
// Reading back goes line by line: each block keeps its operations in its user data until
// its text or formats change (`invalidate` from the document's contentsChange), so after a
// keystroke only the touched line is read again.

#include "richtext/delta.h"
#include "richtext/rich_text_embed.h"
#include "richtext/rich_text_style_set.h"

#include <QMarginsF>
#include <QObject>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextObjectInterface>

// The document the controllers build: it never loads a resource (a file or an address
// that pasted or dropped markup names).
class RichTextTextDocument : public QTextDocument {
public:
    using QTextDocument::QTextDocument;

protected:
    QVariant loadResource(int type, const QUrl &name) override
    {
        Q_UNUSED(type);
        Q_UNUSED(name);
        return QVariant();
    }
};

namespace richtext_doc {

// Format properties.
constexpr int kInlineAttributes = QTextFormat::UserProperty + 0x5201; // DeltaAttributes
constexpr int kEmbed = QTextFormat::UserProperty + 0x5202; // DeltaEmbed
constexpr int kLineAttributes = QTextFormat::UserProperty + 0x5203; // DeltaAttributes
constexpr int kEmbedObjectType = QTextFormat::UserObject + 0x52;

DeltaAttributes inlineAttributes(const QTextCharFormat &format);
std::optional<DeltaEmbed> embedOf(const QTextCharFormat &format);
DeltaAttributes lineAttributes(const QTextBlockFormat &format);
DeltaAttributes lineAttributes(const QTextBlock &block);

// The looks of a run, a line and a line's own character format.
QTextCharFormat charFormat(const DeltaAttributes &attributes, const DeltaAttributes &line, const RichTextStyleSet &styles,
                           const DeltaEmbed *embed = nullptr);
QTextBlockFormat blockFormat(const DeltaAttributes &line, const RichTextStyleSet &styles);
RichTextTextStyle lineTextStyle(const DeltaAttributes &line, const RichTextStyleSet &styles);

// Fills an empty document (no layout attached yet, undo off meanwhile) with the delta.
void build(QTextDocument *document, const Delta &delta, const RichTextStyleSet &styles);
// Inserts operations at the cursor, with the delta's line rule: a "\n" ends the line it
// falls in with its own attributes, the rest of that line keeps the old ones.
void insertOps(QTextCursor &cursor, const QList<DeltaOp> &ops, const RichTextStyleSet &styles);
// Lays the looks of the block's line attributes on its block format and on all its runs
// (after its line attributes changed).
void relookBlock(QTextDocument *document, const QTextBlock &block, const RichTextStyleSet &styles);
// Sets the line attributes of a block and relooks it.
void setLineAttributes(QTextDocument *document, const QTextBlock &block, const DeltaAttributes &line,
                       const RichTextStyleSet &styles);

// The whole document as a delta (lines read from their cache where it is valid).
Delta toDelta(const QTextDocument *document);
// Keeps the document's whole delta between reads, so that a read after an edit rebuilds
// only the edited lines. Only for a document whose every change reaches invalidate()
// (the controller's, through contentsChange).
void keepDeltaCache(QTextDocument *document);
// [from, to) as a delta fragment (the clipboard); no "\n" is added.
Delta slice(const QTextDocument *document, int from, int to);
// Drops the cached operations of the blocks that [from, from + length] touches.
void invalidate(const QTextDocument *document, int from, int length);

// The document text with U+FFFC per embed and "\n" per line end (the delta's plain text).
QString plainText(const QTextDocument *document);

} // namespace richtext_doc

// Draws a document's embeds through the builders; one per document layout.
class RichTextObjectHandler : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    explicit RichTextObjectHandler(QObject *parent = nullptr) : QObject(parent) {}

    void setBuilders(RichTextEmbedBuilders builders) { m_builders = std::move(builders); }
    const RichTextEmbedBuilders &builders() const { return m_builders; }
    std::shared_ptr<RichTextEmbedBuilder> builderFor(const QString &type) const;
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }

    // The context of the embed at `position` (none when there is no embed there).
    std::optional<RichTextEmbedContext> context(QTextDocument *document, int position) const;
    // The width a line of `block` has for its content.
    static double lineWidth(QTextDocument *document, const QTextBlock &block);

    QSizeF intrinsicSize(QTextDocument *doc, int posInDocument, const QTextFormat &format) override;
    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *doc, int posInDocument,
                    const QTextFormat &format) override;

    // Installs the handler on the document's layout (creating the layout).
    static RichTextObjectHandler *install(QTextDocument *document, RichTextEmbedBuilders builders, bool readOnly);
    static RichTextObjectHandler *of(const QTextDocument *document);

private:
    RichTextEmbedBuilders m_builders;
    bool m_readOnly = false;
};
