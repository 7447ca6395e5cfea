/*
 * Paints a player's current frame with hand-drawn controls over it and turns mouse input into
 * player calls. The player's frame and state signals and the ticks of the fade all end in a
 * repaint. Painting and hit testing take their geometry from the same rect methods, so a part
 * reacts where it is drawn. Pointer moves and left presses bring the controls back and restart a
 * countdown, which reverses the fade when it runs out. The player is held by a weak pointer and
 * tested before use, since it can go away before the view does.
 */
#include "pages/learning/video/learning_article_video_view.h"

#include "pages/learning/kit/learning_buttons.h"
#include "platform/video/video_player.h"
#include "widget/accessible_info.h"
#include "widget/svg_asset_widget.h"
#include "widget/ui_animation.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

// Cuts to whole seconds instead of rounding and takes negative times as zero: 59 999 ms gives
// "00:59" and 3 725 000 ms gives "1:02:05". Hours are not padded and are left out below 3600
// seconds.
QString clock(qint64 ms)
{
    const qint64 seconds = std::max<qint64>(0, ms / 1000);
    if (seconds >= 3600)
        return QStringLiteral("%1:%2:%3")
            .arg(seconds / 3600)
            .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
            .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(seconds / 60, 2, 10, QLatin1Char('0')).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// Stands over the painted full-screen icon for assistive technology only: the pointer
// reaches the view beneath it, which draws and handles the icon.
class LearningVideoFullscreenToggle final : public QWidget, public AccessibleActivatable {
public:
    LearningVideoFullscreenToggle(const LearningVideoControlsTheme &theme, QWidget *parent)
        : QWidget(parent), m_onToggle(theme.onToggleFullscreen)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        AccessibleInfo::setRole(this, QAccessible::Button);
        AccessibleInfo::setLabel(this, theme.toggleLabel);
        AccessibleInfo::setChecked(this, theme.fullscreen);
    }
    void accessibleActivate() override
    {
        if (m_onToggle) m_onToggle();
    }

private:
    std::function<void()> m_onToggle;
};

} // namespace

// Full screen wins over compact: with both set the margin is 16, not 10. What is not set here,
// such as the seek bar's thickness and the fade time, keeps the struct's defaults.
LearningVideoControlsTheme buildLearningArticleVideoControlsTheme(std::function<QWidget *(QWidget *)> bufferingIndicator,
                                                                  bool compact, bool fullscreen,
                                                                  std::function<void()> onToggleFullscreen,
                                                                  QMargins padding)
{
    LearningVideoControlsTheme theme;
    theme.fullscreen = fullscreen;
    theme.margin = fullscreen ? 16 : (compact ? 10 : 14);
    theme.bottomRowHeight = fullscreen ? 56 : (compact ? 44 : 50);
    theme.buttonSize = fullscreen ? 28 : (compact ? 22 : 25);
    theme.volumeBarWidth = fullscreen ? 80 : (compact ? 52 : 64);
    theme.padding = padding;
    theme.toggleIcon = fullscreen ? QStringLiteral("assets/svgs/learning_fullscreen_exit.svg")
                                  : QStringLiteral("assets/svgs/learning_fullscreen.svg");
    theme.toggleLabel = fullscreen ? QStringLiteral("退出全屏") : QStringLiteral("全屏播放");
    theme.onToggleFullscreen = std::move(onToggleFullscreen);
    theme.bufferingIndicator = std::move(bufferingIndicator);
    return theme;
}

