/*
 * Draws the pet's place in the courtyard and the picture behind it. The stage stacks a speech
 * bubble over a square that holds the nest and the pet; refresh() copies the scene controller's
 * present answers into these parts, while taps, long presses and the pose menu go back to the
 * controller, whose changes show at the next refresh(). The backdrop is independent of the
 * controller: it decodes its picture on a worker, caches it scaled to the widget and paints the
 * breeze animation over it. Both parts follow the reduced-motion preferences.
 */
#include "pages/pet/courtyard/pet_scene_stage.h"

#include "core/async.h"
#include "core/worker_task.h"
#include "entity/pet/pet_home_entity.h"
#include "pages/pet/kit/pet_context_menu.h"
#include "pages/pet/courtyard/pet_scene_logic.h"
#include "pages/pet/art/pet_art.h"
#include "pages/pet/art/pet_nest_stage.h"
#include "pages/pet/kit/pet_scene_kit.h"
#include "pages/pet/kit/pet_speech_bubble.h"
#include "utils/motion_preferences.h"
#include "utils/text_scale.h"
#include "utils/theme_util.h"
#include "widget/lottie_composition.h"
#include "widget/mouse_hover.h"
#include "widget/plain_text_label.h"
#include "widget/ui_animation.h"

#include <QAccessible>
#include <QEvent>
#include <QFile>
#include <QGraphicsOpacityEffect>
#include <QImageReader>
#include <QLabel>
#include <QPainter>

#include <cmath>

namespace {

bool petStageReducedMotion()
{
    return MotionPreferences::disableAnimations() || MotionPreferences::accessibleNavigation();
}

} // namespace

// ---- stage ----

double PetSceneStage::speechSpaceFor(const QWidget *)
{
    // Without text scaling this is 13 * 1.5 * 2 + 33 = 72 px; only the text part grows with the
    // text scale.
    return TextScale::scaled(13) * 1.5 * 2 + 33;
}

QString PetSceneStage::accessibleLabel(const PetSceneLogic &scene)
{
    const std::optional<PetHomeEntity> &home = scene.home();
    const bool hatched = home && home->pet.hatchedAt > 0;
    const QString name = hatched ? home->pet.name : QStringLiteral("等待孵化的奎洛");
    QString state;
    // The invitation to stroke goes before the status, so a sick pet that can be stroked is
    // announced by the action. Without a home the status counts as "egg", and a status not listed
    // below reads as doing well.
    if (scene.canAct() && scene.alive()) {
        state = QStringLiteral("轻点抚摸");
    } else {
        const QString status = home ? home->status : QStringLiteral("egg");
        if (status == QLatin1String("egg")) state = QStringLiteral("等待相遇");
        else if (status == QLatin1String("dead")) state = QStringLiteral("暂时离开");
        else if (status == QLatin1String("critical")) state = QStringLiteral("需要尽快照料");
        else if (status == QLatin1String("sick")) state = QStringLiteral("有些不舒服");
        else state = QStringLiteral("状态不错");
    }
    return name + QStringLiteral("，") + state;
}

QString PetSceneStage::accessibleHint(const PetSceneLogic &scene)
{
    if (!scene.canRest()) return {};
    return scene.sleeping() ? QStringLiteral("右键唤醒") : QStringLiteral("右键打盹");
}

PetSceneStage::PetSceneStage(std::shared_ptr<PetSceneLogic> scene, double size, QWidget *parent)
    : QWidget(parent), m_scene(std::move(scene)), m_size(size)
{
    m_speech = new PetSpeechBubble(QStringLiteral("petSpeechBubble"), this);

    // The handlers hold the scene weakly, so an input handler alone never keeps a courtyard alive.
    const std::weak_ptr<PetSceneLogic> weak = m_scene;
    MouseHover::Params params;
    params.cursor = Qt::ArrowCursor;
    params.onTap = [weak](MouseHover *, QPoint) {
        const auto s = weak.lock();
        // Tested again at the moment of the tap, since the cursor shows only what held at the last
        // refresh().
        if (s && s->canAct() && s->alive()) core::spawnDetached(s->stroke(), QStringLiteral("PetSceneStage.stroke"));
    };
    params.onSecondaryTap = [this](MouseHover *, QPoint) { openPoseMenu(); };
    params.onLongPress = [weak] {
        if (const auto s = weak.lock()) s->toggleSleep();
    };
    m_square = new MouseHover(params, this);
    m_square->setObjectName(QStringLiteral("petStageSquare"));
    // The art has to exist before refresh(), which writes to both the nest and the pet.
    rebuildArt();
    refresh();
}

