#pragma once

// Asks for one line of text. The value must satisfy the business text limits of its
// column before it is handed back; it arrives trimmed, after the dialog has closed.
// Enter in the field confirms, as the confirm button does while it is enabled.

#include "widget/centered_single_line_text_field.h"
#include "widget/dialog_layer/dialog_layer.h"

#include <QString>

#include <functional>
#include <optional>

class QLineEdit;

class SingleFieldDialog {
public:
    QString title;
    QString initialText{};
    QString hintText{};
    QString confirmText = QStringLiteral("确定");
    TextInputType keyboardType = TextInputType::Text;
    // Visible-character limit; -1: none.
    int maxLength = -1;
    QString storageKey = QStringLiteral("tb_book.name");
    bool forbidSpaces = false;
    bool allowEmpty = false;
    // A title ("分卷名称", "章节名称", …): the field follows the title rules
    // (TitleInputRules) at `maxLength`, and its hint names the title so.
    QString titleLabel{};
    std::function<void(const QString &)> onConfirm{};
    // A rule of the caller's on the trimmed text: why it cannot be confirmed, or nothing.
    std::function<std::optional<QString>(const QString &)> extraRefusal{};

    static constexpr int kFieldHeight = 50;

    DialogHandle show() const;

    // The filters `field` applies to every edit, in order (installs the business text
    // formatter on it when there is a limit).
    QList<TextInputFilter> inputFilters(QLineEdit *field) const;
    // The counter's text for `text` ("3/40").
    QString counterText(const QString &text) const;
    // Why `text` (as typed) cannot be confirmed, or nothing.
    std::optional<QString> refusal(const QString &text) const;
};
