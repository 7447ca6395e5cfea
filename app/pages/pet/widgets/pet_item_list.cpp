#include "pages/pet/widgets/pet_item_list.h"

#include "pages/pet/logics/pet_purchase_logic.h"
#include "pages/pet/widgets/pet_kit_controls.h"
#include "pages/pet/widgets/pet_panel_text.h"
#include "pages/pet/widgets/pet_scene_kit.h"
#include "utils/text_scale.h"
#include "widget/svg_asset_widget.h"

#include <QGridLayout>
#include <QHash>
#include <QLabel>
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

QString petItemNumber(double n)
{
    const double r = std::round(n * 10.0) / 10.0;
    if (r == std::floor(r)) return QString::number(qint64(r));
    return QString::number(r, 'f', 1);
}

QHash<QString, QPixmap> &petItemPictures()
{
    static QHash<QString, QPixmap> cache;
    return cache;
}

} // namespace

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

QString petActualEffect(qint64 effectValue, double current)
{
    const double room = std::clamp(100.0 - current, 0.0, 100.0);
    const double n = std::clamp(double(effectValue), 0.0, room);
    return QStringLiteral("本次 +") + petItemNumber(n);
}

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
    const QString key = m_path + QLatin1Char('@') + QString::number(m_size) + QLatin1Char('x') + QString::number(ratio);
    auto it = petItemPictures().find(key);
    if (it == petItemPictures().end())
        it = petItemPictures().insert(key, SvgAssetWidget::render(m_path, m_size, QColor(), ratio));
    QPainter p(this);
    if (it->isNull()) return;
    const QSizeF drawn = QSizeF(it->size()) / it->devicePixelRatio();
    p.drawPixmap(QPointF((width() - drawn.width()) / 2, (height() - drawn.height()) / 2), *it);
}

// ---- list ----

PetItemList::CardState PetItemList::cardState(const Params &params, const PetItemEntity &item)
{
    CardState s;
    const double value = petItemValue(item.itemType, params.pet);
    s.full = !params.shop && value >= 99.5;
    if (params.shop) {
        s.enabled = params.enabled && item.stock != 0 && params.gold >= item.priceGold;
        s.button = item.stock == 0                   ? QStringLiteral("卖完啦")
                   : params.gold < item.priceGold ? QStringLiteral("积分不足")
                                                      : QStringLiteral("买一份");
        s.priceLine = QString::number(item.priceGold) + QStringLiteral(" 积分");
        if (item.stock >= 0) s.countNote = QStringLiteral(" · 剩 ") + QString::number(item.stock) + QStringLiteral(" 份");
    } else {
        s.enabled = params.enabled && !s.full;
        s.button = s.full ? QStringLiteral("已恢复满") : QStringLiteral("给奎洛用");
        const double room = std::clamp(100.0 - value, 0.0, 100.0);
        if (!s.full && double(item.effectValue) > room) s.actualEffect = petActualEffect(item.effectValue, value);
    }
    return s;
}

int PetItemList::columnsFor(int width)
{
    return width < kTwoColumnWidth || TextScale::scaled(14) > 20 ? 1 : 2;
}

PetItemList::PetItemList(Params params, QWidget *parent) : QWidget(parent), m_params(std::move(params))
{
    const PetScenePalette palette = PetScenePalette::current();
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
    place(columnsFor(width() > 0 ? width() : kTwoColumnWidth * 2));
}

QWidget *PetItemList::buildCard(const PetItemEntity &item)
{
    const PetScenePalette palette = PetScenePalette::current();
    const CardState s = cardState(m_params, item);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    auto *picture = new QWidget;
    picture->setFixedHeight(64);
    auto *icon = new PetItemIcon(item.itemType, item.name, 64, picture);
    auto *pictureRow = new QHBoxLayout(picture);
    pictureRow->setContentsMargins(0, 0, 0, 0);
    pictureRow->addStretch(1);
    pictureRow->addWidget(icon);
    pictureRow->addStretch(1);
    QLabel *count = nullptr;
    if (!m_params.shop) {
        count = petpanel::label(QStringLiteral("×") + QString::number(item.quantity), 12, palette.mutedInk(),
                                QFont::DemiBold, false);
        count->setParent(picture);
        count->adjustSize();
    }
    column->addWidget(picture);

    QLabel *name = petpanel::label(item.name, 14, palette.ink(), QFont::DemiBold);
    name->setAlignment(Qt::AlignCenter);
    column->addWidget(name);
    QLabel *effect = petpanel::label(petEffectText(item.itemType, item.effectValue), 12, palette.mutedInk());
    effect->setAlignment(Qt::AlignCenter);
    column->addWidget(effect);
    if (!s.actualEffect.isEmpty()) {
        QLabel *actual = petpanel::label(s.actualEffect, 12, palette.accent());
        actual->setAlignment(Qt::AlignCenter);
        column->addWidget(actual);
    }
    if (m_params.shop) {
        auto *price = new QLabel;
        price->setTextFormat(Qt::RichText);
        // Only our own numbers go into this line.
        price->setText(QStringLiteral("<span style=\"font-weight:600\">%1</span><span style=\"font-size:%2px\">%3</span>")
                           .arg(s.priceLine.toHtmlEscaped())
                           .arg(petpanel::px(11))
                           .arg(s.countNote.toHtmlEscaped()));
        price->setFont(petpanel::font(13));
        petpanel::setColour(price, palette.ink());
        price->setAlignment(Qt::AlignCenter);
        column->addWidget(price);
    }
    std::function<void()> tap;
    if (s.enabled && m_params.onPressed) {
        const std::function<void(const PetItemEntity &)> pressed = m_params.onPressed;
        tap = [pressed, item] { pressed(item); };
    }
    auto *button = new PetGameButton(s.button, tap, false);
    m_buttons << button;
    column->addSpacing(4);
    column->addWidget(button);
    auto *card = new PetPaper(content, QMargins(12, 12, 12, 12), 16, true);
    // The count sits at the picture's top right corner, wherever the card's width puts it.
    if (count) {
        class Corner : public QObject {
        public:
            Corner(QLabel *badge, QWidget *picture) : QObject(picture), m_badge(badge) {}
            bool eventFilter(QObject *watched, QEvent *event) override
            {
                if (event->type() == QEvent::Resize) {
                    auto *w = static_cast<QWidget *>(watched);
                    m_badge->move(std::max(0, w->width() / 2 + 32 - m_badge->width() / 2), 0);
                    m_badge->raise();
                }
                return false;
            }

        private:
            QLabel *m_badge;
        };
        picture->installEventFilter(new Corner(count, picture));
    }
    return card;
}

void PetItemList::place(int columns)
{
    if (!m_grid || columns == m_columns) return;
    m_columns = columns;
    for (QWidget *card : m_cards) m_grid->removeWidget(card);
    for (int i = 0; i < m_cards.size(); ++i) m_grid->addWidget(m_cards[i], i / columns, i % columns, Qt::AlignTop);
    for (int c = 0; c < 2; ++c) m_grid->setColumnStretch(c, c < columns ? 1 : 0);
}

int PetItemList::heightForWidth(int width) const
{
    if (!layout()) return 0;
    return layout()->totalHeightForWidth(width);
}

void PetItemList::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place(columnsFor(width()));
}
