/*
 * Shows shop or backpack items as cards that the list paints itself; the buttons are the only
 * child controls, and the list paints their look as well. The constructor turns each item into a
 * card with its state and a button at the same index, and the two lists must stay parallel.
 * measure() takes the font heights, place() uses them to set card and button rectangles, and
 * painting reads those rectangles, so they have to run in that order. An empty list has no cards
 * and uses an ordinary layout instead. Pictures, papers and button boxes come from caches shared
 * by the whole process.
 */
#include "pages/pet/panels/pet_item_list.h"

#include "pages/pet/panels/pet_purchase_logic.h"
#include "pages/pet/kit/pet_kit_controls.h"
#include "pages/pet/kit/pet_panel_text.h"
#include "pages/pet/kit/pet_scene_kit.h"
#include "utils/text_scale.h"
#include "utils/theme_util.h"
#include "widget/svg_asset_widget.h"

#include <QFontMetrics>
#include <QHash>
#include <QLabel>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Plain C strings. `name` is read as UTF-8 and the other two as Latin-1, so `type` and `picture`
// have to stay ASCII.
struct PetItemArtRow {
    const char *type;
    const char *name;
    const char *picture;
};

// Looked up by type and name together. An item without a row here still gets a picture, the
// default of its type.
const PetItemArtRow kPetItemArt[] = {
    {"pet_food", "墨香小饼", "food-biscuit"},   {"pet_food", "细碎米饼", "food-rice"},
    {"pet_food", "竹叶饭团", "food-bamboo"},    {"pet_food", "松软燕麦", "food-oat"},
    {"pet_food", "花香酥", "food-flower"},      {"pet_food", "茶香团子", "food-tea"},
    {"pet_food", "月牙饼", "food-moon"},        {"pet_food", "芝麻烧饼", "food-sesame"},
    {"pet_food", "栗香饭盒", "food-chestnut"},  {"pet_food", "南瓜软糕", "food-pumpkin"},
    {"pet_food", "团圆点心盒", "food-reunion"}, {"pet_food", "小院分享餐", "food-feast"},
    {"pet_toy", "布布球", "toy-ball"},          {"pet_toy", "折纸风车", "toy-pinwheel"},
    {"pet_toy", "叶片小舟", "toy-boat"},        {"pet_toy", "软绳结", "toy-knot"},
    {"pet_toy", "竹节滚筒", "toy-bamboo"},      {"pet_toy", "雨声小鼓", "toy-drum"},
    {"pet_toy", "纸星转盘", "toy-star"},        {"pet_toy", "灯影转轮", "toy-lantern"},
    {"pet_medicine", "安心药水", "care-bottle"}, {"pet_medicine", "安心小药滴", "care-drop"},
    {"pet_medicine", "草本调养包", "care-herb"}, {"pet_medicine", "暖心护理盒", "care-box"},
};

// Rounds to one decimal and drops it when it is zero: 12.34 gives "12.3", while 12.96 rounds to
// 13.0 and gives "13".
QString petItemNumber(double n)
{
    const double r = std::round(n * 10.0) / 10.0;
    if (r == std::floor(r)) return QString::number(qint64(r));
    return QString::number(r, 'f', 1);
}

// An item's picture at `size` and pixel ratio, drawn once for the process.
const QPixmap &petItemPicture(const QString &path, int size, qreal ratio)
{
    // The returned reference points into this hash, and a later insert may move its entries, so
    // use the picture before asking for another one. Nothing is removed from the hash.
    static QHash<QString, QPixmap> cache;
    // The pixel ratio is part of the key, so a window moved to a denser screen gets a newly
    // rendered picture instead of a stretched one.
    const QString key = path + QLatin1Char('@') + QString::number(size) + QLatin1Char('x') + QString::number(ratio);
    auto it = cache.find(key);
    if (it == cache.end()) it = cache.insert(key, SvgAssetWidget::render(path, size, QColor(), ratio));
    return *it;
}

} // namespace

