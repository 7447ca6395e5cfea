#pragma once

// The password input of the security dialogs: an underlined field of at most 18
// characters without spaces, shown as dots until the eye icon on its right shows it.

#include <QString>

#include <functional>

class AccountConfirmButton;
class MouseHover;
class QVBoxLayout;
class SvgAssetWidget;
class UnderlineTextField;

struct PasswordInput {
    UnderlineTextField *field = nullptr;
    MouseHover *eye = nullptr;

    static PasswordInput make(const QString &hint, int maxLength, std::function<void(const QString &)> onChanged);
};

// A security dialog's one-password form: the input and, 36 below it, the confirm button; Enter
// in the field confirms as the button does.
struct PasswordForm {
    UnderlineTextField *field = nullptr;
    MouseHover *eye = nullptr;
    AccountConfirmButton *confirm = nullptr;

    static PasswordForm add(QVBoxLayout *body, const QString &hint, int maxLength,
                            std::function<void(const QString &)> onChanged, std::function<void()> onConfirm);
};
