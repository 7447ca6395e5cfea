#pragma once

// The progress of one activity registration: its status, numbers and times, what
// happened to the quota and the points, and the next step. While the registration
// waits for review it is fetched again 15 s after each fetch, but only while the
// window has the focus and the application is in the foreground.

#include "core/clock.h"
#include "entity/youth_home/youth_registration_result_entity.h"
#include "pages/youth/kit/youth_dialog_body.h"
#include "pages/youth/kit/youth_kit_fwd.h"
#include "pages/youth/registration/youth_request_guard.h"
#include "widget/dialog_layer/dialog_layer.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

struct YouthRegistrationResultDialog {
    static constexpr const char *kTag = "youth_home_registration_result_dialog";
    static constexpr int kWidth = 680;

    qint64 registrationId = 0;
    std::function<void(qint64 rightId)> onOpenRight{};
    // Optional: without it "查看我的权益" is disabled.
    std::function<void()> onOpenRights{};

    DialogHandle show() const;
};

class YouthRegistrationResultContent : public YouthDetailBody {
    Q_OBJECT
public:
    static constexpr qint64 kRefreshMs = 15000;

    YouthRegistrationResultContent(qint64 registrationId, std::function<void(qint64)> onOpenRight,
                                   std::function<void()> onOpenRights, QWidget *parent = nullptr);
    ~YouthRegistrationResultContent() override;

    static QString statusTitle(const YouthRegistrationResultEntity &registration);
    static QString statusMessage(const YouthRegistrationResultEntity &registration);

    void load(bool silent = false);
    void setActive(bool active);

    const std::optional<YouthRegistrationResultEntity> &registration() const { return m_registration; }
    bool isActive() const { return m_active; }
    bool refreshArmed() const { return m_refresh.isActive(); }

    QLabel *titleLabel() const { return m_title; }
    QLabel *messageLabel() const { return m_message; }
    YouthInfoSection *rows() const { return m_rows; }
    YouthPrimaryButton *button() const { return m_button; }

private:
    friend struct YouthRegistrationResultRuns;
    void scheduleRefresh();
    void handleLogout() override;
    void windowStateChanged();
    void rebuild() override;

    qint64 m_registrationId;
    std::function<void(qint64)> m_onOpenRight;
    std::function<void()> m_onOpenRights;
    std::optional<YouthRegistrationResultEntity> m_registration;
    YouthRequestGuard m_guard;
    core::TimerHandle m_refresh;
    bool m_active = true;

    QLabel *m_title = nullptr;
    QLabel *m_message = nullptr;
    YouthInfoSection *m_rows = nullptr;
    YouthPrimaryButton *m_button = nullptr;
};
