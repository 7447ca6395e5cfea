/*
 * Sizes, draws and closes the promotion dialog. The outer class computes the picture's dimensions,
 * decides whether there is a jump and hands a builder to the dialog layer; the content widget then
 * runs the countdown and sorts clicks into close or jump. Timer, pill and picture all end the
 * dialog through one closing flag, so only the first of them takes effect. Dismissal goes by the
 * shared tag, not by a widget pointer.
 */
#include "widget/launch_promotion/launch_promotion_dialog.h"

#include "core/async.h"
#include "utils/theme_util.h"
#include "widget/app_jump_util.h"
#include "widget/cached_image.h"
#include "widget/dialog_layer/dialog_layer.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kPromotionCloseHeight = 28;
constexpr int kPromotionCloseInset = 10;

// Takes the entity by value so the coroutine owns its copy and does not depend on the content
// widget while the dialog is being dismissed. The jump starts only after the dismissal has
// finished.
QCoro::Task<> closeThenJump(LaunchPromotionEntity entity)
{
    QCoro::Task<> closing = DialogLayer::dismiss(QString::fromLatin1(LaunchPromotionDialog::kTag));
    co_await std::move(closing);
    QCoro::Task<> jumping = LaunchPromotionDialog::jumpLaunchPromotion(entity);
    co_await std::move(jumping);
}

} // namespace

// Keeps a 3:4 portrait shape. A 1280×800 window gives 420×560; at 1280×600 that height exceeds
// 468, so the width drops to 351. The minimum of 260 is applied last and overrides the height
// limit: a window 400 high still gets a picture about 347 high, although 78% would be 312.
QSizeF LaunchPromotionDialog::getImageSize(QSizeF windowSize)
{
    double width = std::min(0.62 * windowSize.width(), 420.0);
    if (width * 4.0 / 3.0 > 0.78 * windowSize.height()) width = 0.78 * windowSize.height() * 3.0 / 4.0;
    width = std::max(width, 260.0);
    return {width, width * 4.0 / 3.0};
}

// Scales the same layout size by the pixel ratio, so 420×560 at 1.5 is decoded at 630×840. Both
// must use the same window size for the picture to fit its box sharply.
QSize LaunchPromotionDialog::decodeSize(QSizeF windowSize, double devicePixelRatio)
{
    const QSizeF logical = getImageSize(windowSize);
    return {int(std::lround(logical.width() * devicePixelRatio)), int(std::lround(logical.height() * devicePixelRatio))};
}

bool LaunchPromotionDialog::hasLaunchPromotionJump(const LaunchPromotionEntity &entity)
{
    return AppJumpUtil::normalizeKind(entity.jumpType.value_or(QString()), entity.linkUrl.value_or(QString()),
                                      entity.jumpTarget.value_or(QString()))
        != QLatin1String("none");
}

QCoro::Task<> LaunchPromotionDialog::jumpLaunchPromotion(LaunchPromotionEntity entity)
{
    QCoro::Task<> jumping = AppJumpUtil::jump(entity.jumpParams.value_or(QString()), entity.jumpTarget.value_or(QString()),
                                              entity.jumpType.value_or(QString()), entity.linkUrl.value_or(QString()));
    co_await std::move(jumping);
}

void LaunchPromotionDialog::show()
{
    // The builder captures copies instead of this object, since the caller may use a temporary
    // that is gone once show() returns.
    LaunchPromotionEntity entity = m_entity;
    QImage image = m_image;
    DialogLayer::show({.builder =
                           [entity, image](const DialogHandle &) {
                               // Stands in for the window size when the dialog layer has no host.
                               QSizeF window(1280, 800);
                               if (auto *host = DialogLayer::host()) window = QSizeF(host->size());
                               return new LaunchPromotionDialogContent(entity, image, window);
                           },
                       .maskColor = QColor(0, 0, 0, 71),
                       .tag = QString::fromLatin1(kTag),
                       .clickMaskDismiss = false,
                       .backDismiss = false});
}

LaunchPromotionDialogContent::LaunchPromotionDialogContent(LaunchPromotionEntity entity, QImage image, QSizeF windowSize,
                                                           QWidget *parent)
    : QWidget(parent), m_entity(std::move(entity)), m_image(std::move(image))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
    const QSizeF size = LaunchPromotionDialog::getImageSize(windowSize);
    setFixedSize(int(std::lround(size.width())), int(std::lround(size.height())));
    // A missing or negative value becomes 0, which starts no timer, so the dialog then stays until
    // it is clicked.
    m_secondsLeft = std::max<qint64>(0, m_entity.autoCloseSeconds.value_or(0));
    if (m_secondsLeft > 0) {
        m_countdown = core::Scheduler::instance().every(
            1000,
            [this] {
                // Closes on the tick that would reach zero, so "0s" is never drawn: starting at 3,
                // the pill shows 3, 2, 1 and the third tick closes.
                if (m_secondsLeft <= 1) {
                    closeDialog();
                    return;
                }
                --m_secondsLeft;
                update(closeRect());
            },
            this);
    }
    if (LaunchPromotionDialog::hasLaunchPromotionJump(m_entity)) setCursor(Qt::PointingHandCursor);
}

