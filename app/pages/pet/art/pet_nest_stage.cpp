/*
 * Paints a nest in two widgets so that the pet can sit between its halves: the stage itself draws
 * what lies behind the pet, and a transparent child widget calls back into the stage to draw what
 * lies in front. Both halves take their rectangles from geometry() and their pictures from a
 * shared cache of decoded art. One repeating progress value drives the glow, and evaluateGlow()
 * starts or stops it whenever the code, the animate flag, the visibility or the motion settings
 * change. An empty code draws nothing, leaving the pet alone on the stage.
 */
#include "pages/pet/art/pet_nest_stage.h"

#include "pages/pet/art/pet_art_playback.h"
#include "pages/pet/art/pet_assets.h"
#include "pages/pet/art/pet_nests.h"
#include "pages/pet/kit/pet_scene_kit.h"
#include "utils/motion_preferences.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>

namespace {

// The height, as a share of the stage side, of the line the nest stands on: 332 on a stage of 350.
// Back art, front art and glow are all placed from it, so they move together.
constexpr double kStandLine = 332.0 / 350.0;

// The nest art, decoded once per path and appearance; dark art is dimmed to 0xCC of its
// colour (a black wash of 0x33 over the art's own pixels only).
QImage nestArt(const QString &path, bool dark)
{
    // The key holds the asset root, so art read under one root is not served after the root
    // changes, and the dark variant has its own entry. The table has no lock; it is reached from
    // painting alone.
    static QHash<QString, QImage> cache;
    const QString key = PetAssets::assetRoot() + path + (dark ? QStringLiteral("#dark") : QString());
    const auto it = cache.constFind(key);
    if (it != cache.constEnd()) return *it;
    const std::optional<QByteArray> bytes = PetAssets::read(path);
    QImage image = bytes ? QImage::fromData(*bytes) : QImage();
    if (image.isNull()) return image; // not cached: a later stage may find it
    // Dimming needs a format with an alpha channel: SourceAtop keeps the art's own alpha, so
    // transparent pixels stay transparent instead of turning into a grey box.
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (dark) {
        QPainter p(&image);
        p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        p.fillRect(image.rect(), QColor(0, 0, 0, 0x33));
    }
    cache.insert(key, image);
    return image;
}

void light(QPainter &painter, QPointF centre, double radius, double alpha)
{
    // A zero radius would leave the gradient nothing to span. Alpha is clamped below because
    // setColorAt and setAlphaF expect 0 to 1.
    if (radius <= 0) return;
    QColor inner(0xFF, 0xDE, 0x8C);
    inner.setAlphaF(qBound(0.0, alpha, 1.0));
    QColor outer(0xFF, 0xDE, 0x8C, 0);
    QRadialGradient gradient(centre, radius);
    gradient.setColorAt(0, inner);
    gradient.setColorAt(1, outer);
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawEllipse(centre, radius, radius);
}

} // namespace

// Takes the code as it is, without resolving it. That gives the same answer, because an unknown
// code resolves to the paper nest, which has no glow.
bool NestGlow::glows(const QString &code)
{
    return code == QLatin1String("lamplit-book") || code == QLatin1String("star-letter");
}

void NestGlow::paint(QPainter &painter, const QSizeF &canvas, const QString &code, bool dark, double t)
{
    const std::optional<PetNestAsset> asset = PetNests::asset(code);
    if (!asset || !glows(code)) return;
    const double w = canvas.width();
    const double h = canvas.height();
    // A full sine turn over t, so t = 1 gives the same pulse as t = 0 and the repeat shows no
    // jump. It starts at 0.5, peaks at 1 for t = 0.25 and falls to 0 at t = 0.75.
    const double pulse = 0.5 + 0.5 * std::sin(2 * M_PI * t);
    const double y0 = h * kStandLine;
    // The drawn height of the back art, by the same formula as in geometry(). The light centres
    // are shares of it, so they stay on the art at any stage size.
    const double b = asset->backHeight * w / 768.0;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (code == QLatin1String("lamplit-book")) {
        const QPointF centre(0.86 * w, y0 - 0.77 * b);
        // In the dark appearance alpha runs from 0.12 to 0.18, otherwise from 0.045 to 0.085. Dark
        // also adds a smaller, steady core that does not pulse.
        light(painter, centre, 0.2 * w, dark ? 0.12 + 0.06 * pulse : 0.045 + 0.04 * pulse);
        if (dark) light(painter, centre, 0.1 * w, 0.24);
    } else {
        const double alpha = 0.05 + 0.11 * pulse;
        light(painter, QPointF(0.12 * w, y0 - 0.43 * b), 12.0 / 350.0 * w, alpha);
        light(painter, QPointF(0.88 * w, y0 - 0.27 * b), 9.0 / 350.0 * w, 0.8 * alpha);
    }
    painter.restore();
}

// The front art and the star letter's glow, above the pet; clicks pass through.
class PetNestStage::FrontLayer : public QWidget {
public:
    explicit FrontLayer(PetNestStage *stage) : QWidget(stage), m_stage(stage)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        m_stage->paintFront(painter);
    }

private:
    // Not owned. The stage is this widget's parent and deletes it, so the pointer stays good for
    // the layer's whole life.
    PetNestStage *m_stage;
};

