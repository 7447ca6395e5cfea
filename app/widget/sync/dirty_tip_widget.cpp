/*
 * Shows one of two tips, or nothing, according to the sync engine's view of the account. The
 * subscribed events all lead to the same rebuild, which works out the mode afresh and replaces the
 * child widget only when the mode differs or its widget is absent. The dirty link paints itself
 * and opens the data sync dialog on a tap, while the guest tip is given the account test used here
 * as its visibility check.
 */
#include "widget/sync/dirty_tip_widget.h"

#include "data/sync/sync_util.h"
#include "event/app_events.h"
#include "utils/theme_util.h"
#include "widget/accessible_info.h"
#include "widget/sync/data_sync_dialog.h"
#include "widget/account/guest_login_tip.h"
#include "widget/ui_style.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

const QString kDirtyTipText = QStringLiteral("有内容未云备份");
const QString kGuestTipText = QStringLiteral("登录后，可备份数据到云端");

// "有内容未云备份": red accent, underlined, highlighted under the pointer.
class DirtyTipLink final : public MouseHover {
public:
    DirtyTipLink()
        : MouseHover({.cursor = Qt::PointingHandCursor, .onTap = [](MouseHover *, QPoint) { DataSyncDialog::show(); }})
    {
        setObjectName(QStringLiteral("dirtyTipLink"));
        AccessibleInfo::setRole(this, QAccessible::Link);
        AccessibleInfo::setLabel(this, kDirtyTipText);
        const QFontMetricsF metrics(linkFont());
        // The text size is rounded up before the margins are added: a width of 71.3 gives 72 + 10
        // = 82 and a height of 14.2 gives 15 + 6 = 21, which leaves room for the hover background
        // around the text.
        setFixedSize(int(std::ceil(metrics.horizontalAdvance(kDirtyTipText))) + 10, int(std::ceil(metrics.height())) + 6);
    }

    // Serves both measuring and painting; a different font in one of them would make the text miss
    // the fixed size.
    static QFont linkFont()
    {
        QFont font = ThemeUtil::uiFont(12, QFont::DemiBold);
        font.setUnderline(true);
        return font;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (hovering()) {
            QPainterPath background;
            background.addRoundedRect(QRectF(rect()), 4, 4);
            p.fillPath(background, ThemeUtil::pageBgColor());
        }
        p.setFont(linkFont());
        p.setPen(UiStyle::redAccentColor());
        p.drawText(rect(), Qt::AlignCenter, kDirtyTipText);
    }
    void hoverChanged() override { update(); }
};

} // namespace

DirtyTipWidget::DirtyTipWidget(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("dirtyTip"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The event's content is ignored, since rebuild asks the engine for the current state.
    auto again = [this](const auto &) { rebuild(); };
    // The account's state, the guest-content flag and the dirty flag.
    m_subscriptions.push_back(eventBus.on<AccountSessionChangedEvent>(again));
    m_subscriptions.push_back(eventBus.on<LogoutSuccessEvent>(again));
    m_subscriptions.push_back(eventBus.on<LoginSuccessEvent>(again));
    m_subscriptions.push_back(eventBus.on<AccountSessionReadyEvent>(again));
    m_subscriptions.push_back(eventBus.on<UserInfoUpdatedEvent>(again));
    m_subscriptions.push_back(eventBus.on<GuestContentChangedEvent>(again));
    m_subscriptions.push_back(eventBus.on<DirtyDataUpdateEvent>(again));
    // Settles the first mode without waiting for an event.
    rebuild();
}

DirtyTipWidget::~DirtyTipWidget()
{
    // The handlers hold a bare this, so they are let go before the members and the base widget are
    // destroyed.
    m_subscriptions.clear();
}

QString DirtyTipWidget::text() const
{
    switch (m_mode) {
    case Mode::guest:
        return kGuestTipText;
    case Mode::dirty:
        return kDirtyTipText;
    case Mode::none:
        break;
    }
    return {};
}

QWidget *DirtyTipWidget::tip() const
{
    if (m_mode == Mode::guest) return m_guestTip;
    if (m_mode == Mode::dirty) return m_dirtyLink;
    return nullptr;
}

void DirtyTipWidget::rebuild()
{
    const SyncUtil &engine = SyncUtil::instance();
    Mode mode = Mode::none;
    // The engine's own view of the account: the one its guest-content answer belongs to.
    const auto guestNow = [] {
        const SyncEngineNeighbours &account = SyncUtil::instance().neighbours();
        return account.isSessionReady() && !account.isLogin();
    };
    if (guestNow() && engine.hasGuestContent()) {
        mode = Mode::guest;
    } else if (!engine.neighbours().isLogin()) {
        // Reached without a login, either with no guest content or with the session not ready yet;
        // the dirty flag is not asked then.
        mode = Mode::none;
    } else if (engine.isExistsDirty()) {
        mode = Mode::dirty;
    }
    // A repeated event, such as a second dirty update, keeps the present widget and its hover
    // state.
    if (mode == m_mode && (mode == Mode::none || tip())) return;
    m_mode = mode;
    // At most one of the two is set. Deleting a child also takes it out of the layout, and the
    // pointers are cleared because tip() hands them out.
    delete m_guestTip;
    m_guestTip = nullptr;
    delete m_dirtyLink;
    m_dirtyLink = nullptr;
    auto *row = static_cast<QHBoxLayout *>(layout());
    row->setContentsMargins(0, 0, mode == Mode::guest ? 10 : 0, 0);
    if (mode == Mode::guest) {
        m_guestTip = new GuestLoginTip(kGuestTipText);
        m_guestTip->setVisibleCheck(guestNow);
        row->addWidget(m_guestTip);
        m_guestTip->show();
    } else if (mode == Mode::dirty) {
        m_dirtyLink = new DirtyTipLink;
        row->addWidget(m_dirtyLink);
        m_dirtyLink->show();
    }
    updateGeometry();
    // Placed outside a layout, it takes the size of what it shows.
    if (!parentWidget() || !parentWidget()->layout()) adjustSize();
}
