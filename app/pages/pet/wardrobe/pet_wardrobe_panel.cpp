/*
 * Builds the wardrobe for head pieces, chest pieces and nests: a preview, filters and a grid of
 * tiles. The panel reads the home from the shared scene and keeps the chosen section, filters and
 * previews in m_state; a change there ends in rebuild(), which throws the content away and creates
 * it again. The grid paints its tiles itself and lays controls over the painted areas for taps and
 * focus. A tap on a picture changes only the preview, while a button goes through runTile to a
 * detached scene task. Changes the scene reports come back through homeChanged().
 */
#include "pages/pet/wardrobe/pet_wardrobe_panel.h"

#include "core/async.h"
#include "core/clock.h"
#include "data/account/account.h"
#include "entity/pet/pet_home_entity.h"
#include "pages/pet/pet_dialog_session.h"
#include "pages/pet/wardrobe/pet_nest_logic.h"
#include "pages/pet/courtyard/pet_scene_logic.h"
#include "pages/pet/art/pet_animation_policy.h"
#include "pages/pet/art/pet_nests.h"
#include "pages/pet/kit/pet_hint_popover.h"
#include "pages/pet/art/pet_art.h"
#include "pages/pet/courtyard/pet_courtyard_welcome.h"
#include "pages/pet/panels/pet_item_list.h"
#include "pages/pet/kit/pet_kit_controls.h"
#include "pages/pet/art/pet_nest_stage.h"
#include "pages/pet/kit/pet_panel_text.h"
#include "pages/pet/kit/pet_scene_kit.h"
#include "utils/motion_preferences.h"
#include "utils/text_scale.h"
#include "utils/theme_util.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/plain_text_label.h"
#include "widget/svg_asset_widget.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QImageReader>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The pixel size follows the user's text scale and is kept at 1 or more, since a font of size 0 is
// invalid. The colour is read once here, so a label keeps the palette it was created with until it
// is built again.
QLabel *wardrobeText(const QString &text, int pixels, bool muted, QFont::Weight weight = QFont::Normal)
{
    auto *label = new QLabel;
    PlainTextLabel::makePlain(label);
    label->setText(text);
    label->setFont(ThemeUtil::uiFont(std::max(1, int(std::round(TextScale::scaled(pixels)))), weight));
    QPalette palette = label->palette();
    const PetScenePalette colours = PetScenePalette::current();
    palette.setColor(QPalette::WindowText, muted ? colours.mutedInk() : colours.ink());
    label->setPalette(palette);
    return label;
}

// A tile's picture, decoded once per path and box for the whole process: an outfit layer
// is a canvas of the whole pet, so only the part it draws is kept, at no more than twice
// the box (sharp at a pixel ratio of 2). A grid of a hundred tiles then decodes each of
// the catalogue's few pictures once instead of once a tile.
QImage wardrobePictureImage(const QString &path, QSize box)
{
    static QHash<QString, QImage> cache;
    const QString key = path + QStringLiteral("@%1x%2").arg(box.width()).arg(box.height());
    // A picture that could not be read is cached as a null image too, so a missing path costs one
    // attempt and not one per paint.
    if (const auto it = cache.constFind(key); it != cache.cend()) return *it;
    // A path without a leading colon is taken as a resource path: "assets/a.png" is read from
    // ":/assets/a.png".
    QImageReader reader(path.startsWith(QLatin1Char(':')) ? path : QStringLiteral(":/") + path);
    QImage image = reader.read();
    if (!image.isNull() && image.hasAlphaChannel()) {
        const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
        // The box starts inside out, so the first visible pixel sets all four edges. If no pixel
        // is visible, right stays -1 and the test after the loops sees it.
        int left = argb.width(), top = argb.height(), right = -1, bottom = -1;
        for (int y = 0; y < argb.height(); ++y) {
            const QRgb *line = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
            for (int x = 0; x < argb.width(); ++x) {
                // Nearly transparent pixels, with an alpha of 8 or less out of 255, count as
                // empty; otherwise a faint shadow or soft edge could stretch the crop.
                if (qAlpha(line[x]) <= 8) continue;
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                // Rows run from top to bottom, so the last visible row found is the bottom and no
                // max is needed.
                bottom = y;
            }
        }
        // Both corners belong to the rectangle: left 10 and right 19 give a width of 10. A wholly
        // transparent picture is kept at full size.
        image = right >= left ? argb.copy(QRect(QPoint(left, top), QPoint(right, bottom))) : argb;
    }
    // A box of 76x76 gives a limit of 152x152, so a crop of 300x150 becomes 152x76. Smaller
    // pictures are not enlarged here; the painter scales them when it draws.
    const QSize limit = box * 2;
    if (!image.isNull() && (image.width() > limit.width() || image.height() > limit.height()))
        image = image.scaled(limit, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    cache.insert(key, image);
    return image;
}

// The full text of a tile in a small card.
QWidget *wardrobeHintBubble(const QString &title, const QString &body, const QString &note, int width)
{
    auto *inner = new QWidget;
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    QLabel *heading = wardrobeText(title, 14, false, QFont::DemiBold);
    heading->setWordWrap(true);
    column->addWidget(heading);
    QLabel *text = wardrobeText(body, 12, false);
    text->setWordWrap(true);
    column->addWidget(text);
    if (!note.isEmpty()) {
        QLabel *extra = wardrobeText(note, 12, true);
        extra->setWordWrap(true);
        column->addWidget(extra);
    }
    auto *card = new PetPaper(inner, QMargins(14, 12, 14, 12), 14, true);
    // With the width fixed, the wrapped labels find their height from it; the caller then limits
    // only the height.
    card->setFixedWidth(width);
    card->setObjectName(QStringLiteral("wardrobeHint"));
    return card;
}

} // namespace