// The name must match exactly after trimming. Otherwise the type decides: toys fall back to the
// ball, medicine to the bottle and every other type, known or not, to the biscuit.
QString PetItemArt::picture(const QString &itemType, const QString &name)
{
    const QString trimmed = name.trimmed();
    for (const PetItemArtRow &row : kPetItemArt)
        if (itemType == QLatin1String(row.type) && trimmed == QString::fromUtf8(row.name))
            return QString::fromLatin1(row.picture);
    if (itemType == QLatin1String("pet_toy")) return QStringLiteral("toy-ball");
    if (itemType == QLatin1String("pet_medicine")) return QStringLiteral("care-bottle");
    return QStringLiteral("food-biscuit");
}

QString PetItemArt::path(const QString &itemType, const QString &name)
{
    return QStringLiteral("assets/pet/courtyard/items/") + picture(itemType, name) + QStringLiteral(".svg");
}

// Limits the effect to what still fits below 100: 30 at a value of 85 gives "本次 +15". The room is
// clamped first so that it cannot be negative, because the second clamp needs its lower bound not
// to exceed the upper one. A negative effect gives 0.
QString petActualEffect(qint64 effectValue, double current)
{
    const double room = std::clamp(100.0 - current, 0.0, 100.0);
    const double n = std::clamp(double(effectValue), 0.0, room);
    return QStringLiteral("本次 +") + petItemNumber(n);
}

// Picks the value an item raises. Medicine has no test of its own: whatever is neither food nor a
// toy reads the health.
double petItemValue(const QString &itemType, const PetStateEntity &pet)
{
    if (itemType == QLatin1String("pet_food")) return pet.satiety;
    if (itemType == QLatin1String("pet_toy")) return pet.mood;
    return pet.health;
}

// ---- icon ----

PetItemIcon::PetItemIcon(const QString &itemType, const QString &name, int size, QWidget *parent)
    : QWidget(parent), m_path(PetItemArt::path(itemType, name)), m_size(size)
{
    setFixedSize(size, size);
    setAccessibleName(QString());
    setFocusPolicy(Qt::NoFocus);
}

void PetItemIcon::paintEvent(QPaintEvent *)
{
    const QPixmap &picture = petItemPicture(m_path, m_size, devicePixelRatioF());
    QPainter p(this);
    if (picture.isNull()) return;
    // Dividing by the pixmap's pixel ratio turns device pixels into logical ones: 128 pixels at
    // ratio 2 are drawn 64 wide. The centring needs the logical size.
    const QSizeF drawn = QSizeF(picture.size()) / picture.devicePixelRatio();
    p.drawPixmap(QPointF((width() - drawn.width()) / 2, (height() - drawn.height()) / 2), picture);
}

// ---- list ----

PetItemList::CardState PetItemList::cardState(const Params &params, const PetItemEntity &item)
{
    CardState s;
    const double value = petItemValue(item.itemType, params.pet);
    // Counts as full from 99.5, where a value rounded to a whole number already reads 100. The
    // shop ignores this, so items can be bought while the pet is full.
    s.full = !params.shop && value >= 99.5;
    if (params.shop) {
        // Only a stock of exactly 0 is sold out. A negative stock can be bought and gets no
        // remaining count below.
        s.enabled = params.enabled && item.stock != 0 && params.gold >= item.priceGold;
        // Sold out goes before too few points. When params.enabled is false the button is disabled
        // but its text still comes from stock and points.
        s.button = item.stock == 0                   ? QStringLiteral("卖完啦")
                   : params.gold < item.priceGold ? QStringLiteral("积分不足")
                                                      : QStringLiteral("买一份");
        s.priceLine = QString::number(item.priceGold) + QStringLiteral(" 积分");
        if (item.stock >= 0) s.countNote = QStringLiteral(" · 剩 ") + QString::number(item.stock) + QStringLiteral(" 份");
    } else {
        s.enabled = params.enabled && !s.full;
        s.button = s.full ? QStringLiteral("已恢复满") : QStringLiteral("给奎洛用");
        const double room = std::clamp(100.0 - value, 0.0, 100.0);
        // The extra line appears only when part of the effect would be lost: at a value of 90 an
        // effect of 30 shows "本次 +10", an effect of 5 shows nothing more.
        if (!s.full && double(item.effectValue) > room) s.actualEffect = petActualEffect(item.effectValue, value);
    }
    return s;
}

