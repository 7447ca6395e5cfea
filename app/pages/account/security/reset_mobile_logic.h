#pragma once

// Binds a mobile number to an account that has none, or replaces the bound number. The
// new number is proven by a code sent to it; a change also presents the proof of
// ownership (the change ticket of an identity verification, or else the old number).
// A change ends the login on this device.

#include "utils/phone_number_util.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class GetCodeButtonController;

class ResetMobileLogic : public std::enable_shared_from_this<ResetMobileLogic> {
public:
    static constexpr const char *kTag = "account-phone";
    static constexpr int kCodeLength = 6;
    static constexpr const char *kBound = "绑定成功";
    static constexpr const char *kChanged = "重置成功，需重新登陆";

    struct Params {
        bool bind = false;
        std::optional<QString> changeTicket{};
        std::optional<QString> oldCountryCode{};
        std::optional<QString> oldMobile{};
    };
    static std::shared_ptr<ResetMobileLogic> create(Params params);

    bool isBind() const { return m_params.bind; }
    const Params &params() const { return m_params; }
    QString title() const;
    QString subtitle() const;
    QString mobileHint() const;
    int mobileMaxLength() const;
    const CountryCodeOption &option() const { return m_option; }
    const QString &mobile() const { return m_mobile; }
    const QString &code() const { return m_code; }
    bool confirmEnabled() const { return m_confirmEnabled; }
    const std::shared_ptr<GetCodeButtonController> &codeController() const { return m_codeController; }

    void setMobile(const QString &text);
    void setCode(const QString &text);
    void setOption(const CountryCodeOption &option);

    void onClickGetCode();
    // The confirm button (while enabled), through the 300 ms guard.
    void onClickConfirm();
    QCoro::Task<> getCode();
    QCoro::Task<> confirm();

    void setCloser(std::function<QCoro::Task<>()> closer) { m_closer = std::move(closer); }
    void setOnChanged(std::function<void()> onChanged) { m_onChanged = std::move(onChanged); }
    void close() { m_closed = true; }
    bool isClosed() const { return m_closed; }

private:
    explicit ResetMobileLogic(Params params);
    void evaluate();
    void runConfirm();
    bool current(qint64 generation) const;
    QCoro::Task<> bindPhone();
    QCoro::Task<> changeMobile();

    Params m_params;
    CountryCodeOption m_option;
    QString m_mobile;
    QString m_code;
    bool m_confirmEnabled = false;
    bool m_closed = false;
    std::shared_ptr<GetCodeButtonController> m_codeController;
    std::function<QCoro::Task<>()> m_closer;
    std::function<void()> m_onChanged;
};
