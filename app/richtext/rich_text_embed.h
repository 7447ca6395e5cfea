#pragma once

// Embeds in a rich-text document (QTextObjectInterface): one builder per embed type
// ("image"), chosen by its key. A builder gives the size for the line width (before any
// picture has loaded: the memo images at their stored size), paints, answers clicks, gives
// the copy text (U+FFFC unless it says otherwise) and may put a widget of its own over the
// embed's rectangle (a video player, a table). Sizes are held to the line width and 4,096 px
// high. An embed type without a builder, or a builder's unknown value, is drawn plainly.

#include "richtext/delta.h"

#include <QPainter>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTextCursor>

#include <functional>
#include <memory>

class QWidget;

// What a builder is told about one embed.
struct RichTextEmbedContext {
    DeltaEmbed embed;
    DeltaAttributes attributes; // the embed's own (an image's "style")
    DeltaAttributes lineAttributes; // of the line that holds it ("align")
    int position = 0; // its offset in the document
    bool blockEmbed = false; // alone on its line
    bool readOnly = false;
    // Lays out the embed's line again (after its picture arrived); only that line.
    std::function<void()> update;
};

class RichTextEmbedBuilder {
public:
    virtual ~RichTextEmbedBuilder() = default;

    // The embed type this builder draws ("image").
    virtual QString key() const = 0;
    // The size for a line `lineWidth` wide; held to the line width and 4,096 px high.
    virtual QSizeF size(const RichTextEmbedContext &context, double lineWidth) const = 0;
    virtual void paint(QPainter &painter, const QRectF &rect, const RichTextEmbedContext &context) const = 0;
    // A click at `pos` inside the embed; true when the builder took it.
    virtual bool click(const RichTextEmbedContext &context, QPointF pos)
    {
        Q_UNUSED(context);
        Q_UNUSED(pos);
        return false;
    }
    // The embed in copied plain text.
    virtual QString copyText(const RichTextEmbedContext &context) const
    {
        Q_UNUSED(context);
        return QString(QChar(Delta::kEmbedChar));
    }
    // A widget laid over the embed's rectangle, owned by `parent`; none by default.
    virtual QWidget *createWidget(const RichTextEmbedContext &context, QWidget *parent)
    {
        Q_UNUSED(context);
        Q_UNUSED(parent);
        return nullptr;
    }
};

using RichTextEmbedBuilders = QList<std::shared_ptr<RichTextEmbedBuilder>>;

namespace richtext_embed {
constexpr double kMaxHeight = 4096;
// The plain look of an embed no builder draws: a framed box with the type name.
QSizeF plainSize(const DeltaEmbed &embed, double lineWidth);
void paintPlain(QPainter &painter, const QRectF &rect, const DeltaEmbed &embed);
} // namespace richtext_embed
