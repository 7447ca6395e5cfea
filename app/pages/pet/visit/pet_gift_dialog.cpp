/*
 * Shows the panel for choosing one backpack item and a short note as a gift, and returns the
 * choice as a quote; the sending itself is left to the caller. Taps on tiles and note chips go
 * through callbacks to PetGiftChoices, which stores the item id and note code. Each change then
 * runs refresh, which pushes the stored state back into the tiles, the chips and the submit
 * button. The button holds a copy of the current quote, and tapping it writes that copy into a
 * slot shared with the waiting coroutine before the panel is dismissed.
 */
#include "pages/pet/visit/pet_gift_dialog.h"

#include "pages/pet/kit/pet_panel_text.h"
#include "pages/pet/kit/pet_scene_dialogs.h"
#include "pages/pet/panels/pet_purchase_logic.h"
#include "pages/pet/panels/pet_item_list.h"
#include "pages/pet/kit/pet_kit_controls.h"
#include "pages/pet/kit/pet_panel_frame.h"
#include "pages/pet/kit/pet_scene_kit.h"
#include "utils/text_scale.h"
#include "utils/theme_util.h"
#include "widget/plain_text_label.h"
#include "widget/svg_asset_widget.h"

#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

namespace {

// A rounded box on `well` (or `accent` when highlighted) behind a child.
class PetGiftBox : public QWidget {
public:
    explicit PetGiftBox(double radius, QWidget *parent = nullptr) : QWidget(parent), m_radius(radius) {}
    void setHighlighted(bool on)
    {
        m_highlighted = on;
        update();
    }
    bool highlighted() const { return m_highlighted; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        petPaintChoiceBox(this, m_highlighted, PetScenePalette::current().well(), 1, m_radius);
    }

private:
    double m_radius;
    bool m_highlighted = false;
};

} // namespace

// ---- item tile ----

// The tiles' fonts and their row height, made once per text scale: a full backpack
// builds dozens of tiles at once.
struct PetGiftTileFonts {
    // Zero differs from any usable text scale, so the first call to current() fills the fonts.
    double scale = 0;
    QFont name;
    QFont detail;
    QFont mark;
    int height = 0;
    // Returns one shared instance that is rewritten in place when the scale changes. Body
    // therefore copies the fonts, and tiles already built keep theirs until they are built again.
    static const PetGiftTileFonts &current()
    {
        static PetGiftTileFonts fonts;
        if (fonts.scale != TextScale::factor()) {
            fonts.scale = TextScale::factor();
            fonts.name = ThemeUtil::uiFont(petpanel::px(14), QFont::DemiBold);
            fonts.detail = ThemeUtil::uiFont(petpanel::px(12));
            fonts.mark = ThemeUtil::uiFont(petpanel::px(12), QFont::DemiBold);
            // The 16 leaves 8 above and 8 below the two lines, and the 2 is the gap paintEvent
            // puts between them. Line heights of 20 and 17 need 16 + 20 + 2 + 17 = 55, used unless
            // kMinHeight is larger.
            fonts.height = std::max(PetGiftItemTile::kMinHeight,
                                    16 + QFontMetrics(fonts.name).height() + 2 + QFontMetrics(fonts.detail).height());
        }
        return fonts;
    }
};

