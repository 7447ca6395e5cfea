/*
 * Draws a selector button and the drop-down list behind it, and writes the chosen tier back to the
 * shared session. A click runs openList(), which attaches the list as a dialog layer under the
 * selector's tag and suspends until that layer closes. The list puts the chosen id into a shared
 * optional before it closes the layer, and the resumed coroutine reads it from there; an empty
 * optional means no choice. Selector and list each listen to the session: the list rebuilds its
 * rows on a change, while the selector refreshes itself and closes the list once it is no longer
 * selectable.
 */
#include "pages/book/correction/correction_tier_selector.h"

#include "core/async.h"
#include "data/correction/correction_session.h"
#include "pages/book/correction/correction_formats.h"
#include "utils/motion_preferences.h"
#include "utils/theme_util.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/svg_asset_widget.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

// ---- placement ------------------------------------------------------------------------------

CorrectionTierPlacement CorrectionTierPlacement::place(QSize window, QRect anchor)
{
    // Works on plain numbers, so it can be run again whenever the window or the anchor moves. In a
    // window 600 high with an anchor at top 400 and 52 high, roomBelow is 132 and roomAbove 384:
    // 132 is less than both 200 and 384, so the list opens above, with maxHeight cut from 384 to
    // 320.
    CorrectionTierPlacement p;
    // The inner max keeps the upper bound from going below 0 in a tiny window; std::clamp is
    // undefined when its bounds are reversed.
    p.width = std::clamp(anchor.width(), 0, std::max(0, window.width() - 2 * kInset));
    const int roomBelow = window.height() - anchor.top() - anchor.height() - 16;
    const int roomAbove = anchor.top() - 16;
    p.below = roomBelow >= kRoomBelow || roomBelow >= roomAbove;
    p.maxHeight = std::clamp(p.below ? roomBelow : roomAbove, 0, kMaxHeight);
    // Slides the list left when it would cross the right inset: in a window 1000 wide, a 300 wide
    // list for an anchor at 750 starts at 1000 - 12 - 300 = 688. In a window too narrow for that,
    // both bounds become kInset.
    p.left = std::clamp(anchor.left(), kInset, std::max(kInset, window.width() - kInset - p.width));
    p.anchorTop = anchor.top();
    // Added up by hand because QRect::bottom() is top + height - 1, which would make the gap one
    // pixel short.
    p.anchorBottom = anchor.top() + anchor.height();
    return p;
}

// ---- one row --------------------------------------------------------------------------------

namespace {

// Row metrics in pixels, shared by sizeHint() and paintEvent(); the two must agree or the second
// line is cut off.
constexpr int kOptionPadding = 10;
constexpr int kFirstLine = 20;
constexpr int kSecondLine = 18;

// Either preference is enough to open the list without animation.
bool reducedMotion()
{
    return MotionPreferences::disableAnimations() || MotionPreferences::accessibleNavigation();
}

// Looks the id up in the session's present list, so an id held by an older row gives null once its
// tier is gone. The pointer is meant for immediate use, not for keeping.
const CorrectionTierEntity *findTier(const CorrectionSession &session, const QString &tierId)
{
    for (const CorrectionTierEntity &tier : session.tiers())
        if (tier.tierId == tierId) return &tier;
    return nullptr;
}

} // namespace

// Copies what it shows out of the tier, so a row does not follow later changes of the session; the
// list replaces its rows instead.
CorrectionTierOption::CorrectionTierOption(const CorrectionTierEntity &tier, bool selected, bool highlighted,
                                           bool enabled, QWidget *parent)
    : QAbstractButton(parent), m_tierId(tier.tierId), m_name(tier.name), m_price(correctionTierPrice(tier)),
      m_available(tier.available), m_highlighted(highlighted)
{
    setCheckable(true);
    setChecked(selected);
    setEnabled(enabled);
    // The rows leave the keyboard focus with the list, whose keyPressEvent() moves the highlight.
    // A row that took focus on a click would draw the keys away from it.
    setFocusPolicy(Qt::NoFocus);
    setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setAccessibleName(correctionTierAccessibility(tier));
    QStringList second;
    // The second line holds up to two parts joined by a dot. With neither part it stays empty, and
    // sizeHint() then makes the row shorter.
    if (!tier.available) second << QStringLiteral("未开放");
    if (const auto quota = correctionTierQuota(tier)) second << *quota;
    m_second = second.join(QStringLiteral(" · "));
    setText(m_name);
}