// Large text forces one column at any width, as two narrow cards would cut off most names.
int PetItemList::columnsFor(int width)
{
    return width < kTwoColumnWidth || TextScale::scaled(14) > 20 ? 1 : 2;
}

// ---- the drawn controls ----

PetTileControl::PetTileControl(const QString &label, std::function<void()> onTap, QWidget *parent)
    : PetTapTarget(parent)
{
    m_onTap = std::move(onTap);
    // The role first: assistive technology may ask about the control as soon as its
    // enabled state is set.
    AccessibleInfo::setRole(this, QAccessible::Button);
    AccessibleInfo::setLabel(this, label);
    applyTapState();
}

// The list paints this button, so after the enabled state changes it is the parent that has to
// repaint the area.
void PetTileControl::setOnTap(std::function<void()> onTap)
{
    m_onTap = std::move(onTap);
    applyTapState();
    if (parentWidget()) parentWidget()->update(geometry());
}

// Keeps the enabled state, the focus policy and the cursor in step. A control that cannot be
// tapped leaves the Tab order and takes its parent's cursor again.
void PetTileControl::applyTapState()
{
    const bool enabled = enabledForTap();
    setEnabled(enabled);
    setFocusPolicy(enabled ? Qt::TabFocus : Qt::NoFocus);
    if (enabled) setCursor(Qt::PointingHandCursor);
    else unsetCursor();
}

// Draws the ring outside the box. The 2 px pen is centred 2 px out, so it covers 1 to 3 px beyond
// the edge, and the radius grows by the same 2 to keep the corners parallel.
void PetTileControl::paintFocus(QPainter &painter, const QRectF &box, double radius)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(PetScenePalette::current().accent(), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box.adjusted(-2, -2, 2, 2), radius + 2, radius + 2);
    painter.restore();
}

// The ring lies outside this control's own rectangle and is painted by the parent, so the parent
// repaints an area 4 px larger on each side, enough for the 3 px the ring reaches.
void PetTileControl::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    if (parentWidget()) parentWidget()->update(geometry().adjusted(-4, -4, 4, 4));
}

// Needs the same margin as gaining focus, or parts of the old ring would stay on the card.
void PetTileControl::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    if (parentWidget()) parentWidget()->update(geometry().adjusted(-4, -4, 4, 4));
}

namespace {

QFont petGameButtonFont()
{
    return ThemeUtil::uiFont(13, QFont::DemiBold);
}

void petPaintGameButtonBox(QPainter &p, const QRectF &box, const QString &label)
{
    const PetScenePalette palette = PetScenePalette::current();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(palette.line(), 1.2));
    p.setBrush(palette.paper());
    // Half the 1.2 pen width, so the whole outline falls inside the box and is not cut at the edge
    // of the cached piece.
    p.drawRoundedRect(box.adjusted(0.6, 0.6, -0.6, -0.6), 10, 10);
    p.setFont(petGameButtonFont());
    p.setPen(palette.ink());
    p.drawText(box.adjusted(14, 8, -14, -8), Qt::AlignCenter | Qt::TextWordWrap, label);
}

