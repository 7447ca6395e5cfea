/*
 * Builds the password field with its show-or-hide eye, and a small form that puts a confirm button
 * under it. The field's obscureText is the one record of whether the text is hidden; the icon and
 * the accessible label are set from it on each tap.
 */
#include "pages/account/security/password_input.h"

#include "utils/theme_util.h"
#include "widget/accessible_info.h"
#include "widget/account/account_form_parts.h"
#include "widget/account/underline_text_field.h"
#include "widget/mouse_hover.h"
#include "widget/svg_asset_widget.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {
const QString kEyeClosed = QStringLiteral("assets/svgs/eye_close.svg");
const QString kEyeOpen = QStringLiteral("assets/svgs/eye_open.svg");
} // namespace

PasswordInput PasswordInput::make(const QString &hint, int maxLength, std::function<void(const QString &)> onChanged)
{
    auto *eye = new MouseHover({.cursor = Qt::PointingHandCursor});
    eye->setObjectName(QStringLiteral("passwordEye"));
    eye->setFixedSize(30, 30);
    AccessibleInfo::setRole(eye, QAccessible::Button);
    AccessibleInfo::setLabel(eye, QStringLiteral("显示密码"));
    auto *layout = new QHBoxLayout(eye);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *icon = new SvgAssetWidget({.assetPath = kEyeClosed, .width = 18, .color = ThemeUtil::subtitleColor()});
    // Lets clicks pass through the picture to the eye beneath it, which owns the tap handler.
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(icon);
    auto *field = new UnderlineTextField({.hintText = hint,
                                          .maxLength = maxLength,
                                          .obscureText = true,
                                          .trailing = eye,
                                          .onChanged = std::move(onChanged)});
    eye->setOnTap([field, icon, eye](MouseHover *, QPoint) {
        // hide is the state after the tap: a field showing dots gives false, so the text appears
        // with the open eye. The label names what the next tap will do, not the present state.
        const bool hide = !field->obscureText();
        field->setObscureText(hide);
        icon->setAssetPath(hide ? kEyeClosed : kEyeOpen);
        AccessibleInfo::setLabel(eye, hide ? QStringLiteral("显示密码") : QStringLiteral("隐藏密码"));
    });
    return PasswordInput{field, eye};
}

PasswordForm PasswordForm::add(QVBoxLayout *body, const QString &hint, int maxLength,
                               std::function<void(const QString &)> onChanged, std::function<void()> onConfirm)
{
    const PasswordInput input = PasswordInput::make(hint, maxLength, std::move(onChanged));
    body->addWidget(input.field);
    body->addSpacing(36);
    auto *confirm = new AccountConfirmButton(onConfirm);
    body->addWidget(confirm, 0, Qt::AlignHCenter);
    // Enter calls onConfirm directly and not through the button, so the callback has to check its
    // own conditions. With the button as context object, the connection ends when the button is
    // destroyed.
    QObject::connect(input.field->lineEdit(), &QLineEdit::returnPressed, confirm, onConfirm);
    return {.field = input.field, .eye = input.eye, .confirm = confirm};
}
