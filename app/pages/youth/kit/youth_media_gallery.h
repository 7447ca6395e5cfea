#pragma once

// The pictures of a content or a venue: up to three equal tiles in a row, more in a
// strip that scrolls sideways (with a scroll bar under it, 12 higher). A click on a
// tile opens the preview of all pictures from that one on.

#include <QStringList>
#include <QWidget>

class QScrollArea;
class YouthDesktopAction;

class YouthMediaGallery : public QWidget {
    Q_OBJECT
public:
    static constexpr int kGap = 10;
    static constexpr int kScrollBarSpace = 12;
    static constexpr const char *kSavePrefix = "youth-home-image";

    struct Params {
        QStringList images;
        int height = 210;
        QString emptyText = QStringLiteral("图片暂不可用");
    };

    explicit YouthMediaGallery(Params params, QWidget *parent = nullptr);

    // The addresses trimmed, without empty ones and repeats (the first keeps its place).
    static QStringList cleanImages(const QStringList &images);

    const QStringList &images() const { return m_images; }
    bool scrolls() const { return m_images.size() > 3; }
    QList<YouthDesktopAction *> tiles() const { return m_tiles; }
    // Opens the preview at tile `index`.
    void openPreview(int index) const;

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    void layoutTiles();

    Params m_params;
    QStringList m_images;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_strip = nullptr;
    QList<YouthDesktopAction *> m_tiles;
};