// ---- preview ----

PetWardrobePreview::PetWardrobePreview(const Inputs &inputs, bool compact, std::function<void()> onReset, QWidget *parent)
    : QWidget(parent)
{
    const int side = compact ? 112 : 128;
    PetArtInputs art;
    // No running action is passed, so the pose here depends on status and boarding alone.
    art.animation = PetAnimationPolicy::resolve(inputs.status, std::nullopt, inputs.boarding);
    art.head = inputs.head;
    art.chest = inputs.chest;
    art.active = inputs.animate;
    art.still = inputs.still;
    art.size = side;
    m_art = new PetArt(art);
    m_stage = new PetNestStage(inputs.nest, side, inputs.animate, m_art);
    // The stage takes the same side as the pet's art, so the preview's size does not depend on
    // which nest it shows.
    m_stage->setFixedSize(side, side);

    auto *caption = new QWidget;
    auto *column = new QVBoxLayout(caption);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    m_caption = wardrobeText(inputs.previewing ? QStringLiteral("预览中") : QStringLiteral("当前搭配"), 14, false, QFont::DemiBold);
    column->addWidget(m_caption);
    column->addWidget(wardrobeText(QStringLiteral("可用积分 %1").arg(inputs.gold), 12, true));
    // The callback itself decides whether the button exists; rebuild() passes an empty one when
    // nothing is being previewed.
    if (onReset) {
        QLabel *reset = wardrobeText(QStringLiteral("取消预览"), 13, false, QFont::DemiBold);
        reset->setAlignment(Qt::AlignCenter);
        m_reset = new PetPressable(reset);
        m_reset->setMinimumSize(48, 48);
        m_reset->setLabel(QStringLiteral("取消预览"));
        m_reset->setOnTap(std::move(onReset));
        column->addWidget(m_reset, 0, Qt::AlignLeft);
    }
    if (compact) {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        layout->addWidget(m_stage, 0, Qt::AlignHCenter);
        layout->addWidget(caption, 0, Qt::AlignHCenter);
    } else {
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(16);
        layout->addWidget(m_stage);
        layout->addWidget(caption, 1, Qt::AlignVCenter);
    }
}

// ---- grid ----

namespace {

constexpr int kWardrobeTilePadding = 12;
constexpr int kWardrobeTileSpacing = 8;
constexpr int kWardrobeMark = 14;

// The kind of tile is read from its picture path: one containing "nests" gets the wide box, any
// other a square. Both are 76 high. The box is also part of the image cache key, so changing it
// makes new cache entries.
QSize wardrobePictureBox(const PetWardrobeTile &tile)
{
    return tile.picture.contains(QLatin1String("nests")) ? QSize(130, 76) : QSize(76, 76);
}

// The question mark of a tile with more to read, drawn once per colour and pixel ratio.
const QPixmap &wardrobeQuestionMark(const QColor &colour, qreal ratio)
{
    // The key holds the colour with its alpha, so a theme change or a move to a screen with
    // another pixel ratio renders a new mark and leaves the old entry in place. A later call may
    // insert into the cache, so use the returned reference before calling again.
    static QHash<QString, QPixmap> cache;
    const QString key = colour.name(QColor::HexArgb) + QLatin1Char('@') + QString::number(ratio);
    auto it = cache.find(key);
    if (it == cache.end())
        it = cache.insert(key, SvgAssetWidget::render(QStringLiteral("assets/svgs/question_mark.svg"), kWardrobeMark,
                                                      colour, ratio));
    return *it;
}

// A tile's parts, relative to the tile.
struct WardrobeTileParts {
    QRect picture;
    QRect info;
    QRect button;
};

// The one source of a tile's inner geometry: build() places the controls by it and paintTile()
// draws by it, so what is seen and what is tapped stay aligned. The three rows share one width; a
// tile 180 wide leaves 156 after 12 of padding on each side. The measured heights come from the
// metrics and are the same for the whole grid.
WardrobeTileParts wardrobeTileParts(const WardrobeGridMetrics &m)
{
    const int inner = m.tileWidth - 2 * kWardrobeTilePadding;
    WardrobeTileParts parts;
    int y = kWardrobeTilePadding;
    parts.picture = QRect(kWardrobeTilePadding, y, inner, WardrobeGridMetrics::kPicture);
    y += WardrobeGridMetrics::kPicture + kWardrobeTileSpacing;
    parts.info = QRect(kWardrobeTilePadding, y, inner, m.infoHeight);
    y += m.infoHeight + kWardrobeTileSpacing;
    parts.button = QRect(kWardrobeTilePadding, y, inner, m.buttonHeight);
    return parts;
}

} // namespace

