/*
 * Turns each embed value in an article into a block height, a copy text and a widget. The trimmed
 * value is first looked up in the embed table by embedFromValue, and blockFor then picks the block
 * kind. Both size and createWidget go through these two steps, so the room laid out matches the
 * widget placed in it. Picture heights follow sizes that arrive later through the shared
 * m_pictureSizes map, while table and card heights are measured once and kept.
 */
#include "pages/learning/article/learning_article_embed_builder.h"

#include "pages/learning/article/learning_article_image_layout.h"
#include "pages/learning/article/learning_article_embed_blocks.h"
#include "utils/theme_util.h"

#include <QPointer>

namespace {

QString attributeText(const DeltaAttributes &attributes, QStringView key)
{
    const core::Json *value = attributes.value(key);
    return value ? delta_text::stringOf(*value) : QString();
}

// The alignment comes from the line that holds the picture, the sizes from the picture's own
// style, so two attribute sets are read.
LearningArticleImageLayout layoutOf(const RichTextEmbedContext &context)
{
    return LearningArticleImageLayout::fromDeltaStyle(attributeText(context.lineAttributes, u"align"),
                                                      attributeText(context.attributes, u"style"));
}

} // namespace

// A null table is replaced by an empty one, so later code can use m_embeds without a null test;
// every value then reads as a picture address.
LearningArticleEmbedBuilder::LearningArticleEmbedBuilder(std::shared_ptr<const QList<LearningArticleEmbedData>> embeds,
                                                         bool compact, std::function<void(const QString &)> onImageTap,
                                                         LearningArticleVideoBuilder video)
    : m_embeds(embeds ? std::move(embeds) : std::make_shared<const QList<LearningArticleEmbedData>>()),
      m_compact(compact), m_onImageTap(std::move(onImageTap)), m_video(std::move(video))
{
}

std::optional<LearningArticleEmbedData> LearningArticleEmbedBuilder::embedFromValue(const QString &value) const
{
    const QString scheme = QString::fromLatin1(kLearningEmbedScheme);
    if (!value.startsWith(scheme)) return std::nullopt;
    bool ok = false;
    const qlonglong index = value.mid(scheme.size()).toLongLong(&ok, 10);
    if (!ok || index < 0 || index >= m_embeds->size()) return std::nullopt;
    return m_embeds->at(qsizetype(index));
}

// Null is the one case that yields Block::image, which lets callers dereference their entry in the
// other cases. A table without rows has nothing to lay out and falls back to a card. Media becomes
// a video block only if all three player functions are set and the player takes it.
LearningArticleEmbedBuilder::Block LearningArticleEmbedBuilder::blockFor(const LearningArticleEmbedData *entry) const
{
    if (!entry) return Block::image;
    if (entry->kind == LearningArticleEmbedKind::table) return entry->rows.isEmpty() ? Block::card : Block::table;
    if (m_video && m_video.supports(*entry)) return Block::video;
    return Block::card;
}

QSizeF LearningArticleEmbedBuilder::size(const RichTextEmbedContext &context, double lineWidth) const
{
    const QString value = context.embed.valueText().trimmed();
    const auto entry = embedFromValue(value);
    switch (blockFor(entry ? &*entry : nullptr)) {
    case Block::image:
        // Until the picture has reported its size, the map yields an invalid QSize for this
        // address, so the height is first computed without real dimensions.
        return {lineWidth, LearningArticleImageBlock::blockHeight(layoutOf(context), m_compact,
                                                                   m_pictureSizes->value(value), lineWidth)};
    case Block::table: return {lineWidth, fixedBlockHeight(value, *entry, Block::table)};
    // Not cached, because the player's height depends on the column width.
    case Block::video: return {lineWidth, m_video.height(lineWidth, m_compact)};
    case Block::card: return {lineWidth, fixedBlockHeight(value, *entry, Block::card)};
    }
    return {lineWidth, 0};
}

// The cache is keyed by marker alone. That holds because the table is const and m_compact is set
// only in the constructor, so one marker keeps one height for the life of this builder.
double LearningArticleEmbedBuilder::fixedBlockHeight(const QString &value, const LearningArticleEmbedData &entry,
                                                     Block block) const
{
    if (const auto known = m_fixedHeights.constFind(value); known != m_fixedHeights.cend()) return *known;
    const double height = block == Block::table ? LearningArticleTableBlock::blockHeight(entry, m_compact)
                                                : LearningArticleMediaCard::blockHeight(m_compact);
    m_fixedHeights.insert(value, height);
    return height;
}

void LearningArticleEmbedBuilder::paint(QPainter &, const QRectF &, const RichTextEmbedContext &) const
{
    // Every block is a widget laid over its rectangle.
}

QString LearningArticleEmbedBuilder::copyText(const RichTextEmbedContext &context) const
{
    const auto entry = embedFromValue(context.embed.valueText().trimmed());
    return entry ? QLatin1Char('[') + entry->title + QLatin1Char(']') : QStringLiteral("[图片]");
}

QWidget *LearningArticleEmbedBuilder::createWidget(const RichTextEmbedContext &context, QWidget *parent)
{
    const QString value = context.embed.valueText().trimmed();
    const auto entry = embedFromValue(value);
    switch (blockFor(entry ? &*entry : nullptr)) {
    case Block::image: {
        LearningArticleImageBlock::Params params;
        params.url = value;
        params.layout = layoutOf(context);
        params.compact = m_compact;
        params.pictureSize = m_pictureSizes->value(value);
        params.onPreview = m_onImageTap;
        // The callback may outlive this builder; a weak pointer lets it notice that and do
        // nothing, instead of keeping the map alive.
        std::weak_ptr<QHash<QString, QSize>> sizes = m_pictureSizes;
        const std::function<void()> update = context.update;
        params.onPictureSize = [sizes, value, update](QSize size) {
            auto known = sizes.lock();
            // An unchanged size stops here, so a block that reports the same size again does not
            // cause another update.
            if (!known || known->value(value) == size) return;
            // Stored before the update, so that a size call it leads to already reads the new
            // dimensions.
            known->insert(value, size);
            if (update) update();
        };
        return new LearningArticleImageBlock(std::move(params), parent);
    }
    case Block::table: return new LearningArticleTableBlock(*entry, m_compact, parent);
    case Block::video: return m_video.build(*entry, m_compact, parent);
    case Block::card:
        // Only a table without rows gets here; it is shown under a fixed label with no address.
        if (entry->kind == LearningArticleEmbedKind::table)
            return new LearningArticleMediaCard(LearningArticleEmbedKind::table, QStringLiteral("表格"), QString(),
                                                m_compact, parent);
        return new LearningArticleMediaCard(entry->kind, entry->title, entry->url, m_compact, parent);
    }
    return nullptr;
}
