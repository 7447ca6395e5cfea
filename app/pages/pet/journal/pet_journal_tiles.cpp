// The journal's memory still, its rows and the detail of a memory or a day.

#include "pages/pet/journal/pet_journal_views.h"

#include "core/async.h"
#include "data/pet/pet_clock.h"
#include "pages/pet/art/pet_assets.h"
#include "pages/pet/journal/pet_journal_format.h"
#include "pages/pet/kit/pet_panel_text.h"
#include "pages/pet/kit/pet_scene_kit.h"
#include "widget/lottie_composition.h"
#include "widget/text_block.h"

#include <QApplication>
#include <QCache>
#include <QHBoxLayout>
#include <QHash>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>
#include <vector>

namespace {

// Composed stills by key; each picture costs one unit, a few dozen rows' worth.
QCache<QString, QPixmap> &journalStillCache()
{
    // Every insert in this file uses the default cost of 1, so the cache holds up to 96 pictures
    // whatever their size; the 97th pushes out the least recently used one. The cache owns what is
    // inserted and deletes it on eviction. No lock guards it, and pixmaps belong to the GUI
    // thread, so use it from there.
    static QCache<QString, QPixmap> cache(96);
    return cache;
}

// Stills being composed: who waits for each key.
QHash<QString, std::vector<QPointer<QWidget>>> &journalStillWaiters()
{
    // A key being present here means its composition is running; `request` relies on that to start
    // one run per key. The pointers are guarded because a row can be destroyed before its picture
    // arrives.
    static QHash<QString, std::vector<QPointer<QWidget>>> waiters;
    return waiters;
}

// Strings are taken by value because the coroutine goes on after its caller has returned;
// references would dangle past the `co_await`. Whether the art loads or fails, control reaches the
// end, where the key is released and the waiting views are repainted.
QCoro::Task<> composeJournalStill(QString key, QString animation, QString head, QString chest, int side, qreal ratio)
{
    QPixmap picture;
    try {
        QCoro::Task<PetComposition> loading = PetAssets::load(animation, head, chest);
        const PetComposition composition = co_await std::move(loading);
        if (composition) {
            LottieComposition::Params params;
            // An empty canvas becomes 1×1 so that the scale below never divides by zero.
            const QSize canvas = composition->size.isEmpty() ? QSize(1, 1) : composition->size;
            // The smaller ratio fits the whole canvas into the square. A 200×100 canvas with side
            // 64 gives min(0.32, 0.64) = 0.32, so the width passed on is 64.
            const double scale = qMin(double(side) / canvas.width(), double(side) / canvas.height());
            params.width = canvas.width() * scale;
            params.devicePixelRatio = ratio;
            LottieComposition renderer(composition, params);
            // At least one frame, since the count divides the poster frame next: poster frame 30
            // of 120 shows progress 0.25.
            const int frames = qMax(1, composition->totalFrames);
            renderer.showProgress(double(PetAssets::posterFrame(animation)) / double(frames));
            // The image is allocated in device pixels, side 64 at ratio 2 being 128×128. Setting
            // the same ratio on it lets the painter below work in logical units, 0 to 64.
            QImage canvasImage(QSize(side, side) * ratio, QImage::Format_ARGB32_Premultiplied);
            canvasImage.setDevicePixelRatio(ratio);
            canvasImage.fill(Qt::transparent);
            {
                // The inner scope ends the painter before the image is turned into a pixmap.
                QPainter painter(&canvasImage);
                painter.setRenderHint(QPainter::SmoothPixmapTransform);
                const QSizeF drawn = renderer.logicalSize();
                // Centres the drawing in the square: one of 64×32 in side 64 starts at y = (64 -
                // 32) / 2 = 16, with transparent bands above and below.
                painter.drawImage(QRectF(QPointF((side - drawn.width()) / 2, (side - drawn.height()) / 2), drawn),
                                  renderer.image());
            }
            picture = QPixmap::fromImage(canvasImage);
        }
    } catch (...) {
        // The pack could not give this art: the row keeps the plain still picture.
    }
    // A failed load leaves the picture null and nothing is cached, so a later `request` for the
    // key can try again.
    if (!picture.isNull()) journalStillCache().insert(key, new QPixmap(picture));
    // Taking the entry out both yields the waiting views and marks the key as no longer running.
    // It happens after the insert, so the repaints find the picture.
    const std::vector<QPointer<QWidget>> waiting = journalStillWaiters().take(key);
    for (const QPointer<QWidget> &view : waiting)
        if (view) view->update();
}

// The row, its spoken label and the detail all get their day text here, so they agree on the
// format.
QString journalDay(qint64 millis)
{
    return PetClock::day(millis);
}

} // namespace