PetWardrobeGrid::PetWardrobeGrid(QList<PetWardrobeTile> tiles, std::function<void(const PetWardrobeTile &)> onPicture,
                                 std::function<void(const PetWardrobeTile &)> onButton, OnHint onHint, QWidget *parent)
    : QWidget(parent),
      m_tiles(std::move(tiles)),
      m_onPicture(std::move(onPicture)),
      m_onButton(std::move(onButton)),
      m_onHint(std::move(onHint))
{
    // The height depends on how many columns fit, so the policy makes the layout ask
    // heightForWidth().
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // A first build at an assumed width gives the layout a size hint before the real width is
    // known. resizeEvent() builds again if the real width differs.
    build(380);
}

int PetWardrobeGrid::heightForWidth(int width) const
{
    // Layouts may ask about widths other than the built one. Those are measured into a local
    // value, so m_metrics keeps matching the controls that exist.
    const WardrobeGridMetrics m = width == m_builtWidth ? m_metrics : WardrobeGridMetrics::measure(m_tiles, width, TextScale::factor());
    // Rounds up: 7 tiles in 3 columns give (7 + 2) / 3 = 3 rows, with 2 gaps between them. No
    // tiles give 0 rows, which the next line catches before the gap count would become -1.
    const int rows = (int(m_tiles.size()) + m.columns - 1) / m.columns;
    return rows == 0 ? 0 : rows * m.tileHeight() + (rows - 1) * WardrobeGridMetrics::kGap;
}

QSize PetWardrobeGrid::sizeHint() const
{
    const int width = m_builtWidth > 0 ? m_builtWidth : 380;
    return {width, heightForWidth(width)};
}

// Tiles fill row by row: with 3 columns, index 4 is in row 1, column 1. The result rests on
// m_metrics, so build() has to measure before it calls this. An index out of range gives an empty
// rectangle.
QRect PetWardrobeGrid::tileRect(int index) const
{
    if (index < 0 || index >= m_tiles.size()) return {};
    const WardrobeGridMetrics &m = m_metrics;
    const int row = index / m.columns;
    const int col = index % m.columns;
    return QRect(col * (m.tileWidth + WardrobeGridMetrics::kGap), row * (m.tileHeight() + WardrobeGridMetrics::kGap),
                 m.tileWidth, m.tileHeight());
}

// The texts as shown, that is with names and second lines already shortened by build(), next to
// the full button label.
QStringList PetWardrobeGrid::lines(int index) const
{
    if (index < 0 || index >= m_tiles.size()) return {};
    return {m_names.value(index), m_seconds.value(index), m_tiles[index].buttonLabel};
}

void PetWardrobeGrid::resizeEvent(QResizeEvent *)
{
    // Only a new width matters. build() sets the minimum height, which can itself cause a resize,
    // and this test stops that from building everything again.
    if (width() != m_builtWidth) build(width());
}

void PetWardrobeGrid::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The texts are measured for the fonts of now.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) build(m_builtWidth > 0 ? m_builtWidth : 380);
}