LearningVideoView::LearningVideoView(VideoPlayer *player, LearningVideoControlsTheme theme, QColor fill, QWidget *parent)
    : QWidget(parent), m_player(player), m_theme(std::move(theme)), m_fill(fill)
{
    // The parameter `theme` has been moved from by now, so the body has to read m_theme.
    m_fade = std::make_unique<UiAnimation>(m_theme.fadeMs, this);
    // Starts at full opacity to agree with m_controlsVisible, which starts true.
    m_fade->setValue(1);
    m_fade->onChanged = [this] { update(); };
    // Without tracking, Qt reports moves only while a button is held, and hovering would not bring
    // the controls back.
    setMouseTracking(true);
    // Qt no longer erases the background before painting, so paintEvent has to cover the whole
    // widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    if (m_player) {
        // update() is overloaded; qOverload<>() picks the one without arguments, which repaints
        // the whole view.
        connect(m_player, &VideoPlayer::frameChanged, this, qOverload<>(&QWidget::update));
        connect(m_player, &VideoPlayer::stateChanged, this, [this] {
            if (m_indicator) m_indicator->setVisible(m_player && m_player->isBuffering());
            update();
        });
    }
    if (m_theme.bufferingIndicator) {
        // The factory may return null, so each later use of m_indicator tests it.
        m_indicator = m_theme.bufferingIndicator(this);
        if (m_indicator) {
            // A press on the spinner goes through to the view and toggles play like one on the
            // picture.
            m_indicator->setAttribute(Qt::WA_TransparentForMouseEvents);
            m_indicator->setVisible(m_player && m_player->isBuffering());
        }
    }
    if (m_theme.onToggleFullscreen) m_fullscreenToggle = new LearningVideoFullscreenToggle(m_theme, this);
    // Starts the first countdown here, so the controls fade out even if the pointer never enters
    // the view.
    armHide();
}

LearningVideoView::~LearningVideoView() = default;

double LearningVideoView::controlsOpacity() const
{
    return m_fade->value();
}

// Empty while there is no frame. A 1920x1080 frame in an 800x600 view is scaled to 800x450 and
// starts at y = 75, leaving equal bands above and below.
QRectF LearningVideoView::pictureRect() const
{
    const QImage frame = m_player ? m_player->frame() : QImage();
    if (frame.isNull()) return {};
    QSizeF size = frame.size();
    size.scale(QSizeF(this->size()), Qt::KeepAspectRatio);
    return {(width() - size.width()) / 2, (height() - size.height()) / 2, size.width(), size.height()};
}

// This is the area that takes the pointer, much taller than the drawn bar, and it ends where the
// bottom row begins. In a 640x360 view with the default theme and no padding it spans x 14 to 626
// and y 274 to 310.
QRectF LearningVideoView::seekBarRect() const
{
    const QRectF area = QRectF(rect()).marginsRemoved(QMarginsF(m_theme.padding));
    // The bar's centre line; half the hit height is taken off once more below to reach the upper
    // edge.
    const double top = area.bottom() - m_theme.bottomRowHeight - m_theme.seekHitHeight / 2;
    return {area.left() + m_theme.margin, top - m_theme.seekHitHeight / 2, area.width() - 2 * m_theme.margin,
            m_theme.seekHitHeight};
}

namespace {

// `x` counts from the left margin, not from the view's edge. The button is centred in the row: a
// 25 px button in a 50 px row has 12.5 px above and below it.
QRectF rowButton(const QRectF &area, double margin, double rowHeight, double size, double x)
{
    const double top = area.bottom() - rowHeight + (rowHeight - size) / 2;
    return {area.left() + margin + x, top, size, size};
}

} // namespace

QRectF LearningVideoView::playButtonRect() const
{
    const QRectF area = QRectF(rect()).marginsRemoved(QMarginsF(m_theme.padding));
    return rowButton(area, m_theme.margin, m_theme.bottomRowHeight, m_theme.buttonSize, 0);
}

QRectF LearningVideoView::volumeButtonRect() const
{
    const QRectF area = QRectF(rect()).marginsRemoved(QMarginsF(m_theme.padding));
    return rowButton(area, m_theme.margin, m_theme.bottomRowHeight, m_theme.buttonSize, m_theme.buttonSize + 10);
}

// Built from the mute button, so it moves along with it. With the default theme and no padding,
// play spans x 14 to 39, mute 49 to 74 and the slider 80 to 144.
QRectF LearningVideoView::volumeBarRect() const
{
    const QRectF button = volumeButtonRect();
    return {button.right() + 6, button.top(), m_theme.volumeBarWidth, button.height()};
}

