#pragma once

// The pieces of the youth home's body that only the home shows: a venue type tile, the
// rows of tiles that wrap, and a content tab.

#include "entity/youth_home/youth_venue_type_entity.h"
#include "pages/youth/kit/youth_controls.h"
#include "pages/youth/kit/youth_tags.h"

#include <QList>
#include <QWidget>

class YouthSvgIcon;

// A venue type: its icon (when it has a drawable one) and its name in up to two lines.
class YouthHomeVenueTile : public YouthDesktopAction {
    Q_OBJECT
public:
    static constexpr int kHeight = 54;
    static constexpr int kWideWidth = 142;
    static constexpr int kNarrowWidth = 128;
    // Tiles are wide from this available width on.
    static constexpr int kWideFrom = 760;

    YouthHomeVenueTile(const YouthVenueTypeEntity &type, std::function<void()> onTap, QWidget *parent = nullptr);
    const YouthVenueTypeEntity &type() const { return m_type; }
    YouthSvgIcon *icon() const { return m_icon; }

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    YouthVenueTypeEntity m_type;
    YouthSvgIcon *m_icon = nullptr;
};

// Tiles in rows that wrap, 10 apart; the tile width follows the box's own width.
class YouthHomeTileFlow : public YouthFlow {
    Q_OBJECT
public:
    using YouthFlow::YouthFlow;
    void setTiles(QList<YouthHomeVenueTile *> tiles);
    QList<YouthHomeVenueTile *> tiles() const { return m_tiles; }
    static int tileWidthFor(int availableWidth);
    QSize sizeHint() const override;

private:
    int place(int width, bool apply) const override;

    QList<YouthHomeVenueTile *> m_tiles;
};

// One content tab: bold in the title colour and underlined in the accent when selected.
class YouthHomeContentTab : public YouthDesktopAction {
    Q_OBJECT
public:
    YouthHomeContentTab(QString contentType, QString title, QWidget *parent = nullptr);
    const QString &contentType() const { return m_contentType; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_contentType;
};
