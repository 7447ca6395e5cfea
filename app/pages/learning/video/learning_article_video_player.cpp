/*
 * Plays an article's embedded video inside the page, with a full-screen dialog on the same player.
 * A click starts load(), whose run resolves the address, creates the player and opens it; each
 * step sets a few members and calls refresh(), where shown() picks the one view to display.
 * m_generation ties the runs together: it grows with each load, change of address and disposal,
 * and a run that finds another number stops. The player belongs to the widget, and views and
 * dialogs hold it weakly, so an open full-screen dialog must close before the player is disposed.
 */
#include "pages/learning/video/learning_article_video_player.h"

#include "core/async.h"
#include "core/clock.h"
#include "pages/learning/learning_style.h"
#include "pages/learning/video/learning_article_video_source_resolver.h"
#include "pages/learning/video/learning_article_video_view.h"
#include "pages/learning/kit/learning_buttons.h"
#include "platform/video/video_player.h"
#include "platform/window_full_screen_control.h"
#include "utils/log_util.h"
#include "widget/accessible_info.h"
#include "widget/app_jump_util.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/hud_util.h"
#include "widget/mouse_hover.h"
#include "widget/plain_text_label.h"
#include "widget/svg_asset_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStackedLayout>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Painted behind the box and also given to the video view, so the block keeps one colour when the
// views change.
const QColor kBlockColor = QColor::fromRgb(0x111317);

QColor white(double alpha)
{
    QColor c(Qt::white);
    c.setAlphaF(alpha);
    return c;
}

// The spinner of the loading view and the controls' buffering indicator.
class VideoSpinner final : public QWidget {
public:
    VideoSpinner(int size, QWidget *parent) : QWidget(parent), m_size(size)
    {
        setFixedSize(size, size);
        AccessibleInfo::setLabel(this, QStringLiteral("视频加载中"));
    }
    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        learning_paint::progressRing(p, QRectF(rect()), m_size - 2.2, 2.2, LearningStyle::accentColor());
    }

private:
    int m_size;
};

// A centred column of widgets.
QVBoxLayout *centredColumn(QWidget *owner, int margin = 0)
{
    auto *column = new QVBoxLayout(owner);
    column->setContentsMargins(margin, margin, margin, margin);
    column->setSpacing(0);
    // Only the upper stretch is added here. The caller must add a second one after its last
    // widget, or the content sinks to the bottom.
    column->addStretch(1);
    return column;
}

