/*
 * Lays out items as cards in one or two columns, either for buying in the shop or for using from
 * the backpack. cardState() turns an item, the pet's values and the gold into texts and an enabled
 * flag; the list builds its cards from that once, in the constructor, and later only moves them
 * between columns. A card paints its own picture and texts and has a single child, the button, so
 * the heights added up in buttonTop() must match what paintEvent() draws. Column choice goes
 * through columnsFor() for both placing and measuring, which keeps the reported height in line
 * with the grid.
 */
#include "pages/pet/widgets/pet_item_list.h"

#include "pages/pet/logics/pet_purchase_logic.h"
#include "pages/pet/widgets/pet_kit_controls.h"
#include "pages/pet/widgets/pet_panel_text.h"
#include "pages/pet/widgets/pet_scene_kit.h"
#include "utils/text_scale.h"
#include "widget/svg_asset_widget.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QHash>
#include <QLabel>
#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

struct PetItemArtRow {
    const char *type;
    const char *name;
    const char *picture;
};

// Looked up by type and exact name together. An item whose name is not listed is still shown, with
// the default picture of its type.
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

// Rounds to one decimal and drops a zero decimal: 3.04 gives "3", 12.34 gives "12.3".
QString petItemNumber(double n)
{
    const double r = std::round(n * 10.0) / 10.0;
    if (r == std::floor(r)) return QString::number(qint64(r));
    return QString::number(r, 'f', 1);
}

// One cache for the icons and the cards, kept for the life of the process. Being local to the
// function, it is created on first use, which here is during painting, when the application object
// that pixmaps need already exists.
QHash<QString, QPixmap> &petItemPictures()
{
    static QHash<QString, QPixmap> cache;
    return cache;
}

} // namespace

// Spaces around the name are ignored, but the type must match exactly. An unknown type ends at the
// food picture, so the result is not empty.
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

// The gain that still fits below 100. Effect 30 at 85.5 leaves room for 14.5 and gives "本次 +14.5";
// a current value above 100 or a negative effect gives "本次 +0".
QString petActualEffect(qint64 effectValue, double current)
{
    const double room = std::clamp(100.0 - current, 0.0, 100.0);
    const double n = std::clamp(double(effectValue), 0.0, room);
    return QStringLiteral("本次 +") + petItemNumber(n);
}

// The pet value that an item type raises; a type other than food or toy is read as care and maps
// to health.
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
    const qreal ratio = devicePixelRatioF();
    // Path, size and pixel ratio are all in the key, so moving to a screen with another ratio
    // renders a new picture instead of stretching the old one.
    const QString key = m_path + QLatin1Char('@') + QString::number(m_size) + QLatin1Char('x') + QString::number(ratio);
    auto it = petItemPictures().find(key);
    // The result is stored even when it is null, so a picture that cannot be rendered is not tried
    // again at each repaint.
    if (it == petItemPictures().end())
        it = petItemPictures().insert(key, SvgAssetWidget::render(m_path, m_size, QColor(), ratio));
    QPainter p(this);
    if (it->isNull()) return;
    // Pixmap sizes are in device pixels: 128 at ratio 2 is 64 in widget units, which is what
    // centring needs.
    const QSizeF drawn = QSizeF(it->size()) / it->devicePixelRatio();
    p.drawPixmap(QPointF((width() - drawn.width()) / 2, (height() - drawn.height()) / 2), *it);
}

// ---- list ----