// A drawn piece kept for the whole process by its key: cards and buttons of one size and
// text look alike, so a list draws each once and copies it. Emptied when it grows past a
// few screens' worth of sizes (a window being resized).
QPixmap petDrawnPiece(const QString &key, QSize size, qreal ratio, const std::function<void(QPainter &)> &draw)
{
    static QHash<QString, QPixmap> cache;
    // The caller's key names what is drawn; size, pixel ratio and the dark setting are added here,
    // so one label at two sizes makes two entries.
    const QString full = key + QStringLiteral("|%1x%2@%3|%4")
                                   .arg(size.width())
                                   .arg(size.height())
                                   .arg(ratio)
                                   .arg(PetScenePalette::current().dark ? 1 : 0);
    if (const auto it = cache.constFind(full); it != cache.cend()) return *it;
    // Clears everything rather than the oldest entries. Pieces already returned are unaffected,
    // since they are handed out by value.
    if (cache.size() > 256) cache.clear();
    // The image is in device pixels: 100 by 36 at ratio 1.5 becomes 150 by 54. With the ratio set
    // on it, `draw` can work in logical units.
    QImage image((QSizeF(size) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    // A new QImage holds undefined pixels, so it must be cleared before painting on it.
    image.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the image is moved into a pixmap; a painter must
        // not be active on it then.
        QPainter p(&image);
        draw(p);
    }
    const QPixmap piece = QPixmap::fromImage(std::move(image));
    cache.insert(full, piece);
    return piece;
}

} // namespace

void petPaintGameButton(QPainter &painter, const QRect &box, const QString &label, bool enabled)
{
    // An empty box would ask for an image without pixels, which cannot be painted on.
    if (box.isEmpty()) return;
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QPixmap piece = petDrawnPiece(QStringLiteral("button|") + label, box.size(), ratio, [&](QPainter &p) {
        petPaintGameButtonBox(p, QRectF(QPointF(0, 0), QSizeF(box.size())), label);
    });
    // Disabled, faded as a whole (box and label together), as the button's opacity effect fades it.
    painter.save();
    // Multiplied with the painter's present opacity, so a fade set by the caller still applies.
    // Fading happens at drawing time, which lets enabled and disabled buttons share one cached
    // piece.
    if (!enabled) painter.setOpacity(painter.opacity() * 0.48);
    painter.drawPixmap(box.topLeft(), piece);
    painter.restore();
}

// Draws a card's background from the cache. With an inset of 0.5 the 1 px border runs along pixel
// centres at ratio 1 and stays sharp.
void petPaintFlatPaper(QPainter &painter, const QRect &card, double radius, double inset)
{
    if (card.isEmpty()) return;
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QPixmap piece = petDrawnPiece(QStringLiteral("paper|%1|%2").arg(radius).arg(inset), card.size(), ratio,
                                        [&](QPainter &p) {
                                            const PetScenePalette palette = PetScenePalette::current();
                                            p.setRenderHint(QPainter::Antialiasing);
                                            QColor border = palette.line();
                                            border.setAlphaF(0.6);
                                            p.setPen(QPen(border, 1));
                                            p.setBrush(palette.paper());
                                            p.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(card.size()))
                                                                  .adjusted(inset, inset, -inset, -inset),
                                                              radius, radius);
                                        });
    painter.drawPixmap(card.topLeft(), piece);
}

// Room for one line of text with 8 px above and below, as petPaintGameButtonBox() insets it, but
// at least 36: a 24 px font gives 40, an 18 px font gives 36.
int petGameButtonHeight()
{
    return std::max(36, QFontMetrics(petGameButtonFont()).height() + 16);
}

// ---- list ----