QSize CorrectionTierOption::sizeHint() const
{
    // 20 + 20 = 40 for a row of one line, 58 with the second one. rebuild() adds these values up
    // to find the height of the list.
    return {200, 2 * kOptionPadding + kFirstLine + (m_second.isEmpty() ? 0 : kSecondLine)};
}

void CorrectionTierOption::enterEvent(QEnterEvent *event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void CorrectionTierOption::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void CorrectionTierOption::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Mouse hover and keyboard highlight share one look, and a disabled row shows neither.
    if (isEnabled() && (m_hover || m_highlighted)) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(4, 1, -4, -1), 6, 6);
        p.fillPath(path, ThemeUtil::pageBgColor());
    }
    const QColor main = m_available ? ThemeUtil::titleColor() : ThemeUtil::subtitleColor();
    // A selected tier that is not available keeps its bold name but gets no mark, and then no room
    // is set aside for one.
    const bool checkMark = isChecked() && m_available;
    const int checkWidth = checkMark ? 20 : 0;
    const QRectF line(14, kOptionPadding, width() - 28, kFirstLine);
    QFont priceFont = ThemeUtil::uiFont(12);
    const qreal priceWidth = QFontMetricsF(priceFont).horizontalAdvance(m_price);
    QFont nameFont = ThemeUtil::uiFont(13, isChecked() ? QFont::DemiBold : QFont::Medium);
    p.setFont(nameFont);
    p.setPen(main);
    // The name gets what price and mark leave over, less a gap of 8. In a row 240 wide the line is
    // 212; with a price 40 wide and a mark, 212 - 40 - 20 - 8 = 144 remain, and a longer name is
    // elided. The max stops a wide price from making the room negative.
    const qreal nameRoom = std::max<qreal>(0, line.width() - priceWidth - checkWidth - 8);
    p.drawText(QRectF(line.left(), line.top(), nameRoom, line.height()), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(nameFont).elidedText(m_name, Qt::ElideRight, nameRoom));
    p.setFont(priceFont);
    // Ends 20 before the right edge when there is a mark: 14 for the mark itself and 6 between the
    // two.
    p.drawText(QRectF(line.left(), line.top(), line.width() - checkWidth, line.height()), Qt::AlignRight | Qt::AlignVCenter,
               m_price);
    if (checkMark) {
        const QPixmap mark = SvgAssetWidget::render(QStringLiteral("assets/svgs/check_mark.svg"), 14,
                                                    QColor::fromRgba(kAccent), devicePixelRatioF());
        p.drawPixmap(QPointF(line.right() - 14, line.top() + (line.height() - 14) / 2), mark);
    }
    if (!m_second.isEmpty()) {
        p.setFont(ThemeUtil::uiFont(11));
        p.setPen(ThemeUtil::subtitleColor());
        // QRectF::bottom() is exactly top + height, here 30, so this line starts right where the
        // first one ends.
        p.drawText(QRectF(line.left(), line.bottom(), line.width(), kSecondLine), Qt::AlignLeft | Qt::AlignVCenter,
                   m_second);
    }
}

// ---- the open list --------------------------------------------------------------------------

