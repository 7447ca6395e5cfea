/*
 * Draws the sync button and keeps it in step with the engine. Bus events, a theme change and the
 * answer to the server check all end in refresh(), which updates the label, size and pixels, while
 * the status word and colours are read from the engine each time they are needed. The widget
 * itself holds only what the engine is not asked for on painting: whether the arrows turn and
 * whether the cloud is ahead. Turning needs both a running sync and a loaded animation, which may
 * arrive in either order.
 */
#include "widget/sync/sync_handle_widget.h"

#include "core/async.h"
#include "data/sync/sync_util.h"
#include "event/app_events.h"
#include "utils/theme_util.h"
#include "widget/accessible_info.h"
#include "widget/lottie_composition.h"
#include "widget/sync/conflict_chapter_list_dialog.h"
#include "widget/sync/sync_feedback_actions.h"
#include "widget/ui_style.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kSyncHandleTextPx = 12;
constexpr int kSyncHandleGap = 4;
constexpr QMargins kSyncHandleRowPadding{5, 2, 5, 2};
constexpr double kSyncHandleDarkOpacity = 0.8;

bool syncHandleLoggedIn()
{
    return SyncUtil::instance().neighbours().isLogin();
}

// Asks the engine whether the cloud is ahead and hands the answer to `done` while the
// asker is alive. The button is a view: it only starts the question and keeps the answer.
QCoro::Task<void> askSyncHandleServerAhead(std::weak_ptr<int> alive, std::function<void(bool)> done)
{
    // The strong pointer lives in the coroutine frame, so the engine outlasts the wait.
    const std::shared_ptr<SyncUtil> engine = SyncUtil::instancePtr();
    QCoro::Task<bool> checking = engine->checkServerData();
    const bool ahead = co_await checking;
    // The button may be destroyed during the wait, and `done` captures a raw pointer to it, so
    // this test has to come before the call.
    if (alive.expired()) co_return;
    done(ahead);
}

} // namespace

SyncHandleWidget::SyncHandleWidget(Params params, QWidget *parent)
    : MouseHover({.cursor = Qt::PointingHandCursor}, parent), m_params(std::move(params))
{
    setObjectName(QStringLiteral("syncHandle"));
    setOnTap([this](MouseHover *, QPoint) { handleTap(); });
    // A click leaves the keyboard focus where it was, for example in the text being edited.
    setFocusPolicy(Qt::NoFocus);
    AccessibleInfo::setRole(this, QAccessible::Button);

    // 1. The animation; 2. a sync already running turns once the file has loaded.
    const bool dark = ThemeUtil::isDarkMode();
    m_animation = std::make_unique<LottieComposition>(
        LottieComposition::Params{.assetPath = animationAsset(),
                                  .width = kAnimationWidth,
                                  .opacity = dark ? kSyncHandleDarkOpacity : 1.0,
                                  .devicePixelRatio = devicePixelRatioF()},
        this);
    m_animation->onLoaded = [this](qint64 durationMs) { handleAnimationLoaded(durationMs); };
    m_animation->onFrame = [this] { update(); };
    // The started event of a running sync may have passed before this button existed, so the state
    // is read once here. handleAnimationLoaded() then starts the turning.
    m_syncing = SyncUtil::instance().isSyncing();

    // 3. Whether the cloud holds newer data.
    checkServerData();

    // 4. The five subscriptions.
    m_subscriptions.push_back(eventBus.on<ConflictDataUpdateEvent>([this](const ConflictDataUpdateEvent &) { refresh(); }));
    m_subscriptions.push_back(eventBus.on<DirtyDataUpdateEvent>([this](const DirtyDataUpdateEvent &) { refresh(); }));
    // The earlier answer does not belong to this login, so the blue dot must not rest on it while
    // the new check is under way.
    m_subscriptions.push_back(eventBus.on<LoginSuccessEvent>([this](const LoginSuccessEvent &) {
        m_serverAhead = false;
        checkServerData();
        refresh();
    }));
    m_subscriptions.push_back(eventBus.on<LogoutSuccessEvent>([this](const LogoutSuccessEvent &) {
        m_serverAhead = false;
        ++m_serverCheckSerial; // an answer for the user who left is dropped
        stopSyncAnimation();
        refresh();
    }));
    m_subscriptions.push_back(
        eventBus.on<SyncStateUpdateEvent>([this](const SyncStateUpdateEvent &event) { onSyncState(event); }));

    connect(ThemeUtil::notifier(), &ThemeNotifier::themeChanged, this, [this](bool dark) {
        m_animation->setAssetPath(animationAsset());
        m_animation->setOpacity(dark ? kSyncHandleDarkOpacity : 1.0);
        refresh();
    });
    refresh();
}

