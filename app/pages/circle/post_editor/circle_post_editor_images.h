#pragma once

// The post editor's image tiles: square tiles in wrapping rows, each with its picture
// (the local copy of a new upload, or the stored picture of the post being changed),
// the "封面" and "长图" badges, a zoom veil under the pointer, the drag handle, the edit
// and remove buttons, and the drop target's border. Reordering follows plain mouse
// events (ReorderDrag): the source keeps its place in its dragging form while a
// shadowed copy follows the pointer from where it was grabbed.

#include "core/clock.h"
#include "widget/reorder_drag.h"

#include <QImage>
#include <QPixmap>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>

class CachedImage;
class CirclePostEditorLogic;
struct CircleEditorImage;

// One tile. It paints everything but a stored picture, which a CachedImage child under
// its painted layer shows.
class CirclePostEditorTile : public QWidget {
    Q_OBJECT
public:
    static constexpr int kButtonSide = 24;

    CirclePostEditorTile(const CircleEditorImage &image, bool floating, QWidget *parent = nullptr);

    QString key() const { return m_key; }
    void setState(int index, bool cover, bool dragging, bool dropTarget, bool hovering, bool interactive);
    void setSide(int side);

    bool isCover() const { return m_cover; }
    bool isLong() const { return m_long; }
    bool isDropTarget() const { return m_dropTarget; }
    bool isDraggingForm() const { return m_dragging; }
    bool showsVeil() const { return m_hovering && !m_dragging; }
    // Where the badges and buttons are, in tile coordinates (empty when not shown).
    QRect coverBadgeRect() const;
    QRect longBadgeRect() const;
    QRect handleRect() const;
    QRect editRect() const;
    QRect removeRect() const;
    QString editLabel() const;
    const QImage &localPicture() const { return m_local; }
    CachedImage *storedPicture() const { return m_stored; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    class Overlay;
    void paintOverlay(QPainter &p);
    QPixmap roundedPicture();

    QString m_key;
    QImage m_local;
    QPixmap m_rounded;
    CachedImage *m_stored = nullptr;
    QWidget *m_overlay = nullptr;
    bool m_long = false;
    bool m_floating = false;
    int m_index = 0;
    bool m_cover = false;
    bool m_dragging = false;
    bool m_dropTarget = false;
    bool m_hovering = false;
    bool m_interactive = true;
};

class CirclePostEditorImageStrip : public QWidget {
    Q_OBJECT
public:
    static constexpr int kGap = 10;
    static constexpr int kHandleToolTipMs = 800;

    explicit CirclePostEditorImageStrip(std::shared_ptr<CirclePostEditorLogic> logic, QWidget *parent = nullptr);
    ~CirclePostEditorImageStrip() override;

    // (inner width − 40) / 5 held in 88..128.
    static int tileSide(int innerWidth);
    int side() const { return tileSide(width()); }

    // Re-applies the logic's images and drag state.
    void refresh();
    QList<CirclePostEditorTile *> tiles() const { return m_tiles; }
    CirclePostEditorTile *floatingTile() const { return m_floating; }
    QRect tileGeometry(int index) const;
    bool handleToolTipShown() const { return m_toolTipShown; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    int indexAt(QPoint point) const;
    void layoutTiles();
    void applyStates();
    void endDrag(bool drop);
    void updateToolTip(QPoint point);

    std::shared_ptr<CirclePostEditorLogic> m_logic;
    QList<CirclePostEditorTile *> m_tiles;
    CirclePostEditorTile *m_floating = nullptr;
    ReorderDrag m_drag;
    int m_pressIndex = -1;
    QPoint m_pressPoint;
    bool m_pressOnButton = false;
    int m_hoverTile = -1;
    bool m_toolTipShown = false;
    int m_toolTipTile = -1;
    quint64 m_toolTipGeneration = 0;
    core::TimerHandle m_toolTipTimer;
    QPixmap m_shadow;
    int m_shadowSide = 0;
};
