#pragma once

// The images of a comment under its text: one image in a box that follows its
// proportions (a portrait box for a long image, with a "长图" badge), or several as a
// grid of square tiles. Every thumbnail is decoded just large enough for its box; a
// click on an available one opens the preview of all the comment's images.

#include "entity/circle/circle_comment_entity.h"

#include <QList>
#include <QWidget>

#include <functional>

class CachedImage;
class QLabel;

// One thumbnail: the picture (or its state) on a rounded placeholder, the "长图" badge.
class CircleCommentThumbnail : public QWidget {
public:
    CircleCommentThumbnail(const CircleCommentImageEntity &image, int index, QSizeF box, bool cover,
                           std::function<void(int)> onOpen, QWidget *parent = nullptr);
    CachedImage *image() const { return m_image; }
    bool available() const { return m_available; }
    bool showsLongBadge() const { return m_badge; }
    QSizeF box() const { return m_box; }
    QSize sizeHint() const override { return m_box.toSize(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int m_index;
    QSizeF m_box;
    bool m_available;
    bool m_badge = false;
    std::function<void(int)> m_onOpen;
    CachedImage *m_image = nullptr;
    QLabel *m_badgeLabel = nullptr;
};

class CircleCommentImages : public QWidget {
public:
    static constexpr const char *kPreviewPrefix = "circle-comment";

    explicit CircleCommentImages(QList<CircleCommentImageEntity> images, QWidget *parent = nullptr);

    const QList<CircleCommentImageEntity> &images() const { return m_images; }
    QList<CircleCommentThumbnail *> thumbnails() const { return m_thumbnails; }
    // Opens the preview of every image at `index` (what a click does).
    void openPreview(int index) const;

    // The height `images` take in a column `width` wide.
    static int heightFor(const QList<CircleCommentImageEntity> &images, int width);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutFor(int width);

    QList<CircleCommentImageEntity> m_images;
    QList<CircleCommentThumbnail *> m_thumbnails;
    int m_laidOutWidth = -1;
};
