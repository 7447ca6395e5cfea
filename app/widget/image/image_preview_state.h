#pragma once

// What the picture preview knows per open dialog: the current page and, for every
// picture, its zoom and pan matrix, its quarter turns and its fit-to-width state. The
// preview's screens draw from it and hand every click, wheel turn and drag to it.
//
// Matrices map the picture's page box (a box of the viewport's size that holds the
// picture, contained and turned) into the viewport: a point p lands at scale·p +
// translation.

#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QTransform>

#include <optional>

struct DesktopImagePreviewItem {
    // The stored address of a network picture (possibly empty).
    QString key{};
    // A local file instead.
    std::optional<QString> file{};
    // The picture's pixel size when the caller knows it.
    std::optional<int> width{};
    std::optional<int> height{};
    bool canDisplay = true;
    // Goes into the saved file's name.
    std::optional<QString> name{};

    bool hasSource() const { return file.has_value() || !key.trimmed().isEmpty(); }
};

class ImagePreviewState {
public:
    static constexpr double kMinScale = 1.0;
    static constexpr double kMaxScale = 80.0;
    static constexpr double kZoomInFactor = 1.18;
    static constexpr double kZoomOutFactor = 0.82;
    static constexpr double kLongRatio = 4.0;

    struct ItemState {
        QTransform matrix;
        bool fitWidthMode = false;
        bool autoFitDisabled = false;
        std::optional<QSizeF> fitWidthViewport;
        int rotationTurns = 0; // clockwise, 0 … 3
    };

    ImagePreviewState(QList<DesktopImagePreviewItem> items, int startIndex);

    const QList<DesktopImagePreviewItem> &items() const { return m_items; }
    int count() const { return int(m_items.size()); }
    int index() const { return m_index; }
    const DesktopImagePreviewItem &current() const { return m_items[m_index]; }
    const ItemState &itemState(int i) const { return m_states[i]; }
    const ItemState &currentState() const { return m_states[m_index]; }

    bool isZoomed() const { return m_isZoomed; }
    bool isInteracting() const { return m_isInteracting; }
    bool isSaving() const { return m_isSaving; }
    void setSaving(bool saving) { m_isSaving = saving; }
    std::optional<QPointF> doubleTapPosition() const { return m_doubleTapPosition; }

    // The viewport of the current picture (the dialog's size, at least 120 high).
    QSizeF viewport() const { return m_viewport; }
    void setViewport(QSizeF viewport) { m_viewport = viewport; }

    // The picture's size with its turns applied; nothing when unknown.
    static std::optional<QSizeF> displaySize(const DesktopImagePreviewItem &item, int turns);
    static bool isLong(const DesktopImagePreviewItem &item, int turns);
    bool isLong(int i) const { return isLong(m_items[i], m_states[i].rotationTurns); }
    bool isCurrentLong() const { return isLong(m_index); }
    // The picture fitted whole into the viewport (small pictures enlarged).
    static QSizeF fittedSize(QSizeF display, QSizeF viewport);
    // The scale at which the picture fills the viewport's width, 1 … 80.
    static double fitWidthScale(std::optional<QSizeF> display, QSizeF viewport);
    double fitWidthScale(int i) const;

    double scaleOf(int i) const { return m_states[i].matrix.m11(); }
    double currentScale() const { return scaleOf(m_index); }

    // Pages: wrap around; the zoom of the page left is reset.
    int nextIndex() const { return (m_index + 1) % count(); }
    int previousIndex() const { return (m_index - 1 + count()) % count(); }
    void setPage(int i);

    // Zoom buttons (around the viewport's centre) and the wheel (around the pointer;
    // `scrollDeltaY` as the toolkit reports it: negative zooms in … see the .cpp).
    void zoomCurrentBy(double factor);
    void zoomWithScroll(double scrollDeltaY, QPointF pointer);
    // Sets the scale at a focal point (the point under it stays put); at 1.01 or below
    // the identity.
    void zoomCurrentTo(double scale, QPointF focal);

    // Applied on every build: a long picture whose fit is due gets it. Returns whether
    // anything changed.
    bool autoFitIfDue();
    bool applyFitWidth(int i);
    void markManualTransform(int i);
    // Returns whether the zoomed flag changed (the screen rebuilds then).
    bool syncZoomState();

    QString fitTooltip() const;
    void toggleFitWidth();
    void doubleTapDown(QPointF position) { m_doubleTapPosition = position; }
    void doubleClick();
    void rotate(int turns);
    void resetZoom(int i);

    // Dragging and pinching the picture.
    void beginInteraction() { m_isInteracting = true; }
    void panBy(QPointF delta);
    void pinchBy(double factor, QPointF focal);
    void endInteraction();

private:
    void setMatrix(int i, const QTransform &m) { m_states[i].matrix = m; }
    QTransform clampedPan(const QTransform &m, bool verticalOnly) const;

    QList<DesktopImagePreviewItem> m_items;
    QList<ItemState> m_states;
    int m_index = 0;
    bool m_isZoomed = false;
    bool m_isInteracting = false;
    bool m_isSaving = false;
    std::optional<QPointF> m_doubleTapPosition;
    QSizeF m_viewport;
};