CorrectionTierDropdownContent::CorrectionTierDropdownContent(std::shared_ptr<CorrectionSession> session, QString tag,
                                                             int width, int maxHeight,
                                                             std::shared_ptr<std::optional<QString>> result,
                                                             QWidget *parent)
    : QWidget(parent), m_session(std::move(session)), m_tag(std::move(tag)), m_width(width), m_maxHeight(maxHeight),
      m_result(std::move(result))
{
    // The style sheet below selects by this name, which keeps the border and the rounded corners
    // off the child widgets. A QWidget subclass also needs WA_StyledBackground to paint a style
    // sheet background.
    setObjectName(QStringLiteral("correction-tier-menu"));
    setAccessibleName(QString::fromUtf8(kFocusName));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#correction-tier-menu { background: %1; border: 1px solid %2; border-radius: 8px; }")
                      .arg(ThemeUtil::containerColor().name(), ThemeUtil::containerSeparatorColor().name()));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(1, 4, 1, 4);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->verticalScrollBar()->setStyleSheet(QStringLiteral("QScrollBar:vertical { width: 4px; }"));
    column->addWidget(m_scroll);
    // The highlight starts at the selected tier, even an unavailable one, but is not drawn until a
    // key sets m_keyboardActive.
    m_highlighted = m_session->selectedTierId().isEmpty() ? std::nullopt : std::optional(m_session->selectedTierId());
    setFixedWidth(m_width);
    // The first rows and the fixed height exist before the listener is registered and before the
    // first frame asks for scrolling.
    rebuild();
    QPointer<CorrectionTierDropdownContent> guard(this);
    m_listener = m_session->addListener([guard] {
        if (guard) guard->rebuild();
    });
    // After the first frame: the keyboard comes here and the highlighted row shows.
    core::Scheduler::instance().nextFrame(
        [this] {
            setFocus(Qt::OtherFocusReason);
            scrollToHighlighted();
        },
        this);
}

CorrectionTierDropdownContent::~CorrectionTierDropdownContent()
{
    // The list shares ownership of the session, so the session is still alive here to drop the
    // listener.
    m_session->removeListener(m_listener);
}

QList<CorrectionTierOption *> CorrectionTierDropdownContent::options() const
{
    // The rows have no meta-object of their own: told apart by their type.
    QList<CorrectionTierOption *> found;
    // There are no rows before the first rebuild().
    if (!m_rows) return found;
    for (QObject *child : m_rows->children())
        if (auto *option = dynamic_cast<CorrectionTierOption *>(child)) found << option;
    return found;
}

// Replaces all rows on every session change and every highlight move, rather than updating them in
// place. Pointers obtained from options() must therefore not be kept across a call.
void CorrectionTierDropdownContent::rebuild()
{
    auto *rows = new QWidget;
    rows->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const bool working = m_session->isWorking();
    for (const CorrectionTierEntity &tier : m_session->tiers()) {
        // While a check is under way every row is disabled, and choose() refuses as well.
        const bool enabled = tier.available && !working;
        auto *option = new CorrectionTierOption(tier, tier.tierId == m_session->selectedTierId(),
                                                m_keyboardActive && m_highlighted == tier.tierId, enabled, rows);
        // The click handler keeps its own copy of the id, since the loop's reference to the tier
        // must not be relied on after the loop.
        const QString id = tier.tierId;
        QObject::connect(option, &QAbstractButton::clicked, this, [this, id] { choose(id); });
        column->addWidget(option);
    }
    column->addStretch(1);
    // The scroll area takes ownership of the new rows and deletes the previous ones, so m_rows has
    // to be set right after; options() below already reads it.
    m_scroll->setWidget(rows);
    m_rows = rows;
    int contentHeight = 0;
    for (auto *option : options()) contentHeight += option->sizeHint().height();
    // The 8 is the column's top and bottom margin, 4 each. Three rows of 58 give 174 + 8 = 182
    // without scrolling; ten rows give 580, which is cut to m_maxHeight and scrolls.
    setFixedHeight(std::min(contentHeight, m_maxHeight) + 8);
}

QSize CorrectionTierDropdownContent::sizeHint() const
{
    return {m_width, height()};
}

// Compares ids, so it does nothing when there is no highlight or its tier has left the list.
void CorrectionTierDropdownContent::scrollToHighlighted()
{
    for (auto *option : options())
        if (m_highlighted == option->tierId()) m_scroll->ensureWidgetVisible(option, 0, 0);
}