PetItemList::CardState PetItemList::cardState(const Params &params, const PetItemEntity &item)
{
    CardState s;
    const double value = petItemValue(item.itemType, params.pet);
    // Fullness matters for the backpack only; from 99.5 up the value counts as full. The shop
    // still sells an item to a pet that does not need it.
    s.full = !params.shop && value >= 99.5;
    if (params.shop) {
        // Stock 0 is sold out. A negative stock does not block buying and shows no remaining count
        // below. When an item is both sold out and too expensive, the label says sold out.
        s.enabled = params.enabled && item.stock != 0 && params.gold >= item.priceGold;
        s.button = item.stock == 0                   ? QStringLiteral("卖完啦")
                   : params.gold < item.priceGold ? QStringLiteral("积分不足")
                                                      : QStringLiteral("买一份");
        s.priceLine = QString::number(item.priceGold) + QStringLiteral(" 积分");
        if (item.stock >= 0) s.countNote = QStringLiteral(" · 剩 ") + QString::number(item.stock) + QStringLiteral(" 份");
    } else {
        // params.enabled switches the button off without changing its label, so a disabled button
        // can still read as the normal action.
        s.enabled = params.enabled && !s.full;
        s.button = s.full ? QStringLiteral("已恢复满") : QStringLiteral("给奎洛用");
        const double room = std::clamp(100.0 - value, 0.0, 100.0);
        // Shown only when part of the effect would be lost. At value 90 an effect of 20 has room
        // for 10 and adds "本次 +10"; an effect of exactly 10 adds nothing.
        if (!s.full && double(item.effectValue) > room) s.actualEffect = petActualEffect(item.effectValue, value);
    }
    return s;
}

int PetItemList::columnsFor(int width)
{
    // Large text forces one column even on a wide panel: if 14-px text scales to 21 the cards
    // stack, while at exactly 20 the width alone decides.
    return width < kTwoColumnWidth || TextScale::scaled(14) > 20 ? 1 : 2;
}

PetItemList::PetItemList(Params params, QWidget *parent) : QWidget(parent), m_params(std::move(params))
{
    const PetScenePalette palette = PetScenePalette::current();
    // An empty list shows a picture and a text and returns without a grid. place() and
    // heightForWidth() both test m_grid for this case.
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
    m_grid = new QGridLayout(this);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setSpacing(kGap);
    for (const PetItemEntity &item : m_params.items) m_cards << buildCard(item);
    // A first arrangement that may be wrong; the next resize event places the cards by the real
    // width. A width of 0 is treated as wide.
    place(columnsFor(width() > 0 ? width() : kTwoColumnWidth * 2));
}

QWidget *PetItemList::buildCard(const PetItemEntity &item)
{
    const CardState s = cardState(m_params, item);
    std::function<void()> tap;
    // A disabled card gets an empty tap. The handler copies the callback and the item, so it does
    // not depend on m_params.
    if (s.enabled && m_params.onPressed) {
        const std::function<void(const PetItemEntity &)> pressed = m_params.onPressed;
        tap = [pressed, item] { pressed(item); };
    }
    auto *card = new PetItemCard(item, s, m_params.shop, tap);
    m_buttons << card->button();
    return card;
}

// ---- card ----

namespace {

constexpr int kPetCardPadding = 12;
constexpr int kPetCardPicture = 64;

} // namespace

PetItemCard::PetItemCard(const PetItemEntity &item, const PetItemList::CardState &state, bool shop,
                         std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), m_item(item), m_state(state), m_shop(shop),
      m_path(PetItemArt::path(item.itemType, item.name))
{
    m_button = new PetGameButton(state.button, std::move(onTap), false, this);
    // Fixed height makes the layout use sizeHint() as it is, so a card is neither stretched nor
    // squeezed.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(item.name);
    setAccessibleDescription(petEffectText(item.itemType, item.effectValue));
}

// The texts in the order they are painted. A line added here also belongs in buttonTop() and
// paintEvent().
QStringList PetItemCard::lines() const
{
    QStringList out{m_item.name, petEffectText(m_item.itemType, m_item.effectValue)};
    if (!m_state.actualEffect.isEmpty()) out << m_state.actualEffect;
    if (m_shop) out << m_state.priceLine + m_state.countNote;
    return out;
}