PetSceneStage::~PetSceneStage() = default;

QSize PetSceneStage::sizeHint() const
{
    return {int(std::ceil(std::max<double>(m_size, kBubbleWidth))),
            int(std::ceil(speechSpaceFor(this) + m_size))};
}

void PetSceneStage::setStageSize(double size)
{
    // Less than half a pixel is ignored: going from 200 to 200.4 does not rebuild the art.
    if (std::abs(size - m_size) < 0.5) return;
    m_size = size;
    rebuildArt();
    refresh();
    updateGeometry();
}

void PetSceneStage::rebuildArt()
{
    // The pet's art was handed to the nest stage, so both pointers are cleared together and both
    // parts are made anew.
    delete m_nest;
    m_nest = nullptr;
    m_art = nullptr;
    // Noted so that refresh() can tell when the art belongs to an earlier session.
    m_artGeneration = m_scene->generation();
    PetArtInputs inputs;
    inputs.size = m_size;
    m_art = new PetArt(inputs);
    m_nest = new PetNestStage(QString(), m_size, false, m_art, m_square);
    // Mouse input passes through to the square below, which has the handlers.
    m_nest->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_nest->show();
    layoutParts();
}

void PetSceneStage::refresh()
{
    PetSceneLogic &scene = *m_scene;
    // A new account session: the art starts afresh.
    if (scene.generation() != m_artGeneration) rebuildArt();
    const std::optional<PetHomeEntity> &home = scene.home();
    const bool hatched = home && home->pet.hatchedAt > 0;
    const QString nestCode = hatched ? home->nest.code : QString();
    // The ground shadow stands in for a nest: it is painted for an egg and for a hatched pet
    // without a nest code.
    m_shadow = !hatched || nestCode.isEmpty();
    m_nest->setCode(nestCode);
    m_nest->setAnimate(scene.active());

    PetArtInputs inputs;
    inputs.animation = scene.animation();
    inputs.animationVersion = scene.animationVersion();
    inputs.head = home ? home->equipment.head : QString();
    inputs.chest = home ? home->equipment.chest : QString();
    inputs.active = scene.active();
    // An egg is still unless an animation was requested, as for hatching. Otherwise the art moves
    // only for a home whose asset version is "quillo-v02"; without a home it is still.
    inputs.still = (!hatched && !scene.requestedAnimation())
                       ? true
                       : (home ? home->assetVersion != QLatin1String("quillo-v02") : true);
    inputs.held = false;
    inputs.size = m_size;
    // The version is captured by value, so a completion names the animation it belongs to even if
    // another was requested since.
    const int version = scene.animationVersion();
    const std::weak_ptr<PetSceneLogic> weak = m_scene;
    inputs.onComplete = [weak, version] {
        if (const auto s = weak.lock()) s->animationFinished(version);
    };
    m_art->setInputs(inputs);

    const bool canStroke = scene.canAct() && scene.alive();
    m_square->setCursor(canStroke ? Qt::PointingHandCursor : Qt::ArrowCursor);
    m_square->setAccessibleName(accessibleLabel(scene));
    m_square->setAccessibleDescription(accessibleHint(scene));

    const std::optional<QString> speech = scene.speech();
    // refresh() also runs for changes that have nothing to do with speech; comparing first keeps
    // the same line from being said again.
    if (speech != m_lastSpeech) {
        m_lastSpeech = speech;
        m_speech->say(speech, petStageReducedMotion());
    }
    update();
}

double PetSceneStage::bubbleOpacity() const
{
    return m_speech->opacity();
}

void PetSceneStage::openPoseMenu()
{
    PetSceneLogic &scene = *m_scene;
    if (!scene.canRest()) return;
    const std::weak_ptr<PetSceneLogic> weak = m_scene;
    PetMenuAction action;
    // The wording is fixed when the menu opens, while toggleSleep() acts on the pet's state at the
    // moment of choosing.
    action.label = scene.sleeping() ? QStringLiteral("唤醒奎洛") : QStringLiteral("让它打个盹");
    action.onSelected = [weak]() -> QCoro::Task<> {
        if (const auto s = weak.lock()) s->toggleSleep();
        co_return;
    };
    QPointer<QWidget> anchor = m_square;
    // surface() has to hand a value back, so the menu's plain wait is wrapped to return a bool
    // that is not used here. Going through surface() counts the menu as a cover, which holds
    // speech back while it is open.
    std::function<QCoro::Task<bool>()> open = [anchor, action]() -> QCoro::Task<bool> {
        if (!anchor) co_return false;
        QCoro::Task<> shown = showPetContextMenu(anchor, {action}, QStringLiteral("pet.pose"));
        co_await std::move(shown);
        co_return true;
    };
    core::spawnDetached(scene.surface<bool>(open), QStringLiteral("PetSceneStage.pose"));
}

