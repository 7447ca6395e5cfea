#pragma once

// The rows of the two "移动分组" lists, painted by the list that holds them: row 0 is
// no group ("码字台" for books, "未分组" for memo notes), row i the group i − 1. A row is
// 44 high; the name is the title colour, 14, medium, on one line and elided; a book
// group's hidden mark ("已隐藏") follows the name as the visibility badge and stays in
// the row however long the name; the selected row alone carries the check mark, 14 wide
// in the accent blue, 20 from the right edge.

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>

class QPainter;

struct GroupPickerRowLayout {
    QString shownName;
    QRectF nameRect;
    // Empty without a mark.
    QRectF badgeRect;
    // Empty on a row that is not selected.
    QRectF checkRect;
};

class GroupPickerRow {
public:
    static constexpr int kHeight = 44;
    static constexpr int kCheckSize = 14;
    static constexpr int kLeftPadding = 15;
    static constexpr int kRightPadding = 20;
    static constexpr const char *kCheckIcon = "assets/svgs/checked_stroke.svg";
    static QColor accent() { return QColor::fromRgba(0xFF0099FF); }
    static QFont nameFont();

    static GroupPickerRowLayout layout(const QRect &row, const QString &name, const QString &badge, bool selected);
    static void paint(QPainter &p, const QRect &row, const QString &name, const QString &badge, bool selected);
};

class BookGroupPickerRow {
public:
    static constexpr const char *kNoGroup = "码字台";
    // `visibilityLabel` is the group's "已隐藏" or empty; row 0 never shows one.
    static QString name(int row, const QString &groupName) { return row == 0 ? QString::fromUtf8(kNoGroup) : groupName; }
    static QString badge(int row, const QString &visibilityLabel) { return row == 0 ? QString() : visibilityLabel; }
    static void paint(QPainter &p, const QRect &rect, int row, const QString &groupName, const QString &visibilityLabel,
                      bool selected)
    {
        GroupPickerRow::paint(p, rect, name(row, groupName), badge(row, visibilityLabel), selected);
    }
};

class MemoGroupPickerRow {
public:
    static constexpr const char *kNoGroup = "未分组";
    static QString name(int row, const QString &groupName) { return row == 0 ? QString::fromUtf8(kNoGroup) : groupName; }
    static void paint(QPainter &p, const QRect &rect, int row, const QString &groupName, bool selected)
    {
        GroupPickerRow::paint(p, rect, name(row, groupName), QString(), selected);
    }
};
