#pragma once

// A list of texts attached below an anchor control (the field that was clicked); it
// closes as soon as a row is chosen and is fully usable from the keyboard (arrows,
// Home, End, Enter or Space, Escape). The chosen index arrives after the list closed.

#include "widget/dialog_layer/dialog_layer.h"
#include "widget/ui_animation.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;

class DropdownDialog {
public:
    QString tag{};
    QPointer<QWidget> anchorContext{};
    // From the anchor's top-left (window coordinates) and size to the attach point.
    std::function<QPoint(QPoint anchorPos, QSize anchorSize)> positionBuilder{};
    std::optional<int> selectedIndex{};
    double itemHeight = 40;
    double width = 300;
    int maxVisibleCount = 6;
    QStringList items{};
    std::function<void(int)> onSelected{};

    static constexpr int kMargin = 10;
    static constexpr int kScrollMs = 120;

    DialogHandle show() const;

    // The list's visible height: min(count, maxVisibleCount) rows.
    double listHeight() const;
    // The default attach point for an anchor at `anchorPos` of `anchorSize` in a window
    // `windowHeight` high.
    QPoint defaultAttachPoint(QPoint anchorPos, QSize anchorSize, int windowHeight) const;
};

// The list's content on the dialog layer.
class DropdownList : public QWidget {
public:
    DropdownList(DropdownDialog params, DialogHandle handle);

    int highlightedIndex() const { return m_highlighted; }
    bool isHighlightVisible() const { return m_highlightVisible; }
    int scrollOffset() const;
    int maxScrollOffset() const;
    bool isScrollAnimating() const { return m_scrollAnim.isRunning(); }
    QWidget *row(int index) const { return m_rows.value(index); }
    QRect listRect() const;
    const DropdownDialog &params() const { return m_params; }

    void select(int index);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *) override;

private:
    class Row;
    void moveHighlight(int delta);
    void setHighlightedIndex(int index);
    void scrollToHighlighted(bool animate);
    void close();

    DropdownDialog m_params;
    DialogHandle m_handle;
    QScrollArea *m_scroll = nullptr;
    QList<QWidget *> m_rows;
    int m_highlighted = -1;
    bool m_highlightVisible = false;
    bool m_selected = false;
    UiAnimation m_scrollAnim;
    int m_scrollFrom = 0;
    int m_scrollTo = 0;
};
