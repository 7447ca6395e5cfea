/*
 * Moves a row of banner slides sideways by a single number, m_position, measured in slides. A
 * repeating timer calls tick, which starts the m_slide animation; each of its steps goes through
 * setPosition, which lays out the slides and, once another slide is nearest, changes
 * m_currentIndex and starts the m_mark animation. The marks are a transparent layer above the
 * slides that reads its boxes from markRect. A new list of equal length is written into the
 * existing slides, while another length rebuilds them and restarts the timer.
 */
#include "pages/learning/home/learning_banner_carousel.h"

#include "pages/learning/kit/learning_buttons.h"
#include "widget/cached_image.h"
#include "widget/ui_animation.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kRadius = 10;
constexpr int kCaptionHeight = 56;

} // namespace

// One slide: the picture cropped to fill it and the caption band over its bottom edge.
class LearningBannerCarousel::Slide : public QWidget {
public:
    Slide(const LearningBannerEntity &banner, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent), m_onTap(std::move(onTap))
    {
        // The picture is created before the caption, so the caption is stacked above it.
        m_image = new CachedImage({.url = banner.imageUrl.value_or(QString()), .fit = ImageFit::cover}, this);
        m_caption = new Caption(banner.title.value_or(QString()), this);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(banner.title.value_or(QString()));
    }
    void setBanner(const LearningBannerEntity &banner)
    {
        // Starts from the present parameters and replaces the address, which keeps the cropping
        // mode chosen in the constructor.
        CachedImage::Params params = m_image->params();
        params.url = banner.imageUrl.value_or(QString());
        m_image->setParams(params);
        m_caption->text = banner.title.value_or(QString());
        m_caption->update();
        setAccessibleName(m_caption->text);
    }
    CachedImage *image() const { return m_image; }
    void setOnTap(std::function<void()> onTap) { m_onTap = std::move(onTap); }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        m_image->setGeometry(rect());
        m_caption->setGeometry(0, height() - kCaptionHeight, width(), kCaptionHeight);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The position test lets a user cancel a click by dragging off the slide before releasing.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) m_onTap();
    }

private:
    struct Caption : QWidget {
        Caption(QString t, QWidget *parent) : QWidget(parent), text(std::move(t))
        {
            // Lets clicks on the caption band reach what lies under it.
            setAttribute(Qt::WA_TransparentForMouseEvents);
        }
        void paintEvent(QPaintEvent *) override
        {
            QPainter p(this);
            QLinearGradient shade(0, 0, 0, height());
            shade.setColorAt(0, QColor(0, 0, 0, 0));
            shade.setColorAt(1, QColor(0, 0, 0, qRound(255 * 0.54)));
            p.fillRect(rect(), shade);
            const QFont f = learning_paint::font(15, QFont::DemiBold);
            p.setFont(f);
            p.setPen(Qt::white);
            // The 110 px on the right are left to the marks: seven of them take 16 + 6 × 6 + 6
            // gaps of 6 = 88 px, plus their 16 px margin makes 104.
            const QRect box = rect().adjusted(18, 0, -110, -12);
            p.drawText(box, Qt::AlignLeft | Qt::AlignBottom, learning_paint::elided(text, f, box.width()));
        }
        QString text;
    };

    CachedImage *m_image = nullptr;
    Caption *m_caption = nullptr;
    std::function<void()> m_onTap;
};

namespace {

class CarouselMarks : public QWidget {
public:
    explicit CarouselMarks(LearningBannerCarousel *owner) : QWidget(owner), m_owner(owner)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!m_owner->showsMarks()) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        for (int i = 0; i < m_owner->banners().size(); ++i) {
            // markRect answers in the carousel's coordinates, so the box is moved into this
            // widget's own.
            const QRectF box = m_owner->markRect(i).translated(-QPointF(pos()));
            QColor c = Qt::white;
            if (i != m_owner->currentIndex()) c.setAlphaF(0.52);
            p.setBrush(c);
            p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        }
    }

private:
    LearningBannerCarousel *m_owner;
};

} // namespace

LearningBannerCarousel::LearningBannerCarousel(QList<LearningBannerEntity> banners,
                                               std::function<void(const LearningBannerEntity &)> onTap, QWidget *parent)
    : QWidget(parent), m_banners(std::move(banners)), m_onTap(std::move(onTap))
{
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_slide = std::make_unique<UiAnimation>(kSlideMs, this);
    m_slide->setCurve(QEasingCurve::OutCubic);
    // Runs on each animation step: going from 1 to 2 with a curved value of 0.5 puts the position
    // at 1.5.
    m_slide->onChanged = [this] { setPosition(m_from + (m_to - m_from) * m_slide->curved()); };
    m_mark = std::make_unique<UiAnimation>(kMarkMs, this);
    // The mark animation starts out finished, so the first mark is drawn at full width.
    m_mark->setValue(1);
    m_mark->onChanged = [this] {
        if (m_marks) m_marks->update();
    };
    // Created before rebuildSlides, which raises this layer and sets its geometry without a null
    // check.
    m_marks = new CarouselMarks(this);
    rebuildSlides();
    startTimer();
}

// Defined here because the unique_ptr members need the complete UiAnimation type, which the header
// only declares.
LearningBannerCarousel::~LearningBannerCarousel() = default;