void PetWardrobeGrid::build(int width)
{
    // A control may be running its tap right now (a tap that rebuilds): let it finish first.
    for (QList<PetTileControl *> *controls : {&m_buttons, &m_pictures, &m_infos}) {
        for (PetTileControl *control : std::as_const(*controls))
            if (control) {
                // Hidden at once because deleteLater() waits for the event loop; until then the
                // old control would still lie over the new ones. The null test above is needed as
                // m_infos holds a null for each tile without more to read.
                control->hide();
                control->deleteLater();
            }
        controls->clear();
    }
    m_names.clear();
    m_seconds.clear();
    // Set together with the metrics: heightForWidth() at the end of this method sees the same
    // width and reuses them instead of measuring again.
    m_builtWidth = width;
    // Every text measured once, before any tile: all tiles get the same size.
    m_metrics = WardrobeGridMetrics::measure(m_tiles, width, TextScale::factor());
    const WardrobeGridMetrics &m = m_metrics;
    const WardrobeTileParts parts = wardrobeTileParts(m);
    const QFontMetrics nameMetrics(petpanel::font(14, QFont::DemiBold));
    const QFontMetrics secondMetrics(petpanel::font(12));
    // Children created under a parent that is already visible stay hidden until show() is called
    // on them. Before the grid is first shown they need nothing, as they appear along with it.
    const bool shown = isVisible();
    QHash<QString, QString> elidedNames, elidedSeconds, elidedSecondsBesideMark;
    m_names.reserve(m_tiles.size());
    m_seconds.reserve(m_tiles.size());
    m_buttons.reserve(m_tiles.size());
    m_pictures.reserve(m_tiles.size());
    m_infos.reserve(m_tiles.size());
    for (qsizetype i = 0; i < m_tiles.size(); ++i) {
        const PetWardrobeTile &tile = m_tiles[i];
        const QPoint at = tileRect(int(i)).topLeft();
        const bool more = m.moreToRead.value(i);
        // Names and second lines repeat over a catalogue: each is elided once.
        auto name = elidedNames.constFind(tile.name);
        if (name == elidedNames.cend())
            name = elidedNames.insert(tile.name, nameMetrics.elidedText(tile.name, Qt::ElideRight, m.tileWidth - 26));
        m_names << *name;
        const QString secondLine = tile.secondLine();
        // Two caches, because the same line has less room beside the question mark: in a tile 180
        // wide it gets 154 pixels alone and 134 with the mark, whose 20 pixels are a gap of 6 and
        // the mark's 14.
        QHash<QString, QString> &seconds = more ? elidedSecondsBesideMark : elidedSeconds;
        auto second = seconds.constFind(secondLine);
        if (second == seconds.cend())
            second = seconds.insert(secondLine, secondMetrics.elidedText(secondLine, Qt::ElideRight,
                                                                         m.tileWidth - 26 - (more ? 20 : 0)));
        m_seconds << *second;

        // The tile is captured by value, so the callback does not depend on m_tiles and the
        // control can be tapped without looking up an index.
        auto *picture = new PetTileControl(QStringLiteral("预览") + tile.name, [this, tile] {
            if (m_onPicture) m_onPicture(tile);
        }, this);
        picture->setGeometry(parts.picture.translated(at));
        m_pictures << picture;

        // Stays null when there is nothing more to read, yet is still appended below, so that
        // index i means the same tile in all three control lists.
        PetTileControl *info = nullptr;
        if (more) {
            // Created without a tap handler, since the handler needs the pointer that this
            // expression is only about to produce.
            info = new PetTileControl(tile.name + QStringLiteral("，") + tile.secondLine() + QStringLiteral("，查看完整说明"),
                                      {}, this);
            // The tap hands the control itself to the hint as its anchor.
            info->setOnTap([this, info, tile] { if (m_onHint) m_onHint(info, tile); });
            info->setGeometry(parts.info.translated(at));
        }
        m_infos << info;

        // A disabled tile gets an empty callback, but its control still exists, so its label is
        // there and paintTile() can ask it how to draw the button.
        std::function<void()> onButton;
        if (tile.enabled) onButton = [this, tile] { if (m_onButton) m_onButton(tile); };
        auto *button = new PetTileControl(tile.buttonLabel, std::move(onButton), this);
        button->setGeometry(parts.button.translated(at));
        m_buttons << button;
        if (shown) {
            picture->show();
            if (info) info->show();
            button->show();
        }
    }
    setMinimumHeight(heightForWidth(width));
    updateGeometry();
    update();
}

void PetWardrobeGrid::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    // While scrolling only a strip is exposed, so tiles outside it are skipped, along with the
    // decoding of their pictures.
    for (int i = 0; i < m_tiles.size(); ++i)
        if (tileRect(i).intersects(event->rect())) paintTile(p, i);
}