QLabel *whiteLabel(const QString &text, double px, double alpha, QFont::Weight weight, QWidget *parent)
{
    QLabel *label = PlainTextLabel::create(text, learning_paint::font(px, weight), white(alpha), parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

// The idle view: the whole block is the play button.
class IdleView final : public MouseHover {
public:
    IdleView(const QString &title, bool compact, std::function<void()> onTap, QWidget *parent)
        : MouseHover({.cursor = Qt::PointingHandCursor}, parent), m_compact(compact)
    {
        AccessibleInfo::setRole(this, QAccessible::Button);
        AccessibleInfo::setLabel(this, QStringLiteral("播放") + title);
        setOnTap([onTap](MouseHover *, QPoint) { onTap(); });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (hovering()) p.fillRect(rect(), white(0.025));
        const double icon = m_compact ? 48 : 58;
        const QFont font = learning_paint::font(m_compact ? 11.5 : 12.5, QFont::Medium);
        const double textHeight = QFontMetricsF(font).height();
        // Centres the icon, a gap of 10 and the text line as one group. A compact block 200 high
        // with a text line of 18 gives (200 - 48 - 10 - 18) / 2 = 62.
        const double top = (height() - icon - 10 - textHeight) / 2;
        QColor accent = LearningStyle::accentColor();
        if (hovering()) accent.setAlphaF(0.9);
        // A filled circle with the play triangle cut out of it.
        const QRectF circle((width() - icon) / 2, top, icon, icon);
        QPainterPath path;
        path.addEllipse(circle.adjusted(icon * 0.06, icon * 0.06, -icon * 0.06, -icon * 0.06));
        // The tip lies further from the centre than the back edge, 0.22 against 0.14 of the icon,
        // because a triangle centred by its box looks shifted to the left. Its three corners
        // average to -0.02, close to the circle's centre.
        QPainterPath triangle;
        const QPointF c = circle.center();
        triangle.moveTo(c.x() - icon * 0.14, c.y() - icon * 0.2);
        triangle.lineTo(c.x() + icon * 0.22, c.y());
        triangle.lineTo(c.x() - icon * 0.14, c.y() + icon * 0.2);
        triangle.closeSubpath();
        // The subtraction leaves a real hole, so the block's colour shows through the triangle and
        // nothing has to be painted in it.
        p.fillPath(path.subtracted(triangle), accent);
        p.setFont(font);
        p.setPen(white(0.78));
        p.drawText(QRectF(0, top + icon + 10, width(), textHeight), Qt::AlignCenter, QStringLiteral("点击播放视频"));
    }

private:
    bool m_compact;
};

// "重新加载" and "外部打开".
class VideoAction final : public MouseHover {
public:
    VideoAction(const QString &label, bool primary, std::function<void()> onTap, QWidget *parent)
        : MouseHover({.cursor = Qt::PointingHandCursor}, parent), m_label(label), m_primary(primary)
    {
        AccessibleInfo::setRole(this, QAccessible::Button);
        AccessibleInfo::setLabel(this, label);
        setOnTap([onTap](MouseHover *, QPoint) { onTap(); });
        // Needs m_label, which the initialiser list has already set; the width is the text plus 13
        // on either side.
        setFixedSize(sizeHint());
    }
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(learning_paint::font(12, QFont::Medium));
        return {metrics.horizontalAdvance(m_label) + 26, 31};
    }
    QString label() const { return m_label; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Moved in by half a pixel so that the 1 pixel border falls on whole pixels and isn't
        // blurred or cut off at the edge.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (m_primary) {
            QColor fill = LearningStyle::accentColor();
            if (hovering()) fill.setAlphaF(0.88);
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
        } else {
            p.setPen(QPen(white(0.18), 1));
            p.setBrush(white(hovering() ? 0.17 : 0.11));
        }
        p.drawRoundedRect(box, 5, 5);
        p.setFont(learning_paint::font(12, QFont::Medium));
        p.setPen(white(0.94));
        p.drawText(rect(), Qt::AlignCenter, m_label);
    }

private:
    QString m_label;
    bool m_primary;
};

// The error view: the message and the two actions.
class ErrorView final : public QWidget {
public:
    ErrorView(bool compact, std::function<void()> onReload, std::function<void()> onOpen, QWidget *parent)
        : QWidget(parent)
    {
        QVBoxLayout *column = centredColumn(this, 20);
        auto *icon = new SvgAssetWidget({QStringLiteral("assets/svgs/learning_video_off.svg"), compact ? 27.0 : 32.0,
                                         white(0.62)},
                                        this);
        column->addWidget(icon, 0, Qt::AlignHCenter);
        column->addSpacing(10);
        // Starts empty; setText() fills it before the view is shown, and gives the same text to
        // screen readers.
        message = whiteLabel(QString(), compact ? 12 : 13.5, 0.86, QFont::Medium, this);
        column->addWidget(message);
        column->addSpacing(14);
        auto *row = new QHBoxLayout;
        row->setSpacing(10);
        row->addStretch(1);
        reload = new VideoAction(QStringLiteral("重新加载"), true, std::move(onReload), this);
        open = new VideoAction(QStringLiteral("外部打开"), false, std::move(onOpen), this);
        row->addWidget(reload);
        row->addWidget(open);
        row->addStretch(1);
        column->addLayout(row);
        column->addStretch(1);
    }
    void setText(const QString &text)
    {
        message->setText(text);
        AccessibleInfo::setLabel(this, text);
    }
    QLabel *message = nullptr;
    VideoAction *reload = nullptr;
    VideoAction *open = nullptr;
};