QString LaunchPromotionDialogContent::closeText() const
{
    // Cancelling the countdown also removes the seconds from the text, even though m_secondsLeft
    // keeps its last value.
    return m_secondsLeft > 0 && m_countdown.isActive() ? QStringLiteral("关闭 %1s").arg(m_secondsLeft) : QStringLiteral("关闭");
}

QRect LaunchPromotionDialogContent::closeRect() const
{
    QFont font = ThemeUtil::uiFont(12, QFont::Medium);
    // Measured from a fixed two-digit sample rather than the current text, so the pill and its
    // click area keep their width when 10 turns into 9 or the seconds disappear.
    const int textWidth = QFontMetrics(font).horizontalAdvance(QStringLiteral("关闭 00s"));
    const int w = textWidth + 20;
    return {width() - kPromotionCloseInset - w, kPromotionCloseInset, w, kPromotionCloseHeight};
}

void LaunchPromotionDialogContent::closeDialog()
{
    // The flag is never reset, so a later timer tick or click cannot dismiss twice.
    if (m_closing) return;
    m_closing = true;
    m_countdown.cancel();
    core::spawnDetached(DialogLayer::dismiss(QString::fromLatin1(LaunchPromotionDialog::kTag)),
                        QStringLiteral("LaunchPromotionDialog.close"));
}

void LaunchPromotionDialogContent::clickClose()
{
    closeDialog();
}

void LaunchPromotionDialogContent::clickImage()
{
    // Without a jump the click does nothing and leaves the countdown running. With one, the flag
    // is set before the coroutine starts so that the timer cannot close the dialog in parallel.
    if (m_closing || !LaunchPromotionDialog::hasLaunchPromotionJump(m_entity)) return;
    m_closing = true;
    m_countdown.cancel();
    core::spawnDetached(closeThenJump(m_entity), QStringLiteral("LaunchPromotionDialog.jump"));
}

void LaunchPromotionDialogContent::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 8, 8);
    p.setClipPath(clip);
    if (m_image.isNull()) {
        p.fillRect(rect(), ThemeUtil::containerColor());
        p.setPen(ThemeUtil::subtitleColor());
        p.setFont(ThemeUtil::uiFont(13));
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("图片加载失败"));
    } else {
        // Contain shows the whole picture and leaves bands where its shape differs from 3:4.
        const ImagePlacement place = placeImage(QSizeF(m_image.size()), QRectF(rect()), ImageFit::contain, Qt::AlignCenter);
        p.drawImage(place.target, m_image, place.source);
    }
    // The pill is drawn last, on top of the picture and without its rounded clip.
    p.setClipping(false);
    const QRect pill = closeRect();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, m_closeHover ? 158 : 117));
    p.drawRoundedRect(QRectF(pill), kPromotionCloseHeight / 2.0, kPromotionCloseHeight / 2.0);
    p.setPen(Qt::white);
    p.setFont(ThemeUtil::uiFont(12, QFont::Medium));
    p.drawText(pill, Qt::AlignCenter, closeText());
}

void LaunchPromotionDialogContent::mouseMoveEvent(QMouseEvent *e)
{
    const bool hover = closeRect().contains(e->pos());
    // Repaints only when the pointer crosses the pill's edge, not on each move.
    if (hover != m_closeHover) {
        m_closeHover = hover;
        update(closeRect());
    }
}

void LaunchPromotionDialogContent::leaveEvent(QEvent *)
{
    // No move event follows once the pointer is outside, so the highlight has to be cleared here.
    m_closeHover = false;
    update(closeRect());
}

void LaunchPromotionDialogContent::mouseReleaseEvent(QMouseEvent *e)
{
    // Qt sends the release to the pressed widget even if the pointer has left it; dragging out
    // before letting go therefore cancels the click.
    if (e->button() != Qt::LeftButton || !rect().contains(e->pos())) return;
    // The pill lies over the picture, so it must be tested first or closing would trigger the
    // jump.
    if (closeRect().contains(e->pos())) clickClose();
    else clickImage();
}