// The usable track is half a thumb shorter at each end, the same inset paintControls() draws with.
// For a slider from x 80 to 144 and a 12 px thumb the track runs from 86 to 138, so x = 112 sets
// 0.5. Points outside are clamped, which lets a drag run past the ends.
void LearningVideoView::setVolumeAt(double x)
{
    if (!m_player) return;
    const QRectF bar = volumeBarRect().adjusted(m_theme.thumbSize / 2, 0, -m_theme.thumbSize / 2, 0);
    // The lower bound of 1 keeps a slider no wider than its thumb from dividing by zero or a
    // negative width.
    const double share = std::clamp((x - bar.left()) / std::max(1.0, bar.width()), 0.0, 1.0);
    m_player->setVolume(share);
    // Zero is not remembered, so unmuting after a drag to the left end still has an audible level
    // to go back to.
    if (share > 0) m_volumeBeforeMute = share;
    update();
}

// There is no mute flag: a volume of 0 is the muted state, whether this button or the slider set
// it. From 0.4 one press gives 0 and the next gives 0.4 again.
void LearningVideoView::toggleMute()
{
    if (!m_player) return;
    if (m_player->volume() > 0) {
        m_volumeBeforeMute = m_player->volume();
        m_player->setVolume(0.0);
    } else {
        m_player->setVolume(m_volumeBeforeMute > 0 ? m_volumeBeforeMute : 1.0);
    }
    update();
}

// Offset so that the button's right edge lies one margin inside the area, level with the end of
// the seek bar.
QRectF LearningVideoView::fullscreenButtonRect() const
{
    const QRectF area = QRectF(rect()).marginsRemoved(QMarginsF(m_theme.padding));
    return rowButton(area, m_theme.margin, m_theme.bottomRowHeight, m_theme.buttonSize,
                     area.width() - 2 * m_theme.margin - m_theme.buttonSize);
}

QString LearningVideoView::positionText() const
{
    if (!m_player) return clock(0) + QStringLiteral(" / ") + clock(0);
    return clock(m_player->position()) + QStringLiteral(" / ") + clock(m_player->duration());
}

void LearningVideoView::togglePlay()
{
    if (!m_player) return;
    if (m_player->isPlaying())
        m_player->pause();
    else
        m_player->play();
    update();
}

// Also turns a running fade-out around, because m_controlsVisible is already false from the moment
// that fade starts. The countdown restarts even when the controls are up.
void LearningVideoView::showControls()
{
    if (!m_controlsVisible) {
        m_controlsVisible = true;
        m_fade->forward();
        update();
    }
    armHide();
}

void LearningVideoView::armHide()
{
    m_hide = core::Scheduler::instance().after(m_theme.hideAfterMs, [this] {
        // A pointer held still on the slider sends no moves, so without this the controls would
        // vanish in the middle of a drag. The countdown simply starts over.
        if (m_draggingVolume) {
            armHide();
            return;
        }
        m_controlsVisible = false;
        // Otherwise the bar could still be drawn thick when the controls return; a move over it
        // sets the flag again.
        m_seekHover = false;
        m_fade->reverse();
    }, this);
}