// The counter of the players' full-screen tags.
quint64 nextFullscreenNumber()
{
    // One counter for the whole process: the first player gets a tag ending in 1, the next in 2.
    // Dialogs are found and closed by tag, so a shared tag would let one player close another's
    // full screen.
    static quint64 number = 0;
    return ++number;
}

} // namespace

// The player's asynchronous runs: each checks after every wait that the view is still
// there and that no newer load, embed change or disposal happened.
struct LearningArticleVideoPlayerRuns {
    // The arguments are copies kept for the whole run, so a later setEmbed() can't change the
    // address being resolved. Failures end in an error text: one for a video without a playable
    // source, another for an exception or a playback error.
    static QCoro::Task<> load(QPointer<LearningArticleVideoPlayer> self, quint64 generation,
                              LearningArticleEmbedData embed, LearningArticleVideoPlayer::Resolver resolver)
    {
        // Tests the view before reading its generation. Once this is false the members belong to a
        // newer state or are gone, so the run must leave without touching them.
        const auto current = [&] { return self && self->m_generation == generation; };
        bool failed = false;
        try {
            QCoro::Task<std::optional<LearningArticleVideoSource>> resolving = resolver(embed);
            const std::optional<LearningArticleVideoSource> source = co_await std::move(resolving);
            if (!current()) co_return;
            // Ends before a player exists, so the error view stands alone and a reload starts from
            // nothing.
            if (!source || source->segments.isEmpty()) {
                self->m_loading = false;
                self->m_errorText = QStringLiteral("当前视频源暂不支持应用内播放");
                self->refresh();
                co_return;
            }
            // Stored in the view before opening starts, while m_loading keeps the loading view up.
            // If a new load or a disposal comes during the wait, disposePlayer() finds the player
            // here and can release it.
            self->m_player = VideoPlayerLayer::create({.title = embed.title});
            VideoPlayer *player = self->m_player.get();
            self->m_externalUrl = source->externalUrl;
            // Connected before open(), so an error during opening isn't missed. The generation is
            // compared again because the signal may come at any later time, also long after this
            // run has ended.
            QObject::connect(player, &VideoPlayer::errorOccurred, self, [self, generation](const QString &message) {
                if (!self || self->m_generation != generation) return;
                LogUtil::w(QStringLiteral("文章视频播放失败：") + message);
                self->m_loading = false;
                self->m_errorText = QStringLiteral("视频加载失败，请重试");
                self->refresh();
            });
            QList<VideoMedia> playlist;
            for (const LearningArticleVideoSegment &segment : source->segments)
                playlist.append({QUrl(segment.url), segment.headers});
            // The view may outlive this player, so the player needs a weak pointer of its own for
            // the check after the wait.
            QPointer<VideoPlayer> guard(player);
            QCoro::Task<> opening = player->open(playlist);
            co_await std::move(opening);
            if (!current() || !guard) co_return;
            // The handler has already shown the error view. Going on would do no more than clear a
            // flag it has cleared.
            if (self->m_errorText) co_return; // an error event came first
            self->m_loading = false;
            self->refresh();
        } catch (const std::exception &error) {
            LogUtil::w(QStringLiteral("文章视频加载失败：") + QString::fromUtf8(error.what()));
            failed = true;
        }
        // The exception may have come after a wait, so the view is checked again. A player created
        // before the failure stays in m_player until the next load or disposal; shown() puts the
        // error first, so it isn't displayed.
        if (failed && current()) {
            self->m_loading = false;
            self->m_errorText = QStringLiteral("视频加载失败，请重试");
            self->refresh();
        }
    }

    static QCoro::Task<> fullscreen(QPointer<LearningArticleVideoPlayer> self, QPointer<VideoPlayer> player,
                                    QString title, QString tag)
    {
        QCoro::Task<> showing = LearningArticleVideoFullscreen::show(player, title, tag);
        co_await std::move(showing);
        // disposePlayer() clears m_fullscreen before it closes the dialog, so this run then
        // changes nothing. When the user closed the dialog, the flag is still set and the inline
        // video comes back.
        if (self && self->m_fullscreen && self->m_fullscreenTag == tag) {
            self->m_fullscreen = false;
            self->refresh();
        }
    }

