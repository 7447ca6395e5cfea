/*
 * Puts one page into a margin-free layout and signals only real flips of its active flag; the
 * static lookups climb the parent chain from a widget to the flag that applies to it.
 */
#include "widget/account/account_refresh_scope.h"

#include <QVBoxLayout>

AccountRefreshScope::AccountRefreshScope(QWidget *child, bool active, QWidget *parent)
    : QWidget(parent), m_child(child), m_active(active)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child) layout->addWidget(child);
}

void AccountRefreshScope::setActive(bool active)
{
    if (m_active == active) return;
    m_active = active;
    emit activeChanged(active);
}

AccountRefreshScope *AccountRefreshScope::nearest(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *scope = qobject_cast<AccountRefreshScope *>(const_cast<QWidget *>(w))) return scope;
        // The window itself is still tested before the walk stops, so a dialog parented to a tab
        // page does not count as under that tab.
        if (w->isWindow()) break;
    }
    return nullptr;
}

bool AccountRefreshScope::activeOf(const QWidget *widget)
{
    const AccountRefreshScope *scope = nearest(widget);
    return scope ? scope->isActive() : true;
}
