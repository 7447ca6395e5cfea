#pragma once

// Draws an article's pictures and embed markers in the article view. A marker
// ("vrek-learning-embed://N") names entry N of the prepared document's embed table: a
// table, a video the in-app player can play (when one is given), or a card that opens the
// media outside; any other value is a picture address. Copied text holds "[title]" for a
// marker and "[图片]" for a picture.

#include "pages/learning/article/learning_article_html_parser.h"
#include "richtext/rich_text_embed.h"

#include <QHash>
#include <QSize>

#include <functional>
#include <memory>
#include <optional>

// The in-app player of a video embed. The article views hand in the video player's
// (buildLearningArticleVideoPlayer); without one, videos show the media card.
struct LearningArticleVideoBuilder {
    std::function<QWidget *(const LearningArticleEmbedData &embed, bool compact, QWidget *parent)> build;
    // The player block's height in a column `width` wide.
    std::function<double(double width, bool compact)> height;
    // Whether the player takes this embed.
    std::function<bool(const LearningArticleEmbedData &embed)> supports;

    explicit operator bool() const { return build && height && supports; }
};

class LearningArticleEmbedBuilder : public RichTextEmbedBuilder {
public:
    LearningArticleEmbedBuilder(std::shared_ptr<const QList<LearningArticleEmbedData>> embeds, bool compact,
                                std::function<void(const QString &url)> onImageTap, LearningArticleVideoBuilder video);

    QString key() const override { return QStringLiteral("image"); }
    QSizeF size(const RichTextEmbedContext &context, double lineWidth) const override;
    void paint(QPainter &painter, const QRectF &rect, const RichTextEmbedContext &context) const override;
    QString copyText(const RichTextEmbedContext &context) const override;
    QWidget *createWidget(const RichTextEmbedContext &context, QWidget *parent) override;

    // The entry a value names, when it names one in range.
    std::optional<LearningArticleEmbedData> embedFromValue(const QString &value) const;

    enum class Block { image, table, video, card };
    Block blockFor(const LearningArticleEmbedData *entry) const;

private:
    std::shared_ptr<const QList<LearningArticleEmbedData>> m_embeds;
    bool m_compact;
    std::function<void(const QString &)> m_onImageTap;
    LearningArticleVideoBuilder m_video;
    // The height of a table or card block, which does not depend on the column width.
    double fixedBlockHeight(const QString &value, const LearningArticleEmbedData &entry, Block block) const;

    // Sizes of the pictures that have arrived, by address (the block follows them).
    std::shared_ptr<QHash<QString, QSize>> m_pictureSizes = std::make_shared<QHash<QString, QSize>>();
    // Measured table and card heights by marker: the view asks for an embed's size whenever
    // it shapes the embed's line (each placement of a block widget), and measuring a
    // table's cells each time would cost every frame.
    mutable QHash<QString, double> m_fixedHeights;
};