PetItemList::PetItemList(Params params, QWidget *parent) : QWidget(parent), m_params(std::move(params))
{
    const PetScenePalette palette = PetScenePalette::current();
    // With no items the constructor ends here, before any card is made. The other methods test
    // m_cards for this and leave the sizing to the layout set up here.
    if (m_params.items.isEmpty()) {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 24, 0, 24);
        column->setSpacing(12);
        column->addWidget(new PetIllustratedIcon(m_params.shop ? QStringLiteral("shop") : QStringLiteral("backpack"), 72),
                          0, Qt::AlignHCenter);
        QLabel *empty = petpanel::label(m_params.emptyText, 16, palette.ink(), QFont::DemiBold);
        empty->setAlignment(Qt::AlignCenter);
        column->addWidget(empty);
        return;
    }
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag a parent layout would not ask heightForWidth(), and the list could not
    // grow when it drops to one column.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    measure();
    m_cards.reserve(m_params.items.size());
    m_buttons.reserve(m_params.items.size());
    for (const PetItemEntity &item : m_params.items) {
        Card card{item, cardState(m_params, item), petEffectText(item.itemType, item.effectValue), {}};
        std::function<void()> tap;
        // The callback stays empty for a disabled card or when no handler is given. The handler
        // and the item are copied into it, so it refers to neither the loop variable nor m_params.
        if (card.state.enabled && m_params.onPressed) {
            const std::function<void(const PetItemEntity &)> pressed = m_params.onPressed;
            tap = [pressed, item] { pressed(item); };
        }
        auto *button = new PetTileControl(card.state.button, std::move(tap), this);
        // Many buttons carry the same label, so the description adds which item this one belongs
        // to and what it does.
        button->setAccessibleDescription(item.name + QStringLiteral("，") + card.effect);
        m_cards << card;
        m_buttons << button;
    }
    place(width() > 0 ? width() : kTwoColumnWidth * 2);
}

namespace {

constexpr int kPetCardPadding = 12;
constexpr int kPetCardPicture = 64;
// The first text line starts at 12 + 64 + 4 = 80 px from the card's top, for painting and
// measuring alike.
constexpr int kPetCardTextTop = kPetCardPadding + kPetCardPicture + 4;

} // namespace

// These fonts must be the ones paintCard() writes with. If they differ, the text lines and the
// button no longer line up.
void PetItemList::measure()
{
    m_measures.nameHeight = QFontMetrics(petpanel::font(14, QFont::DemiBold)).height();
    m_measures.smallHeight = QFontMetrics(petpanel::font(12)).height();
    m_measures.priceHeight = QFontMetrics(petpanel::font(13, QFont::DemiBold)).height();
    m_measures.buttonHeight = petGameButtonHeight();
}

// Adds up the same lines in the same order as paintCard(). With a name height of 20 and a small
// height of 16 a backpack card gives 80 + 24 + 20 + 4 = 128; the line for the actual effect moves
// the button down by 20 more.
int PetItemList::buttonTop(const Card &card) const
{
    int y = kPetCardTextTop + m_measures.nameHeight + 4 + m_measures.smallHeight + 4;
    if (!card.state.actualEffect.isEmpty()) y += m_measures.smallHeight + 4;
    if (m_params.shop) y += m_measures.priceHeight + 4;
    return y + 4;
}

int PetItemList::cardHeight(const Card &card) const
{
    return buttonTop(card) + m_measures.buttonHeight + kPetCardPadding;
}

// Gives the card's texts from top to bottom as painted, with price and remaining stock as one
// entry. An index out of range gives an empty list.
QStringList PetItemList::lines(int index) const
{
    if (index < 0 || index >= m_cards.size()) return {};
    const Card &card = m_cards[index];
    QStringList out{card.item.name, card.effect};
    if (!card.state.actualEffect.isEmpty()) out << card.state.actualEffect;
    if (m_params.shop) out << card.state.priceLine + card.state.countNote;
    out << card.state.button;
    return out;
}

// Has to reach the same rows as place(), or the parent would reserve too little or too much
// height.
int PetItemList::heightForWidth(int width) const
{
    if (m_cards.isEmpty()) return layout() ? layout()->totalSizeHint().height() : 0;
    // Cards are as tall as their own texts, whatever their width: rows by the columns
    // this width gets, each as tall as its tallest card.
    const int columns = columnsFor(width);
    int height = 0;
    for (int row = 0; row * columns < m_cards.size(); ++row) {
        int tallest = 0;
        for (int c = 0; c < columns && row * columns + c < m_cards.size(); ++c)
            tallest = std::max(tallest, cardHeight(m_cards[row * columns + c]));
        // The gap goes between rows only: rows of 196 and 176 give 196 + kGap + 176.
        height += (row > 0 ? kGap : 0) + tallest;
    }
    return height;
}

