/*
 * Draws a strip of banner slides and moves it by one fractional number, `m_position`, counted in
 * slides. `move` picks the target index and either jumps or starts the animation, whose callback
 * updates `m_position` and calls `layoutSlides`. Pointer, visibility, window and motion events all
 * end in `restart` or a timer cancel, so `restart` is the one place that decides whether the strip
 * may advance by itself. `rebuild` recreates slides and arrows when the banner ids change.
 */
#include "pages/youth/home/youth_banner_carousel.h"

#include "pages/youth/kit/youth_controls.h"
#include "platform/window_state_source.h"
#include "utils/motion_preferences.h"
#include "widget/cached_image.h"
#include "widget/svg_asset_widget.h"
#include "widget/ui_animation.h"

#include <QPainter>
#include <QPainterPath>
#include <QRegion>

namespace {

// The dark bar along a slide's bottom edge: title, venue and the slide's position.
class YouthBannerBar : public QWidget {
public:
    YouthBannerBar(QString title, QString venue, QString position, QWidget *parent)
        : QWidget(parent), m_title(std::move(title)), m_venue(std::move(venue)), m_position(std::move(position))
    {
        // The bar spans the whole slide though it paints only the bottom, so without this it would
        // swallow the clicks meant for the slide.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    // 45 px without a venue and 65 px with one: 12 above, 21 for the title, 3 + 17 for the venue
    // line, 12 below. `paintEvent` uses the same figures, so change them together.
    int barHeight() const { return 12 + 21 + (m_venue.isEmpty() ? 0 : 3 + 17) + 12; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const int h = barHeight();
        const QRect bar(0, height() - h, width(), h);
        p.fillRect(bar, QColor(0, 0, 0, qRound(255 * 0.64)));
        const QFont positionFont = youth_paint::font(12);
        // Room for the position text is taken from the title and venue width, so a long title is
        // cut before it runs under "2/3".
        const int positionWidth = m_position.isEmpty() ? 0 : QFontMetrics(positionFont).horizontalAdvance(m_position) + 12;
        const QRect text = bar.adjusted(16, 12, -14 - positionWidth, -12);
        const QFont title = youth_paint::font(15, QFont::DemiBold);
        p.setFont(title);
        p.setPen(Qt::white);
        p.drawText(QRect(text.left(), text.top(), text.width(), 21), Qt::AlignVCenter | Qt::AlignLeft,
                   youth_paint::elided(m_title, title, text.width()));
        if (!m_venue.isEmpty()) {
            const QFont venue = youth_paint::font(12);
            p.setFont(venue);
            p.setPen(QColor(255, 255, 255, qRound(255 * 0.82)));
            p.drawText(QRect(text.left(), text.top() + 24, text.width(), 17), Qt::AlignVCenter | Qt::AlignLeft,
                       youth_paint::elided(m_venue, venue, text.width()));
        }
        if (!m_position.isEmpty()) {
            p.setFont(positionFont);
            p.setPen(QColor(255, 255, 255, qRound(255 * 0.86)));
            p.drawText(bar.adjusted(0, 0, -14, 0), Qt::AlignVCenter | Qt::AlignRight, m_position);
        }
    }

private:
    QString m_title;
    QString m_venue;
    QString m_position;
};

class YouthBannerSlide : public YouthDesktopAction {
public:
    YouthBannerSlide(const YouthHomeBannerEntity &banner, const QString &label, const QString &position,
                     std::function<void()> onTap, QWidget *parent)
        : YouthDesktopAction(YouthDesktopAction::Params{label, std::move(onTap)}, parent)
    {
        CachedImage::Params image;
        image.url = banner.imageResourceKey;
        image.fit = ImageFit::cover;
        image.emptyText = QStringLiteral("推荐图片暂不可用");
        m_image = new CachedImage(std::move(image), this);
        // The image covers the whole slide, so it has to let the pointer through to the action
        // beneath.
        m_image->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_bar = new YouthBannerBar(banner.title, banner.venueName, position, this);
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        m_image->setGeometry(rect());
        m_bar->setGeometry(rect());
    }

private:
    CachedImage *m_image;
    YouthBannerBar *m_bar;
};

class YouthBannerArrow : public YouthDesktopAction {
public:
    YouthBannerArrow(bool next, std::function<void()> onTap, QWidget *parent)
        : YouthDesktopAction(YouthDesktopAction::Params{next ? QStringLiteral("下一张推荐") : QStringLiteral("上一张推荐"),
                                                        std::move(onTap)},
                             parent),
          m_nextArrow(next)
    {
        setFixedSize(32, 32);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 6, 6);
        p.fillPath(path, QColor(0, 0, 0, qRound(255 * (hovered() ? 0.66 : 0.42))));
        SvgAssetWidget::paint(p, QRectF(rect()),
                              m_nextArrow ? QStringLiteral("assets/svgs/chevron_right.svg")
                                          : QStringLiteral("assets/svgs/chevron_left.svg"),
                              21, Qt::white);
    }

private:
    bool m_nextArrow;
};

} // namespace