void PetSceneStage::layoutParts()
{
    const double speech = speechSpaceFor(this);
    const int w = width();
    const int s = int(std::lround(m_size));
    const int boxHeight = int(std::lround(speech)) - kGap;
    m_speech->place(w, boxHeight);
    // The square is centred below the speech space: in a stage 300 wide with size 200 and 72 px
    // for speech it sits at (50, 72). The nest is its child and so starts at (0, 0).
    m_square->setGeometry((w - s) / 2, int(std::lround(speech)), s, s);
    if (m_nest) m_nest->setGeometry(0, 0, s, s);
}

void PetSceneStage::resizeEvent(QResizeEvent *)
{
    layoutParts();
}

void PetSceneStage::paintEvent(QPaintEvent *)
{
    if (!m_shadow) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(PetScenePalette::current().shade());
    const QRect square = m_square->geometry();
    const double w = 0.52 * m_size;
    // For size 200 the ellipse is 104 px wide and 13 px high, ending 6 px above the square's lower
    // edge. The + 1 is needed because QRect::bottom() is the last row inside the rectangle.
    // Painted by the parent, it lies beneath the pet.
    p.drawEllipse(QRectF(square.center().x() - w / 2 + 0.5, square.bottom() + 1 - 6 - 13, w, 13));
}

// ---- backdrop ----

QColor PetSceneBackground::skyColor(bool dark)
{
    return dark ? QColor(0x15, 0x2E, 0x43) : QColor(0xB8, 0xDE, 0xEB);
}

QImage PetSceneBackground::decode(const QString &path)
{
    // Runs on a worker thread, so it uses only its argument and a constant and touches no widget.
    QImageReader reader(QStringLiteral(":/") + path);
    const QSize full = reader.size();
    if (full.isValid() && full.width() > kDecodeWidth)
        reader.setScaledSize(QSize(kDecodeWidth, int(std::lround(full.height() * double(kDecodeWidth) / full.width()))));
    return reader.read();
}

PetSceneBackground::PetSceneBackground(bool animate, QWidget *parent) : QWidget(parent), m_animate(animate)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Qt does not clear the background under this attribute, so paintEvent() must fill the whole
    // widget; its first fill with the sky colour does that.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAccessibleName(QString());
    m_dark = PetScenePalette::current().dark;
    m_reducedMotion = petStageReducedMotion();
    // The callback holds a bare pointer to this widget, which is why the destructor has to remove
    // the listener.
    m_motionListener = MotionPreferences::listen([this] {
        m_reducedMotion = petStageReducedMotion();
        setupBreeze();
    });
    loadPicture();
    setupBreeze();
}

PetSceneBackground::~PetSceneBackground()
{
    MotionPreferences::unlisten(m_motionListener);
}

void PetSceneBackground::loadPicture()
{
    // Numbers each load so that only the newest counts: if load 1 finishes after load 2 has
    // started, 1 no longer equals the serial and its picture is dropped.
    const quint64 serial = ++m_loadSerial;
    const QString path = PetScenePalette::current().background();
    const std::weak_ptr<int> alive = m_alive;
    // The coroutine captures nothing and takes all it needs as parameters. Parameters are copied
    // into its frame, while captures would live in the lambda object, which is gone when this
    // method returns.
    auto run = [](QString file, std::weak_ptr<int> guard, quint64 number, PetSceneBackground *self) -> QCoro::Task<> {
        auto image = std::make_shared<QImage>();
        std::function<void()> work = [image, file] { *image = PetSceneBackground::decode(file); };
        QCoro::Task<void> decoding = core::runInWorker(work, "PetSceneBackground.decode");
        co_await std::move(decoding);
        // The guard must be tested first: once the widget is destroyed, reading the serial through
        // self would be invalid.
        if (guard.expired() || number != self->m_loadSerial) co_return;
        self->m_picture = *image;
        self->m_pictureFailed = image->isNull();
        // An empty size makes the next paint rebuild the scaled copy, even though the widget's own
        // size did not change.
        self->m_scaledFor = QSize();
        self->update();
    };
    core::spawnDetached(run(path, alive, serial, this), QStringLiteral("PetSceneBackground.load"));
}

