/*
 * Builds the panel in which one item and a note are picked for a friend, and returns the choice as
 * a quote; sending it is left to the caller. PetGiftChoices holds the selected item and note. Taps
 * on tiles and chips change those two and call refresh(), which updates the marks and binds the
 * submit button to the quote they make. Submitting puts the quote in a slot shared with
 * showPetGiftDialog() and dismisses the panel by its tag, which lets the waiting coroutine go on.
 */
#include "pages/pet/dialogs/pet_gift_dialog.h"

#include "pages/pet/dialogs/pet_scene_dialogs.h"
#include "pages/pet/logics/pet_purchase_logic.h"
#include "pages/pet/widgets/pet_item_list.h"
#include "pages/pet/widgets/pet_kit_controls.h"
#include "pages/pet/widgets/pet_panel_frame.h"
#include "pages/pet/widgets/pet_scene_kit.h"
#include "utils/text_scale.h"
#include "utils/theme_util.h"
#include "widget/plain_text_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

namespace {

int petGiftPx(double px)
{
    return int(std::lround(TextScale::scaled(px)));
}

// Changes only the text colour in a copy of the label's own palette, so its other roles stay as
// they are.
void petGiftColour(QLabel *label, const QColor &colour)
{
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colour);
    label->setPalette(p);
}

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
        const PetScenePalette colours = PetScenePalette::current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = m_highlighted ? colours.accent() : colours.well();
        // The soft highlight is a 22 % tint, over which the normal text colours still read. A
        // solid one needs the text recoloured, as PetGiftNoteOptions::setSelected() does.
        if (m_highlighted && m_soft) fill.setAlphaF(0.22);
        p.setPen(QPen(m_highlighted ? colours.accent() : colours.line(), 1));
        p.setBrush(fill);
        // Inset by half a pixel so that the 1 px outline lies fully inside the widget: a box 100
        // wide is outlined from 0.5 to 99.5.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
    }

public:
    // Matters only while highlighted: item tiles turn it on, note chips keep the solid fill.
    bool m_soft = false;

private:
    double m_radius;
    bool m_highlighted = false;
};

} // namespace

// ---- item tile ----

class PetGiftItemTile::Body final : public PetGiftBox {
public:
    using PetGiftBox::PetGiftBox;
};

// Reads the item once, for the texts and the id, so a changed quantity needs a new tile.
PetGiftItemTile::PetGiftItemTile(const PetItemEntity &item, bool selected, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), m_itemId(item.id)
{
    const PetScenePalette colours = PetScenePalette::current();
    m_body = new Body(12);
    m_body->m_soft = true;
    m_body->setMinimumHeight(kMinHeight);
    auto *row = new QHBoxLayout(m_body);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(10);
    row->addWidget(new PetItemIcon(item.itemType, item.name, kIconSize));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *name = PlainTextLabel::create(item.name, ThemeUtil::uiFont(petGiftPx(14), QFont::DemiBold), colours.ink());
    texts->addWidget(name);
    auto *detail = PlainTextLabel::create(petEffectText(item.itemType, item.effectValue) + QStringLiteral(" · 可赠 ")
                                              + QString::number(item.giftableQuantity) + QStringLiteral(" 份"),
                                          ThemeUtil::uiFont(petGiftPx(12)), colours.mutedInk());
    texts->addWidget(detail);
    row->addLayout(texts, 1);
    m_mark = PlainTextLabel::create(QStringLiteral("已选"), ThemeUtil::uiFont(petGiftPx(12), QFont::DemiBold), colours.accent());
    // Its room stays when hidden, so that choosing never moves the row.
    QSizePolicy keep = m_mark->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_mark->setSizePolicy(keep);
    row->addWidget(m_mark);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_pressable = new PetPressable(m_body);
    m_pressable->setOnTap(std::move(onTap));
    // Leaves out the "已选" mark; the selection reaches the pressable through setSelected() instead.
    m_label = item.name + QStringLiteral("，可赠 ") + QString::number(item.giftableQuantity) + QStringLiteral(" 份");
    m_pressable->setLabel(m_label);
    column->addWidget(m_pressable);
    // Has to come last, as it touches the box, the mark and the pressable made above.
    setSelected(selected);
}

void PetGiftItemTile::setSelected(bool selected)
{
    m_selected = selected;
    m_body->setHighlighted(selected);
    m_mark->setVisible(selected);
    m_pressable->setSelected(selected);
}

// ---- notes ----