// Serves both clicks and keys. The tier is looked up again because the row or the highlight may be
// older than the session's list.
void CorrectionTierDropdownContent::choose(const QString &tierId)
{
    if (m_choosing || m_session->isWorking()) return;
    const CorrectionTierEntity *tier = findTier(*m_session, tierId);
    if (!tier || !tier->available) return;
    // Set before closing, so a second click while the layer goes away cannot replace the result.
    // The result is stored before close() because the waiting coroutine reads it as soon as the
    // layer has closed.
    m_choosing = true;
    *m_result = tierId;
    DialogLayer::find(m_tag).close();
}

bool CorrectionTierDropdownContent::handleKey(int key)
{
    // Handled ahead of the checks below, so Escape closes the list even when nothing can be chosen
    // or a check is running.
    if (key == Qt::Key_Escape) {
        DialogLayer::find(m_tag).close();
        return true;
    }
    // Movement runs over available tiers only, so the highlight jumps over rows that cannot be
    // chosen.
    QStringList candidates;
    for (const CorrectionTierEntity &tier : m_session->tiers())
        if (tier.available) candidates << tier.tierId;
    if (candidates.isEmpty() || m_session->isWorking()) return false;
    // Counts as handled even without a highlight, so the key does not travel on to a parent. An
    // unavailable highlighted tier is turned down by choose().
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
        if (m_highlighted) choose(*m_highlighted);
        return true;
    }
    // Gives -1 without a highlight, or when the highlighted tier is not available. Down then goes
    // to the first candidate and Up to the last. Otherwise the ends hold: with three candidates
    // and at = 2, Down gives min(3, 2) = 2.
    const int at = m_highlighted ? int(candidates.indexOf(*m_highlighted)) : -1;
    const int last = int(candidates.size()) - 1;
    int next;
    switch (key) {
    case Qt::Key_Down:
        next = at < 0 ? 0 : std::min(at + 1, last);
        break;
    case Qt::Key_Up:
        next = at < 0 ? last : std::max(at - 1, 0);
        break;
    case Qt::Key_Home:
        next = 0;
        break;
    case Qt::Key_End:
        next = last;
        break;
    default:
        return false;
    }
    m_highlighted = candidates[next];
    m_keyboardActive = true;
    rebuild();
    // Waits a frame because the rows were just created and need their layout positions before one
    // can be scrolled into view.
    core::Scheduler::instance().nextFrame([this] { scrollToHighlighted(); }, this);
    return true;
}

void CorrectionTierDropdownContent::keyPressEvent(QKeyEvent *event)
{
    if (handleKey(event->key())) {
        event->accept();
        return;
    }
    // An ignored key event goes on to the parent widget.
    event->ignore();
}

namespace {

// Computes the placement twice: here for the width and maximum height the list is built with, and
// in targetAdjust for its position, using the target the layer reports then. `content` links the
// two, since the builder creates the list and targetAdjust needs its real height.
DialogHandle openCorrectionTierDropdown(QWidget *anchor, std::shared_ptr<CorrectionSession> session, const QString &tag,
                                        std::shared_ptr<std::optional<QString>> result, std::function<void()> onDismiss)
{
    DialogLayerHost *host = DialogLayer::host();
    // Without a host or an anchor, empty sizes are used, which give a placement of zero width and
    // height.
    const QSize window = host ? host->size() : QSize(0, 0);
    const QPoint at = host && anchor ? host->mapFromGlobal(anchor->mapToGlobal(QPoint(0, 0))) : QPoint(0, 0);
    const CorrectionTierPlacement placement =
        CorrectionTierPlacement::place(window, QRect(at, anchor ? anchor->size() : QSize(0, 0)));
    auto content = std::make_shared<QPointer<QWidget>>();
    DialogOptions options;
    options.builder = [session, tag, placement, result, content](const DialogHandle &) -> QWidget * {
        auto *list = new CorrectionTierDropdownContent(session, tag, placement.width, placement.maxHeight, result);
        *content = list;
        return list;
    };
    options.tag = tag;
    options.onDismiss = std::move(onDismiss);
    if (reducedMotion()) options.animation = DialogAnimation::None;
    // Undoes the layer's own centring. For a selector 240 wide and 52 high at (100, 50) with the
    // list below, p.left is 100 and p.top 107, so the result is (100 - 120 + 120, 107 - 52) =
    // (100, 55). The layer adds the 52 again and the list's top lands at 107.
    options.targetAdjust = [content, anchor = QPointer<QWidget>(anchor)](QPoint targetPos, QSize targetSize) {
        DialogLayerHost *host = DialogLayer::host();
        const CorrectionTierPlacement p =
            CorrectionTierPlacement::place(host ? host->size() : QSize(0, 0), QRect(targetPos, targetSize));
        const int h = *content ? (*content)->height() : 0;
        // The layer hangs the panel centred under the point it gets back.
        return QPoint(p.left - targetSize.width() / 2 + p.width / 2, p.top(h) - targetSize.height());
    };
    return DialogLayer::attach(anchor, std::move(options));
}

} // namespace