class PetGiftItemTile::Body final : public QWidget {
public:
    // The texts are put together once here, so a tile doesn't follow later changes to the item.
    Body(const PetItemEntity &item)
        : m_iconPath(PetItemArt::path(item.itemType, item.name)), m_name(item.name),
          m_detail(petEffectText(item.itemType, item.effectValue) + QStringLiteral(" · 可赠 ")
                   + QString::number(item.giftableQuantity) + QStringLiteral(" 份"))
    {
        const PetGiftTileFonts &fonts = PetGiftTileFonts::current();
        m_nameFont = fonts.name;
        m_detailFont = fonts.detail;
        m_markFont = fonts.mark;
        setMinimumHeight(fonts.height);
    }
    // Written by PetGiftItemTile::setSelected, which also asks for the repaint; changing the field
    // alone leaves the old picture on screen.
    bool selected = false;
    const QString &name() const { return m_name; }
    const QString &detail() const { return m_detail; }
    QSize sizeHint() const override { return {240, minimumHeight()}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const PetScenePalette colours = PetScenePalette::current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = selected ? colours.accent() : colours.well();
        if (selected) fill.setAlphaF(0.22);
        p.setPen(QPen(selected ? colours.accent() : colours.line(), 1));
        p.setBrush(fill);
        // A pen 1 wide is centred on its path, so the half-unit inset keeps the outer half of the
        // border inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        // The picture, drawn once per path, size and pixel ratio.
        const qreal ratio = devicePixelRatioF();
        // Shared by all tiles and never emptied here. The size is missing from the key because
        // kIconSize is the same for every tile; the ratio is in it so that a move to another
        // screen gets a sharp picture.
        static QHash<QString, QPixmap> pictures;
        const QString key = m_iconPath + QLatin1Char('@') + QString::number(ratio);
        auto it = pictures.find(key);
        // A null picture is stored too, so a failed render isn't repeated on each paint; the tile
        // then leaves the icon's place blank.
        if (it == pictures.end()) it = pictures.insert(key, SvgAssetWidget::render(m_iconPath, kIconSize, QColor(), ratio));
        const int iconTop = (height() - kIconSize) / 2;
        if (!it->isNull()) {
            // The pixmap's size is in device pixels and the painter works in logical ones: 80
            // pixels at ratio 2 take up 40. The result is centred in the icon's square.
            const QSizeF drawn = QSizeF(it->size()) / it->devicePixelRatio();
            p.drawPixmap(QPointF(12 + (kIconSize - drawn.width()) / 2, iconTop + (kIconSize - drawn.height()) / 2), *it);
        }
        // "已选" keeps its room whether shown or not.
        const QFontMetrics markMetrics(m_markFont);
        const QString mark = QStringLiteral("已选");
        const int markWidth = markMetrics.horizontalAdvance(mark);
        const int textLeft = 12 + kIconSize + 10;
        // Takes off the gap of 10 before the mark, the mark and the right margin of 12. With a
        // text start of 62 and a mark 24 wide, a tile of 240 leaves 240 - 62 - 10 - 24 - 12 = 132.
        // A very narrow tile gets 0, not a negative width.
        const int textWidth = std::max(0, width() - textLeft - 10 - markWidth - 12);
        const QFontMetrics nameMetrics(m_nameFont);
        const QFontMetrics detailMetrics(m_detailFont);
        const int block = nameMetrics.height() + 2 + detailMetrics.height();
        const int top = (height() - block) / 2;
        p.setPen(colours.ink());
        p.setFont(m_nameFont);
        p.drawText(QRect(textLeft, top, textWidth, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   nameMetrics.elidedText(m_name, Qt::ElideRight, textWidth));
        p.setPen(colours.mutedInk());
        p.setFont(m_detailFont);
        p.drawText(QRect(textLeft, top + nameMetrics.height() + 2, textWidth, detailMetrics.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, detailMetrics.elidedText(m_detail, Qt::ElideRight, textWidth));
        if (selected) {
            p.setPen(colours.accent());
            p.setFont(m_markFont);
            p.drawText(QRect(width() - 12 - markWidth, 0, markWidth, height()), Qt::AlignVCenter | Qt::AlignRight, mark);
        }
    }

private:
    QString m_iconPath;
    QString m_name;
    QString m_detail;
    QFont m_nameFont;
    QFont m_detailFont;
    QFont m_markFont;
};

// Delegates because the new Body is needed twice, by the PetPressable base and as m_body.
PetGiftItemTile::PetGiftItemTile(const PetItemEntity &item, bool selected, std::function<void()> onTap, QWidget *parent)
    : PetGiftItemTile(new Body(item), item.id,
                      item.name + QStringLiteral("，可赠 ") + QString::number(item.giftableQuantity) + QStringLiteral(" 份"),
                      selected, std::move(onTap), parent)
{
}

PetGiftItemTile::PetGiftItemTile(Body *body, qint64 itemId, const QString &label, bool selected,
                                 std::function<void()> onTap, QWidget *parent)
    : PetPressable(body, parent), m_itemId(itemId), m_body(body)
{
    setOnTap(std::move(onTap));
    setLabel(label);
    setSelected(selected);
}

// The body paints from its own copy of the flag, so that is set before update(). The last call
// needs its qualifier: without it this method would call itself without end.
void PetGiftItemTile::setSelected(bool selected)
{
    m_selected = selected;
    m_body->selected = selected;
    m_body->update();
    PetPressable::setSelected(selected);
}

// The body paints its text directly and has no label to read it from. These are the full strings,
// before paintEvent shortens them to fit.
QStringList PetGiftItemTile::lines() const
{
    QStringList out{m_body->name(), m_body->detail()};
    if (m_selected) out << QStringLiteral("已选");
    return out;
}

// ---- notes ----

PetGiftNoteOptions::PetGiftNoteOptions(const QString &selected, std::function<void(const QString &)> onChanged, QWidget *parent)
    : QWidget(parent), m_selected(selected)
{
    // One wrapping row: the chips keep their order and move to the next line when the
    // width runs out (a narrow panel, a large text scale).
    const PetScenePalette colours = PetScenePalette::current();
    // m_chips and m_boxes grow in step with giftNotes(), and setSelected matches them by index, so
    // the order and length of that list must stay the same while the widget lives.
    for (const auto &note : petvisit::giftNotes()) {
        auto *box = new PetGiftBox(14);
        auto *inner = new QHBoxLayout(box);
        inner->setContentsMargins(12, 6, 12, 6);
        auto *text = PlainTextLabel::create(note.second, ThemeUtil::uiFont(petpanel::px(13)), colours.ink());
        text->setObjectName(QStringLiteral("petGiftNoteText"));
        inner->addWidget(text);
        auto *chip = new PetPressable(box, this);
        const QString code = note.first;
        // A tap only reports the code. The highlight moves when the owner answers with
        // setSelected.
        chip->setOnTap([onChanged, code] {
            if (onChanged) onChanged(code);
        });
        chip->setLabel(note.second);
        m_chips << chip;
        m_boxes << box;
    }
    setSelected(selected);
}

// Measuring and placing share this one pass, so the height reported for a width is the height the
// chips really take. Returns that height, 0 without chips.
int PetGiftNoteOptions::flow(int width, bool apply) const
{
    constexpr int gap = 8;
    int x = 0;
    int y = 0;
    int rowHeight = 0;
    for (PetPressable *chip : m_chips) {
        const QSize hint = chip->sizeHint();
        // At width 200, chips of 90, 100 and 60 put the second at 98, ending at 198, and the third
        // at 206, so it wraps. Testing x > 0 keeps a chip wider than the row from leaving an empty
        // row above it.
        if (x > 0 && x + hint.width() > width) {
            x = 0;
            y += rowHeight + gap;
            rowHeight = 0;
        }
        // An overwide chip is cut to the row's width, with at least 1 left when the width is 0.
        if (apply) chip->setGeometry(x, y, std::min(hint.width(), std::max(1, width)), hint.height());
        x += hint.width() + gap;
        rowHeight = std::max(rowHeight, hint.height());
    }
    return y + rowHeight;
}

int PetGiftNoteOptions::heightForWidth(int width) const
{
    return flow(width, false);
}

// The preferred size is a single row. Each chip adds a gap, so the last one is taken off again: 90
// and 100 give 98 + 108 - 8 = 198. Without chips the -8 is raised to 0.
QSize PetGiftNoteOptions::sizeHint() const
{
    int width = 0;
    for (PetPressable *chip : m_chips) width += chip->sizeHint().width() + 8;
    return {std::max(0, width - 8), flow(std::max(0, width - 8), false)};
}

QSize PetGiftNoteOptions::minimumSizeHint() const
{
    int widest = 0;
    for (PetPressable *chip : m_chips) widest = std::max(widest, chip->sizeHint().width());
    return {widest, flow(widest, false)};
}

// The chips are in no layout; this is where they get their positions.
void PetGiftNoteOptions::resizeEvent(QResizeEvent *)
{
    flow(width(), true);
}

// A code that matches no note leaves every chip unhighlighted.
void PetGiftNoteOptions::setSelected(const QString &code)
{
    m_selected = code;
    const PetScenePalette colours = PetScenePalette::current();
    const auto &notes = petvisit::giftNotes();
    for (int i = 0; i < m_chips.size(); ++i) {
        const bool on = notes[i].first == code;
        // The cast holds because the constructor puts only PetGiftBox objects into m_boxes.
        static_cast<PetGiftBox *>(m_boxes[i])->setHighlighted(on);
        m_chips[i]->setSelected(on);
        if (auto *text = m_boxes[i]->findChild<QLabel *>(QStringLiteral("petGiftNoteText")))
            petpanel::setColour(text, on ? colours.onAccent() : colours.ink());
    }
}

// ---- choices ----

PetGiftChoices::PetGiftChoices(PetVisitEntity visit, QList<PetItemEntity> items,
                               std::function<void(const PetGiftQuote &)> onSubmit, QWidget *parent)
    : QWidget(parent), m_visit(std::move(visit)), m_onSubmit(std::move(onSubmit))
{
    // Keeps only items that yield a quote with the initial note, in their given order. Tiles and
    // quote() both work from this list, so a filtered item can't be selected.
    for (const PetItemEntity &item : items)
        if (PetGiftQuote::fromSelection(m_visit, item, m_note)) m_offered << item;

    const PetScenePalette colours = PetScenePalette::current();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 8, 16, 16);
    column->setSpacing(8);
    auto *to = PlainTextLabel::create(QStringLiteral("送给 ") + m_visit.friendEntity.nick,
                                      ThemeUtil::uiFont(petpanel::px(15), QFont::DemiBold), colours.ink());
    column->addWidget(to);
    column->addWidget(PlainTextLabel::create(QStringLiteral("本周还可送 ") + QString::number(m_visit.giftsRemaining)
                                                 + QStringLiteral(" 份 · 同一好友每周 1 份"),
                                             ThemeUtil::uiFont(petpanel::px(13)), colours.ink()));
    auto *supply = PlainTextLabel::create(QStringLiteral("每周补给：饱食 70（含投喂）、心情 28、健康 30。收到后可留着用。"),
                                          ThemeUtil::uiFont(petpanel::px(12)), colours.mutedInk());
    supply->setWordWrap(true);
    column->addWidget(supply);

    // Without an offer there are no tiles, note chips or submit button, so the constructor ends
    // before the first refresh.
    if (m_offered.isEmpty()) {
        m_empty = PlainTextLabel::create(QStringLiteral("暂无符合本周补给额度的道具。收到的礼物可使用，不可转赠。"),
                                         ThemeUtil::uiFont(petpanel::px(13)), colours.mutedInk());
        m_empty->setAlignment(Qt::AlignCenter);
        m_empty->setWordWrap(true);
        column->addStretch(1);
        column->addWidget(m_empty);
        column->addStretch(1);
        return;
    }

    QScrollArea *scroll = petpanel::paperScroll();
    auto *list = new QWidget;
    auto *listColumn = new QVBoxLayout(list);
    listColumn->setContentsMargins(0, 4, 0, 4);
    listColumn->setSpacing(8);
    for (const PetItemEntity &item : m_offered) {
        // The tap handler keeps the id, not a reference to the item; quote() looks the item up
        // again in m_offered.
        const qint64 id = item.id;
        // Made a child at once: no reparenting for each of a full backpack's tiles.
        auto *tile = new PetGiftItemTile(item, false, [this, id] { selectItem(id); }, list);
        listColumn->addWidget(tile);
        m_tiles << tile;
    }
    listColumn->addSpacing(4);
    listColumn->addWidget(PlainTextLabel::create(QStringLiteral("留一句话"), ThemeUtil::uiFont(petpanel::px(14), QFont::DemiBold),
                                                 colours.ink()));
    m_notes = new PetGiftNoteOptions(m_note, [this](const QString &code) { selectNote(code); });
    listColumn->addWidget(m_notes);
    listColumn->addStretch(1);
    scroll->setWidget(list);
    list->setAutoFillBackground(false); // setWidget turned it on: the panel's paper shows through
    // The stretch gives spare height to the scroll area, and the button stays below it, visible
    // while the list scrolls.
    column->addWidget(scroll, 1);

    m_submit = new PetGameButton(QStringLiteral("先选一份道具"), {}, true);
    column->addWidget(m_submit);
    // Runs last, once the widgets exist, to mark the initial note and leave the button without an
    // action.
    refresh();
}

// Worked out afresh on each call, so it reflects the latest item and note. Empty when no item is
// selected or when fromSelection gives no quote for the pair.
std::optional<PetGiftQuote> PetGiftChoices::quote() const
{
    if (!m_selectedItem) return std::nullopt;
    for (const PetItemEntity &item : m_offered)
        if (item.id == *m_selectedItem) return PetGiftQuote::fromSelection(m_visit, item, m_note);
    return std::nullopt;
}

// Replaces the earlier choice; tapping the selected tile again keeps it selected.
void PetGiftChoices::selectItem(qint64 id)
{
    m_selectedItem = id;
    refresh();
}

void PetGiftChoices::selectNote(const QString &code)
{
    // An unknown code leaves the earlier note in place.
    if (!petvisit::isGiftNote(code)) return;
    m_note = code;
    refresh();
}

void PetGiftChoices::refresh()
{
    // The optional is tested before it is read, as nothing is selected at first.
    for (PetGiftItemTile *tile : m_tiles) tile->setSelected(m_selectedItem && tile->itemId() == *m_selectedItem);
    if (m_notes) m_notes->setSelected(m_note);
    if (!m_submit) return;
    const std::optional<PetGiftQuote> current = quote();
    const QString label = current ? QStringLiteral("确认送出 ") + current->itemName + QStringLiteral(" ×1")
                                  : QStringLiteral("先选一份道具");
    m_submit->labelWidget()->setText(label);
    m_submit->pressable()->setLabel(label);
    // Clears the handler of an earlier quote, which could otherwise still be submitted.
    if (!current) {
        m_submit->pressable()->setOnTap({});
        return;
    }
    // The handler holds its own copy, so what is submitted is the quote the label was made from.
    // Each later refresh replaces both.
    const PetGiftQuote chosen = *current;
    m_submit->pressable()->setOnTap([this, chosen] {
        if (m_onSubmit) m_onSubmit(chosen);
    });
}

// ---- the panel ----

QCoro::Task<std::optional<PetGiftQuote>> showPetGiftDialog(PetVisitEntity visit, QList<PetItemEntity> items, QString tag)
{
    // The quote travels beside the panel's result, which only says "chosen".
    const auto chosen = std::make_shared<std::optional<PetGiftQuote>>();
    // Captures by value, so the builder doesn't depend on the coroutine's locals. Each run makes a
    // new widget with no item selected, while the shared slot for the quote stays the same.
    PetSceneDialogs::Builder builder = [visit, items, tag, chosen]() -> QWidget * {
        PetPanelFrame::Params params;
        params.title = QStringLiteral("送一份小礼");
        params.fill = true;
        params.onClose = [tag] { PetSceneDialogs::dismiss(tag); };
        auto *choices = new PetGiftChoices(visit, items, [tag, chosen](const PetGiftQuote &quote) {
            *chosen = quote;
            // The quote must be stored before this call, because dismissing can resume the waiting
            // coroutine, which reads the slot.
            PetSceneDialogs::dismissWith(tag, QVariant(true));
        });
        return new PetPanelFrame(params, choices);
    };
    QCoro::Task<std::optional<QVariant>> showing = PetSceneDialogs::showPanel(builder, tag);
    const std::optional<QVariant> result = co_await std::move(showing);
    // A panel that ends without a result counts as no gift. The slot is checked as well, since the
    // result carries no quote itself.
    if (!result || !*chosen) co_return std::nullopt;
    co_return *chosen;
}
