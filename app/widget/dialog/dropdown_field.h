#pragma once

// The field that opens a drop-down list: its text (14, title colour, one line), a
// drop-down arrow (18) at the right and a bottom line in the separator colour; the whole
// field is a click area with the hand pointer.

#include "widget/mouse_hover.h"

class DropdownField : public MouseHover {
public:
    static constexpr int kHeight = 50;

    DropdownField(const QString &text, std::function<void(DropdownField *)> onTap, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);

protected:
    void paintEvent(QPaintEvent *) override;
    void hoverChanged() override {}

private:
    QString m_text;
};
