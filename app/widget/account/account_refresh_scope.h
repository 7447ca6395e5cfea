#pragma once

// Wraps one tab page of the main page and tells the account-bound pages below it whether
// that tab is the selected one: a page refreshes its account data when its tab becomes
// active, not while it sits hidden behind another tab.

#include <QWidget>

class AccountRefreshScope : public QWidget {
    Q_OBJECT
public:
    // Takes `child` into its layout (filling the scope).
    explicit AccountRefreshScope(QWidget *child, bool active = false, QWidget *parent = nullptr);

    bool isActive() const { return m_active; }
    void setActive(bool active);
    QWidget *child() const { return m_child; }

    // The nearest scope enclosing `widget` (itself included), or nullptr.
    static AccountRefreshScope *nearest(const QWidget *widget);
    // The nearest scope's active flag; true when there is none (a dialog is not under a tab).
    static bool activeOf(const QWidget *widget);

signals:
    void activeChanged(bool active);

private:
    QWidget *m_child = nullptr;
    bool m_active = false;
};
