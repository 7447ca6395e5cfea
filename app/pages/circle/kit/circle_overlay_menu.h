#pragma once

// The community's small pop-up menu: a card of rows that opens next to the control that
// was clicked and gives the value of the chosen row, or none when it was closed without
// a choice (a click elsewhere, another menu, the layer closed). At most one is open;
// opening another closes the first, whose caller then sees none.
//
//   QList<CircleOverlayMenuEntry<QString>> entries{
//       CircleOverlayMenuEntry<QString>::header("排序方式"),
//       CircleOverlayMenuEntry<QString>::item("sort:default", textRow("默认排序"), 44),
//       CircleOverlayMenuEntry<QString>::divider()};
//   const std::optional<QString> chosen = co_await CircleOverlayUtil::showMenu(entries, button, 125);

#include "core/async.h"

#include <QCoro/QCoroTask>
#include <QColor>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

template<typename T>
struct CircleOverlayMenuEntry {
    std::optional<T> value;
    // Builds the row's content (left-aligned); none for headers and dividers.
    std::function<QWidget *()> child;
    QString headerText; // a section header when not empty
    bool isDivider = false;
    bool enabled = true;
    double height = 38;

    static CircleOverlayMenuEntry item(T value, std::function<QWidget *()> child, double height, bool enabled = true)
    {
        return CircleOverlayMenuEntry{std::move(value), std::move(child), {}, false, enabled, height};
    }
    static CircleOverlayMenuEntry header(const QString &text)
    {
        return CircleOverlayMenuEntry{std::nullopt, {}, text, false, false, 32};
    }
    static CircleOverlayMenuEntry divider() { return CircleOverlayMenuEntry{std::nullopt, {}, {}, true, false, 12}; }
};

// The content of a plain text row: the label 13 in `color` (the title colour when
// invalid); the current row in bold brand blue with a check mark at its right.
QWidget *circleMenuTextRow(const QString &label, bool current, QColor color = QColor());

// One row as the menu view takes it, whatever the value type.
struct CircleMenuRow {
    std::function<QWidget *()> child;
    QString headerText;
    bool isDivider = false;
    bool selectable = false; // enabled and with a value
    double height = 38;
};

class CircleOverlayUtil {
public:
    static constexpr double kMaxHeight = 360;
    static constexpr double kVerticalPadding = 6;
    static constexpr double kMargin = 8;
    static constexpr double kGap = 4;
    static constexpr const char *kTagPrefix = "circle_overlay_menu_";

    template<typename T>
    static QCoro::Task<std::optional<T>> showMenu(QList<CircleOverlayMenuEntry<T>> entries, QWidget *anchor,
                                                 double width, std::optional<QPoint> position = std::nullopt)
    {
        QList<CircleMenuRow> rows;
        rows.reserve(entries.size());
        for (const auto &e : entries)
            rows.append(CircleMenuRow{e.child, e.headerText, e.isDivider, e.enabled && e.value.has_value() && !e.isDivider
                                                                             && e.headerText.isEmpty(),
                                      e.height});
        QCoro::Task<std::optional<int>> showing = showRows(std::move(rows), anchor, width, position);
        const std::optional<int> index = co_await std::move(showing);
        if (!index || *index < 0 || *index >= entries.size()) co_return std::nullopt;
        co_return entries[*index].value;
    }

    // The menu over `rows`: the index of the chosen row, or none.
    static QCoro::Task<std::optional<int>> showRows(QList<CircleMenuRow> rows, QWidget *anchor, double width,
                                                    std::optional<QPoint> position);

    // The menu's height: the rows' heights (0..360) plus 6 above and 6 below.
    static double menuHeight(double rowsHeight);
    // Where the menu's top-left corner goes, in window coordinates: below the anchor's
    // right edge (above it when there is no room below), else at `position`, else at
    // (8, 8); then kept 8 px inside the window.
    static QPoint placeMenu(QSize window, std::optional<QRect> anchor, std::optional<QPoint> position, double width,
                            double rowsHeight);
    // The anchor's rectangle in the coordinates of the dialog layer's host: none unless it
    // is still alive, visible and laid out.
    static std::optional<QRect> _globalRectOf(const QPointer<QWidget> &anchor);

    // The tag of the menu now open (empty when none), and how many menus were opened.
    static QString currentTag();
    static int menuCount();
};