    // Takes no pointer to the view, because the view's destructor may have started it. The run
    // owns the player through `player` and disposes it only after the wait for the dialog is over.
    static QCoro::Task<> disposeAfterDismiss(std::shared_ptr<std::unique_ptr<VideoPlayer>> player, QString tag)
    {
        QCoro::Task<> dismissing = LearningArticleVideoFullscreen::dismiss(tag);
        co_await std::move(dismissing);
        if (*player) (*player)->dispose();
        player->reset();
    }
};

double LearningArticleVideoPlayer::blockHeight(double width, bool compact)
{
    // The player's height with the 10 pixels that playerRect() leaves above it and another 10
    // below.
    return playerRect(width, compact).height() + 20;
}

QRectF LearningArticleVideoPlayer::playerRect(double width, bool compact)
{
    // Compact players take the full width, others stay between 320 and 960. A width of 1200 gives
    // a box of 960 by 540 starting at x = 120, in a block 560 high. A compact width of 343 gives
    // 192.94, rounded to 193, and a block of 213.
    const double w = compact ? std::max(0.0, width) : std::clamp(width, 320.0, 960.0);
    const double h = std::round(w * 9.0 / 16.0);
    return {std::max(0.0, (width - w) / 2), 10, w, h};
}

LearningArticleVideoPlayer::LearningArticleVideoPlayer(const LearningArticleEmbedData &embed, bool compact,
                                                       Resolver resolver, QWidget *parent)
    : QWidget(parent), m_embed(embed), m_compact(compact), m_resolver(std::move(resolver)), m_externalUrl(embed.url),
      m_fullscreenTag(QStringLiteral("learning_article_video_fullscreen_") + QString::number(nextFullscreenNumber()))
{
    setObjectName(QString::fromLatin1(kKeyPrefix) + embed.url);
    // The box holds all views in one stack, and resizeEvent() only has to place and clip the box.
    // The video view isn't built here, as it needs a player.
    m_box = new QWidget(this);
    m_stack = new QStackedLayout(m_box);
    m_stack->setContentsMargins(0, 0, 0, 0);
    QPointer<LearningArticleVideoPlayer> self(this);
    m_idle = new IdleView(embed.title, compact, [self] {
        if (self) self->load();
    }, m_box);
    m_stack->addWidget(m_idle);

    m_loadingView = new QWidget(m_box);
    QVBoxLayout *loading = centredColumn(m_loadingView);
    const int spinner = compact ? 22 : 26;
    loading->addWidget(new VideoSpinner(spinner, m_loadingView), 0, Qt::AlignHCenter);
    loading->addSpacing(12);
    loading->addWidget(whiteLabel(QStringLiteral("视频加载中"), compact ? 11.5 : 12.5, 0.72, QFont::Normal, m_loadingView));
    loading->addStretch(1);
    AccessibleInfo::setLabel(m_loadingView, QStringLiteral("视频加载中"));
    m_stack->addWidget(m_loadingView);

    m_errorView = new ErrorView(compact, [self] {
        if (self) self->load();
    }, [self] {
        if (self) self->openExternally();
    }, m_box);
    m_stack->addWidget(m_errorView);

    // Stands in for the video while the full-screen dialog shows the player, leaving just the
    // block's colour.
    m_emptyBox = new QWidget(m_box);
    m_stack->addWidget(m_emptyBox);
    refresh();
}

LearningArticleVideoPlayer::~LearningArticleVideoPlayer()
{
    // Makes runs still waiting stale before the player goes. The stack and the views still exist
    // at this point, since QWidget deletes its children after this body, so disposePlayer() may
    // use them.
    ++m_generation;
    disposePlayer();
}

