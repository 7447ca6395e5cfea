/*
 * Lays out the main page's left column: a user card on top, the menu entries below it and a row of
 * small icon buttons at the bottom. Clicks leave through the callbacks in m_actions, and a click
 * does not change the bar's own look; selection and the notice dot come in through setState().
 * Entries and buttons are created once in the constructor and read their colours while painting,
 * so a repaint is enough after a theme switch. The user card is emptied and built anew from
 * Account::instance() by rebuildUserCard(), which replaces the widgets behind avatarArea(),
 * nickname() and badges().
 */
#include "pages/main/widgets/main_left_bar.h"

#include "data/account/account.h"
#include "pages/main/widgets/user_badge_widget.h"
#include "utils/theme_util.h"
#include "widget/avatar_with_frame.h"
#include "widget/plain_text_label.h"
#include "widget/svg_asset_widget.h"
#include "widget/user/user_avatar_with_frame.h"
#include "widget/user/user_nickname.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// Shared by the card, the entry rows and the nickname's maximum width, so these stay aligned: 210
// - 2 * 16 leaves 178 px for each.
constexpr int kMainMenuSideMargin = 16;
constexpr int kMainMenuRadius = 8;
constexpr const char *kMainGuestNickname = "单机模式·未登录";

} // namespace

// ---- menu entry -------------------------------------------------------------------------

MainMenuEntry::MainMenuEntry(int index, QString iconAsset, QString label, QWidget *parent)
    : MouseHover({.cursor = Qt::PointingHandCursor}, parent), m_index(index), m_iconAsset(std::move(iconAsset)),
      m_label(std::move(label))
{
    setFixedHeight(kHeight);
    setAccessibleName(m_label);
}

// setState() calls this on every entry for each change, so the early return limits repainting to
// the entry that loses the selection and the one that gains it.
void MainMenuEntry::setSelected(bool selected)
{
    if (m_selected == selected) return;
    m_selected = selected;
    update();
}

// Dark mode keeps the same RGB and lowers alpha from 0xFF to 0xCC (80 %), which lets the dark bar
// show through. fromRgba() is needed for that: building a QColor straight from a QRgb drops the
// alpha.
QColor MainMenuEntry::selectedGradientStart(bool dark)
{
    return QColor::fromRgba(dark ? 0xCCA1C4FD : 0xFFA1C4FD);
}

QColor MainMenuEntry::selectedGradientEnd(bool dark)
{
    return QColor::fromRgba(dark ? 0xCCC2E9FB : 0xFFC2E9FB);
}

// Takes no dark flag, unlike the gradient ends: icon and label have the same blue in both themes.
QColor MainMenuEntry::selectedForeground()
{
    return QColor::fromRgba(0xFF3A69B6);
}

// Selection wins over hover, so a selected entry looks the same under the pointer. An entry that
// is neither paints no background and shows the bar's own colour.
void MainMenuEntry::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    QPainterPath shape;
    shape.addRoundedRect(box, kMainMenuRadius, kMainMenuRadius);
    QColor foreground = ThemeUtil::titleColor();
    if (m_selected) {
        const bool dark = ThemeUtil::isDarkMode();
        QLinearGradient gradient(box.topLeft(), box.topRight());
        gradient.setColorAt(0, selectedGradientStart(dark));
        gradient.setColorAt(1, selectedGradientEnd(dark));
        p.fillPath(shape, gradient);
        foreground = selectedForeground();
    } else if (hovering()) {
        p.fillPath(shape, ThemeUtil::containerColor());
    }
    // Centred vertically: with a height of 44 and an 18 px icon the top is at 13.
    const QRectF icon(16, (height() - kIconSize) / 2.0, kIconSize, kIconSize);
    SvgAssetWidget::paint(p, icon, m_iconAsset, kIconSize, foreground);
    p.setPen(foreground);
    p.setFont(ThemeUtil::uiFont(14, m_selected ? QFont::Medium : QFont::Normal));
    // The label starts 12 px after the icon and stops 8 px before the right edge. In a 178 px wide
    // entry it runs from 46 to 170, so labels wider than 124 px are elided.
    const QRectF text(icon.right() + 12, 0, width() - icon.right() - 12 - 8, height());
    p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, p.fontMetrics().elidedText(m_label, Qt::ElideRight, int(text.width())));
}

// ---- bottom action ----------------------------------------------------------------------

MainBottomAction::MainBottomAction(QString iconAsset, QString accessibleName, QWidget *parent)
    : MouseHover({.cursor = Qt::PointingHandCursor}, parent), m_iconAsset(std::move(iconAsset))
{
    // Leaves 4 px around the 18 px icon, a 26 px square. The dot needs that border, as it reaches
    // 2 px beyond the icon's corner.
    setFixedSize(kIconSize + 8, kIconSize + 8);
    setAccessibleName(accessibleName);
}

void MainBottomAction::setDot(bool on)
{
    if (m_dot == on) return;
    m_dot = on;
    update();
}