// ---- still ----

PetMemoryStill::PetMemoryStill(const PetMemoryEntity &memory, int side, QWidget *parent) : QWidget(parent), m_side(side)
{
    const PetMemoryArtChoice art = petMemoryArt(memory);
    m_animation = art.animation;
    m_head = art.head;
    m_chest = art.chest;
    setFixedSize(side, side);
    // Mouse events pass through to the widget beneath, so a press on the picture still counts as a
    // press there.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_key = keyFor(memory, side, qApp ? qApp->devicePixelRatio() : 1.0);
}

PetMemoryStill::~PetMemoryStill() = default;

QString PetMemoryStill::keyFor(const PetMemoryEntity &memory, int side, qreal ratio)
{
    const PetMemoryArtChoice art = petMemoryArt(memory);
    // Just this one version gets its own entries; any other value becomes an empty part, so those
    // memories share a picture when the rest matches.
    const QString version = memory.assetVersion == QLatin1String("quillo-v02") ? memory.assetVersion : QString();
    // For example, animation `walk`, no head, chest `scarf`, no version part, side 64 and ratio 2
    // give `walk||scarf||64@2`. Empty parts keep their separators, so a head outfit cannot be
    // mistaken for a chest one.
    return art.animation + QLatin1Char('|') + art.head + QLatin1Char('|') + art.chest + QLatin1Char('|') + version
           + QLatin1Char('|') + QString::number(side) + QLatin1Char('@') + QString::number(ratio);
}

bool PetMemoryStill::cached() const
{
    return journalStillCache().contains(m_key);
}

void PetMemoryStill::putCached(const QString &key, const QPixmap &picture)
{
    // A null picture drops this key alone; the other stills stay cached.
    if (picture.isNull()) journalStillCache().remove(key);
    else journalStillCache().insert(key, new QPixmap(picture));
}

void PetMemoryStill::clearCache()
{
    journalStillCache().clear();
}

int PetMemoryStill::cacheSize()
{
    return journalStillCache().size();
}

bool PetMemoryStill::isCached(const QString &key)
{
    return journalStillCache().contains(key);
}

void PetMemoryStill::request(const QString &key, const PetMemoryArtChoice &art, int side, QWidget *view)
{
    if (journalStillCache().contains(key)) return;
    auto &waiters = journalStillWaiters();
    // Must be read before the next line, because `waiters[key]` creates the entry and would make
    // every key look as if it were running.
    const bool running = waiters.contains(key);
    waiters[key].push_back(QPointer<QWidget>(view));
    // The view is already registered at this point, so it is repainted even if the composition
    // finishes at once. A second view asking for the same key just joins the list.
    if (!running)
        core::spawnDetached(composeJournalStill(key, art.animation, art.head, art.chest, side,
                                                view ? view->devicePixelRatioF() : 1.0),
                            QStringLiteral("PetMemoryStill"));
}

void PetMemoryStill::paint(QPainter &painter, const QRect &box, const QString &key, const QString &animation)
{
    // The pointer belongs to the cache and may die with the next insert, so it is drawn at once
    // and not kept. Looking it up also counts as a use and delays its eviction.
    if (const QPixmap *picture = journalStillCache().object(key)) {
        painter.drawPixmap(box, *picture);
        return;
    }
    const QImage plain = PetAssets::stillImage(animation);
    if (plain.isNull()) return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Fits the plain picture without distortion and centres it: 200×100 in a 64×64 box becomes
    // 64×32, placed 16 below the top of the box.
    const QSizeF fitted = QSizeF(plain.size()).scaled(QSizeF(box.size()), Qt::KeepAspectRatio);
    painter.drawImage(QRectF(QPointF(box.x() + (box.width() - fitted.width()) / 2,
                                     box.y() + (box.height() - fitted.height()) / 2),
                             fitted),
                      plain);
    painter.restore();
}

void PetMemoryStill::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Composition is asked for on show, not in the constructor, so a still that is never shown
    // costs no loading.
    request(m_key, {m_animation, m_head, m_chest}, m_side, this);
}

void PetMemoryStill::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, QRect(0, 0, m_side, m_side), m_key, m_animation);
}

// ---- rows ----

QString PetMemoryTile::accessibleLabel(const PetMemoryEntity &memory)
{
    return journalDay(memory.occurredAt) + QStringLiteral("，") + memory.title;
}

