#pragma once

// The two app-lock dialogs: a six-digit password and a gesture drawn on a 3 × 3 pad.
// In set mode the author enters the new password twice; in verify mode the dialog covers
// the whole window (an opaque mask in the page colour, nothing dismisses it) until the
// stored password is given, and five wrong answers quit the application.
//
//   DigitPasswordDialog{.verifyMode = true, .onVerified = [] { ... }}.show();

#include "data/app_lock/app_lock_util.h"
#include "pages/main/logics/main_page_logic.h"
#include "widget/dialog/standard_dialog_frame.h"
#include "widget/dialog_layer/dialog_layer.h"

#include <QList>
#include <QString>

#include <functional>

class QLabel;
class QLineEdit;

namespace gesture_recognition_v2 {
class GestureView;
}

struct AppLockDialogParams {
    bool verifyMode = false;
    std::function<void()> onVerified{};
    std::function<void()> onPasswordSet{};
};

class DigitPasswordDialog : public AppLockDialogParams {
public:
    static constexpr const char *kTag = "app-lock-digit";
    DialogHandle show() const;
};

class GesturePasswordDialog : public AppLockDialogParams {
public:
    static constexpr const char *kTag = "app-lock-gesture";
    DialogHandle show() const;
};

// How the author proves who they are when the account has no bound mobile number (a
// bound QQ or WeChat login, or customer support), before a forgotten lock is removed.
// Its owner plugs it in; without it the link says the way is not available.
class AppLockRemoval {
public:
    static void setVerifyWithoutMobile(std::function<void()> verify);
    static const std::function<void()> &verifyWithoutMobile();
};

// The lock the main page asks for at start: the stored type, and the verify dialog.
class AppLockDialogGate final : public AppLockGate {
public:
    AppLockType type() const override { return AppLockUtil::type(); }
    QCoro::Task<> clear() override { return AppLockUtil::clear(); }
    void showUnlock(AppLockType type, std::function<void()> onSuccess) override;
};

// ---- the dialogs' content ----------------------------------------------------------------

class DigitPasswordPanel : public DialogCard {
public:
    static constexpr int kCardWidth = 350;
    static constexpr int kDigits = 6;
    // Shown while an entered password is checked.
    static constexpr const char *kVerifying = "正在验证…";

    DigitPasswordPanel(AppLockDialogParams params, DialogHandle handle, QWidget *parent = nullptr);

    QLineEdit *input() const { return m_input; }
    QWidget *cells() const { return m_cells; }
    QString message() const { return m_message; }
    int attemptsLeft() const { return m_attemptsLeft; }
    bool isBusy() const { return m_busy; }
    bool verifyMode() const { return m_params.verifyMode; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void onInputChanged(const QString &text);
    void verify(const QList<int> &sequence);
    void verified(bool ok);
    void setPassword(const QList<int> &sequence);
    void resetInput();
    void setMessage(const QString &message);

    AppLockDialogParams m_params;
    DialogHandle m_handle;
    QLineEdit *m_input = nullptr;
    QWidget *m_cells = nullptr;
    QLabel *m_messageLabel = nullptr;
    QString m_message;
    QList<int> m_firstEntry;
    int m_attemptsLeft = 5;
    bool m_busy = false;
};

class GesturePasswordPanel : public DialogCard {
public:
    static constexpr int kCardWidth = 420;
    static constexpr int kPadSize = 400;
    static constexpr int kMinPoints = 5;

    GesturePasswordPanel(AppLockDialogParams params, DialogHandle handle, QWidget *parent = nullptr);

    gesture_recognition_v2::GestureView *pad() const { return m_pad; }
    int attemptsLeft() const { return m_attemptsLeft; }
    const QList<int> &firstPattern() const { return m_firstPattern; }

    // What the pad reports when the pointer is released.
    void onPattern(const QList<int> &pattern);
    // A pattern is being checked: further patterns are ignored.
    bool isVerifying() const { return m_verifying; }

private:
    void verified(bool ok);

    AppLockDialogParams m_params;
    DialogHandle m_handle;
    gesture_recognition_v2::GestureView *m_pad = nullptr;
    QList<int> m_firstPattern;
    int m_attemptsLeft = 5;
    bool m_storing = false;
    bool m_verifying = false;
};
