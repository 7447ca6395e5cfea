#pragma once

// The picture of a running video player with the article's desktop controls: the frame
// fitted inside and centred over a fill colour (fast filtering), a seek bar along the
// bottom and a row with play/pause, the volume (a mute button and a slider), the
// position, and the full-screen toggle. The controls show when the view appears and
// while the pointer moves over it, and fade out over 180 ms 2 s after it stops; a click
// on the picture toggles play and pause. The wheel and keys are left to the page (the
// article scrolls; only the slider changes the volume).

#include "core/clock.h"

#include <QColor>
#include <QMargins>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class UiAnimation;
class VideoPlayer;

struct LearningVideoControlsTheme {
    bool fullscreen = false;
    double margin = 14;          // left and right of the seek bar and the bottom row
    double bottomRowHeight = 50;
    double buttonSize = 25;
    QMargins padding;            // around the controls (the window's safe area in full screen)
    QString toggleIcon;
    QString toggleLabel;         // "全屏播放" / "退出全屏"
    std::function<void()> onToggleFullscreen;
    // The buffering indicator (a spinner); none shows nothing.
    std::function<QWidget *(QWidget *parent)> bufferingIndicator;
    qint64 hideAfterMs = 2000;
    int fadeMs = 180;
    double seekThickness = 3.2;
    double seekHoverThickness = 5.6;
    double seekHitHeight = 36;
    double thumbSize = 12;
    QColor trackColor = QColor(255, 255, 255, 61); // white at 24 %
    QColor playedColor = QColor::fromRgb(0x0099FF);
    QColor buttonColor = Qt::white;
    double volumeBarWidth = 64;
    QColor volumeTrackColor = QColor(255, 255, 255, 61); // white at 24 %
    QColor volumeActiveColor = Qt::white;
};

LearningVideoControlsTheme buildLearningArticleVideoControlsTheme(std::function<QWidget *(QWidget *)> bufferingIndicator,
                                                                  bool compact, bool fullscreen,
                                                                  std::function<void()> onToggleFullscreen,
                                                                  QMargins padding = {});

class LearningVideoView : public QWidget {
    Q_OBJECT
public:
    LearningVideoView(VideoPlayer *player, LearningVideoControlsTheme theme, QColor fill, QWidget *parent = nullptr);
    ~LearningVideoView() override;

    const LearningVideoControlsTheme &theme() const { return m_theme; }
    // The full-screen toggle as assistive technology sees it: a button over the painted
    // icon ("全屏播放" or "退出全屏", checked while full screen) that presses it.
    QWidget *fullscreenToggle() const { return m_fullscreenToggle; }
    // Shown, or fading in (false from the moment they start to fade out).
    bool controlsVisible() const { return m_controlsVisible; }
    // How opaque the controls are drawn now (0 once faded out).
    double controlsOpacity() const;
    // Where the picture lands in the view (fitted, centred).
    QRectF pictureRect() const;

    // The controls' parts (view coordinates).
    QRectF seekBarRect() const;
    QRectF playButtonRect() const;
    QRectF volumeButtonRect() const;
    // The volume slider beside the mute button (its hit area, the button's height).
    QRectF volumeBarRect() const;
    // Sets the volume from a point on the slider (0 at its left end, 1 at its right).
    void setVolumeAt(double x);
    // Mutes, or gives back the volume from before muting.
    void toggleMute();
    QRectF fullscreenButtonRect() const;
    QString positionText() const;

    void togglePlay();
    void showControls();

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void paintControls(QPainter &p);
    void armHide();
    void placeIndicator();

    QPointer<VideoPlayer> m_player;
    LearningVideoControlsTheme m_theme;
    QColor m_fill;
    bool m_controlsVisible = true;
    bool m_seekHover = false;
    bool m_draggingVolume = false;
    double m_volumeBeforeMute = 1.0;
    core::TimerHandle m_hide;
    std::unique_ptr<UiAnimation> m_fade;
    QWidget *m_indicator = nullptr;
    QWidget *m_fullscreenToggle = nullptr;
};