void LearningArticleVideoPlayer::setEmbed(const LearningArticleEmbedData &embed)
{
    const bool sameAddress = embed.url == m_embed.url;
    m_embed = embed;
    // With the same address a running video goes on and only the stored data, such as the title,
    // is replaced. A new address drops the player and returns to the idle view; the new video
    // waits for a click.
    if (sameAddress) return;
    ++m_generation;
    disposePlayer();
    m_started = false;
    m_loading = false;
    m_errorText.reset();
    m_externalUrl = embed.url;
    setObjectName(QString::fromLatin1(kKeyPrefix) + embed.url);
    refresh();
}

LearningArticleVideoPlayer::Shown LearningArticleVideoPlayer::shown() const
{
    // The order of the tests matters. An error wins over a player that is left from a failed
    // opening. A player that is still opening counts as loading, because m_loading is set until
    // open() is done. Full screen is tested before the plain video, as both have a player.
    if (!m_started) return Shown::idle;
    if (m_errorText) return Shown::error;
    if (!m_loading && m_player && m_fullscreen) return Shown::fullscreenBox;
    if (!m_loading && m_player) return Shown::video;
    return Shown::loading;
}

void LearningArticleVideoPlayer::disposePlayer()
{
    if (m_videoView) {
        // The view holds the player weakly; it goes with it.
        m_stack->removeWidget(m_videoView);
        m_videoView->hide();
        m_videoView->deleteLater();
        // Cleared so that refresh() builds a fresh view for the next player; the old view is bound
        // to the old one.
        m_videoView = nullptr;
    }
    // Leaves m_player null at once, so a second call finds nothing to dispose. The signal is cut
    // next, so that an error raised while closing can't reach this view.
    std::unique_ptr<VideoPlayer> old = std::move(m_player);
    if (old) QObject::disconnect(old.get(), &VideoPlayer::errorOccurred, this, nullptr);
    if (m_fullscreen) {
        m_fullscreen = false;
        // The dialog shows this player: it closes first, then the player goes.
        auto held = std::make_shared<std::unique_ptr<VideoPlayer>>(std::move(old));
        core::spawnDetached(LearningArticleVideoPlayerRuns::disposeAfterDismiss(held, m_fullscreenTag),
                            QStringLiteral("LearningArticleVideoPlayer.dispose"));
        return;
    }
    if (old) old->dispose();
}

void LearningArticleVideoPlayer::load()
{
    // The number is raised before the old player goes, so an earlier run can't take the new state
    // for its own. The idle view's click and the error view's reload both come here, and each
    // starts again from the resolver.
    const quint64 generation = ++m_generation;
    disposePlayer();
    m_started = true;
    m_loading = true;
    m_errorText.reset();
    // Back to the embed's address, as the last source may have put its own here. Until the
    // resolver answers, and also when it fails, the external link opens this one.
    m_externalUrl = m_embed.url;
    refresh();
    core::spawnDetached(LearningArticleVideoPlayerRuns::load(this, generation, m_embed, m_resolver),
                        QStringLiteral("LearningArticleVideoPlayer.load"));
}