void PetWardrobeGrid::paintTile(QPainter &p, int index) const
{
    const PetScenePalette palette = PetScenePalette::current();
    const PetWardrobeTile &tile = m_tiles[index];
    const WardrobeGridMetrics &m = m_metrics;
    const QRect bounds = tileRect(index);
    const WardrobeTileParts parts = wardrobeTileParts(m);
    p.save();
    // From here to the matching restore, coordinates are relative to the tile, as
    // wardrobeTileParts() gives them.
    p.translate(bounds.topLeft());
    p.setRenderHint(QPainter::Antialiasing);
    petPaintFlatPaper(p, QRect(QPoint(0, 0), bounds.size()), 16, 1);

    // The picture, fitted inside its box in the middle of its row.
    const QSize box = wardrobePictureBox(tile);
    // Pictures are decoded at first paint and not in build(), so tiles never scrolled into view
    // cost no decoding.
    const QImage image = wardrobePictureImage(tile.picture, box);
    if (!image.isNull()) {
        p.save();
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // Unlike the cached image, this size may also grow to fill the box. An image of 152x76 in
        // a box of 76x76 is drawn at 76x38, 19 pixels below the top of the box.
        const QSize fitted = image.size().scaled(box, Qt::KeepAspectRatio);
        const QRect target(QPoint(parts.picture.left() + (parts.picture.width() - fitted.width()) / 2,
                                  parts.picture.top() + (parts.picture.height() - fitted.height()) / 2),
                           fitted);
        p.drawImage(target, image);
        p.restore();
    }

    // The name, then the second line with the question mark beside it, centred together.
    const QFont nameFont = petpanel::font(14, QFont::DemiBold);
    p.setFont(nameFont);
    p.setPen(palette.ink());
    p.drawText(QRect(parts.info.left(), parts.info.top(), parts.info.width(), m.titleHeight), Qt::AlignCenter,
               m_names.value(index));
    const bool more = m.moreToRead.value(index);
    const QFont secondFont = petpanel::font(12);
    const QString second = m_seconds.value(index);
    const int textWidth = QFontMetrics(secondFont).horizontalAdvance(second);
    // Text and mark are centred as one row: a text 100 wide needs 120 with the mark, so in 156
    // pixels it starts 18 from the left edge.
    const int rowWidth = textWidth + (more ? 6 + kWardrobeMark : 0);
    const int rowHeight = std::max(m.lineHeight, kWardrobeMark);
    const int rowTop = parts.info.top() + m.titleHeight + 4;
    // The lower bound of 0 keeps a row wider than its space at the left edge instead of moving it
    // out of the tile.
    const int x = parts.info.left() + std::max(0, (parts.info.width() - rowWidth) / 2);
    p.setFont(secondFont);
    p.setPen(palette.mutedInk());
    // One spare pixel in width keeps rounding from clipping the last glyph.
    p.drawText(QRect(x, rowTop + (rowHeight - m.lineHeight) / 2, textWidth + 1, m.lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
               second);
    if (more) {
        const QPixmap &mark = wardrobeQuestionMark(palette.mutedInk(), devicePixelRatioF());
        if (!mark.isNull()) {
            // The pixmap's size is in device pixels: 28 at a ratio of 2 is drawn 14 wide. Without
            // the division the mark would be placed as if it were twice as large.
            const QSizeF drawn = QSizeF(mark.size()) / mark.devicePixelRatio();
            p.drawPixmap(QPointF(x + textWidth + 6 + (kWardrobeMark - drawn.width()) / 2,
                                 rowTop + (rowHeight - drawn.height()) / 2),
                         mark);
        }
    }
    // Control geometry is in grid coordinates, so the tile's translation has to end before the
    // button and focus rings are drawn.
    p.restore();

    // The button and the keyboard focus, where the controls are.
    const PetTileControl *button = m_buttons.value(index);
    if (button) {
        petPaintGameButton(p, button->geometry(), tile.buttonLabel, button->enabledForTap());
        if (button->hasFocus()) PetTileControl::paintFocus(p, QRectF(button->geometry()), 10);
    }
    // A tile without more to read has a null info control, hence the test before the focus check.
    for (const PetTileControl *control : {m_pictures.value(index), m_infos.value(index)})
        if (control && control->hasFocus()) PetTileControl::paintFocus(p, QRectF(control->geometry()), 8);
}

// ---- panel ----

PetWardrobePanel::PetWardrobePanel(std::shared_ptr<PetSceneLogic> scene, std::optional<PetKeepsakeRewardEntity> reward,
                                   QWidget *parent)
    : QWidget(parent), m_scene(std::move(scene)), m_reward(std::move(reward))
{
    // Without a home the state starts from a default one and m_lastHome stays null, so
    // homeChanged() does not take the first real home for an unchanged one.
    const std::optional<PetHomeEntity> &home = m_scene->home();
    const PetHomeEntity start = home ? *home : PetHomeEntity();
    m_state = PetWardrobeState::start(start, m_reward ? &*m_reward : nullptr, m_scene->generation());
    if (home) m_lastHome = std::make_unique<PetHomeEntity>(*home);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_top = new QWidget;
    layout->addWidget(m_top);
    m_scroll = petpanel::paperScroll();
    layout->addWidget(m_scroll, 1);
    // Remembers the position for the section being shown. While rebuild() swaps the content the
    // bar moves by itself, and m_rebuilding keeps those values from overwriting the stored one.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (m_rebuilding) return;
        closeHint();
        m_scrollPositions.insert(QStringLiteral("pet.wardrobe.") + m_state.section, value);
    });
    m_subscription = m_scene->listen([this] { homeChanged(); });
    rebuild();
}

PetWardrobePanel::~PetWardrobePanel()
{
    // The hint goes with the panel (the handle knows whether it is still open without
    // asking a layer that may be going away with the window).
    if (m_hint && m_hint->isOpen()) m_hint->close();
}

// Decides whether the preview stays fixed above the scrolling list or scrolls with it. The 36 is
// the content's side margins, 18 each, so a width of 316 just passes. Enlarged text fails the last
// test, as it needs the space more than a fixed preview does.
bool PetWardrobePanel::roomy() const
{
    return height() >= 420 && width() - 36 >= 280 && TextScale::scaled(14) <= 20;
}

