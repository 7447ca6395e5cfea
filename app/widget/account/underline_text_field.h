#pragma once

// The one-line input of the account forms (login, SMS verification, password and
// mobile-number changes): a borderless input on a 50-high row with a thin rule under
// it, an optional element on its left (the country code button) and one on its right
// (the code button, the eye icon of a password).
//
// Every edit, typed or pasted, passes the same filters in a fixed order: spaces are
// refused, the text is cut to the maximum length, and a numeric field keeps digits
// only. The order matters: a pasted text with a letter among its digits is cut first
// and loses the letter after, so it can end one character short of the maximum.
// Text set by the program is not filtered.

#include "widget/centered_single_line_text_field.h"

#include <QLineEdit>
#include <QString>
#include <QWidget>

#include <functional>

class UnderlineTextField : public QWidget {
public:
    static constexpr int kHeight = 50;
    static constexpr int kFontSize = 14;
    static constexpr int kCursorWidth = 2;
    // Drawn for each character of an obscured text.
    static constexpr char16_t kObscuringCharacter = u'\u2022';

    struct Params {
        QString hintText{};
        int maxLength = 32;
        bool obscureText = false;
        bool enabled = true;
        // Number: digits only (a plain number, neither signed nor decimal).
        TextInputType keyboardType = TextInputType::Text;
        // Owned by the field from here on; either may be null.
        QWidget *leading = nullptr;
        QWidget *trailing = nullptr;
        QString text{};
        // Every change of the text, filtered edits and program changes alike.
        std::function<void(const QString &)> onChanged{};
    };

    explicit UnderlineTextField(Params params, QWidget *parent = nullptr);

    QLineEdit *lineEdit() const { return m_edit; }
    QString text() const { return m_edit->text(); }
    // Sets the text as it is (no filter runs).
    void setText(const QString &text);

    int maxLength() const { return m_params.maxLength; }
    // Takes effect with the next edit; a longer text already there stays until then.
    void setMaxLength(int maxLength) { m_params.maxLength = maxLength; }

    bool obscureText() const { return m_params.obscureText; }
    void setObscureText(bool obscure);

    bool isFieldEnabled() const { return m_params.enabled; }
    // Disabled: the text stays visible, but there is no input, focus or context menu.
    void setFieldEnabled(bool enabled);

    QWidget *leading() const { return m_params.leading; }
    QWidget *trailing() const { return m_params.trailing; }

    // What an edit from `before` to `after` leaves, by the field's rules;
    // `replacedSelection`: the edit replaced selected text.
    static QString filterEdit(const QString &before, const QString &after, int maxLength, TextInputType type,
                              bool replacedSelection = false);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void applyColours();

    Params m_params;
    QLineEdit *m_edit;
    bool m_hadSelection = false;
};