// Only reports the choice; selecting the tier in the session is left to the caller. The shared
// result outlives the list, so it can still be read after the layer is gone.
QCoro::Task<std::optional<QString>> showCorrectionTierDropdown(QPointer<QWidget> anchor,
                                                               std::shared_ptr<CorrectionSession> session, QString tag)
{
    auto result = std::make_shared<std::optional<QString>>();
    DialogHandle handle = openCorrectionTierDropdown(anchor.data(), std::move(session), tag, result, {});
    QCoro::Task<> closing = handle.closed();
    co_await std::move(closing);
    co_return *result;
}

// ---- the selector ---------------------------------------------------------------------------

CorrectionTierSelector::CorrectionTierSelector(std::shared_ptr<CorrectionSession> session, QWidget *parent)
    : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("correction-tier-trigger"));
    // The object's address makes the tag unique among living selectors, so closing by tag cannot
    // hit another selector's list.
    m_tag = QStringLiteral("correction-tier-%1").arg(quintptr(this));
    setAccessibleName(QStringLiteral("切换检查档位"));
    setFocusPolicy(Qt::StrongFocus);
    QObject::connect(this, &QAbstractButton::clicked, this, [this] {
        core::spawnDetached(openList(), QStringLiteral("CorrectionTierSelector.open"));
    });
    setSession(std::move(session));
}

CorrectionTierSelector::~CorrectionTierSelector()
{
    // Closing the layer also lets a suspended openList() resume; it then finds its QPointer null
    // and touches nothing of this object.
    if (m_session) m_session->removeListener(m_listener);
    if (m_open) DialogLayer::find(m_tag).close();
}

void CorrectionTierSelector::setSession(std::shared_ptr<CorrectionSession> session)
{
    // Binding the same session again keeps its listener and leaves an open list alone.
    if (session == m_session) return;
    if (m_session) {
        // The listener id belongs to the old session, so it must be removed before m_session and
        // m_listener are overwritten.
        m_session->removeListener(m_listener);
        dismiss();
    }
    m_session = std::move(session);
    QPointer<CorrectionTierSelector> guard(this);
    m_listener = m_session->addListener([guard] {
        if (guard) guard->sessionChanged();
    });
    refreshState();
}

// The one condition behind the enabled state, the cursor, the painting and the opening of the
// list.
bool CorrectionTierSelector::isSelectable() const
{
    return m_session && !m_session->tiers().isEmpty() && !m_session->loadingCatalog() && !m_session->isWorking();
}

QString CorrectionTierSelector::mainText() const
{
    // Loading comes first, so a tier still selected from before is not shown while the catalogue
    // is being fetched. showsUnavailable() follows the same order, which keeps the two texts
    // consistent.
    if (m_session->loadingCatalog()) return QStringLiteral("正在加载档位…");
    if (const CorrectionTierEntity *tier = m_session->selectedTier()) return tier->name;
    return QStringLiteral("暂无可选档位");
}

bool CorrectionTierSelector::showsUnavailable() const
{
    const CorrectionTierEntity *tier = m_session->loadingCatalog() ? nullptr : m_session->selectedTier();
    return tier && !tier->available;
}

