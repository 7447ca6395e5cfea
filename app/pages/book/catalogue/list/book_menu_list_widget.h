#pragma once

// The catalogue's scrolling row list, shared by the chapter tab and the outline tab.
// It paints the rows of a BookMenuLayout straight from the layout's offsets: only the
// rows inside the viewport are drawn (found by a binary search), so a book of ten
// thousand chapters scrolls as lightly as one of ten. The list hands its scroll offset
// back to the controller's scroll state on every change and applies the state's
// pending reveal once it has been laid out.

#include "pages/book/catalogue/list/book_menu_layout.h"
#include "pages/book/catalogue/list/book_menu_scroll_state.h"
#include "widget/ui_animation.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QSize>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class BookMenuLogic;

// Paints one catalogue row (the list's delegate): a volume, a chapter or outline, the
// "新建章节" row or the header of the chapters outside volumes.
class BookMenuRowWidget {
public:
    struct Style {
        QColor hover;
        QColor selected;
        QColor title;
        QColor secondaryText;
        QColor brandText;
        QColor brandSecondaryText;
        bool operator==(const Style &) const = default;
    };
    struct Context {
        Style style;
        std::optional<QString> activeChapterId;
        bool hovered = false;
        bool showCreatedAt = false;
        // For the header: the number of chapters outside volumes.
        qsizetype looseChapterCount = 0;
    };

    static constexpr int kVolumeIndent = 15;
    static constexpr int kVolumeChapterIndent = 45;
    static constexpr int kLooseChapterIndent = 30;
    static constexpr int kOutlineIndent = 15;
    static constexpr int kLooseCreateIndent = 30;
    static constexpr int kVolumeCreateIndent = 46;

    // The editor chrome's palette, or the theme's colours without an editor config.
    static Style currentStyle();
    static void paint(QPainter &p, const QRectF &box, const BookMenuRow &row, const Context &context);
    // The texts a row shows (first line, second line), as drawn.
    static QStringList texts(const BookMenuRow &row, const Context &context);
    static int textIndent(const BookMenuRow &row);
};

class BookMenuListWidget : public QAbstractScrollArea {
public:
    enum class Kind { chapters, outlines };

    BookMenuListWidget(std::shared_ptr<BookMenuLogic> logic, Kind kind, QWidget *parent = nullptr);
    ~BookMenuListWidget() override;

    // Takes the controller's layout and scroll state again (a new scroll state starts
    // the list anew from that state's memory) and applies a pending reveal.
    void rebuild();
    // The rows' records changed in place (a save renewed a chapter's word count, sync mark
    // or time): only the visible rows whose look changed are painted again. With a chapter
    // only its row and the volume rows in view are looked at (a save changes no other).
    void refreshRowTexts(const std::optional<QString> &chapterId = std::nullopt);

    double offset() const { return m_offset; }
    double viewportHeight() const;
    const BookMenuLayoutPtr &layout() const { return m_layout; }
    const std::shared_ptr<BookMenuScrollState> &scrollState() const { return m_state; }
    bool isAnimating() const { return m_animation.isRunning(); }
    // Rows drawn by the last paint.
    int lastPaintedRows() const { return m_lastPaintedRows; }
    // The row under a point of the viewport, -1 for none.
    int rowAtPoint(QPoint viewportPoint) const;
    // The band of a row in viewport coordinates.
    QRect rowRect(int index) const;
    void setOffset(double offset);
    // What the rows are painted with now (colours, active chapter, time choice).
    BookMenuRowWidget::Context rowContext() const;
    // The row's left click, as assistive technology presses it.
    void activateRowAt(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void adoptState(std::shared_ptr<BookMenuScrollState> state, BookMenuLayoutPtr layout);
    void applyInitialOffset();
    void updateScrollRange();
    void scheduleReveal();
    void applyReveal(const BookMenuScrollRequestPtr &request);
    void rememberOffset();
    void activateRow(int index, bool secondary, QPoint globalPos);
    // What the viewport shows: the colours, its size and each visible row's look. A new
    // layout (a save renews a chapter's word count and time) repaints only the rows
    // whose look changed since the last paint.
    struct RowLook {
        QString id;
        int type = 0;
        QStringList texts;
        bool expanded = false;
        bool active = false;
        bool hovered = false;
        double top = 0;
        double height = 0;
        bool operator==(const RowLook &) const = default;
    };
    struct ViewLook {
        BookMenuRowWidget::Style style;
        QSize viewport;
        std::vector<RowLook> rows;
        bool operator==(const ViewLook &) const = default;
    };
    ViewLook viewLook() const;
    void updateChangedRows();

    std::shared_ptr<BookMenuLogic> m_logic;
    Kind m_kind;
    BookMenuLayoutPtr m_layout;
    std::shared_ptr<BookMenuScrollState> m_state;
    BookMenuScrollRequestPtr m_scheduled;
    bool m_needsInitialOffset = true;
    bool m_settingOffset = false;
    double m_offset = 0;
    int m_hoverRow = -1;
    int m_pressRow = -1;
    int m_lastPaintedRows = 0;
    std::optional<ViewLook> m_paintedLook;
    UiAnimation m_animation;
    double m_animationFrom = 0;
    double m_animationTo = 0;
};