PetGiftNoteOptions::PetGiftNoteOptions(const QString &selected, std::function<void(const QString &)> onChanged, QWidget *parent)
    : QWidget(parent), m_selected(selected)
{
    // One wrapping row: the chips keep their order and move to the next line when the
    // width runs out (a narrow panel, a large text scale).
    const PetScenePalette colours = PetScenePalette::current();
    // Chips and boxes are added in the order of giftNotes(), so one index means the same note in
    // all three lists. setSelected() relies on this.
    for (const auto &note : petvisit::giftNotes()) {
        auto *box = new PetGiftBox(14);
        auto *inner = new QHBoxLayout(box);
        inner->setContentsMargins(12, 6, 12, 6);
        auto *text = PlainTextLabel::create(note.second, ThemeUtil::uiFont(petGiftPx(13)), colours.ink());
        text->setObjectName(QStringLiteral("petGiftNoteText"));
        inner->addWidget(text);
        auto *chip = new PetPressable(box, this);
        const QString code = note.first;
        // A tap only reports the code. The highlight moves when the owner answers with
        // setSelected(), so a refused code changes nothing on screen.
        chip->setOnTap([onChanged, code] {
            if (onChanged) onChanged(code);
        });
        chip->setLabel(note.second);
        m_chips << chip;
        m_boxes << box;
    }
    setSelected(selected);
}