QSize PetItemList::sizeHint() const
{
    if (m_cards.isEmpty()) return QWidget::sizeHint();
    // Uses the width last placed, so the hint follows the real column count; before that it
    // assumes a width that allows for two columns.
    const int width = m_placedWidth > 0 ? m_placedWidth : kTwoColumnWidth * 2;
    return {width, heightForWidth(width)};
}

QSize PetItemList::minimumSizeHint() const
{
    if (m_cards.isEmpty()) return QWidget::minimumSizeHint();
    return {120, 0};
}

void PetItemList::place(int width)
{
    // Skips the work when the width has not changed. changeEvent() resets m_placedWidth to get
    // past this after a font change.
    if (m_cards.isEmpty() || width == m_placedWidth) return;
    m_placedWidth = width;
    m_columns = columnsFor(width);
    // Columns share the width equally (the first takes what an odd pixel leaves).
    const int inner = std::max(0, width - kGap * (m_columns - 1));
    // With 293 px to share, the first column gets 293 - 146 = 147 and the second 146.
    const int first = m_columns == 1 ? inner : inner - inner / 2;
    int y = 0;
    for (int row = 0; row * m_columns < m_cards.size(); ++row) {
        // The row's tallest card is found first, since it decides where the next row starts. Each
        // card keeps its own height, so a shorter neighbour ends earlier.
        int tallest = 0;
        for (int c = 0; c < m_columns && row * m_columns + c < m_cards.size(); ++c)
            tallest = std::max(tallest, cardHeight(m_cards[row * m_columns + c]));
        for (int c = 0; c < m_columns && row * m_columns + c < m_cards.size(); ++c) {
            const int i = row * m_columns + c;
            Card &card = m_cards[i];
            // These two lines know just a first and a second column, which is all columnsFor()
            // returns. A third would need its own position.
            const int x = c == 0 ? 0 : first + kGap;
            const int w = c == 0 ? first : inner - first;
            card.rect = QRect(x, y, w, cardHeight(card));
            m_buttons[i]->setGeometry(x + kPetCardPadding, y + buttonTop(card), w - 2 * kPetCardPadding,
                                      m_measures.buttonHeight);
        }
        y += tallest + kGap;
    }
    update();
}

void PetItemList::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place(width());
}

// New fonts change the heights but not the width, so the lines are measured again, the placed
// width is made invalid to force placing, and the parent layout is told that the size hint
// changed.
void PetItemList::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (!m_cards.isEmpty() && (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)) {
        measure();
        m_placedWidth = -1;
        place(width() > 0 ? width() : kTwoColumnWidth * 2);
        updateGeometry();
    }
}

// Paints just the cards that touch the area to be redrawn. The focus ring stays within its card,
// as the 12 px padding is wider than the ring's reach.
void PetItemList::paintEvent(QPaintEvent *event)
{
    if (m_cards.isEmpty()) return;
    QPainter p(this);
    for (int i = 0; i < m_cards.size(); ++i)
        if (m_cards[i].rect.intersects(event->rect())) paintCard(p, m_cards[i], m_buttons[i]);
}

