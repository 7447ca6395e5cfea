#pragma once

// "账号管理": the logged-in user's account security rows (the bound mobile number, the
// login password, the login devices, the QQ and WeChat bindings, the deletion) as the
// cached user record shows them, and what each row's button does. Binding and unbinding
// QQ or WeChat happen here; every other row closes the dialog first and hands over to
// the flow that follows.
//
// After every wait the dialog must still be open with the same session generation;
// otherwise the answer is dropped silently.

#include "core/json/json.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

class EditAccountLogic : public std::enable_shared_from_this<EditAccountLogic> {
public:
    static constexpr const char *kTag = "account-management";
    static constexpr const char *kUnbindTag = "account-unbind-confirm";
    static constexpr const char *kBound = "绑定成功，下次可使用该账号登录";

    enum class Row { mobile, password, devices, qq, wechat, deleteAccount };
    struct RowState {
        Row row;
        QString title;
        QString value;
        QString action;
    };

    // What the rows open (set by the dialog); the dialog has closed when any of the
    // follow-ups runs.
    struct Openers {
        std::function<QCoro::Task<>()> close;         // closes the dialog by its tag
        std::function<void()> verifyForMobileChange;  // the verification-method chooser, "mobile-change"
        std::function<void()> bindMobile;             // the new-number form in bind mode
        std::function<void()> verifyForPassword;      // the SMS check before a new password
        std::function<void()> manageDevices;
        std::function<void()> verifyForDeletion;      // the SMS check before a deletion
        std::function<void()> verifyDeletionWithoutMobile; // the chooser, "delete"
        std::function<void()> webviewRequired;        // the missing-component alert
        // The confirmation of an unbind; `onConfirm` runs on "解除".
        std::function<void(QString text, std::function<void()> onConfirm)> confirmUnbind;
    };

    static std::shared_ptr<EditAccountLogic> create();

    // The rows as the cached user record reads now, top to bottom (the separator goes
    // after the devices).
    QList<RowState> rows() const;
    static bool hasMobile();
    bool webviewAvailable() const { return m_webviewAvailable; }
    // "是否解除QQ绑定，解除后可重新绑定" / "…微信…".
    static QString unbindText(const QString &type);

    // The checks of an opening dialog: the web-view runtime and a user refresh, each
    // rebuilding the rows when it answers.
    void open();
    void onAction(Row row);

    QCoro::Task<> _authorizeBind(QString type);
    QCoro::Task<> _bindThird(nlohmann::ordered_json credential);
    void _showUnbindDialog(QString type);
    QCoro::Task<> _unbindThird(QString type);

    void setOpeners(Openers openers) { m_openers = std::move(openers); }
    void setOnChanged(std::function<void()> onChanged) { m_onChanged = std::move(onChanged); }
    void close() { m_closed = true; }
    bool isClosed() const { return m_closed; }

private:
    EditAccountLogic() = default;
    void changed();
    bool current(qint64 generation) const;
    void closeThen(std::function<void()> Openers::*next);

    bool m_webviewAvailable = false;
    bool m_closed = false;
    Openers m_openers;
    std::function<void()> m_onChanged;
};