PetNestStage::Geometry PetNestStage::geometry(const QString &code, double s)
{
    Geometry g;
    const QString resolved = PetNests::resolve(code);
    const std::optional<PetNestAsset> a = PetNests::asset(resolved);
    if (!a) return g;
    g.hasNest = true;
    // For "paper-nest" at s = 350, y0 is 332 and the back is 275 * 350 / 768 = 125.3 high, so it
    // spans the full width from 206.7 down to 332.
    const double y0 = kStandLine * s;
    g.shadow = QRectF(0.04 * s, 0.8812857142857142 * s, 0.92 * s, 0.106 * s);
    const double hb = a->backHeight * s / 768.0;
    g.back = QRectF(0, y0 - hb, s, hb);
    const double wf = a->frontWidthScale * s;
    const double hf = a->frontHeight * a->frontHeightScale * wf / 768.0;
    // The front is centred and its lower edge sits one 350th of the side above the stand line. For
    // "paper-nest" at 350 it is 329 wide and 49.2 high, at x = 10.5 and y = 281.8.
    g.front = QRectF((s - wf) / 2, y0 - hf - s / 350.0, wf, hf);
    return g;
}

PetNestStage::PetNestStage(const QString &code, double size, bool animate, QWidget *child, QWidget *parent)
    : QWidget(parent), m_code(code), m_size(size), m_animate(animate), m_child(child),
      m_glow(std::make_unique<PetProgressController>())
{
    // The side is rounded and kept at 1 or more. Painting uses width(), so the art follows this
    // rounded side and not the size passed in.
    const int side = qMax(1, int(std::lround(size)));
    setFixedSize(side, side);
    setAttribute(Qt::WA_NoSystemBackground);
    if (m_child) {
        m_child->setParent(this);
        // The pet sits centred on the stage.
        m_child->move((side - m_child->width()) / 2, (side - m_child->height()) / 2);
    }
    // A widget's children are painted over its own drawing, so the front art needs a widget of its
    // own. It must stay raised above the child, or the pet would cover it.
    m_front = new FrontLayer(this);
    m_front->setGeometry(0, 0, side, side);
    m_front->raise();
    m_glow->setDuration(kGlowPeriodMs);
    // Repaints the widget that draws the glow: the lamplit book's lies behind the pet, the star
    // letter's in front of it.
    m_glow->onChanged = [this] {
        const QString resolved = PetNests::resolve(m_code);
        if (resolved == QLatin1String("lamplit-book")) update();
        else if (resolved == QLatin1String("star-letter")) m_front->update();
    };
    m_motionListener = petListenMotion(m_alive, [this] { evaluateGlow(); });
    evaluateGlow();
}

PetNestStage::~PetNestStage()
{
    // The listener and the glow callback both hold `this`, so they are shut down before any member
    // or child widget goes away.
    MotionPreferences::unlisten(m_motionListener);
    m_glow->stop();
    m_alive.reset();
}

void PetNestStage::setCode(const QString &code)
{
    if (code == m_code) return;
    m_code = code;
    // Going from one glowing nest to the other leaves a running pulse as it is. Both widgets then
    // need a repaint, since each draws its own half of the new nest.
    evaluateGlow();
    update();
    m_front->update();
}

void PetNestStage::setAnimate(bool animate)
{
    if (animate == m_animate) return;
    m_animate = animate;
    evaluateGlow();
}

bool PetNestStage::glowRunning() const
{
    return m_glow->isRunning();
}

double PetNestStage::glowValue() const
{
    return m_glow->value();
}

void PetNestStage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Visibility is one of the conditions evaluateGlow() reads, so showing and hiding both have to
    // ask it again.
    evaluateGlow();
}

void PetNestStage::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    evaluateGlow();
}

void PetNestStage::evaluateGlow()
{
    const bool allowed = NestGlow::glows(m_code) && m_animate && isVisible() &&
                         !MotionPreferences::disableAnimations() && !MotionPreferences::accessibleNavigation();
    // Acts on a change of state alone, so calling this repeatedly does not throw a running pulse
    // back to 0.
    if (allowed && !m_glow->isRunning()) {
        m_glow->repeat(0, 1, kGlowPeriodMs);
    } else if (!allowed && m_glow->isRunning()) {
        // The glow stays painted where it stopped.
        m_glow->stop();
    }
}

void PetNestStage::paintEvent(QPaintEvent *)
{
    const Geometry g = geometry(m_code, width());
    if (!g.hasNest) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const PetScenePalette palette = PetScenePalette::of(this);
    const QString resolved = PetNests::resolve(m_code);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette.shade());
    painter.drawRoundedRect(g.shadow, g.shadow.height() / 2, g.shadow.height() / 2);
    const QImage back = nestArt(PetNests::image(resolved), palette.dark);
    // Art that cannot be read is left out and the rest is still drawn. nestArt() does not cache
    // the failure, so the next paint tries again.
    if (!back.isNull()) painter.drawImage(g.back, back);
    if (resolved == QLatin1String("lamplit-book")) {
        NestGlow::paint(painter, QSizeF(width(), height()), resolved, palette.dark, m_glow->value());
    }
}

void PetNestStage::paintFront(QPainter &painter)
{
    // The painter belongs to the front layer, but that layer covers the stage exactly from 0,0, so
    // stage coordinates hold there too.
    const Geometry g = geometry(m_code, width());
    if (!g.hasNest) return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const PetScenePalette palette = PetScenePalette::of(this);
    const QString resolved = PetNests::resolve(m_code);
    const QImage front = nestArt(PetNests::image(resolved, true), palette.dark);
    if (!front.isNull()) painter.drawImage(g.front, front);
    if (resolved == QLatin1String("star-letter")) {
        NestGlow::paint(painter, QSizeF(width(), height()), resolved, palette.dark, m_glow->value());
    }
}