void PetItemList::paintCard(QPainter &p, const Card &card, const PetTileControl *button) const
{
    const PetScenePalette palette = PetScenePalette::current();
    p.save();
    // From here to restore() the coordinates are the card's own, which is what lets the text start
    // at the same offset that buttonTop() counts from.
    p.translate(card.rect.topLeft());
    const int width = card.rect.width();
    petPaintFlatPaper(p, QRect(0, 0, width, card.rect.height()), 16, 0.5);
    p.setRenderHint(QPainter::Antialiasing);

    // The picture, drawn once per path, size and pixel ratio.
    const QPixmap &art = petItemPicture(PetItemArt::path(card.item.itemType, card.item.name), kPetCardPicture,
                                        devicePixelRatioF());
    const QRect picture((width - kPetCardPicture) / 2, kPetCardPadding, kPetCardPicture, kPetCardPicture);
    if (!art.isNull()) {
        const QSizeF drawn = QSizeF(art.size()) / art.devicePixelRatio();
        // QRect::center() of an even size falls one pixel short: for 64 px it gives the left edge
        // plus 31, and the added 1 makes it the true middle at 32.
        p.drawPixmap(QPointF(picture.center().x() + 1 - drawn.width() / 2, picture.center().y() + 1 - drawn.height() / 2), art);
    }
    const int inner = width - 2 * kPetCardPadding;
    if (!m_params.shop) {
        const QFont countFont = petpanel::font(12, QFont::DemiBold);
        const QString count = QStringLiteral("×") + QString::number(card.item.quantity);
        p.setFont(countFont);
        p.setPen(palette.mutedInk());
        const int w = QFontMetrics(countFont).horizontalAdvance(count);
        // Centres the count on the picture's right edge; right() is the last pixel inside, hence
        // the 1. Half of the text therefore overlaps the picture.
        p.drawText(QRect(picture.right() + 1 - w / 2, picture.top(), w + 2, QFontMetrics(countFont).height()),
                   Qt::AlignLeft | Qt::AlignTop, count);
    }
    int y = kPetCardTextTop;
    // Writes one line, cut with an ellipsis if it is too wide, and moves y down by the font's
    // height plus 4, the same step buttonTop() adds for each line.
    auto line = [&](const QString &text, const QFont &font, const QColor &colour) {
        const QFontMetrics fm(font);
        p.setFont(font);
        p.setPen(colour);
        p.drawText(QRect(kPetCardPadding, y, inner, fm.height()), Qt::AlignHCenter | Qt::AlignVCenter,
                   fm.elidedText(text, Qt::ElideRight, inner));
        y += fm.height() + 4;
    };
    line(card.item.name, petpanel::font(14, QFont::DemiBold), palette.ink());
    line(card.effect, petpanel::font(12), palette.mutedInk());
    if (!card.state.actualEffect.isEmpty()) line(card.state.actualEffect, petpanel::font(12), palette.accent());
    if (m_params.shop) {
        // The price, then the stock in smaller regular type, centred together.
        const QFont priceFont = petpanel::font(13, QFont::DemiBold);
        const QFont noteFont = petpanel::font(11);
        const QFontMetrics pm(priceFont);
        const QFontMetrics nm(noteFont);
        const int pw = pm.horizontalAdvance(card.state.priceLine);
        const int nw = nm.horizontalAdvance(card.state.countNote);
        // Price and note are centred as one piece: 60 and 40 px in an inner width of 120 start at
        // 12 + 10 = 22. If they are too wide together they start at the padding.
        int x = kPetCardPadding + std::max(0, (inner - pw - nw) / 2);
        p.setPen(palette.ink());
        p.setFont(priceFont);
        p.drawText(QRect(x, y, pw + 1, pm.height()), Qt::AlignLeft | Qt::AlignVCenter, card.state.priceLine);
        p.setFont(noteFont);
        // Uses the price font's height, not the note's own, so the smaller text is centred on the
        // same line as the price.
        p.drawText(QRect(x + pw, y, nw + 1, pm.height()), Qt::AlignLeft | Qt::AlignVCenter, card.state.countNote);
    }
    p.restore();
    // The button, where its control is.
    const QRect box = button->geometry();
    petPaintGameButton(p, box, card.state.button, button->enabledForTap());
    if (button->hasFocus()) PetTileControl::paintFocus(p, QRectF(box), 10);
}
