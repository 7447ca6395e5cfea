#pragma once

// The host's kiosk channel, always willing: every call succeeds and is written down in
// order ("enable", "disable").

#include "core/channels/desktop_kiosk_mode.h"

#include <QStringList>

namespace testenv {

class WillingKiosk final : public core::DesktopKioskModePlatform {
public:
    QCoro::Task<QVariant> enableKioskMode() override
    {
        calls << QStringLiteral("enable");
        co_return QVariant(true);
    }
    QCoro::Task<QVariant> disableKioskMode() override
    {
        calls << QStringLiteral("disable");
        co_return QVariant(true);
    }
    QStringList calls;
};

} // namespace testenv
