#pragma once

#include "widget/dialog_layer/app_hud.h"

#include <QApplication>
#include <QList>
#include <QPointer>
#include <QStringList>

namespace testenv {

// Notes each toast once while it lives, in the order they show. A toast is known by a guarded
// pointer rather than its address: the toast freed and the next one made within one turn of
// the event loop may well share an address, and the second would then pass unnoticed.
class ToastLog {
public:
    void note(QStringList &messages)
    {
        QList<QPointer<AppHudToast>> alive;
        for (QWidget *widget : QApplication::allWidgets()) {
            auto *toast = dynamic_cast<AppHudToast *>(widget);
            if (!toast) continue;
            if (!wasSeen(toast)) messages << toast->message();
            alive << toast;
        }
        m_seen = alive;
    }

private:
    bool wasSeen(const AppHudToast *toast) const
    {
        for (const QPointer<AppHudToast> &seen : m_seen)
            if (seen == toast) return true;
        return false;
    }
    QList<QPointer<AppHudToast>> m_seen;
};

} // namespace testenv
