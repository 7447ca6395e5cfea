/*
 * Draws a name and its suffix as one elided line in up to two colours. Membership is asked of the
 * shared state whenever it is needed and not stored, so the colour and the spoken label follow the
 * current state. Listeners and setParams() end in refresh(), which renews the label and schedules
 * a repaint; painting and the size hints measure with the same baseFont().
 */
#include "widget/user/user_nickname.h"

#include "platform/accessibility_settings.h"
#include "utils/theme_util.h"
#include "widget/accessible_info.h"
#include "widget/user/vip_nickname_state.h"
#include "widget/user/vip_nickname_util.h"

#include <QFontMetrics>
#include <QPainter>

UserNickname::UserNickname(Params params, QWidget *parent) : QWidget(parent), m_params(std::move(params))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    AccessibleInfo::setRole(this, QAccessible::StaticText);
    // The callbacks capture `this`, so both ids are kept for the destructor to unregister. The
    // theme connection needs no id: Qt drops it when this widget is destroyed.
    m_stateListener = VipNicknameState::instance().listen([this] { refresh(); });
    m_contrastListener = AccessibilitySettings::listen([this] { refresh(); });
    connect(ThemeUtil::notifier(), &ThemeNotifier::themeChanged, this, [this] { refresh(); });
    refresh();
}

UserNickname::~UserNickname()
{
    // Never makes the state anew only to leave it.
    if (VipNicknameState *state = VipNicknameState::existing()) state->unlisten(m_stateListener);
    AccessibilitySettings::unlisten(m_contrastListener);
}

void UserNickname::setParams(Params params)
{
    m_params = std::move(params);
    // The size hint depends on the text, suffix and font, so the layout has to ask for it again.
    updateGeometry();
    refresh();
}

bool UserNickname::isMember() const
{
    return VipNicknameState::instance().isActive(m_params.currentUser, m_params.userId, m_params.vipActive,
                                                 m_params.vipEndAt, m_params.vipLevel);
}

bool UserNickname::usesMemberColor() const
{
    // High contrast removes just the colour; isMember() and the spoken label are unaffected.
    return m_params.memberStyleAllowed && m_params.memberColorReadable && !AccessibilitySettings::highContrast()
        && isMember();
}

bool UserNickname::dark() const
{
    return m_params.dark.value_or(ThemeUtil::isDarkMode());
}

QFont UserNickname::baseFont() const
{
    return m_params.font.value_or(ThemeUtil::uiFont(kDefaultPx));
}

QColor UserNickname::baseColor() const
{
    return m_params.color.value_or(ThemeUtil::titleColor());
}

QColor UserNickname::nameColor() const
{
    return usesMemberColor() ? VipNicknameStyle::color(dark(), m_params.onOverlay) : baseColor();
}

QString UserNickname::accessibleLabel() const
{
    QString label = m_params.text;
    if (isMember()) label += QString::fromUtf8(kMemberLabel);
    return label + m_params.suffix;
}

void UserNickname::refresh()
{
    AccessibleInfo::setLabel(this, accessibleLabel());
    update();
}

QString UserNickname::shownText(int width) const
{
    const QFontMetrics metrics(baseFont());
    // Name and suffix are cut as one string, so the suffix is lost first and the name is shortened
    // last.
    return metrics.elidedText(m_params.text + m_params.suffix, Qt::ElideRight, width);
}

QSize UserNickname::sizeHint() const
{
    const QFontMetrics metrics(baseFont());
    return {metrics.horizontalAdvance(m_params.text + m_params.suffix) + 1, metrics.height()};
}

QSize UserNickname::minimumSizeHint() const
{
    const QFontMetrics metrics(baseFont());
    // Room for the ellipsis alone, which lets a layout squeeze the name far below its size hint.
    return {metrics.horizontalAdvance(QStringLiteral("…")) + 1, metrics.height()};
}

void UserNickname::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QFont font = baseFont();
    p.setFont(font);
    const QFontMetrics metrics(font);
    const QString full = m_params.text + m_params.suffix;
    const QString shown = shownText(width());
    // The name keeps its colour up to where the line was cut (its ellipsis too); the
    // suffix, and an ellipsis that cut into it, are in the base colour.
    QString name = m_params.text;
    QString rest = m_params.suffix;
    // Finds where the cut fell. For "Anna" with suffix " (me)", "An…" keeps 2 characters, within
    // the name's 4, so the whole line is name and the suffix is dropped. "Anna (…" keeps 6, so the
    // name stays whole and the rest is " (…".
    if (shown != full) {
        const QString kept = shown.endsWith(QChar(0x2026)) ? shown.chopped(1) : shown;
        if (kept.size() <= m_params.text.size()) {
            name = shown;
            rest.clear();
        } else {
            rest = shown.mid(m_params.text.size());
        }
    }
    // Measured over the whole visible line, so name and suffix are aligned together as one piece.
    const int total = metrics.horizontalAdvance(shown);
    int x = 0;
    if (m_params.alignment & Qt::AlignHCenter) x = (width() - total) / 2;
    else if (m_params.alignment & Qt::AlignRight) x = width() - total;
    // drawText() takes the baseline, not the top. In a widget 20 high, a font of height 16 and
    // ascent 12 gives 2 + 12 = 14.
    const int baseline = (height() - metrics.height()) / 2 + metrics.ascent();
    p.setPen(nameColor());
    p.drawText(QPoint(x, baseline), name);
    if (!rest.isEmpty()) {
        p.setPen(baseColor());
        p.drawText(QPoint(x + metrics.horizontalAdvance(name), baseline), rest);
    }
}
