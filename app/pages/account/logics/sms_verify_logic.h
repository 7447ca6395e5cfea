#pragma once

// The state and requests of the SMS verification dialog: it proves that the user
// holds a mobile number (a code sent to it and typed back) and then opens the dialog
// that carries out the operation, or removes the app lock itself.
//
// Purposes ("type" of the requests): 3 password reset, 4 mobile-number change (checked
// by the change-ticket request for the old number), 5 account deletion, 6 app-lock
// removal. A logged-in user's number and calling code are filled in and fixed.
//
// Every reply is dropped without a word once the dialog has closed or the account
// session has moved on; a failed request shows the reply's message and keeps the input.

#include "pages/account/logics/account_form_requests.h"
#include "utils/phone_number_util.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>

class GetCodeButtonController;

class SmsVerifyLogic : public std::enable_shared_from_this<SmsVerifyLogic> {
public:
    enum Purpose : int { resetPassword = 3, changeMobile = 4, deleteAccount = 5, removeAppLock = 6 };

    static constexpr const char *kTag = "account-sms-verification";
    static constexpr int kCodeLength = 6;

    struct Texts {
        QString title;
        QString subtitle;
    };
    static Texts textsFor(int purpose);
    // The mobile input's maximum for a calling code: 15 less the code, at least 4.
    static int maxMobileLength(const QString &callingCode);

    static std::shared_ptr<SmsVerifyLogic> create(int purpose, bool useChangeTicket);

    int purpose() const { return m_purpose; }
    bool useChangeTicket() const { return m_useChangeTicket; }
    Texts texts() const { return textsFor(m_purpose); }
    // A logged-in user's number: filled in and not editable.
    bool isNumberFixed() const { return m_numberFixed; }
    const CountryCodeOption &option() const { return m_option; }
    const QString &mobile() const { return m_mobile; }
    const QString &code() const { return m_code; }
    bool confirmEnabled() const { return m_confirmEnabled; }
    const std::shared_ptr<GetCodeButtonController> &codeController() const { return m_codeController; }

    // Input from the dialog; each re-runs the confirm rule.
    void setMobile(const QString &text);
    void setCode(const QString &text);
    void setOption(const CountryCodeOption &option);

    // The code button.
    void onClickGetCode();
    // The confirm button (while enabled), through the 300 ms guard.
    void onClickConfirm();

    // The same, awaitable.
    QCoro::Task<> getCode();
    QCoro::Task<> verify();

    // Closes the dialog (set by the dialog); completes when it has closed.
    void setCloser(std::function<QCoro::Task<>()> closer) { m_closer = std::move(closer); }
    // The dialog has closed: every later reply is dropped.
    void close() { m_closed = true; }
    bool isClosed() const { return m_closed; }
    // Called after every change of the state.
    void setOnChanged(std::function<void()> onChanged) { m_onChanged = std::move(onChanged); }

private:
    SmsVerifyLogic(int purpose, bool useChangeTicket);

    bool stillOpen() const;
    AccountFormGuard guard();
    // A code check under the loading indicator: the good reply (the indicator closed
    // and the dialog still open), else none (a refusal was shown).
    QCoro::Task<std::optional<ResponseEntity>> check(API api, nlohmann::ordered_json body);
    void evaluateConfirm();
    // Purpose 6 with a logged-in user: the number must be the user's own.
    bool numberMatchesUser();
    void startVerify();
    QCoro::Task<> verifyOldMobile();
    QCoro::Task<> verifySuccess();
    QCoro::Task<> closeDialog();
    QCoro::Task<> finishAppLockRemoval();
    void changed();

    int m_purpose;
    bool m_useChangeTicket;
    bool m_numberFixed = false;
    CountryCodeOption m_option;
    QString m_mobile;
    QString m_code;
    bool m_confirmEnabled = false;
    bool m_closed = false;
    qint64 m_generation = 0;
    std::shared_ptr<GetCodeButtonController> m_codeController;
    std::function<QCoro::Task<>()> m_closer;
    std::function<void()> m_onChanged;
};
