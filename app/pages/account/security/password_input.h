#pragma once

// The password input of the security dialogs: an underlined field of at most 18
// characters without spaces, shown as dots until the eye icon on its right shows it.

#include <QString>

#include <functional>

class MouseHover;
class SvgAssetWidget;
class UnderlineTextField;

struct PasswordInput {
    UnderlineTextField *field = nullptr;
    MouseHover *eye = nullptr;

    static PasswordInput make(const QString &hint, int maxLength, std::function<void(const QString &)> onChanged);
};
