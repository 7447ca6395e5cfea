#pragma once

// The blocks an article draws in place of its pictures and embed markers, laid over the
// marker's rectangle in the article view: a picture (click to enlarge), a card for media
// that plays outside the application (only http and https addresses go out), and a table
// that scrolls sideways when wider than the column. Each block knows its own height for a
// column width, so the view can lay the line out before the block exists.

#include "pages/learning/article/learning_article_html_parser.h"
#include "pages/learning/article/learning_article_image_layout.h"
#include "widget/mouse_hover.h"

#include <QSize>
#include <QString>

#include <functional>

class CachedImage;
class QLabel;
class QScrollArea;

namespace learning_article_blocks {
// Space above and below every block.
constexpr double kBlockSpacing = 10;
constexpr double kImageRadius = 7;
inline double imageMaxHeight(bool compact) { return compact ? 420 : 680; }
// The largest width of one table cell.
inline double tableCellMaxWidth(bool compact) { return compact ? 220 : 320; }
// The address as one that may leave the application: http or https, trimmed; else empty.
QString safeMediaUrl(const QString &url);
// Opens a media address outside the application; "无法打开媒体内容" when it is not a web
// address or the system refused it.
void openMedia(const QString &url);
} // namespace learning_article_blocks

// A picture of the article in a full-width block, placed by its layout.
class LearningArticleImageBlock : public MouseHover {
    Q_OBJECT
public:
    struct Params {
        QString url; // trimmed
        LearningArticleImageLayout layout;
        bool compact = false;
        // The picture's size once it is known (none before): the block's height follows it.
        QSize pictureSize;
        std::function<void(const QString &url)> onPreview{};
        // A picture arrived (its size, for the next layout).
        std::function<void(QSize)> onPictureSize{};
    };

    explicit LearningArticleImageBlock(Params params, QWidget *parent = nullptr);

    // The block's height in a column `width` wide, the spacing included.
    static double blockHeight(const LearningArticleImageLayout &layout, bool compact, QSize pictureSize, double width);
    // The picture's box inside a block of `width` (block coordinates).
    static QRectF pictureRect(const LearningArticleImageLayout &layout, bool compact, QSize pictureSize, double width);

    CachedImage *image() const { return m_image; }
    bool isActive() const { return !m_params.url.isEmpty(); }

protected:
    void resizeEvent(QResizeEvent *) override;
    void hoverChanged() override;

private:
    class Veil;
    Params m_params;
    CachedImage *m_image = nullptr;
    Veil *m_veil = nullptr;
};

// A card for media that does not play here (or a table without rows).
class LearningArticleMediaCard : public MouseHover {
    Q_OBJECT
public:
    LearningArticleMediaCard(LearningArticleEmbedKind kind, const QString &title, const QString &url, bool compact,
                             QWidget *parent = nullptr);

    static double blockHeight(bool compact);
    bool isSafe() const { return !m_url.isEmpty(); }
    QString subtitle() const;
    QString title() const { return m_title; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    LearningArticleEmbedKind m_kind;
    QString m_title;
    QString m_url; // the safe address, or empty
    bool m_compact;
};

// A table of plain-text cells: columns as wide as their widest cell (held to the cell
// limit), widened evenly to fill the block, rows as high as their tallest cell; short rows
// are completed with empty cells.
class LearningArticleTableBlock : public QWidget {
    Q_OBJECT
public:
    LearningArticleTableBlock(const LearningArticleEmbedData &table, bool compact, QWidget *parent = nullptr);

    struct Geometry {
        QList<double> columns;
        QList<double> rows;
        double width() const;
        double height() const;
    };
    // Column widths (before widening) and row heights of a table.
    static Geometry measure(const LearningArticleEmbedData &table, bool compact);
    static double blockHeight(const LearningArticleEmbedData &table, bool compact);

    QScrollArea *scrollArea() const { return m_scroll; }
    QList<QLabel *> cells() const { return m_cells; }
    int columnCount() const { return m_columnCount; }

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    class Grid;
    void place();

    LearningArticleEmbedData m_table;
    bool m_compact;
    Geometry m_geometry;
    int m_columnCount = 0;
    QScrollArea *m_scroll = nullptr;
    Grid *m_grid = nullptr;
    QList<QLabel *> m_cells;
};
