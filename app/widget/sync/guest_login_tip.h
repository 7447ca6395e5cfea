#pragma once

// A red underlined invitation to log in, shown to a guest. A tap runs the given
// action, or opens the login dialog ("account-login"); nothing happens while the tip
// is not meant to be visible or the login dialog is already open.

#include "widget/mouse_hover.h"

#include <functional>

class GuestLoginTip : public MouseHover {
public:
    static constexpr int kTextPx = 12;

    explicit GuestLoginTip(QString text, std::function<void()> onTap = {}, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    // The account layer is ready and nobody is logged in.
    static bool visible();
    // The size of the standard tip text "备份数据到云端".
    static QSizeF textSize();

    void handleTap();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override;
    void hoverChanged() override { update(); }

private:
    static QFont tipFont();

    QString m_text;
    std::function<void()> m_onTap;
};