YouthBannerCarousel::YouthBannerCarousel(Params params, QWidget *parent)
    : QWidget(parent), m_params(std::move(params)), m_slide(std::make_unique<UiAnimation>(kSlideMs, this))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setFocusPolicy(Qt::NoFocus);
    m_slide->setCurve(QEasingCurve(QEasingCurve::OutCubic));
    // Going from 0 to 2, a curved progress of 0.5 puts the strip at 1.0, with the middle slide
    // filling the box.
    m_slide->onChanged = [this] {
        m_position = m_from + (m_to - m_from) * m_slide->curved();
        layoutSlides();
    };
    connect(&WindowStateSource::app(), &WindowStateSource::changed, this, [this] { readWindowState(); });
    // This listener is not bound to the widget's lifetime as the connection above is, so its id is
    // kept for the destructor to remove it.
    m_motionListener = MotionPreferences::listen([this] { restart(); });
    readWindowState();
    m_shown = m_params.banners;
    rebuild();
    // The widget is normally not visible yet while it is being constructed, so the start is tried
    // again on the next frame.
    core::Scheduler::instance().nextFrame([this] { restart(); }, this);
}

YouthBannerCarousel::~YouthBannerCarousel()
{
    m_timer.cancel();
    MotionPreferences::unlisten(m_motionListener);
}

QString YouthBannerCarousel::idsOf(const QList<YouthHomeBannerEntity> &banners)
{
    QStringList ids;
    for (const YouthHomeBannerEntity &banner : banners) ids.append(QString::number(banner.recommendationId));
    return ids.join(QLatin1Char(','));
}

void YouthBannerCarousel::setParams(Params params)
{
    // Ids are compared in order, so the same banners in another order count as new. With equal ids
    // the slides, the index and a running animation are left alone.
    const bool changed = idsOf(params.banners) != idsOf(m_params.banners);
    m_params = std::move(params);
    if (!changed) return;
    m_shown = m_params.banners;
    m_index = 0;
    // The animation is stopped before the position is cleared; otherwise its next tick would move
    // the new slides toward the old target.
    m_slide->stop();
    m_position = 0;
    rebuild();
    restart();
}

QString YouthBannerCarousel::positionText(int index) const
{
    const int n = slideCount();
    return n >= 2 ? QStringLiteral("%1/%2").arg(index + 1).arg(n) : QString();
}

void YouthBannerCarousel::rebuild()
{
    qDeleteAll(m_slides);
    m_slides.clear();
    delete m_previous;
    delete m_next;
    m_previous = m_next = nullptr;
    const QList<YouthHomeBannerEntity> shown = m_shown.mid(0, kMaxSlides);
    const int n = int(shown.size());
    // With no banners the widget hides itself, which also keeps the timer off.
    setVisible(n > 0);
    for (int i = 0; i < n; ++i) {
        const YouthHomeBannerEntity banner = shown[i];
        const QString label = QStringLiteral("推荐内容，第%1项，共%2项：%3").arg(i + 1).arg(n).arg(banner.title);
        const QString position = n >= 2 ? QStringLiteral("%1/%2").arg(i + 1).arg(n) : QString();
        // The banner is captured by value, so the slide does not depend on the list. `onOpen` is
        // looked up at the click, so a callback replaced by `setParams` works without a rebuild.
        auto *slide = new YouthBannerSlide(banner, label, position, [this, banner] {
            if (m_params.onOpen) m_params.onOpen(banner);
        }, this);
        // Children added to a parent that is already visible stay hidden until they are shown.
        slide->show();
        m_slides.append(slide);
    }
    if (n >= 2) {
        m_previous = new YouthBannerArrow(false, [this] { move(-1); }, this);
        m_next = new YouthBannerArrow(true, [this] { move(+1); }, this);
        m_previous->show();
        m_next->show();
    }
    layoutSlides();
}