// 12 + 64 + 4 = 80: the first text line starts below the picture.
int PetItemCard::textTop() const
{
    return kPetCardPadding + kPetCardPicture + 4;
}

// Walks down the same lines, fonts and 4-px gaps as paintEvent(), or the button would cover a
// text. With font heights 20, 17 and 18, a shop card without the gain line gets 80 + 24 + 21 + 22
// + 4 = 151. The sum is cached; -1 means not measured yet.
int PetItemCard::buttonTop() const
{
    if (m_buttonTop >= 0) return m_buttonTop;
    int y = textTop();
    y += QFontMetrics(petpanel::font(14, QFont::DemiBold)).height() + 4;
    const QFontMetrics small(petpanel::font(12));
    y += small.height() + 4;
    if (!m_state.actualEffect.isEmpty()) y += small.height() + 4;
    if (m_shop) y += QFontMetrics(petpanel::font(13, QFont::DemiBold)).height() + 4;
    m_buttonTop = y + 4;
    return m_buttonTop;
}

// The height does not depend on the width, because texts are cut rather than wrapped.
// heightForWidth() of the list relies on that.
QSize PetItemCard::sizeHint() const
{
    if (m_height < 0) m_height = buttonTop() + m_button->sizeHint().height() + kPetCardPadding;
    return {160, m_height};
}

void PetItemCard::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Both cached measures come from fonts, so they are dropped here, and updateGeometry() makes
    // the layout ask for the new height.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        m_buttonTop = -1;
        m_height = -1;
        updateGeometry();
    }
}

QSize PetItemCard::minimumSizeHint() const
{
    return {120, sizeHint().height()};
}

// The card has no layout; the button is placed by hand, full width inside the padding.
void PetItemCard::resizeEvent(QResizeEvent *)
{
    m_button->setGeometry(kPetCardPadding, buttonTop(), width() - 2 * kPetCardPadding, m_button->sizeHint().height());
}

