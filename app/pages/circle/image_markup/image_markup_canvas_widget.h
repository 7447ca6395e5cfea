#pragma once

// The image markup editor's content area: black, a spinner while the picture loads,
// then the canvas over the fitted image, the pointer's gestures (drag start, updates and
// end, and taps) over its whole surface, the text tool's hint and the crop bar.

#include <QWidget>

#include <memory>

class AppHudSpinner;
class ImageMarkupButton;
class ImageMarkupDocument;
class QLabel;

class ImageMarkupCanvasWidget : public QWidget {
public:
    // Movement after a press that makes it a drag rather than a tap.
    static constexpr int kDragSlop = 2;

    explicit ImageMarkupCanvasWidget(std::shared_ptr<ImageMarkupDocument> document, QWidget *parent = nullptr);

    // Where the image shows (view pixels).
    QRectF imageRect() const;
    // Re-applies the document's state: overlays, chips, pointer, repaint.
    void refresh();

    QWidget *spinner() const;
    QLabel *hint() const { return m_hint; }
    QWidget *cropBar() const { return m_cropBar; }
    const QList<ImageMarkupButton *> &ratioChips() const { return m_chips; }
    ImageMarkupButton *applyButton() const { return m_apply; }

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseMoveEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;

private:
    void placeOverlays();

    std::shared_ptr<ImageMarkupDocument> m_document;
    AppHudSpinner *m_spinner = nullptr;
    QLabel *m_hint = nullptr;
    QWidget *m_cropBar = nullptr;
    QList<ImageMarkupButton *> m_chips;
    ImageMarkupButton *m_apply = nullptr;
    bool m_pressed = false;
    bool m_dragging = false;
    QPointF m_pressPos;
};