void CorrectionTierSelector::refreshState()
{
    setEnabled(isSelectable());
    setCursor(isSelectable() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setAccessibleDescription(mainText() + (showsUnavailable() ? QStringLiteral("，未开放") : QString()));
    update();
}

// Runs on each session notification. A list closed from here leaves its result empty, so nothing
// is selected.
void CorrectionTierSelector::sessionChanged()
{
    refreshState();
    if (!isSelectable()) dismiss();
}

// Only asks the layer to close; m_open is reset by openList() once closing has finished.
void CorrectionTierSelector::dismiss()
{
    if (m_open) DialogLayer::find(m_tag).close();
}

QCoro::Task<> CorrectionTierSelector::openList()
{
    // m_open stops a second click from attaching another layer under the same tag.
    if (!isSelectable() || m_open) co_return;
    m_open = true;
    update();
    QPointer<CorrectionTierSelector> self(this);
    // Remembers which session the list was opened for, as setSession() may bind another one during
    // the wait.
    const std::shared_ptr<CorrectionSession> session = m_session;
    auto result = std::make_shared<std::optional<QString>>();
    DialogHandle handle = openCorrectionTierDropdown(this, session, m_tag, result, {});
    QCoro::Task<> closing = handle.closed();
    co_await std::move(closing);
    // The selector may have been destroyed during the wait, so from here on members are reached
    // through `self` only.
    if (!self) co_return;
    // A choice counts only while the selector is still visible and bound to the same session;
    // otherwise it is dropped.
    if (self->isVisible() && self->m_session == session && *result) session->selectTier(**result);
    self->m_open = false;
    self->update();
}

QSize CorrectionTierSelector::sizeHint() const
{
    return {240, kHeight};
}

void CorrectionTierSelector::enterEvent(QEnterEvent *event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void CorrectionTierSelector::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void CorrectionTierSelector::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool enabled = isSelectable();
    // The half pixel puts the 1 px border on pixel centres and keeps it inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(ThemeUtil::containerSeparatorColor(), 1));
    p.setBrush(ThemeUtil::containerColor());
    p.drawRoundedRect(box, 8, 8);

    // The button face at the right.
    const QString face = QStringLiteral("切换档位");
    const QFont faceFont = ThemeUtil::uiFont(12);
    // 10 px of padding on each side of the label. The box is 26 high with radius 13, so its ends
    // are half circles.
    const qreal faceWidth = QFontMetricsF(faceFont).horizontalAdvance(face) + 20;
    const QRectF faceBox(box.right() - 10 - faceWidth, box.center().y() - 13, faceWidth, 26);
    const bool emphasised = enabled && (m_hover || m_open);
    p.setPen(QPen(emphasised ? ThemeUtil::titleColor() : ThemeUtil::containerSeparatorColor(), emphasised ? 1.5 : 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(faceBox, 13, 13);
    p.setFont(faceFont);
    p.setPen(enabled ? ThemeUtil::titleColor() : ThemeUtil::disabledTextColor());
    p.drawText(faceBox, Qt::AlignCenter, face);

    // Starts 12 from the left edge and stops 8 before the button face: width = distance to the
    // face - 12 - 8.
    const QRectF textBox(box.left() + 12, box.top(), faceBox.left() - box.left() - 20, box.height());
    const QFont mainFont = ThemeUtil::uiFont(13, QFont::Medium);
    const QString main = QFontMetricsF(mainFont).elidedText(mainText(), Qt::ElideRight, textBox.width());
    p.setFont(mainFont);
    p.setPen(enabled ? ThemeUtil::titleColor() : ThemeUtil::disabledTextColor());
    if (showsUnavailable()) {
        // The two lines take 7 to 27 and 27 to 45 of the 52 px height; without the second one the
        // name is centred in the full height.
        p.drawText(QRectF(textBox.left(), textBox.top() + 7, textBox.width(), 20), Qt::AlignLeft | Qt::AlignVCenter, main);
        p.setFont(ThemeUtil::uiFont(11));
        p.setPen(enabled ? ThemeUtil::mutedTextColor() : ThemeUtil::disabledTextColor());
        p.drawText(QRectF(textBox.left(), textBox.top() + 27, textBox.width(), 18), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("未开放"));
    } else {
        p.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter, main);
    }
}