void PetItemCard::paintEvent(QPaintEvent *)
{
    const PetScenePalette palette = PetScenePalette::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor border = palette.line();
    border.setAlphaF(0.6);
    p.setPen(QPen(border, 1));
    p.setBrush(palette.paper());
    // The half-pixel inset centres the 1-px pen on whole pixels, which keeps the antialiased
    // border sharp and inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);

    // The picture, drawn once per path, size and pixel ratio.
    const qreal ratio = devicePixelRatioF();
    // Same key form as in PetItemIcon, so an icon of 64 px shares the entry.
    const QString key = m_path + QLatin1Char('@') + QString::number(kPetCardPicture) + QLatin1Char('x')
                        + QString::number(ratio);
    auto it = petItemPictures().find(key);
    if (it == petItemPictures().end())
        it = petItemPictures().insert(key, SvgAssetWidget::render(m_path, kPetCardPicture, QColor(), ratio));
    const QRect picture((width() - kPetCardPicture) / 2, kPetCardPadding, kPetCardPicture, kPetCardPicture);
    if (!it->isNull()) {
        const QSizeF drawn = QSizeF(it->size()) / it->devicePixelRatio();
        // QRect::center() rounds down for an even size: from x 48 to 111 it gives 79, and the
        // added 1 makes it 80, the true middle.
        p.drawPixmap(QPointF(picture.center().x() + 1 - drawn.width() / 2, picture.center().y() + 1 - drawn.height() / 2), *it);
    }
    const int inner = width() - 2 * kPetCardPadding;
    if (!m_shop) {
        const QFont countFont = petpanel::font(12, QFont::DemiBold);
        const QString count = QStringLiteral("×") + QString::number(m_item.quantity);
        p.setFont(countFont);
        p.setPen(palette.mutedInk());
        const int w = QFontMetrics(countFont).horizontalAdvance(count);
        // The count is centred on the picture's right edge and belongs to the backpack; the shop
        // shows its stock beside the price.
        p.drawText(QRect(picture.right() + 1 - w / 2, picture.top(), w + 2, QFontMetrics(countFont).height()),
                   Qt::AlignLeft | Qt::AlignTop, count);
    }
    int y = textTop();
    // Draws one centred line, cut to the inner width, and moves y on by the font height plus 4,
    // the same step that buttonTop() counts.
    auto line = [&](const QString &text, const QFont &font, const QColor &colour) {
        const QFontMetrics fm(font);
        p.setFont(font);
        p.setPen(colour);
        p.drawText(QRect(kPetCardPadding, y, inner, fm.height()), Qt::AlignHCenter | Qt::AlignVCenter,
                   fm.elidedText(text, Qt::ElideRight, inner));
        y += fm.height() + 4;
    };
    line(m_item.name, petpanel::font(14, QFont::DemiBold), palette.ink());
    line(petEffectText(m_item.itemType, m_item.effectValue), petpanel::font(12), palette.mutedInk());
    if (!m_state.actualEffect.isEmpty()) line(m_state.actualEffect, petpanel::font(12), palette.accent());
    if (m_shop) {
        // The price, then the stock in smaller regular type, centred together.
        const QFont priceFont = petpanel::font(13, QFont::DemiBold);
        const QFont noteFont = petpanel::font(11);
        const QFontMetrics pm(priceFont);
        const QFontMetrics nm(noteFont);
        const int pw = pm.horizontalAdvance(m_state.priceLine);
        const int nw = nm.horizontalAdvance(m_state.countNote);
        // With inner width 136, a 50-px price and a 40-px note, x is 12 + 23 = 35. If the two are
        // wider than the card, the start stays at the padding.
        int x = kPetCardPadding + std::max(0, (inner - pw - nw) / 2);
        p.setPen(palette.ink());
        p.setFont(priceFont);
        p.drawText(QRect(x, y, pw + 1, pm.height()), Qt::AlignLeft | Qt::AlignVCenter, m_state.priceLine);
        p.setFont(noteFont);
        p.drawText(QRect(x + pw, y, nw + 1, pm.height()), Qt::AlignLeft | Qt::AlignVCenter, m_state.countNote);
    }
}

// Does nothing when the column count is unchanged, so ordinary resizes do not rebuild the grid.
// removeWidget() only takes a card out of the layout; the card itself lives on.
void PetItemList::place(int columns)
{
    if (!m_grid || columns == m_columns) return;
    m_columns = columns;
    for (QWidget *card : m_cards) m_grid->removeWidget(card);
    // Filled row by row: with two columns, card 3 goes to row 1, column 1.
    for (int i = 0; i < m_cards.size(); ++i) m_grid->addWidget(m_cards[i], i / columns, i % columns, Qt::AlignTop);
    // A grid keeps the stretch of a column that has become empty, so the second is set to 0 in
    // one-column mode; otherwise it would still claim half the width.
    for (int c = 0; c < 2; ++c) m_grid->setColumnStretch(c, c < columns ? 1 : 0);
}

// Uses the columns for the width asked about, not m_columns, since a layout may ask before it
// resizes the list.
int PetItemList::heightForWidth(int width) const
{
    if (!layout()) return 0;
    if (!m_grid) return layout()->totalSizeHint().height();
    // Cards are as tall as their own texts, whatever their width: rows by the columns
    // this width gets.
    const int columns = columnsFor(width);
    // Each row is as tall as its tallest card. Heights 200, 220 and 210 in two columns give 220 +
    // 210 plus one gap.
    int height = 0;
    for (int row = 0; row * columns < m_cards.size(); ++row) {
        int tallest = 0;
        for (int c = 0; c < columns && row * columns + c < m_cards.size(); ++c)
            tallest = std::max(tallest, m_cards[row * columns + c]->sizeHint().height());
        height += (row > 0 ? kGap : 0) + tallest;
    }
    return height;
}

void PetItemList::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place(columnsFor(width()));
}
