#pragma once

// The panes of the editor side by side. EditorPaneLayoutWidget turns the pane manager's
// shares into pixel widths (every pane at least 280 px, 8 px dividers), lays the panes
// out in one row, scrolls the row sideways with a permanent scroll bar when they do not
// fit, and brings the active pane's right edge into view when the active pane changes.
// Each pane's view keeps its identity across rebuilds.
//
// EditorPaneResizeHandle is the divider between two panes: dragged with the mouse, moved
// with the arrow keys (12 px, 40 px with Shift), or double-clicked (Enter, Space) to give
// its two neighbours the same width.

#include "core/clock.h"
#include "pages/book/editor/editor_change_notifier.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class EditorBodyTabManagerLogic;
class EditorBodyWidget;
class QScrollBar;
class UiAnimation;

class EditorPaneResizeHandle : public QWidget {
public:
    static constexpr int kWidth = 8;
    static constexpr double kStep = 12;
    static constexpr double kShiftStep = 40;
    static constexpr double kAccessibleStep = 16;

    EditorPaneResizeHandle(std::function<void(double delta)> onResize, std::function<void()> onEqualize,
                           QWidget *parent = nullptr);

    bool isHovered() const { return m_hovered; }
    bool isDragging() const { return m_dragging; }
    // Hovered, dragged or focused: the line is drawn emphasised.
    bool isActive() const { return m_hovered || m_dragging || hasFocus(); }
    void setCallbacks(std::function<void(double delta)> onResize, std::function<void()> onEqualize);
    // The accessibility actions.
    void increase() { if (m_onResize) m_onResize(kAccessibleStep); }
    void decrease() { if (m_onResize) m_onResize(-kAccessibleStep); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    std::function<void(double)> m_onResize;
    std::function<void()> m_onEqualize;
    bool m_hovered = false;
    bool m_dragging = false;
    double m_lastDragX = 0;
};

class EditorPaneLayoutWidget : public QWidget {
public:
    static constexpr int kActivePaneScrollMs = 140;

    explicit EditorPaneLayoutWidget(std::shared_ptr<EditorBodyTabManagerLogic> manager, QWidget *parent = nullptr);
    ~EditorPaneLayoutWidget() override;

    // Pixel widths of the panes as laid out now, and whether the row overflows.
    const QList<double> &paneWidths() const { return m_widths; }
    bool isOverflowing() const { return m_overflowing; }
    double contentWidth() const { return m_contentWidth; }
    int scrollOffset() const { return m_scrollX; }
    void setScrollOffset(int x);
    QScrollBar *scrollBar() const { return m_scrollBar; }
    EditorBodyWidget *paneWidget(const QString &paneId) const;
    QList<EditorPaneResizeHandle *> handles() const { return m_handles; }
    // The box of a pane in row coordinates.
    QRect paneBox(const QString &paneId) const;

    // Rebuilds the row from the manager (what every notification of the manager does).
    void rebuild();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void layoutRow();
    void ensureActivePaneVisible(const QString &activePaneId);
    void scrollPaneIntoView(const QString &paneId);

    std::shared_ptr<EditorBodyTabManagerLogic> m_manager;
    EditorChangeNotifier::Subscription m_managerSubscription;
    QWidget *m_row = nullptr;
    QScrollBar *m_scrollBar = nullptr;
    QHash<QString, QPointer<EditorBodyWidget>> m_paneWidgets;
    QList<EditorPaneResizeHandle *> m_handles;
    QList<double> m_widths;
    double m_contentWidth = 0;
    bool m_overflowing = false;
    int m_scrollX = 0;
    QString m_lastActivePaneId;
    bool m_hasSeenActivePane = false;
    std::unique_ptr<UiAnimation> m_scrollAnimation;
    int m_scrollFrom = 0;
    int m_scrollTo = 0;
};