SyncHandleWidget::~SyncHandleWidget()
{
    // The handlers capture `this`, so they are dropped before any other member is destroyed.
    m_subscriptions.clear();
}

QString SyncHandleWidget::animationAsset()
{
    return ThemeUtil::isDarkMode() ? QStringLiteral("assets/anim/sync_white.json")
                                   : QStringLiteral("assets/anim/sync.json");
}

QString SyncHandleWidget::statusText() const
{
    if (!syncHandleLoggedIn()) return QStringLiteral("云同步");
    const SyncUtil &engine = SyncUtil::instance();
    // A conflict outranks a failure: with both present the word is "同步冲突", which matches
    // handleTap(), where the conflict list also comes first.
    if (engine.isExistsConflict()) return QStringLiteral("同步冲突");
    if (engine.hasSyncError()) return QStringLiteral("同步失败");
    return QStringLiteral("云同步");
}

bool SyncHandleWidget::hasAttention() const
{
    if (!syncHandleLoggedIn()) return false;
    const SyncUtil &engine = SyncUtil::instance();
    return engine.isExistsConflict() || engine.hasSyncError();
}

QColor SyncHandleWidget::indicatorColor() const
{
    if (!syncHandleLoggedIn()) return Qt::transparent;
    // Red wins over blue, so unsynced data stays unmarked while there is a conflict or an error.
    if (hasAttention()) return UiStyle::redAccentColor();
    if (SyncUtil::instance().isExistsDirty() || m_serverAhead) return QColor::fromRgba(kDirtyDotColor);
    return Qt::transparent;
}

void SyncHandleWidget::checkServerData()
{
    if (!syncHandleLoggedIn()) return;
    // Answers can arrive late or out of order. If check 3 is still waiting when check 4 starts,
    // the answer to 3 finds 3 != 4 and is dropped. Logout raises the number without starting a
    // check, which drops the waiting answer in the same way.
    const quint64 serial = ++m_serverCheckSerial;
    auto done = [this, serial](bool ahead) {
        if (serial != m_serverCheckSerial) return;
        m_serverAhead = ahead;
        refresh();
    };
    core::spawnDetached(askSyncHandleServerAhead(m_alive, std::move(done)), QStringLiteral("SyncHandleWidget.checkServerData"));
}

void SyncHandleWidget::startSyncAnimation()
{
    m_syncing = true;
    // The duration is 0 until the file has loaded. In that case only m_syncing is set, and
    // handleAnimationLoaded() picks it up. The isRunning() test keeps a repeated start from making
    // the arrows jump back.
    if (m_animationDurationMs > 0 && !m_animation->isRunning()) {
        m_animation->reset();
        m_animation->repeat(m_animationDurationMs);
    }
}

void SyncHandleWidget::stopSyncAnimation()
{
    // Clearing the flag also keeps an animation that loads later from starting to turn after the
    // sync has ended.
    m_syncing = false;
    m_animation->reset();
}

void SyncHandleWidget::handleAnimationLoaded(qint64 durationMs)
{
    // Without a usable duration nothing is stored, so startSyncAnimation() never repeats over zero
    // or negative time.
    if (durationMs <= 0) return;
    m_animationDurationMs = durationMs;
    if (m_syncing) {
        m_animation->reset();
        m_animation->repeat(durationMs);
    }
    update();
}

void SyncHandleWidget::onSyncState(const SyncStateUpdateEvent &event)
{
    if (m_params.onSyncEvent) m_params.onSyncEvent(event);
    switch (event.status) {
    case SyncStatus::started:
        startSyncAnimation();
        break;
    // A completed run makes the last answer about the cloud stale, so it is asked for again. After
    // an error the previous answer stays.
    case SyncStatus::finished:
        stopSyncAnimation();
        checkServerData();
        break;
    case SyncStatus::error:
        stopSyncAnimation();
        break;
    // Progress events do not touch the arrows: they were started by the started event or by the
    // state read in the constructor.
    case SyncStatus::syncing:
        break;
    }
    refresh();
}

void SyncHandleWidget::handleTap()
{
    SyncUtil &engine = SyncUtil::instance();
    if (engine.isExistsConflict()) {
        ConflictChapterListDialog::show();
        return;
    }
    const bool failed = engine.hasSyncError();
    // Logged out, a tap goes on to startSync() even after a failure, so the engine decides what
    // happens. It holds the login prompt that SyncFeedbackActions::install() gave it.
    if (syncHandleLoggedIn() && failed && m_params.openFailureOnTap) {
        SyncFeedbackActions::showFailure();
        return;
    }
    engine.startSync(failed ? SyncTriggerSource::retry : SyncTriggerSource::manual);
}