void PetWardrobePanel::setSection(const QString &section)
{
    // Comes before the early return, so tapping the current tab still closes an open hint.
    closeHint();
    if (m_state.section == section) return;
    m_state.section = section;
    rebuild();
}

void PetWardrobePanel::setFilter(const QString &filter)
{
    closeHint();
    m_state.filter = filter;
    rebuild();
}

void PetWardrobePanel::setTheme(const QString &theme)
{
    closeHint();
    m_state.theme = theme;
    rebuild();
}

void PetWardrobePanel::showAll()
{
    closeHint();
    // Leaves the reward's selection and clears the theme, which makes "全部" the selected one. The
    // ownership filter is kept.
    m_state.focus = false;
    m_state.theme.clear();
    rebuild();
}

// Compares the last home seen with the current one, lets the view state adjust to the change and
// then stores the new home. The copy in m_lastHome is needed because the scene exposes only its
// current value.
void PetWardrobePanel::homeChanged()
{
    const std::optional<PetHomeEntity> &home = m_scene->home();
    const PetHomeEntity before = m_lastHome ? *m_lastHome : PetHomeEntity();
    const PetHomeEntity after = home ? *home : PetHomeEntity();
    // Two missing homes do not count as the same; both must exist and be equal.
    const bool same = m_lastHome && home && before == after;
    if (m_state.update(before, after, same, m_scene->generation())) closeHint();
    m_lastHome = home ? std::make_unique<PetHomeEntity>(*home) : nullptr;
    // Runs for an equal home too, since the buttons also read canAct() and the preview reads the
    // scene's visibility, which are not part of the home.
    rebuild();
}

void PetWardrobePanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Rebuilds only when the preview has to change places; a plain change of width is handled by
    // the grid itself.
    if (roomy() != m_roomy) rebuild();
}

void PetWardrobePanel::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange) closeHint();
}

QString PetWardrobePanel::openHintTag() const
{
    return m_hint && m_hint->isOpen() ? m_hint->tag() : QString();
}

void PetWardrobePanel::closeHint()
{
    ++m_hintCounter;
    if (m_hint && m_hint->isOpen()) m_hint->close();
}

void PetWardrobePanel::showHint(QWidget *target, const PetWardrobeTile &tile)
{
    closeHint();
    if (!target || !target->isVisible() || !window()) return;
    // Made once and reused for later hints of this panel, so openHintTag() reports the same tag
    // for each.
    if (m_hintTag.isEmpty()) m_hintTag = PetHintPopover::tag(QStringLiteral("pet.wardrobe.hint."));
    // The texts are copied into the callback, so building the card needs neither the tile nor the
    // grid it came from.
    m_hint = PetHintPopover::show(target, this, m_hintTag,
                                  [title = tile.name, body = tile.status, note = tile.note](const PetHintPlacement &place) {
                                      QWidget *card = wardrobeHintBubble(title, body, note, place.width);
                                      card->setMaximumHeight(place.maxHeight);
                                      return card;
                                  });
}

// Starts the action of a tile. The tile is only a description made at the last rebuild, so
// outfits, and nests to be acquired, are looked up by code in the current home; if the code is
// gone, nothing happens. The work runs detached, and this method returns without waiting for it.
void PetWardrobePanel::runTile(const PetWardrobeTile &tile)
{
    const std::optional<PetHomeEntity> &home = m_scene->home();
    if (!home || !tile.enabled) return;
    // An owning copy for the nest task below, which can still be running after the panel is gone.
    const std::shared_ptr<PetSceneLogic> scene = m_scene;
    using A = PetWardrobeTile::Action;
    switch (tile.action) {
    case A::equip:
    case A::takeOff:
        for (const PetOutfitEntity &outfit : home->outfits)
            if (outfit.code == tile.code) {
                // An empty code asks for the slot to be emptied; the slot itself comes from the
                // outfit found.
                const QString code = tile.action == A::equip ? outfit.code : QString();
                core::spawnDetached(scene->equipOutfit(outfit.slot, code), QStringLiteral("PetWardrobePanel.equip"));
                return;
            }
        return;
    case A::buy:
        for (const PetOutfitEntity &outfit : home->outfits)
            if (outfit.code == tile.code) {
                core::spawnDetached(scene->buyOutfit(outfit), QStringLiteral("PetWardrobePanel.buy"));
                return;
            }
        return;
    case A::select:
        core::spawnDetached(scene->nests().select(tile.code), QStringLiteral("PetWardrobePanel.nest"));
        return;
    case A::acquire:
        for (const PetNestEntity &nest : home->nests)
            if (nest.code == tile.code) {
                // Holds copies of the scene and the nest, since the home's list may be replaced
                // while a prompt is open. Acquiring goes through surface() because it may ask the
                // user; selecting a nest asks nothing and is started directly. The true at the end
                // only supplies the result type.
                std::function<QCoro::Task<bool>()> open = [scene, nest]() -> QCoro::Task<bool> {
                    QCoro::Task<> acquiring = scene->nests().acquire(nest);
                    co_await std::move(acquiring);
                    co_return true;
                };
                core::spawnDetached(scene->surface<bool>(open), QStringLiteral("PetWardrobePanel.nest"));
                return;
            }
        return;
    case A::none:
        return;
    }
}