void PetSceneBackground::setupBreeze()
{
    if (m_reducedMotion) {
        m_breeze.reset();
        update();
        return;
    }
    const QString path = m_dark ? QStringLiteral("assets/pet/courtyard/night-breeze.json")
                                : QStringLiteral("assets/pet/courtyard/breeze.json");
    // This also runs from the constructor, before any layout, so the width is kept at 1 or more;
    // paintEvent() later resizes the animation to the real width.
    m_breeze = std::make_unique<LottieComposition>(
        LottieComposition::Params{path, double(std::max(1, width())), 1.0, devicePixelRatioF()}, this);
    m_breeze->onFrame = [this] { update(); };
    // Playing can start only once the composition has loaded, so the check is repeated then; the
    // direct call below serves one that is loaded already.
    m_breeze->onLoaded = [this](qint64) { evaluateBreeze(); };
    evaluateBreeze();
}

void PetSceneBackground::evaluateBreeze()
{
    if (!m_breeze || !m_breeze->isLoaded()) return;
    if (m_animate && isVisible()) {
        // A running breeze is left alone, so a repeated show does not start it over. The duration
        // is kept at 1 ms or more, so the loop never gets a zero length.
        if (!m_breeze->isRunning()) m_breeze->repeat(std::max<qint64>(1, m_breeze->durationMs()));
    } else if (m_breeze->isRunning()) {
        m_breeze->seek(m_breeze->currentFrame()); // paused where it is
    }
}

bool PetSceneBackground::breezeRunning() const
{
    return m_breeze && m_breeze->isRunning();
}

int PetSceneBackground::breezeFrame() const
{
    return m_breeze ? m_breeze->currentFrame() : -1;
}

void PetSceneBackground::setAnimate(bool animate)
{
    if (m_animate == animate) return;
    m_animate = animate;
    evaluateBreeze();
}

void PetSceneBackground::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    evaluateBreeze();
}

void PetSceneBackground::refreshAppearance()
{
    const bool dark = PetScenePalette::current().dark;
    if (dark == m_dark) return;
    m_dark = dark;
    // The old picture goes at once, so the new look's sky colour shows until its own picture is
    // decoded, not the picture of the other look.
    m_picture = QImage();
    m_pictureFailed = false;
    m_scaledFor = QSize();
    loadPicture();
    setupBreeze();
}

void PetSceneBackground::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // These events also arrive for other reasons; refreshAppearance() returns early unless the
    // dark setting really changed.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) refreshAppearance();
}

void PetSceneBackground::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), skyColor(m_dark));
    if (width() <= 0 || height() <= 0) return;
    // Covers the area, aligned at (0, 0.15) of the picture.
    auto coverRect = [this](QSizeF source) {
        // The larger ratio fills both directions and the rest is cropped. A 400 x 400 picture in
        // an 800 x 600 area is scaled by 2 to 800 x 800; y is -200 * 1.15 / 2 = -115, so 115 px
        // are cut off above and 85 below.
        const double scale = std::max(width() / source.width(), height() / source.height());
        const QSizeF drawn = source * scale;
        const double x = (width() - drawn.width()) * 0.5;
        const double y = (height() - drawn.height()) * (1 + 0.15) / 2;
        return QRectF(QPointF(x, y), drawn);
    };
    if (!m_picture.isNull()) {
        // Smooth scaling is done once per widget size and kept as a pixmap in device pixels; the
        // breeze repaints on each of its frames and then only copies it.
        if (m_scaledFor != size()) {
            const QRectF target = coverRect(m_picture.size());
            const qreal ratio = devicePixelRatioF();
            QPixmap cached(size() * ratio);
            cached.setDevicePixelRatio(ratio);
            cached.fill(skyColor(m_dark));
            QPainter cp(&cached);
            cp.setRenderHint(QPainter::SmoothPixmapTransform);
            cp.drawImage(target, m_picture);
            cp.end();
            m_scaled = cached;
            m_scaledFor = size();
        }
        p.drawPixmap(0, 0, m_scaled);
    }
    if (m_breeze && !m_breeze->image().isNull()) {
        // Brings the animation to the widget's width when they differ by more than half a pixel,
        // as after the early creation at width 1. It is then placed by the same rule as the
        // picture.
        if (std::abs(m_breeze->params().width - width()) > 0.5) m_breeze->resize(width(), devicePixelRatioF());
        p.drawImage(coverRect(m_breeze->logicalSize()), m_breeze->image());
    }
}
