#pragma once

// A user's name on one line, cut with an ellipsis, in the member colour when the user
// is a member, the caller allows the colour there, it can be read on the background and
// the desktop does not ask for high contrast. Assistive technology hears the name, then
// "，VIP会员" for a member (also in high contrast), then the suffix. It redraws when the
// member state, the contrast setting or the theme changes.

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

#include <optional>

class UserNickname : public QWidget {
public:
    struct Params {
        // The name (callers put their own default, such as "用户", for a missing one).
        QString text;
        std::optional<qint64> userId{};
        // The name is the logged-in user's.
        bool currentUser = false;
        // What the service sent for that user.
        std::optional<bool> vipActive{};
        std::optional<QString> vipEndAt{};
        std::optional<qint64> vipLevel{};
        // The base style; unset: 14 px in the theme's title colour.
        std::optional<QFont> font{};
        std::optional<QColor> color{};
        // The caller allows the member colour here, and it is readable on this background.
        bool memberStyleAllowed = true;
        bool memberColorReadable = true;
        // Unset: the theme's.
        std::optional<bool> dark{};
        // Drawn over a coloured overlay.
        bool onOverlay = false;
        // Drawn after the name in the base style.
        QString suffix{};
        Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    };

    static constexpr int kDefaultPx = 14;
    static constexpr const char *kMemberLabel = "，VIP会员";

    explicit UserNickname(Params params, QWidget *parent = nullptr);
    ~UserNickname() override;

    const Params &params() const { return m_params; }
    void setParams(Params params);
    // The name as given (uncut).
    const QString &text() const { return m_params.text; }

    // What it shows now.
    bool isMember() const;
    bool usesMemberColor() const;
    QColor nameColor() const;
    QString accessibleLabel() const;
    // The line as drawn in `width` (the ellipsis included).
    QString shownText(int width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void refresh();
    QFont baseFont() const;
    QColor baseColor() const;
    bool dark() const;

    Params m_params;
    quint64 m_stateListener = 0;
    quint64 m_contrastListener = 0;
};