void MainBottomAction::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor color = hovering() ? QColor::fromRgba(0xFF0099FF) : ThemeUtil::titleColor();
    const QRectF icon((width() - kIconSize) / 2.0, (height() - kIconSize) / 2.0, kIconSize, kIconSize);
    SvgAssetWidget::paint(p, icon, m_iconAsset, kIconSize, color);
    if (m_dot) {
        p.setPen(Qt::NoPen);
        p.setBrush(ThemeUtil::errorColor());
        // Centred on the icon's top right corner: the icon covers 4 to 22 in both directions, so
        // the 4 px dot starts at (20, 2).
        p.drawEllipse(QRectF(icon.right() - kDotSize / 2.0, icon.top() - kDotSize / 2.0, kDotSize, kDotSize));
    }
}

// ---- the bar ----------------------------------------------------------------------------

const QList<MainLeftBar::MenuItem> &MainLeftBar::menuItems()
{
    // The list order is the display order, while the first number is the identity that onMenu
    // reports and setState() compares. The two differ: index 1 stands in sixth place. A new item
    // needs an unused index, because entry() returns the first match.
    static const QList<MenuItem> items{
        {0, "assets/svgs/bookshelf.svg", "码字台"},
        {2, "assets/svgs/spelling.svg", "拼字房间"},
        {3, "assets/svgs/wechat_timeline.svg", "网文社区"},
        {4, "assets/svgs/learning.svg", "学习成长"},
        {5, "assets/svgs/youth_home.svg", "青年之家"},
        {1, "assets/svgs/statistic.svg", "数据统计"},
        {6, "assets/svgs/news.svg", "行业资讯"},
        {7, "assets/svgs/qq_fill.svg", "作家交流群"},
    };
    return items;
}

MainLeftBar::MainLeftBar(Actions actions, QWidget *parent) : QWidget(parent), m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("MainLeftBar"));
    setFixedWidth(kWidth);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, kCardTop, 0, 0);
    column->setSpacing(0);

    // The card widget and its layout stay for the bar's lifetime; rebuildUserCard() exchanges just
    // the contents, so the card keeps its place above the menu.
    m_card = new QWidget;
    m_cardLayout = new QVBoxLayout(m_card);
    m_cardLayout->setContentsMargins(kMainMenuSideMargin, 0, kMainMenuSideMargin, 0);
    m_cardLayout->setSpacing(10);
    column->addWidget(m_card);
    column->addSpacing(28);

    for (const MenuItem &item : menuItems()) {
        auto *entry = new MainMenuEntry(item.index, QString::fromLatin1(item.icon), QString::fromUtf8(item.label));
        const int index = item.index;
        // The callback is looked up at click time, and an unset one makes the click do nothing.
        entry->setOnTap([this, index](MouseHover *, QPoint) {
            if (m_actions.onMenu) m_actions.onMenu(index);
        });
        auto *row = new QHBoxLayout;
        row->setContentsMargins(kMainMenuSideMargin, 2, kMainMenuSideMargin, 2);
        row->addWidget(entry);
        column->addLayout(row);
        m_entries << entry;
    }
    column->addStretch(1);

    auto *bottom = new QWidget;
    bottom->setFixedHeight(kBottomRowHeight);
    auto *bottomRow = new QHBoxLayout(bottom);
    bottomRow->setContentsMargins(0, 0, 0, 0);
    // Each button already carries 4 px of border on both sides, so 26 - 8 = 18 px of spacing gives
    // the intended 26 px between the icons themselves.
    bottomRow->setSpacing(kBottomActionGap - 8);
    bottomRow->addStretch(1);
    // Must list the actions in the order of the BottomAction enum, because bottomAction() uses the
    // enum value as a position in m_bottom.
    const QList<std::tuple<BottomAction, const char *, const char *>> bottomItems{
        {BottomAction::homePage, "assets/svgs/phone.svg", "官方网站"},
        {BottomAction::help, "assets/svgs/question_mark.svg", "帮助中心"},
        {BottomAction::notices, "assets/svgs/notice.svg", "活动通知"},
        {BottomAction::settings, "assets/svgs/settings_stroke.svg", "设置"},
    };
    for (const auto &[action, icon, name] : bottomItems) {
        auto *button = new MainBottomAction(QString::fromLatin1(icon), QString::fromUtf8(name));
        const BottomAction which = action;
        button->setOnTap([this, which](MouseHover *, QPoint) {
            if (m_actions.onBottom) m_actions.onBottom(which);
        });
        bottomRow->addWidget(button);
        m_bottom << button;
    }
    bottomRow->addStretch(1);
    column->addWidget(bottom);

    // Needs m_cardLayout, which is set up above.
    rebuildUserCard();
    // The card's texts take their colours when built: a theme switch builds it again.
    connect(ThemeUtil::notifier(), &ThemeNotifier::themeChanged, this, [this](bool) {
        rebuildUserCard();
        update();
        for (MainMenuEntry *e : m_entries) e->update();
        for (MainBottomAction *b : m_bottom) b->update();
    });
}