// Falls back to 28x28 when the indicator has no valid size hint. Only resizeEvent calls this,
// which covers the first placing too, since Qt sends a resize before a widget is first shown.
void LearningVideoView::placeIndicator()
{
    if (!m_indicator) return;
    const QSize size = m_indicator->sizeHint().isValid() ? m_indicator->sizeHint() : QSize(28, 28);
    m_indicator->setGeometry(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
}

void LearningVideoView::resizeEvent(QResizeEvent *)
{
    placeIndicator();
    // The painted icon moves with the view's size, and the accessible button gets its place
    // nowhere else.
    if (m_fullscreenToggle) m_fullscreenToggle->setGeometry(fullscreenButtonRect().toAlignedRect());
}

void LearningVideoView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Also colours the bands beside the picture, and the whole view while there is no frame.
    p.fillRect(rect(), m_fill);
    const QImage frame = m_player ? m_player->frame() : QImage();
    if (!frame.isNull()) {
        // Fast filtering: a frame a second, at video rates, must not cost a smooth scale.
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        p.drawImage(pictureRect(), frame);
    }
    const double opacity = m_fade->value();
    if (opacity > 0) {
        // The painter multiplies this into each colour drawn after it: at 0.5 the shade's alpha of
        // 140 acts as 70. One value therefore fades all the controls together.
        p.setOpacity(opacity);
        paintControls(p);
    }
}

void LearningVideoView::paintControls(QPainter &p)
{
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect()).marginsRemoved(QMarginsF(m_theme.padding));
    // A shade under the controls so white reads on a bright picture.
    QLinearGradient shade(0, area.bottom() - m_theme.bottomRowHeight - m_theme.seekHitHeight, 0, area.bottom());
    shade.setColorAt(0, QColor(0, 0, 0, 0));
    shade.setColorAt(1, QColor(0, 0, 0, 140));
    p.fillRect(QRectF(area.left(), area.bottom() - m_theme.bottomRowHeight - m_theme.seekHitHeight, area.width(),
                      m_theme.bottomRowHeight + m_theme.seekHitHeight),
               shade);

    const QRectF seek = seekBarRect();
    const double thickness = m_seekHover ? m_theme.seekHoverThickness : m_theme.seekThickness;
    const QRectF track(seek.left(), seek.center().y() - thickness / 2, seek.width(), thickness);
    p.setPen(Qt::NoPen);
    p.setBrush(m_theme.trackColor);
    p.drawRoundedRect(track, thickness / 2, thickness / 2);
    const qint64 duration = m_player ? m_player->duration() : 0;
    // A duration of 0 counts as nothing played, which avoids the division. A duration above 0 also
    // proves that there is a player, so position() is not called through a null pointer.
    const double share = duration > 0 ? std::clamp(double(m_player->position()) / duration, 0.0, 1.0) : 0.0;
    p.setBrush(m_theme.playedColor);
    p.drawRoundedRect(QRectF(track.left(), track.top(), track.width() * share, thickness), thickness / 2, thickness / 2);
    const double thumb = m_theme.thumbSize;
    // The seek track is not inset, so at the start and the end half of the thumb reaches past it,
    // 6 px with the default size.
    p.drawEllipse(QPointF(track.left() + track.width() * share, track.center().y()), thumb / 2, thumb / 2);

    const bool playing = m_player && m_player->isPlaying();
    SvgAssetWidget::paint(p, playButtonRect(),
                          playing ? QStringLiteral("assets/svgs/learning_pause.svg") : QStringLiteral("assets/svgs/learning_play.svg"),
                          m_theme.buttonSize, m_theme.buttonColor);
    const bool muted = m_player && m_player->volume() <= 0;
    SvgAssetWidget::paint(p, volumeButtonRect(),
                          muted ? QStringLiteral("assets/svgs/learning_volume_off.svg")
                                : QStringLiteral("assets/svgs/learning_volume.svg"),
                          m_theme.buttonSize, m_theme.buttonColor);
    // The volume slider: the track, the active part up to the volume, the thumb.
    const QRectF bar = volumeBarRect().adjusted(thumb / 2, 0, -thumb / 2, 0);
    // The thumb runs along the inset track used by setVolumeAt(), so a press within it puts the
    // thumb's centre under the pointer.
    const double level = m_player ? std::clamp(m_player->volume(), 0.0, 1.0) : 0.0;
    const double barThickness = m_theme.seekThickness;
    const QRectF volumeTrack(bar.left(), bar.center().y() - barThickness / 2, bar.width(), barThickness);
    p.setPen(Qt::NoPen);
    p.setBrush(m_theme.volumeTrackColor);
    p.drawRoundedRect(volumeTrack, barThickness / 2, barThickness / 2);
    p.setBrush(m_theme.volumeActiveColor);
    p.drawRoundedRect(QRectF(volumeTrack.left(), volumeTrack.top(), volumeTrack.width() * level, barThickness),
                      barThickness / 2, barThickness / 2);
    p.drawEllipse(QPointF(volumeTrack.left() + volumeTrack.width() * level, volumeTrack.center().y()), thumb / 2, thumb / 2);
    const QRectF volumeBox = volumeBarRect();
    // The shapes above were drawn without a pen, but text is drawn with it and would stay
    // invisible.
    p.setPen(m_theme.buttonColor);
    p.setFont(learning_paint::font(m_theme.fullscreen ? 14 : 12));
    p.drawText(QRectF(volumeBox.right() + 12, volumeBox.top(), 200, volumeBox.height()), Qt::AlignLeft | Qt::AlignVCenter,
               positionText());
    SvgAssetWidget::paint(p, fullscreenButtonRect(), m_theme.toggleIcon, m_theme.buttonSize, m_theme.buttonColor);
}

