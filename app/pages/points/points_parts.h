#pragma once

// Small painted pieces the points dialogs share: the coin, the goods picture with its
// gift fall-back and badge tag, the badge tag itself, a framed two-state button and the
// dialogs' top bar.

#include "entity/points/points_goods_entity.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>

class QAbstractScrollArea;
class QScrollArea;
class QLabel;
class QPainter;

// A gold coin, painted (the balance card, prices, gains of the log).
void paintPointsCoin(QPainter &p, const QRectF &box);

class PointsCoin : public QWidget {
public:
    explicit PointsCoin(int size, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *) override;
};

// The orange tag with the goods' badge in white.
class PointsBadgeTag : public QWidget {
public:
    explicit PointsBadgeTag(const QString &text, QWidget *parent = nullptr);
    QString text() const { return m_text; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_text;
};

// The goods picture, 60 × 60: the network picture cropped to fill, or while it loads
// and when there is none or it fails, an accent-soft square with the gift icon; the
// badge tag over the top-right corner, 4 beyond the edges.
class PointsGoodsPicture : public QWidget {
public:
    explicit PointsGoodsPicture(const PointsGoodsEntity &goods, int size = 60, QWidget *parent = nullptr);
    QWidget *image() const { return m_image; }
    PointsBadgeTag *badge() const { return m_badge; }

private:
    QWidget *m_image = nullptr;
    PointsBadgeTag *m_badge = nullptr;
};

// A rounded button with a label: `tappable` fills it in the title colour (the accent
// hover colour under the pointer) with the hand pointer; `done` fills it accent-soft
// with an accent border; otherwise it is inactive, framed in the separator colour with
// its label in the secondary text colour. Announced with its label.
class PointsActionButton : public QAbstractButton {
public:
    enum class Look { tappable, done, framed, inactive };
    PointsActionButton(const QString &label, QSize size, Look look, std::function<void()> onTap,
                       QWidget *parent = nullptr);
    Look look() const { return m_look; }

protected:
    void paintEvent(QPaintEvent *) override;
    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;

private:
    Look m_look;
    bool m_hover = false;
};

// Close at the top right, then the title at the left with optional links at the right.
QWidget *pointsTopBar(const QString &title, std::function<void()> onClose, QList<QWidget *> links = {});
// A text link in the title colour ("记录", "明细").
QWidget *pointsLink(const QString &text, const QString &objectName, std::function<void()> onTap);
// A label in the given colour function, font size and weight, one line elided when `elide`.

QLabel *pointsLabel(const QString &text, int pixelSize, QFont::Weight weight, QColor color);

// A thin scroll thumb over the content, as the kit's lists have.
void stylePointsScroll(QAbstractScrollArea *area);

// A frameless vertical scroll area over `inner`, both transparent so the card shows through, with
// the thin thumb.
QScrollArea *pointsScrollArea(QWidget *inner);
