#pragma once

// A painted list of two-line rows (a title over a smaller line, and an optional word at
// the right end) for the small pickers and lists of dialogs: rows are painted, not made of
// widgets, so a list of thousands costs nothing to build. The pointer and the keyboard
// highlight (Up and Down through `moveHighlight`) light a row while the list is
// interactive; a marked row is always lit. A click on a row while interactive reports it.
//
// Assistive technology hears the list's name and, as its description, the highlighted row.

#include <QAbstractScrollArea>
#include <QColor>
#include <QList>
#include <QString>

#include <functional>

struct TwoLineRow {
    QString title;
    QString subtitle;
    QString trailing;
    QColor trailingColor;
    // Lit whatever the pointer does (the current entry).
    bool marked = false;
};

class TwoLineRowList : public QAbstractScrollArea {
public:
    struct Style {
        int rowHeight = 52;
        int titlePx = 14;
        int subtitlePx = 12;
    };

    TwoLineRowList(Style style, std::function<void(int row)> onTap, QWidget *parent = nullptr);

    // Not interactive: the texts are drawn dimmed and nothing reacts.
    void setRows(QList<TwoLineRow> rows, bool interactive = true);
    const QList<TwoLineRow> &rows() const { return m_rows; }
    int rowCount() const { return int(m_rows.size()); }
    bool isInteractive() const { return m_interactive; }

    int highlight() const { return m_highlight; }
    void setHighlight(int row);
    // One row up (negative) or down from the highlight; the first row when none is lit.
    void moveHighlight(int delta);

    // The row under a point of the viewport, or -1; a row's place in the viewport.
    int rowAt(QPoint point) const;
    QRect rowRect(int row) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void updateRange();
    void describeHighlight();

    Style m_style;
    std::function<void(int)> m_onTap;
    QList<TwoLineRow> m_rows;
    bool m_interactive = true;
    int m_hovered = -1;
    int m_highlight = -1;
};