// Tests the controls one by one and returns at the first hit. What is left over, including the
// position text and the gaps between buttons, counts as the picture and toggles play.
void LearningVideoView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) return;
    const QPointF pos = event->position();
    // Comes before the hit tests, so a press while the controls are faded out shows them and still
    // acts on whatever lies under it.
    showControls();
    if (fullscreenButtonRect().contains(pos)) {
        // Nothing of the view is touched after this call, which matters if the callback closes the
        // view.
        if (m_theme.onToggleFullscreen) m_theme.onToggleFullscreen();
        return;
    }
    if (playButtonRect().contains(pos)) {
        togglePlay();
        return;
    }
    if (volumeButtonRect().contains(pos)) {
        toggleMute();
        return;
    }
    if (volumeBarRect().contains(pos)) {
        m_draggingVolume = true;
        setVolumeAt(pos.x());
        return;
    }
    const QRectF seek = seekBarRect();
    if (seek.contains(pos)) {
        // Seeks once per press; the seek bar has no drag. A press 153 px into a 612 px bar of an
        // 80 s video goes to 20 s. With no known duration the press is still used up here and does
        // not toggle play.
        if (m_player && m_player->duration() > 0)
            m_player->seek(qint64((pos.x() - seek.left()) / std::max(1.0, seek.width()) * m_player->duration()));
        return;
    }
    togglePlay();
}

void LearningVideoView::mouseMoveEvent(QMouseEvent *event)
{
    // The flag tells that the drag began on the slider, the button state that it is still held;
    // other moves leave the volume alone.
    if (m_draggingVolume && (event->buttons() & Qt::LeftButton)) setVolumeAt(event->position().x());
    const bool over = seekBarRect().contains(event->position());
    if (over != m_seekHover) m_seekHover = over;
    setCursor(over || playButtonRect().contains(event->position()) || fullscreenButtonRect().contains(event->position())
                      || volumeButtonRect().contains(event->position()) || volumeBarRect().contains(event->position())
                  ? Qt::PointingHandCursor
                  : Qt::ArrowCursor);
    showControls();
    update();
}

void LearningVideoView::mouseReleaseEvent(QMouseEvent *)
{
    m_draggingVolume = false;
}

// Qt delivers the second press of a double click through this handler instead of mousePressEvent,
// so without passing it on, quick presses on a button would lose every other one.
void LearningVideoView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // No native full screen on a double click: it is a second click.
    mousePressEvent(event);
}

// Drops the hover only; the controls stay until the countdown already running ends.
void LearningVideoView::leaveEvent(QEvent *)
{
    m_seekHover = false;
    update();
}

void LearningVideoView::wheelEvent(QWheelEvent *event)
{
    event->ignore();
}

void LearningVideoView::keyPressEvent(QKeyEvent *event)
{
    event->ignore();
}
