#pragma once

// The application's own right-click menu of text inputs: a narrow card at the pointer,
// one row per action with its shortcut at the right, optional dividers and accent rows,
// and full keyboard navigation. It takes no focus: the input keeps its focus and
// selection, letters typed while it is open still reach the input, and the menu sees
// its keys (arrows, Home, End, Enter, Space, Escape) before the input does.

#include "widget/mouse_hover.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>

class QScrollArea;

enum class ContextMenuButtonType { Cut, Copy, Paste, SelectAll, Delete, Custom };

struct ContextMenuButtonItem {
    ContextMenuButtonType type = ContextMenuButtonType::Custom;
    // Empty: the standard label of the type.
    QString label{};
    std::function<void()> onPressed{};
};

struct DesktopTextContextMenuStyle {
    QColor backgroundColor;
    QColor borderColor;
    QColor hoverColor;
    QColor textColor;
    QColor secondaryTextColor;
    QColor accentColor;
    QColor shadowColor;

    // The theme's colours of the current appearance.
    static DesktopTextContextMenuStyle standard();
};

class DesktopTextContextMenu : public QWidget {
public:
    struct Params {
        // Where the menu opens (the pointer of the right click), in window coordinates.
        QPoint anchor;
        QList<ContextMenuButtonItem> buttonItems;
        QSet<int> dividerBeforeIndexes{};
        QSet<int> accentIndexes{};
        DesktopTextContextMenuStyle style = DesktopTextContextMenuStyle::standard();
        // Hides the menu (the input's toolbar).
        std::function<void()> onClose{};
    };

    static constexpr int kWidth = 216;
    static constexpr int kRowHeight = 32;
    static constexpr int kVerticalPadding = 5;
    static constexpr int kInset = 8;
    static constexpr int kMinHeight = 80;

    // Opens the menu over `window` (a top-level widget); an open menu of that window
    // closes first.
    static DesktopTextContextMenu *open(QWidget *window, Params params);
    // The open menu of `window`, if any.
    static DesktopTextContextMenu *current(QWidget *window = nullptr);

    ~DesktopTextContextMenu() override;

    int highlightedIndex() const { return m_highlighted; }
    int rowCount() const { return int(m_params.buttonItems.size()); }
    // The row widgets, in order.
    QList<QWidget *> rowWidgets() const { return m_rows; }
    const Params &params() const { return m_params; }
    QString rowLabel(int index) const;
    // The card, in window coordinates.
    QRect cardGeometry() const;
    bool isScrollable() const;

    // Runs `onClose` (hides the menu); the owner destroys it.
    void requestClose();
    // Removes the menu at once.
    void dismiss();

    // "剪切", "复制", "粘贴", "全选", "删除".
    static QString defaultLabel(ContextMenuButtonType type);
    // Ctrl shortcuts of the standard rows ("Ctrl+X" ...); none for others.
    static QString shortcutLabel(ContextMenuButtonType type);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *) override;

private:
    class Row;
    DesktopTextContextMenu(QWidget *window, Params params);
    void buildRows();
    void place();
    void setHighlighted(int index);
    void runRow(int index);
    bool handleKey(int key);

    Params m_params;
    QPointer<QWidget> m_window;
    QScrollArea *m_scroll = nullptr;
    QList<QWidget *> m_rows;
    int m_highlighted = -1;
    int m_margin = 0;
    QRect m_card; // in this widget's coordinates
};