void LearningBannerCarousel::setBanners(QList<LearningBannerEntity> banners)
{
    const bool lengthChanged = banners.size() != m_banners.size();
    m_banners = std::move(banners);
    if (!lengthChanged) {
        // Safe to index by slide, because the lengths are equal and there is one slide per banner.
        // Position, marks and timer carry on undisturbed.
        for (int i = 0; i < m_slides.size(); ++i) m_slides[i]->setBanner(m_banners.at(i));
        return;
    }
    m_currentIndex = 0;
    m_previousMark = 0;
    m_mark->setValue(1);
    // The slides stay where they stand (within the new list).
    m_slide->stop();
    // With the position at 4 and a new list of three, it becomes 2; an empty list gives 0.
    m_position = std::clamp(m_position, 0.0, double(std::max<qsizetype>(0, m_banners.size() - 1)));
    rebuildSlides();
    startTimer();
    updateGeometry();
}

void LearningBannerCarousel::rebuildSlides()
{
    qDeleteAll(m_slides);
    m_slides.clear();
    for (int i = 0; i < m_banners.size(); ++i) {
        auto *slide = new Slide(m_banners.at(i), [this, i] { tapSlide(i); }, this);
        // A child added to a parent that is already visible stays hidden until shown.
        slide->show();
        m_slides.append(slide);
    }
    // New children are stacked on top, so the marks must be lifted above them again.
    m_marks->raise();
    layoutSlides();
}

QList<CachedImage *> LearningBannerCarousel::images() const
{
    QList<CachedImage *> out;
    for (Slide *s : m_slides) out.append(s->image());
    return out;
}

void LearningBannerCarousel::tapSlide(int index)
{
    if (index < 0 || index >= m_banners.size() || !m_onTap) return;
    // Banner and callback are copied first, so a callback that replaces the list does not pull its
    // own argument away.
    const LearningBannerEntity banner = m_banners.at(index);
    const auto onTap = m_onTap;
    onTap(banner);
}

void LearningBannerCarousel::startTimer()
{
    // The old period is dropped in any case; with fewer than two banners no new one starts.
    m_timer.cancel();
    if (m_banners.size() >= 2) m_timer = core::Scheduler::instance().every(kAdvanceMs, [this] { tick(); }, this);
}

bool LearningBannerCarousel::onScreen() const
{
    // A widget scrolled out of view still counts as visible, hence the second test on the region.
    return isVisible() && !visibleRegion().isEmpty();
}

void LearningBannerCarousel::tick()
{
    // The timer keeps running through a pause, so a held tick is skipped and the next comes with
    // the usual period.
    if (m_hovering || !onScreen() || m_banners.size() < 2) return;
    // After the last slide the target is 0, and the slides run back across those between: with
    // three, from 2 through 1 to 0.
    const int target = (m_currentIndex + 1) % int(m_banners.size());
    m_from = m_position;
    m_to = target;
    m_slide->setValue(0);
    m_slide->forward();
}

void LearningBannerCarousel::setPosition(double position)
{
    m_position = position;
    layoutSlides();
    // The slide view reports the slide it mostly shows.
    const int shown = int(std::lround(position));
    if (shown != m_currentIndex && shown >= 0 && shown < m_banners.size()) {
        m_previousMark = m_currentIndex;
        m_currentIndex = shown;
        m_mark->setValue(0);
        m_mark->forward();
    }
}

QRectF LearningBannerCarousel::markRect(int index) const
{
    const int n = int(m_banners.size());
    const double t = m_mark->curved();
    // The current mark widens from 6 to 16 while the previous one narrows by the same amount, so
    // the total holds steady and the row does not shift. At t = 0.5 both are 11 wide.
    const auto widthOf = [&](int i) {
        if (i == m_currentIndex) return kMarkNarrow + (kMarkWide - kMarkNarrow) * t;
        if (i == m_previousMark && m_previousMark != m_currentIndex) return kMarkWide - (kMarkWide - kMarkNarrow) * t;
        return double(kMarkNarrow);
    };
    double total = 0;
    for (int i = 0; i < n; ++i) total += widthOf(i) + (i > 0 ? 6 : 0);
    // The row is aligned to the right edge: three marks at rest take 16 + 6 + 6 + 12 = 40, so the
    // first begins at width − 56.
    double x = width() - 16 - total;
    for (int i = 0; i < index; ++i) x += widthOf(i) + 6;
    return {x, height() - 14.0 - kMarkHeight, widthOf(index), double(kMarkHeight)};
}

int LearningBannerCarousel::heightForWidth(int width) const
{
    if (m_banners.isEmpty()) return 0;
    // A width of 800 gives 800 × 27 ÷ 80 = 270.
    return int(std::lround(width / kAspect));
}

QSize LearningBannerCarousel::sizeHint() const
{
    if (m_banners.isEmpty()) return {0, 0};
    return {800, heightForWidth(800)};
}

void LearningBannerCarousel::layoutSlides()
{
    const int w = width();
    // At width 800 and position 0.25, slide 0 stands at −200 and slide 1 at 600.
    for (int i = 0; i < m_slides.size(); ++i)
        m_slides[i]->setGeometry(int(std::lround((i - m_position) * w)), 0, w, height());
    m_marks->setGeometry(rect());
    if (w > 0 && height() > 0) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), kRadius, kRadius);
        // The mask also clips the child slides, which painting rounded corners here could not do.
        // An empty size is skipped and keeps the former mask.
        setMask(QRegion(path.toFillPolygon().toPolygon()));
    }
}

void LearningBannerCarousel::enterEvent(QEnterEvent *event)
{
    m_hovering = true;
    QWidget::enterEvent(event);
}

void LearningBannerCarousel::leaveEvent(QEvent *event)
{
    m_hovering = false;
    QWidget::leaveEvent(event);
}

void LearningBannerCarousel::resizeEvent(QResizeEvent *)
{
    layoutSlides();
}

void LearningBannerCarousel::paintEvent(QPaintEvent *) {}