void LearningArticleVideoPlayer::openExternally()
{
    const QUrl url(m_externalUrl.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // An address without a scheme, or with another one such as file:, gets the toast and isn't
    // opened. The jump helper's own test comes on top of that.
    if (!url.isValid() || (scheme != QLatin1String("https") && scheme != QLatin1String("http"))
        || !AppJumpUtil::isWebAddress(url)) {
        core::spawnDetached(HUDUtil::showToast(QStringLiteral("视频地址不可用")), QStringLiteral("LearningArticleVideo.open"));
        return;
    }
    if (!AppJumpUtil::openWebAddress(url))
        core::spawnDetached(HUDUtil::showToast(QStringLiteral("无法打开视频")), QStringLiteral("LearningArticleVideo.open"));
}

void LearningArticleVideoPlayer::openFullscreen()
{
    // Without a player there is nothing to show, and a second click while the dialog is open is
    // ignored.
    if (!m_player || m_fullscreen) return;
    m_fullscreen = true;
    // Puts the empty box in place before the dialog is asked for, so the inline view is no longer
    // the visible one when the dialog's view takes the same player.
    refresh();
    core::spawnDetached(LearningArticleVideoPlayerRuns::fullscreen(this, m_player.get(), m_embed.title, m_fullscreenTag),
                        QStringLiteral("LearningArticleVideoPlayer.fullscreen"));
}

void LearningArticleVideoPlayer::refresh()
{
    // Each change of state ends here. The members must be set before the call, since the view is
    // chosen from them alone.
    switch (shown()) {
    case Shown::idle: m_stack->setCurrentWidget(m_idle); break;
    case Shown::loading: m_stack->setCurrentWidget(m_loadingView); break;
    case Shown::error:
        // The text is there: shown() gives the error state only when m_errorText is set.
        static_cast<ErrorView *>(m_errorView)->setText(*m_errorText);
        m_stack->setCurrentWidget(m_errorView);
        break;
    case Shown::fullscreenBox: m_stack->setCurrentWidget(m_emptyBox); break;
    case Shown::video:
        // Built when the video is first shown and kept in the stack during full screen, so coming
        // back needs no new view. disposePlayer() removes it together with its player.
        if (!m_videoView) {
            QPointer<LearningArticleVideoPlayer> self(this);
            const bool compact = m_compact;
            m_videoView = new LearningVideoView(
                m_player.get(),
                buildLearningArticleVideoControlsTheme([compact](QWidget *parent) -> QWidget * {
                    return new VideoSpinner(compact ? 22 : 26, parent);
                }, m_compact, false, [self] {
                    if (self) self->openFullscreen();
                }),
                kBlockColor, m_box);
            AccessibleInfo::setLabel(m_videoView, m_embed.title + QStringLiteral("播放器"));
            m_stack->addWidget(m_videoView);
        }
        m_stack->setCurrentWidget(m_videoView);
        break;
    }
    update();
}

void LearningArticleVideoPlayer::resizeEvent(QResizeEvent *)
{
    // Widened to whole pixels: at a width of 961 the player starts at 0.5 and is 960 wide, so the
    // box takes all 961.
    const QRect box = playerRect(width(), m_compact).toAlignedRect();
    m_box->setGeometry(box);
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, box.width(), box.height()), 7, 7);
    // Child widgets paint square corners, so the box is cut to a radius of 7. A mask has hard
    // pixel edges; paintEvent() draws the same shape smoothly underneath.
    m_box->setMask(QRegion(path.toFillPolygon().toPolygon()));
}

void LearningArticleVideoPlayer::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(playerRect(width(), m_compact), 7, 7);
    p.fillPath(path, kBlockColor);
}

// ---- Full screen ----

namespace {

class FullscreenContent final : public QWidget {
public:
    FullscreenContent(QString tag, QPointer<VideoPlayer> player, const QString &title, QWidget *parent = nullptr)
        : QWidget(parent), m_tag(std::move(tag))
    {
        setAutoFillBackground(true);
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, Qt::black);
        setPalette(palette);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        view = new LearningVideoView(player,
                                     buildLearningArticleVideoControlsTheme([](QWidget *p) -> QWidget * {
                                         return new VideoSpinner(28, p);
                                     }, false, true, [this] { dismiss(); }),
                                     Qt::black, this);
        AccessibleInfo::setLabel(view, title + QStringLiteral("全屏播放器"));
        column->addWidget(view);
        // Leaving the window's full screen by any means closes the dialog.
        connect(&WindowFullScreenControl::app(), &WindowFullScreenControl::changed, this, [this] {
            bool full = true;
            try {
                full = WindowFullScreenControl::app().isFullScreen();
            } catch (const std::exception &) {
                // When the window's state can't be read, nothing is decided and the dialog stays
                // open.
                return;
            }
            // The dialog is built before show() asks for full screen, so a signal may still report
            // a normal window. Only after the window has been full once does leaving it close the
            // dialog.
            if (!full && m_entered) dismiss();
            if (full) m_entered = true;
        });
        try {
            // Covers a window that was full already when the dialog opened. If the read fails, the
            // flag stays false until a signal reports full screen.
            m_entered = WindowFullScreenControl::app().isFullScreen();
        } catch (const std::exception &) {
        }
    }