void YouthBannerCarousel::layoutSlides()
{
    const int w = width();
    const int h = height();
    // At position 0.5 in an 800 px box, slide 0 stands at -400 and slide 1 at 400. Slides outside
    // the box are clipped by it.
    for (int i = 0; i < m_slides.size(); ++i) m_slides[i]->setGeometry(qRound((i - m_position) * w), 0, w, h);
    // Both arrows are created and deleted together, so testing one is enough. They are raised to
    // stay above the slides.
    if (m_previous) {
        m_previous->move(10, (h - 32) / 2);
        m_next->move(w - 10 - 32, (h - 32) / 2);
        m_previous->raise();
        m_next->raise();
    }
}

int YouthBannerCarousel::heightForWidth(int width) const
{
    // A width of 800 gives 350, which is also the size hint.
    return qRound(width / kAspect);
}

QSize YouthBannerCarousel::sizeHint() const
{
    return {800, heightForWidth(800)};
}

void YouthBannerCarousel::resizeEvent(QResizeEvent *)
{
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(rect()), 9, 9);
    // The mask cuts the child slides to the rounded corners as well, which painting in this widget
    // could not do. It depends on the size, so it is rebuilt on each resize.
    setMask(QRegion(rounded.toFillPolygon().toPolygon()));
    layoutSlides();
}

bool YouthBannerCarousel::reduceMotion() const
{
    return MotionPreferences::disableAnimations();
}

void YouthBannerCarousel::move(int step)
{
    const int n = slideCount();
    if (n == 0) return;
    // The added `n` keeps the remainder from being negative: with three slides, -1 from index 0
    // gives 2, and +1 from index 2 gives 0.
    const int target = ((m_index + step) % n + n) % n;
    // The index changes at once, while the strip is still sliding, so a quick second step counts
    // from the new target.
    m_index = target;
    if (reduceMotion() || !isVisible()) {
        m_slide->stop();
        m_position = target;
        layoutSlides();
    } else {
        // Starting from the current position lets a step taken in mid-slide carry on from there
        // without a jump.
        m_from = m_position;
        m_to = target;
        m_slide->setValue(0);
        m_slide->forward();
    }
    // After a timer step this arms the next one. After a click on an arrow the pointer is still
    // inside, so the timer waits for `leaveEvent`.
    restart();
}

void YouthBannerCarousel::restart()
{
    // Cancelling first means there is at most one pending step and each wait is a full 6 s.
    m_timer.cancel();
    // Whatever blocks the timer here needs an event that calls `restart` when it ends:
    // `showEvent`, `readWindowState`, `leaveEvent` or the motion listener.
    if (!isVisible() || !m_active || m_hovered || reduceMotion() || m_params.banners.size() <= 1) return;
    m_timer = core::Scheduler::instance().after(kAdvanceMs, [this] { move(+1); }, this);
}

void YouthBannerCarousel::readWindowState()
{
    bool foreground = false;
    try {
        foreground = WindowStateSource::app().read().foreground();
    } catch (...) {
        foreground = false; // an unreadable state counts as the background
    }
    m_active = foreground;
    if (m_active) restart();
    else m_timer.cancel();
}

void YouthBannerCarousel::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    m_hovered = true;
    m_timer.cancel();
}

void YouthBannerCarousel::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    m_hovered = false;
    restart();
}

void YouthBannerCarousel::showEvent(QShowEvent *)
{
    restart();
}

void YouthBannerCarousel::hideEvent(QHideEvent *)
{
    m_timer.cancel();
}