// A memory row's face: the still at the left, the title over the day, drawn in one
// widget so that a page of rows is cheap to add to a long journal.
class PetMemoryTileFace : public QWidget {
public:
    PetMemoryTileFace(const PetMemoryEntity &memory, QWidget *parent = nullptr)
        : QWidget(parent), m_title(memory.title), m_day(journalDay(memory.occurredAt)), m_art(petMemoryArt(memory)),
          m_key(PetMemoryStill::keyFor(memory, PetMemoryTile::kArtSide, qApp ? qApp->devicePixelRatio() : 1.0))
    {
        // 64 of art plus 8 above and below makes a row at least 80 high.
        setMinimumHeight(PetMemoryTile::kArtSide + 2 * kPad);
    }
    const QString &stillKey() const { return m_key; }
    QSize sizeHint() const override { return {240, PetMemoryTile::kArtSide + 2 * kPad}; }

protected:
    void showEvent(QShowEvent *event) override
    {
        QWidget::showEvent(event);
        PetMemoryStill::request(m_key, m_art, PetMemoryTile::kArtSide, this);
    }
    void paintEvent(QPaintEvent *) override
    {
        const PetScenePalette palette = PetScenePalette::current();
        QPainter painter(this);
        PetMemoryStill::paint(painter, QRect(0, kPad, PetMemoryTile::kArtSide, PetMemoryTile::kArtSide), m_key,
                              m_art.animation);
        // Text starts 12 to the right of the art, at x = 76, and takes the rest of the width.
        const int x = PetMemoryTile::kArtSide + 12;
        const int w = width() - x;
        const QFont titleFont = petpanel::font(14, QFont::Bold);
        const QFont dayFont = petpanel::font(12);
        const QFontMetrics titleMetrics(titleFont);
        const QFontMetrics dayMetrics(dayFont);
        // Title, a gap of 4 and the day are centred as one block. With line heights of 20 and 16
        // the block is 40, so in an 80-high row the title starts at y = 20 and the day at y = 44.
        const int block = titleMetrics.height() + 4 + dayMetrics.height();
        int y = (height() - block) / 2;
        // Plain text, elided: a title from the service is never read as markup.
        painter.setFont(titleFont);
        painter.setPen(palette.ink());
        painter.drawText(QRect(x, y, w, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         titleMetrics.elidedText(m_title, Qt::ElideRight, w));
        y += titleMetrics.height() + 4;
        painter.setFont(dayFont);
        painter.setPen(palette.mutedInk());
        painter.drawText(QRect(x, y, w, dayMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         dayMetrics.elidedText(m_day, Qt::ElideRight, w));
    }

private:
    static constexpr int kPad = 8;
    QString m_title;
    QString m_day;
    PetMemoryArtChoice m_art;
    QString m_key;
};

PetMemoryTile::PetMemoryTile(const PetMemoryEntity &memory, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), m_texts{memory.title, journalDay(memory.occurredAt)}
{
    auto *face = new PetMemoryTileFace(memory);
    m_stillKey = face->stillKey();
    m_pressable = new PetPressable(face);
    m_pressable->setLabel(accessibleLabel(memory));
    m_pressable->setOnTap(std::move(onTap));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_pressable);
}

PetDiaryDayTile::PetDiaryDayTile(const PetDiaryDayEntity &day, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent)
{
    const PetScenePalette palette = PetScenePalette::current();
    auto *block = new QWidget;
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 10, 0, 10);
    column->setSpacing(4);
    column->addWidget(petpanel::label(day.day, 12, palette.mutedInk(), QFont::Normal, false));
    const QString line = petDiaryDayLine(day);
    column->addWidget(petpanel::label(line, 14, palette.ink(), QFont::Normal, false));
    const QString activity = petDiaryActivityLine(day);
    // An empty activity adds no label, which would otherwise leave a blank line and extra spacing.
    if (!activity.isEmpty()) column->addWidget(petpanel::label(activity, 12, palette.mutedInk(), QFont::Normal, false));
    m_pressable = new PetPressable(block);
    m_pressable->setLabel(day.day + QStringLiteral("，") + line);
    m_pressable->setOnTap(std::move(onTap));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_pressable);
}

// ---- paragraph ----