    QSize sizeHint() const override
    {
        const DialogLayerHost *host = DialogLayer::host();
        // Asks for the whole dialog area, so the video covers it; the fixed size serves only while
        // there is no host.
        return host ? host->size() : QSize(1280, 800);
    }
    bool hasHeightForWidth() const override { return false; }

    void dismiss()
    {
        // The controls' button and the window's signal can both ask to close. Only the first
        // request goes through, and the flag is never reset, as each dialog has its own content.
        if (m_dismissed) return;
        m_dismissed = true;
        ++dismissals;
        core::spawnDetached(LearningArticleVideoFullscreen::dismiss(m_tag), QStringLiteral("LearningArticleVideoFullscreen"));
    }

    LearningVideoView *view = nullptr;
    int dismissals = 0;

private:
    QString m_tag;
    bool m_dismissed = false;
    bool m_entered = false;
};

} // namespace

// Finishes only when the dialog has closed, which is what the player's fullscreen() run waits for.
// The player is held weakly, so the dialog doesn't keep it alive.
QCoro::Task<> LearningArticleVideoFullscreen::show(QPointer<VideoPlayer> player, QString title, QString fullscreenTag)
{
    const DialogHandle handle = DialogLayer::show({.builder = [player, title, fullscreenTag](const DialogHandle &) -> QWidget * {
                                                       return new FullscreenContent(fullscreenTag, player, title);
                                                   },
                                                   .maskColor = QColor(Qt::black),
                                                   .tag = fullscreenTag,
                                                   .clickMaskDismiss = false,
                                                   .backDismiss = true,
                                                   .animation = DialogAnimation::None});
    // Remembers whether this call switched the window. If the user was in full screen before, the
    // window stays that way after the dialog closes.
    bool entered = false;
    // Gives the dialog one turn of the scheduler before the window changes. It may be closed
    // during that turn, hence the test that it is still showing.
    QCoro::Task<> frame = core::Scheduler::instance().delay(0);
    co_await std::move(frame);
    if (DialogLayer::isShowing(fullscreenTag)) {
        try {
            WindowFullScreenControl &window = WindowFullScreenControl::app();
            if (!window.isFullScreen()) {
                window.setFullScreen(true);
                entered = true;
            }
        } catch (const std::exception &error) {
            LogUtil::w(QStringLiteral("无法进入全屏：") + QString::fromUtf8(error.what()));
        }
    }
    try {
        QCoro::Task<> closing = handle.closed();
        // An exception from the wait is swallowed, so that the window is still taken out of full
        // screen below.
        co_await std::move(closing);
    } catch (const std::exception &) {
    }
    if (entered) {
        try {
            WindowFullScreenControl &window = WindowFullScreenControl::app();
            // The user may have left full screen already, which is one of the ways the dialog
            // closes, so the state is read again.
            if (window.isFullScreen()) window.setFullScreen(false);
        } catch (const std::exception &error) {
            LogUtil::w(QStringLiteral("无法退出全屏：") + QString::fromUtf8(error.what()));
        }
    }
}

QCoro::Task<> LearningArticleVideoFullscreen::dismiss(QString fullscreenTag)
{
    // Works by tag alone, so the dialog's content and the disposal run can close it without its
    // handle; show() then goes on from its own wait.
    QCoro::Task<> dismissing = DialogLayer::dismiss(fullscreenTag);
    co_await std::move(dismissing);
}

LearningArticleVideoBuilder buildLearningArticleVideoPlayer()
{
    LearningArticleVideoBuilder builder;
    builder.supports = [](const LearningArticleEmbedData &embed) { return LearningArticleVideoSourceResolver::supports(embed); };
    // Uses the same calculation as the player's layout, so the space an article reserves fits the
    // block that is built.
    builder.height = [](double width, bool compact) { return LearningArticleVideoPlayer::blockHeight(width, compact); };
    builder.build = [](const LearningArticleEmbedData &embed, bool compact, QWidget *parent) -> QWidget * {
        return new LearningArticleVideoPlayer(embed, compact, &resolveLearningArticleVideoSource, parent);
    };
    return builder;
}
