#pragma once

// The red underlined invitation to log in that a guest sees ("备份数据到云端" in the
// editor's title bar, "登录后，可备份数据到云端" on the bookshelf). A click runs the
// caller's open action, or opens the login dialog ("account-login"). One opening at a
// time: clicks while one runs (until the caller's action ends, or the login dialog has
// closed again) do nothing, and so do clicks while nobody is a guest. Once placed, the
// tip hides itself when someone logs in and shows again on a logout.

#include "widget/mouse_hover.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

class GuestLoginTip : public MouseHover {
public:
    static constexpr int kTextPx = 12;
    static constexpr int kMinHeight = 26;
    static constexpr const char *kLoginTag = "account-login";
    static constexpr const char *kStandardText = "备份数据到云端";

    using OpenAction = std::function<QCoro::Task<>()>;

    explicit GuestLoginTip(QString text, OpenAction onOpen = {}, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    // The account session is ready and nobody is logged in.
    static bool visible();
    // The tip's font: 12 px, weight 600, underlined (drawn in the red accent).
    static QFont textFont();
    static QColor textColor();
    // The laid-out size of the standard text "备份数据到云端" (bars size themselves by it).
    static QSizeF textSize();

    // Where the owner knows better who is a guest (a view of the sync engine, say).
    void setVisibleCheck(std::function<bool()> check);
    // Shows or hides the tip by the check (account changes call it by themselves).
    void syncVisibility();
    bool isOpening() const { return m_opening; }

    void handleTap();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override;
    void hoverChanged() override { update(); }

private:
    friend class GuestLoginTipOpening;
    bool visibleNow() const { return m_visibleCheck ? m_visibleCheck() : visible(); }
    void finishOpening() { m_opening = false; }

    QString m_text;
    OpenAction m_onOpen;
    std::function<bool()> m_visibleCheck;
    bool m_opening = false;
};