PetJournalParagraph::PetJournalParagraph(const QString &text, double px, const QColor &colour, double lineHeight,
                                         Qt::Alignment alignment, QWidget *parent)
    : QLabel(parent), m_lineHeight(lineHeight), m_colour(colour)
{
    setTextFormat(Qt::PlainText);
    setText(text);
    setFont(petpanel::font(px));
    setWordWrap(true);
    setAlignment(alignment);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Wrapped text grows taller as the column narrows, so the policy tells layouts that height
    // depends on width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int PetJournalParagraph::heightForWidth(int width) const
{
    TextBlock::Options options;
    options.font = font();
    options.lineHeight = m_lineHeight;
    // Measures with the same font and line height that `paintEvent` uses; change both together or
    // the text will not fit its box. Rounding up keeps the last line whole (70.2 becomes 71), and
    // the width is held to at least 1.
    return int(std::ceil(TextBlock(text(), std::max(1, width), options).height()));
}

QSize PetJournalParagraph::sizeHint() const
{
    // With no width yet, 320 is assumed so that the hint still has a sensible height.
    const int w = width() > 0 ? width() : 320;
    return {w, heightForWidth(w)};
}

QSize PetJournalParagraph::minimumSizeHint() const
{
    return {40, heightForWidth(std::max(40, width()))};
}

void PetJournalParagraph::paintEvent(QPaintEvent *)
{
    // The text is drawn here without calling QLabel's own painting; the label serves as the holder
    // of text, font and alignment.
    TextBlock::Options options;
    options.font = font();
    options.lineHeight = m_lineHeight;
    options.alignment = alignment();
    const TextBlock block(text(), width(), options);
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    block.paint(painter, QRectF(rect()), m_colour);
}

// ---- detail ----

QVBoxLayout *PetJournalDetail::column()
{
    // Created on first use and then reused, so the constructors and `addBody` append to one
    // layout, and the order of calls is the order on screen.
    if (auto *existing = qobject_cast<QVBoxLayout *>(layout())) return existing;
    auto *out = new QVBoxLayout(this);
    out->setContentsMargins(4, 12, 4, 24);
    out->setSpacing(10);
    return out;
}

QLabel *PetJournalDetail::addBody(const QString &text, double px, bool muted, bool leftAligned)
{
    const PetScenePalette palette = PetScenePalette::current();
    QLabel *label = petpanel::label(text, px, muted ? palette.mutedInk() : palette.ink());
    label->setAlignment(leftAligned ? Qt::AlignLeft | Qt::AlignTop : Qt::AlignHCenter | Qt::AlignTop);
    column()->addWidget(label);
    // Recorded for `bodyLines`; the title, the date line and the picture are deliberately not
    // added.
    m_body << label;
    return label;
}

PetJournalDetail::PetJournalDetail(const PetMemoryEntity &memory, bool leftAligned, QWidget *parent) : QWidget(parent)
{
    const PetScenePalette palette = PetScenePalette::current();
    QVBoxLayout *c = column();
    c->addWidget(new PetMemoryStill(memory, kArtSide), 0, Qt::AlignHCenter);
    m_title = petpanel::label(memory.title, 20, palette.ink(), QFont::Bold);
    m_title->setAlignment(Qt::AlignHCenter);
    c->addWidget(m_title);
    QLabel *when = petpanel::label(journalDay(memory.occurredAt) + QStringLiteral(" · ") + memory.name, 12,
                                   palette.mutedInk());
    when->setAlignment(Qt::AlignHCenter);
    c->addWidget(when);
    // Captures by reference, which holds because it is called only inside this constructor.
    auto paragraph = [&](const QString &text) {
        auto *p = new PetJournalParagraph(text, 14, palette.ink(), 1.7,
                                          leftAligned ? Qt::AlignLeft | Qt::AlignTop : Qt::AlignHCenter | Qt::AlignTop);
        c->addWidget(p);
        m_body << p;
    };
    // With a story the body is story, choice, caption, three entries in `m_body`; without one it
    // is the caption alone, and no choice line appears.
    if (!memory.storyText.isEmpty()) {
        paragraph(memory.storyText);
        addBody(QStringLiteral("你选择了：") + memory.choiceText, 12, true, leftAligned);
    }
    paragraph(memory.caption);
    // The stretch takes up spare height, so a short detail stays at the top and its lines are not
    // spread apart.
    c->addStretch(1);
}

PetJournalDetail::PetJournalDetail(const PetDiaryDayEntity &day, bool leftAligned, QWidget *parent) : QWidget(parent)
{
    const PetScenePalette palette = PetScenePalette::current();
    QVBoxLayout *c = column();
    m_title = petpanel::label(day.day, 20, palette.ink(), QFont::Bold);
    m_title->setAlignment(Qt::AlignHCenter);
    c->addWidget(m_title);
    for (const QString &line : petDiaryDetailLines(day)) addBody(line, 14, false, leftAligned);
    c->addStretch(1);
}