// Walks the chips row by row and returns the total height, placing them only when `apply` is set;
// measuring and placing share the walk so that they cannot disagree. Chips of 80, 80 and 60 in a
// width of 200 start at x 0 and 88; the third would end at 176 + 60 = 236, so it wraps. With a
// height of 30 the result is 30 + 8 + 30 = 68.
int PetGiftNoteOptions::flow(int width, bool apply) const
{
    constexpr int gap = 8;
    int x = 0;
    int y = 0;
    int rowHeight = 0;
    for (PetPressable *chip : m_chips) {
        const QSize hint = chip->sizeHint();
        // The test for x > 0 keeps a chip wider than the whole row from wrapping away from an
        // empty row.
        if (x > 0 && x + hint.width() > width) {
            x = 0;
            y += rowHeight + gap;
            rowHeight = 0;
        }
        // Such a chip is cut to the row's width, and the width never falls below 1.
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

// The width that holds all chips in one row. The 8 must equal the gap in flow(): widths of 80, 80
// and 60 add up to 244 with a gap each, less the last one 236, which flow() just accepts without
// wrapping. Without chips the bound at 0 catches the -8.
QSize PetGiftNoteOptions::sizeHint() const
{
    int width = 0;
    for (PetPressable *chip : m_chips) width += chip->sizeHint().width() + 8;
    return {std::max(0, width - 8), flow(std::max(0, width - 8), false)};
}

// No narrower than the widest chip, so that none is cut; the height is what the wrapped rows need
// at that width.
QSize PetGiftNoteOptions::minimumSizeHint() const
{
    int widest = 0;
    for (PetPressable *chip : m_chips) widest = std::max(widest, chip->sizeHint().width());
    return {widest, flow(widest, false)};
}

void PetGiftNoteOptions::resizeEvent(QResizeEvent *)
{
    flow(width(), true);
}

void PetGiftNoteOptions::setSelected(const QString &code)
{
    m_selected = code;
    const PetScenePalette colours = PetScenePalette::current();
    const auto &notes = petvisit::giftNotes();
    for (int i = 0; i < m_chips.size(); ++i) {
        const bool on = notes[i].first == code;
        static_cast<PetGiftBox *>(m_boxes[i])->setHighlighted(on);
        m_chips[i]->setSelected(on);
        if (auto *text = m_boxes[i]->findChild<QLabel *>(QStringLiteral("petGiftNoteText")))
            petGiftColour(text, on ? colours.onAccent() : colours.ink());
    }
}

// ---- choices ----

PetGiftChoices::PetGiftChoices(PetVisitEntity visit, QList<PetItemEntity> items,
                               std::function<void(const PetGiftQuote &)> onSubmit, QWidget *parent)
    : QWidget(parent), m_visit(std::move(visit)), m_onSubmit(std::move(onSubmit))
{
    // Offers only items from which a quote can be made for this visit with the initial note. Items
    // that give none are left out rather than shown disabled.
    for (const PetItemEntity &item : items)
        if (PetGiftQuote::fromSelection(m_visit, item, m_note)) m_offered << item;

    const PetScenePalette colours = PetScenePalette::current();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 8, 16, 16);
    column->setSpacing(8);
    auto *to = PlainTextLabel::create(QStringLiteral("送给 ") + m_visit.friendEntity.nick,
                                      ThemeUtil::uiFont(petGiftPx(15), QFont::DemiBold), colours.ink());
    column->addWidget(to);
    column->addWidget(PlainTextLabel::create(QStringLiteral("本周还可送 ") + QString::number(m_visit.giftsRemaining)
                                                 + QStringLiteral(" 份 · 同一好友每周 1 份"),
                                             ThemeUtil::uiFont(petGiftPx(13)), colours.ink()));
    auto *supply = PlainTextLabel::create(QStringLiteral("每周补给：饱食 70（含投喂）、心情 28、健康 30。收到后可留着用。"),
                                          ThemeUtil::uiFont(petGiftPx(12)), colours.mutedInk());
    supply->setWordWrap(true);
    column->addWidget(supply);

    // With nothing to offer, the constructor ends before the notes and the button are made;
    // refresh() checks for both.
    if (m_offered.isEmpty()) {
        m_empty = PlainTextLabel::create(QStringLiteral("暂无符合本周补给额度的道具。收到的礼物可使用，不可转赠。"),
                                         ThemeUtil::uiFont(petGiftPx(13)), colours.mutedInk());
        m_empty->setAlignment(Qt::AlignCenter);
        m_empty->setWordWrap(true);
        column->addStretch(1);
        column->addWidget(m_empty);
        column->addStretch(1);
        return;
    }

    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    auto *list = new QWidget;
    auto *listColumn = new QVBoxLayout(list);
    listColumn->setContentsMargins(0, 4, 0, 4);
    listColumn->setSpacing(8);
    for (const PetItemEntity &item : m_offered) {
        // The callback takes the id by value, since the loop's item reference is gone by the time
        // of a tap.
        const qint64 id = item.id;
        auto *tile = new PetGiftItemTile(item, false, [this, id] { selectItem(id); });
        listColumn->addWidget(tile);
        m_tiles << tile;
    }
    listColumn->addSpacing(4);
    listColumn->addWidget(PlainTextLabel::create(QStringLiteral("留一句话"), ThemeUtil::uiFont(petGiftPx(14), QFont::DemiBold),
                                                 colours.ink()));
    m_notes = new PetGiftNoteOptions(m_note, [this](const QString &code) { selectNote(code); });
    listColumn->addWidget(m_notes);
    listColumn->addStretch(1);
    scroll->setWidget(list);
    list->setAutoFillBackground(false); // setWidget turned it on: the panel's paper shows through
    column->addWidget(scroll, 1);

    // Outside the scroll area, so the button stays in view however long the list grows.
    m_submit = new PetGameButton(QStringLiteral("先选一份道具"), {}, true);
    column->addWidget(m_submit);
    // Brings the marks and the button into line with the empty selection; until an item is chosen
    // the button has no tap action.
    refresh();
}

// Made afresh from the current item and note on each call, so no stored quote can go stale. Empty
// while nothing is chosen, or when the id is not among the offered items.
std::optional<PetGiftQuote> PetGiftChoices::quote() const
{
    if (!m_selectedItem) return std::nullopt;
    for (const PetItemEntity &item : m_offered)
        if (item.id == *m_selectedItem) return PetGiftQuote::fromSelection(m_visit, item, m_note);
    return std::nullopt;
}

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
    // Goes over all the tiles, so the one chosen before loses its mark in the same pass.
    for (PetGiftItemTile *tile : m_tiles) tile->setSelected(m_selectedItem && tile->itemId() == *m_selectedItem);
    if (m_notes) m_notes->setSelected(m_note);
    if (!m_submit) return;
    const std::optional<PetGiftQuote> current = quote();
    const QString label = current ? QStringLiteral("确认送出 ") + current->itemName + QStringLiteral(" ×1")
                                  : QStringLiteral("先选一份道具");
    m_submit->labelWidget()->setText(label);
    // The drawn text and the accessibility label are set together so that both name the same item.
    m_submit->pressable()->setLabel(label);
    if (!current) {
        // Clears the earlier binding, so the button cannot submit while it asks for an item.
        m_submit->pressable()->setOnTap({});
        return;
    }
    // Bound by value, so a tap submits exactly the quote behind the label now shown. A change of
    // note also comes through here and binds a new one.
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
    // Captures copies and the shared slot, not references, so the builder does not depend on this
    // coroutine's locals.
    PetSceneDialogs::Builder builder = [visit, items, tag, chosen]() -> QWidget * {
        PetPanelFrame::Params params;
        params.title = QStringLiteral("送一份小礼");
        params.fill = true;
        // Closing stores no quote, so the caller gets nullopt.
        params.onClose = [tag] { PetSceneDialogs::dismiss(tag); };
        auto *choices = new PetGiftChoices(visit, items, [tag, chosen](const PetGiftQuote &quote) {
            *chosen = quote;
            // Comes after the quote is stored, because dismissing ends the wait below, which then
            // reads the slot.
            PetSceneDialogs::dismissWith(tag, QVariant(true));
        });
        return new PetPanelFrame(params, choices);
    };
    QCoro::Task<std::optional<QVariant>> showing = PetSceneDialogs::showPanel(builder, tag);
    const std::optional<QVariant> result = co_await std::move(showing);
    if (!result || !*chosen) co_return std::nullopt;
    co_return *chosen;
}