QFont SyncHandleWidget::textFont() const
{
    // Weight and underline depend on the attention state, so the text width can change with it.
    // sizeHint() and paintEvent() both use this font to agree on the space.
    const bool weighted = hasAttention() || m_params.style == kDesktopStyle;
    QFont font = ThemeUtil::uiFont(kSyncHandleTextPx, weighted ? QFont::Medium : QFont::Normal);
    font.setUnderline(hasAttention());
    return font;
}

QSize SyncHandleWidget::sizeHint() const
{
    if (m_params.style == kEditorStyle) return kEditorTileSize;
    if (m_params.style != kDesktopStyle) return {0, 0};
    const QFontMetrics metrics(textFont());
    const QSizeF art = m_animation->logicalSize();
    // Fractions are rounded up so the art is not clipped. Art 18 wide with text 48 wide gives 18 +
    // 4 + 48 = 70, and the padding of 5 on either side makes 80.
    const int width = int(std::ceil(art.width())) + kSyncHandleGap + metrics.horizontalAdvance(statusText());
    const int height = qMax(int(std::ceil(art.height())), metrics.height());
    return {width + kSyncHandleRowPadding.left() + kSyncHandleRowPadding.right(),
            height + kSyncHandleRowPadding.top() + kSyncHandleRowPadding.bottom()};
}

void SyncHandleWidget::refresh()
{
    const QString text = statusText();
    AccessibleInfo::setLabel(this, text);
    setToolTip(m_syncing ? QStringLiteral("正在云同步") : QString());
    // The status word or its weight may have changed, so the layout has to ask for the size again
    // before the repaint.
    updateGeometry();
    update();
}

void SyncHandleWidget::paintEvent(QPaintEvent *)
{
    if (m_params.style != kDesktopStyle && m_params.style != kEditorStyle) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (hovering()) {
        const QColor hover = m_params.style == kEditorStyle ? m_params.hoverColor.value_or(ThemeUtil::pageBgColor())
                                                            : ThemeUtil::pageBgColor();
        QPainterPath background;
        background.addRoundedRect(QRectF(rect()), 4, 4);
        p.fillPath(background, hover);
    }

    const QSizeF art = m_animation->logicalSize();
    const QFont font = textFont();
    const QFontMetrics metrics(font);
    const QString text = statusText();
    QRectF artRect;
    QRectF textRect;
    if (m_params.style == kEditorStyle) {
        // Art and text are centred as one block with 2 pixels between them. In a tile 40 high, art
        // of 18 and text of 16 make 36, so the art starts at 2 and the text at 22.
        const double total = art.height() + 2 + metrics.height();
        const double top = (height() - total) / 2.0;
        artRect = QRectF((width() - art.width()) / 2.0, top, art.width(), art.height());
        textRect = QRectF(0, artRect.bottom() + 2, width(), metrics.height());
    } else {
        const QRectF inner = QRectF(rect()).marginsRemoved(QMarginsF(kSyncHandleRowPadding));
        artRect = QRectF(inner.left(), inner.center().y() - art.height() / 2.0, art.width(), art.height());
        textRect = QRectF(artRect.right() + kSyncHandleGap, inner.top(), inner.right() - artRect.right() - kSyncHandleGap,
                          inner.height());
    }
    // While there is no frame to draw, the text and the dot still appear in their places, because
    // the layout uses logicalSize() and not the image.
    if (!m_animation->image().isNull()) p.drawImage(artRect, m_animation->image());

    const QColor dot = indicatorColor();
    if (dot.alpha() > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(dot);
        // The dot is centred on the top right corner of the art and moved down by 1. With that
        // corner at (23, 10) it covers x 21 to 25 and y 9 to 13.
        p.drawEllipse(QRectF(artRect.right() - kDotSize / 2.0, artRect.top() - kDotSize / 2.0 + 1, kDotSize, kDotSize));
    }

    p.setFont(font);
    p.setPen(hasAttention() ? UiStyle::redAccentColor() : ThemeUtil::titleColor());
    const Qt::Alignment align = m_params.style == kEditorStyle ? Qt::AlignHCenter | Qt::AlignVCenter
                                                               : Qt::AlignLeft | Qt::AlignVCenter;
    p.drawText(textRect, align, text);
}
