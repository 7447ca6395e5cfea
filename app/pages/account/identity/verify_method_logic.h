#pragma once

// The chooser of a way to prove who the user is before a mobile-number change
// ("mobile-change"), a deletion of an account without a number ("delete") or the
// removal of a forgotten app-lock password ("app-lock"): the old number's SMS code and
// the login password (a mobile change only), the bound WeChat or QQ account, or the
// customer service. The service says which ways this account may use; a bound QQ or
// WeChat stands in when it names none.
//
// After every wait the chooser must still be open with the same session generation
// (and token, once a verification was sent); otherwise the answer is dropped silently.

#include "core/json/json.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class VerifyMethodLogic : public std::enable_shared_from_this<VerifyMethodLogic> {
public:
    static constexpr const char *kTag = "account-security-v2";
    static constexpr const char *kVerifyFailed = "安全验证失败";
    static constexpr const char *kCustomerServiceUrlKey = "customerServiceUrl";

    enum class Method { oldSms, password, wechat, qq, appeal };
    struct Row {
        Method method;
        QString title;
        QString description;
    };

    // What the chooser opens (set by its dialog).
    struct Openers {
        std::function<void()> smsVerify;           // the old number's code, for a change ticket
        std::function<void()> passwordVerify;
        std::function<void(QString changeTicket)> resetMobile;
        std::function<void(QString verificationTicket)> deleteAccount;
        std::function<void()> webviewRequired;
        std::function<QCoro::Task<>()> close;      // closes the chooser by its tag
    };

    static std::shared_ptr<VerifyMethodLogic> create(QString purpose);

    const QString &purpose() const { return m_purpose; }
    bool webviewAvailable() const { return m_webviewAvailable; }
    bool passwordAllowed() const { return m_passwordAllowed; }
    bool oldSmsAllowed() const { return m_oldSmsAllowed; }
    bool appealAllowed() const { return m_appealAllowed; }
    const QSet<int> &thirdAuths() const { return m_thirdAuths; }
    bool methodsLoaded() const { return m_methodsLoaded; }
    // The rows the chooser shows now, in order.
    QList<Row> rows() const;
    // The customer-service page (a setting; only http or https is taken).
    static QUrl customerServiceUrl();

    // Starts the checks of an opening chooser: the web-view runtime, the user record,
    // then the methods.
    void open();
    void onRow(Method method);
    QCoro::Task<> _loadMethods();
    void _fallbackThirdAuthsIfEmpty();
    QCoro::Task<> _authorizeVerify(QString type);

    void setOpeners(Openers openers) { m_openers = std::move(openers); }
    void setOnChanged(std::function<void()> onChanged) { m_onChanged = std::move(onChanged); }
    void close() { m_closed = true; }
    bool isClosed() const { return m_closed; }

private:
    explicit VerifyMethodLogic(QString purpose);
    void changed();
    QCoro::Task<> opening();
    QCoro::Task<> closeChooser();
    QCoro::Task<> finishAppLock(QString ticket, qint64 generation, std::optional<QString> token);

    QString m_purpose;
    bool m_webviewAvailable = false;
    bool m_passwordAllowed = false;
    bool m_oldSmsAllowed = false;
    bool m_appealAllowed = true;
    bool m_methodsLoaded = false;
    QSet<int> m_thirdAuths;
    bool m_closed = false;
    qint64 m_generation = 0;
    Openers m_openers;
    std::function<void()> m_onChanged;
};