// Recreates everything from the scene's home and m_state. The order matters: raise the flag,
// remove the old widgets, clear the pointers to them, build, lower the flag and only then restore
// the scroll position. It can be called from a tap on a widget it removes, so those widgets are
// released with deleteLater() and not deleted on the spot.
void PetWardrobePanel::rebuild()
{
    m_rebuilding = true;
    m_roomy = roomy();
    // A widget that still has a layout does not accept another, so the old one goes before the new
    // one is created. On the first call there is none, and deleting null does nothing.
    delete m_top->layout();
    // A control of the old view may be running its tap right now: let it finish first.
    for (QWidget *child : m_top->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        child->hide();
        child->setParent(nullptr);
        child->deleteLater();
    }
    // takeWidget() passes ownership to the caller, so the old body has to be released here.
    if (QWidget *old = m_scroll->takeWidget()) old->deleteLater();
    m_preview = nullptr;
    m_grid = nullptr;
    m_defaultNest = nullptr;
    m_empty = nullptr;

    auto *topLayout = new QVBoxLayout(m_top);
    topLayout->setContentsMargins(18, 0, 18, 0);
    topLayout->setSpacing(8);
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(18, m_roomy ? 4 : 12, 18, 18);
    column->setSpacing(12);
    m_scroll->setWidget(body);
    body->setAutoFillBackground(false); // the panel's paper shows through

    const std::optional<PetHomeEntity> &maybeHome = m_scene->home();
    if (!maybeHome) {
        // The early return has to lower the flag as well; otherwise scrolling would no longer be
        // recorded or close the hint.
        m_rebuilding = false;
        return;
    }
    const PetHomeEntity &home = *maybeHome;
    // Null once the user has chosen to see all, even though m_reward is still held. It selects the
    // heading, the filter and the text for an empty list below.
    const PetKeepsakeRewardEntity *reward = m_state.focus && m_reward ? &*m_reward : nullptr;

    topLayout->addWidget(new PetPanelTabs({{QStringLiteral("head"), QStringLiteral("头饰")},
                                           {QStringLiteral("chest"), QStringLiteral("胸饰")},
                                           {QStringLiteral("nest"), QStringLiteral("小窝")}},
                                          m_state.section, [this](const QVariant &v) { setSection(v.toString()); }));

    PetWardrobePreview::Inputs inputs;
    // A previewed piece replaces the one being worn in the picture only; the home itself stays as
    // it is.
    inputs.head = m_state.outfitPreview.resolve(QStringLiteral("head"), home.equipment.head);
    inputs.chest = m_state.outfitPreview.resolve(QStringLiteral("chest"), home.equipment.chest);
    inputs.nest = m_state.previewNest(home);
    // Moves only while the scene is in the foreground, visible and reports exactly one cover; a
    // second cover stops the animation.
    inputs.animate = m_scene->foreground() && m_scene->visible() && m_scene->coverCount() == 1;
    inputs.previewing = m_state.previewing();
    inputs.gold = home.gold;
    inputs.status = home.status;
    inputs.boarding = home.boarding.active;
    inputs.still = home.pet.hatchedAt < 1 || home.assetVersion != QLatin1String("quillo-v02");
    // The width and text limits of roomy() without the one on height: a panel 320 wide but short
    // scrolls its preview, yet still places it side by side.
    const bool compact = width() - 36 < 280 || TextScale::scaled(14) > 20;
    std::function<void()> onReset;
    if (inputs.previewing)
        onReset = [this] {
            m_state.resetPreviews();
            rebuild();
        };
    // Created without a parent; exactly one of the two conditional addWidget calls below takes it,
    // depending on m_roomy.
    m_preview = new PetWardrobePreview(inputs, compact, onReset);
    if (m_roomy) topLayout->addWidget(m_preview);

    column->addWidget(new PetSyncNotice(m_scene->coordinator()));
    if (!m_roomy) column->addWidget(m_preview);

    if (reward) {
        QLabel *title = wardrobeText(reward->title, 14, false, QFont::DemiBold);
        title->setWordWrap(true);
        column->addWidget(title);
        QLabel *all = wardrobeText(QStringLiteral("查看全部外观"), 13, false, QFont::DemiBold);
        auto *allControl = new PetPressable(all);
        allControl->setMinimumHeight(48);
        allControl->setOnTap([this] { showAll(); });
        allControl->setObjectName(QStringLiteral("showAll"));
        column->addWidget(allControl, 0, Qt::AlignLeft);
    } else {
        auto *themes = new QHBoxLayout;
        themes->setSpacing(0);
        // The empty key stands for no theme, which is also what showAll() sets, so the first entry
        // is then marked as selected.
        const QPair<QString, QString> rows[] = {{QString(), QStringLiteral("全部")},
                                                {QStringLiteral("paper"), QStringLiteral("纸墨")},
                                                {QStringLiteral("bamboo"), QStringLiteral("竹风")},
                                                {QStringLiteral("rain"), QStringLiteral("雨茶")},
                                                {QStringLiteral("star"), QStringLiteral("星夜")},
                                                {QStringLiteral("autumn"), QStringLiteral("秋日")},
                                                {QStringLiteral("festival"), QStringLiteral("节日")}};
        for (const auto &[key, name] : rows) {
            const bool selected = key == m_state.theme;
            QLabel *label = wardrobeText(name, 12, !selected, selected ? QFont::DemiBold : QFont::Normal);
            QFont font = label->font();
            font.setUnderline(selected);
            label->setFont(font);
            label->setAlignment(Qt::AlignCenter);
            auto *control = new PetPressable(label);
            control->setMinimumSize(48, 48);
            control->setLabel(name);
            control->setSelected(selected);
            // The loop's names refer into the local array, which ends with this call, so the
            // callback needs a copy of its own.
            const QString themeKey = key;
            control->setOnTap([this, themeKey] { setTheme(themeKey); });
            themes->addWidget(control, 1);
        }
        column->addLayout(themes);
    }
    column->addWidget(new PetPanelTabs({{QStringLiteral("all"), QStringLiteral("全部")},
                                        {QStringLiteral("owned"), QStringLiteral("已拥有")},
                                        {QStringLiteral("unowned"), QStringLiteral("未拥有")}},
                                       m_state.filter, [this](const QVariant &v) { setFilter(v.toString()); }));

    petwardrobe::Filter filter{m_state.filter, m_state.theme, std::nullopt};
    // Narrows the list to the pieces the reward still lacks. Without a reward the set is absent,
    // which differs from a set that is present but empty.
    if (reward) filter.focusCodes = QSet<QString>(reward->missingCodes.begin(), reward->missingCodes.end());
    QList<PetWardrobeTile> tiles;
    std::function<void(const PetWardrobeTile &)> onPicture;
    if (m_state.section == QLatin1String("nest")) {
        // Nest actions have their own busy state, so both the scene and the nest logic must be
        // free. Outfit tiles ask the scene alone.
        const bool canAct = m_scene->canAct() && m_scene->nests().canAct();
        tiles = petwardrobe::nestTiles(home, filter, canAct);
        if (petwardrobe::offersDefaultNest(home, tiles)) {
            const std::shared_ptr<PetSceneLogic> scene = m_scene;
            // Without permission to act the button gets an empty callback in addition to being
            // disabled. The callback that is used holds the scene and not the panel.
            m_defaultNest = new PetGameButton(QStringLiteral("恢复默认小窝"), canAct ? std::function<void()>([scene] {
                core::spawnDetached(scene->nests().select(QString::fromLatin1(PetNests::kDefault)),
                                    QStringLiteral("PetWardrobePanel.nest"));
            }) : std::function<void()>());
            m_defaultNest->setEnabled(canAct);
            column->addWidget(m_defaultNest);
        }
        // Remembers the tapped nest as a preview and rebuilds, which also replaces the grid whose
        // control is handling this tap.
        onPicture = [this](const PetWardrobeTile &tile) {
            m_state.nestPreview = tile.code;
            rebuild();
        };
    } else {
        tiles = petwardrobe::outfitTiles(home, m_state.section, filter, m_scene->canAct());
        // Passes only the code; the preview works out the piece's slot, and resolve() later
        // combines it with what is worn.
        onPicture = [this](const PetWardrobeTile &tile) {
            m_state.outfitPreview.select(tile.code);
            rebuild();
        };
    }
    if (tiles.isEmpty()) {
        m_empty = wardrobeText(petwardrobe::emptyText(home, reward), 13, true);
        m_empty->setAlignment(Qt::AlignCenter);
        column->addWidget(m_empty);
    } else {
        m_grid = new PetWardrobeGrid(tiles, onPicture, [this](const PetWardrobeTile &tile) { runTile(tile); },
                                     [this](QWidget *target, const PetWardrobeTile &tile) { showHint(target, tile); });
        column->addWidget(m_grid);
    }
    column->addStretch(1);
    m_rebuilding = false;
    // Each section comes back to its own position once the new content is laid out.
    const int position = m_scrollPositions.value(QStringLiteral("pet.wardrobe.") + m_state.section);
    // A new body starts at the top, so a stored 0 needs no restoring.
    if (position > 0)
        core::Scheduler::instance().post([this, position] {
            // The flag keeps the value handler quiet during the restore. If 400 is stored and the
            // new list scrolls only to 250, the bar stops at 250 while 400 stays stored for a
            // longer list.
            m_rebuilding = true;
            m_scroll->verticalScrollBar()->setValue(position);
            m_rebuilding = false;
        }, this);
}
