#pragma once

// What assistive technology is told about the kit's painted controls: a role, a label
// and on/off or selected states, set on the widget and read by one accessible
// interface for all of them. Widgets that can be activated from assistive technology
// implement AccessibleActivatable.

#include <QAccessible>
#include <QString>

class QWidget;

class AccessibleActivatable {
public:
    virtual ~AccessibleActivatable() = default;
    virtual void accessibleActivate() = 0;
};

class AccessibleInfo {
public:
    static void setRole(QWidget *w, QAccessible::Role role);
    static void setLabel(QWidget *w, const QString &label);
    // Announced as a toggle (checkable) with this state.
    static void setChecked(QWidget *w, bool checked);
    static void setSelected(QWidget *w, bool selected);
    // No longer announced as a toggle / as selectable.
    static void clearChecked(QWidget *w);
    static void clearSelected(QWidget *w);

    static QAccessible::Role role(const QWidget *w);
    static bool isChecked(const QWidget *w);
    static bool isSelected(const QWidget *w);
};