// Searches by index, since m_entries is in display order. Returns null for an index that is not in
// the menu.
MainMenuEntry *MainLeftBar::entry(int index) const
{
    for (MainMenuEntry *e : m_entries)
        if (e->index() == index) return e;
    return nullptr;
}

MainBottomAction *MainLeftBar::bottomAction(BottomAction action) const
{
    // value() yields null for a position outside the list, where at() would assert; setState()
    // checks for that null.
    return m_bottom.value(int(action));
}

// A currentTab that matches no entry leaves the whole menu unselected. With 1 the sixth entry is
// selected, as its index is 1.
void MainLeftBar::setState(int currentTab, bool noticeRedDot)
{
    for (MainMenuEntry *e : m_entries) e->setSelected(e->index() == currentTab);
    if (MainBottomAction *notices = bottomAction(BottomAction::notices)) notices->setDot(noticeRedDot);
    update();
}

// Callers must not keep pointers to the card's widgets across this call: the old ones are
// scheduled for deletion and the members point to new ones.
void MainLeftBar::rebuildUserCard()
{
    // takeAt() hands over the layout item but does not delete its widget, so the widgets are
    // released separately. deleteLater() allows a rebuild that is triggered from a click on the
    // avatar being replaced. One level of nesting is enough, because the avatar and badge rows
    // hold widgets and stretches but no further layouts.
    while (QLayoutItem *item = m_cardLayout->takeAt(0)) {
        if (QWidget *w = item->widget()) w->deleteLater();
        if (QLayout *l = item->layout()) {
            while (QLayoutItem *inner = l->takeAt(0)) {
                if (QWidget *w = inner->widget()) w->deleteLater();
                delete inner;
            }
        }
        // For a row the item is the QLayout itself, so this comes after its children have been
        // taken out.
        delete item;
    }
    const Account &account = Account::instance();
    const std::optional<UserEntity> &user = account.user();

    // The current user's avatar with the frame the user has put on.
    auto *avatar = new AvatarWithFrame(UserAvatarWithFrame::currentParams(
        user ? user->avatar.value_or(QString()) : QString(), kAvatarSize, AvatarWithFrame::kDefaultFrameScale));
    auto *avatarHover = new MouseHover({.cursor = Qt::PointingHandCursor,
                                        .onTap = [this](MouseHover *, QPoint) {
                                            if (m_actions.onAvatar) m_actions.onAvatar();
                                        }});
    auto *hoverLayout = new QVBoxLayout(avatarHover);
    hoverLayout->setContentsMargins(0, 0, 0, 0);
    hoverLayout->addWidget(avatar);
    avatarHover->setAccessibleName(QStringLiteral("个人中心"));
    QWidget *avatarArea = avatarHover;
    // Just the returned widget goes into the row and is deleted at the next rebuild, so a wrapper
    // has to take ownership of the avatar it is given.
    if (const auto &wrap = m_actions.wrapAvatar) avatarArea = wrap(avatarHover);
    m_avatarArea = avatarArea;
    auto *avatarRow = new QHBoxLayout;
    avatarRow->addStretch(1);
    avatarRow->addWidget(avatarArea);
    avatarRow->addStretch(1);
    m_cardLayout->addLayout(avatarRow);

    // Trimmed, so a nick made of spaces counts as empty and the fallback text is used.
    const QString nick = user ? user->nick.value_or(QString()).trimmed() : QString();
    const QString shown = nick.isEmpty() ? QString::fromUtf8(kMainGuestNickname) : nick;
    // The logged-in user's name, in the member colour while the membership lasts; the
    // theme's title colour otherwise (read when drawn, so a theme switch recolours it).
    m_nickname = new UserNickname({.text = shown,
                                   .currentUser = user.has_value(),
                                   .font = ThemeUtil::uiFont(15, QFont::Medium),
                                   .alignment = Qt::AlignCenter});
    m_nickname->setObjectName(QStringLiteral("MainUserNickname"));
    // A long nick is held to the card's inner 178 px; the tooltip carries the full text.
    m_nickname->setMaximumWidth(kWidth - 2 * kMainMenuSideMargin);
    m_nickname->setToolTip(PlainTextLabel::toolTip(shown));
    m_cardLayout->addWidget(m_nickname, 0, Qt::AlignHCenter);

    m_badges = new UserBadgeWidget;
    m_badges->setUser(user, account.isVipActive());
    if (!user) m_badges->setVisible(false);
    auto *badgeRow = new QHBoxLayout;
    badgeRow->addStretch(1);
    badgeRow->addWidget(m_badges);
    badgeRow->addStretch(1);
    m_cardLayout->addLayout(badgeRow);
}

// Paints the ground that unselected entries, the card and the bottom row let through.
void MainLeftBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), ThemeUtil::pageBgColor());
}
