#pragma once

// Asks the author for one short text (a tag, alias, attribute name, group name or
// outline title) in the character dialogs' frame. The text is trimmed, checked against
// the field's limit (a value that was already longer when the dialog opened may be
// confirmed unchanged) and handed to the caller after the dialog has closed.

#include "utils/character/character_text_limit.h"
#include "widget/dialog_layer/dialog_layer.h"

#include <QString>

#include <functional>

class CharacterSingleFieldDialog {
public:
    static constexpr int kWidth = 350;
    static constexpr int kMaxHeight = 680;

    QString tag;
    QString title;
    QString initialText{};
    QString hintText{};
    QString confirmText = QStringLiteral("确定");
    QString label;
    CharacterTextLimit limit = CharacterTextLimit::name;
    std::function<void(const QString &)> onConfirm{};

    DialogHandle show() const;

    // Why `text` cannot be confirmed ("请输入内容", the limit's message), or nothing.
    std::optional<QString> refusal(const QString &text) const;
};
