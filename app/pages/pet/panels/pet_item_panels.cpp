/*
 * Builds the backpack and shop panels on a shared base: the base lays out header, tab strip,
 * scrolling body and footer, and the subclasses supply the tabs and the contents. A scene
 * notification and a tab choice both end in refresh(), which keeps a fixed order: save the scroll
 * position, drop the old views, build new ones, restore the position. The scroll area survives
 * each rebuild and only its content is replaced. A pressed card reaches the owner's function in
 * the backpack and the scene's buy() in the shop.
 */
#include "pages/pet/panels/pet_item_panels.h"

#include "core/async.h"
#include "core/clock.h"
#include "entity/pet/pet_home_entity.h"
#include "pages/pet/coordinator/pet_coordinator_api.h"
#include "pages/pet/courtyard/pet_scene_logic.h"
#include "pages/pet/courtyard/pet_courtyard_welcome.h"
#include "pages/pet/panels/pet_item_list.h"
#include "pages/pet/kit/pet_kit_controls.h"
#include "pages/pet/kit/pet_panel_text.h"
#include "pages/pet/kit/pet_scene_kit.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// The last text serves every tab value without a case of its own, "all" included.
QString petItemPanelEmpty(const QString &tab)
{
    if (tab == QLatin1String("pet_food")) return QStringLiteral("暂无食物");
    if (tab == QLatin1String("pet_toy")) return QStringLiteral("暂无玩具");
    if (tab == QLatin1String("pet_medicine")) return QStringLiteral("暂无药品");
    return QStringLiteral("背包空空的");
}

QScrollArea *petItemPanelScroll()
{
    return petpanel::paperScroll();
}

} // namespace

// Without a storage the panel makes its own map, so positions then last only as long as something
// holds that map. The prefix keeps the two panels' keys apart when they share one.
PetItemPanel::PetItemPanel(std::shared_ptr<PetSceneLogic> scene, Storage storage, QString tab, QString storagePrefix,
                           QWidget *parent)
    : QWidget(parent), m_scene(std::move(scene)), m_storage(storage ? std::move(storage)
                                                                    : std::make_shared<QHash<QString, int>>()),
      m_tab(std::move(tab)), m_prefix(std::move(storagePrefix))
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(16, 8, 16, 12);
    m_layout->setSpacing(8);
    // Has no parent until the first refresh() adds it to the layout.
    m_scroll = petItemPanelScroll();
}

// Kept out of the base constructor because refresh() calls buildHeader(), tabList() and
// fillBody(), which are pure virtual until the subclass's own constructor runs.
void PetItemPanel::start()
{
    m_subscription = m_scene->listen([this] { refresh(); });
    refresh();
}

// Leaving "pet_food" at 120 for "pet_toy" in the backpack stores 120 under "pet.bag.pet_food"; the
// rebuild then reads "pet.bag.pet_toy", or 0 if that tab has no saved position.
void PetItemPanel::selectTab(const QString &type)
{
    if (type == m_tab) return;
    saveScroll();
    m_tab = type;
    refresh();
}

void PetItemPanel::saveScroll()
{
    // Under the tab whose list is on screen, which may differ from the one just chosen.
    if (m_scroll->widget() && !m_shownTab.isEmpty())
        m_storage->insert(m_prefix + m_shownTab, m_scroll->verticalScrollBar()->value());
}

void PetItemPanel::restoreScroll()
{
    const int saved = m_storage->value(storageKey(), 0);
    QScrollBar *bar = m_scroll->verticalScrollBar();
    // The range is known once the new content is laid out.
    if (QWidget *content = m_scroll->widget()) {
        // heightForWidth() is -1 for content whose height doesn't depend on its width; the size
        // hint is used then.
        content->resize(m_scroll->viewport()->width(), content->heightForWidth(m_scroll->viewport()->width()) > 0
                                                           ? content->heightForWidth(m_scroll->viewport()->width())
                                                           : content->sizeHint().height());
    }
    bar->setValue(saved);
    // The bar clamps to its current range: with 300 saved and a maximum of 180 it stands at 180,
    // so the value is set once more later, when the layout may have grown the range. A list that
    // really became shorter stays at its end.
    if (bar->value() != saved) {
        QScrollArea *scroll = m_scroll;
        core::Scheduler::instance().post([scroll, saved] { scroll->verticalScrollBar()->setValue(saved); }, scroll);
    }
}

void PetItemPanel::refresh()
{
    // Must come before takeWidget() and while m_shownTab still names the old tab; afterwards the
    // old list's position is gone.
    saveScroll();
    // The old views go after this event: a press that caused the rebuild may still be
    // running in one of them.
    for (QWidget *old : {m_header.data(), m_tabs.data(), m_footer.data()})
        if (old) {
            old->hide();
            old->deleteLater();
        }
    // takeWidget() hands the content back without a parent, so it has to be deleted here.
    if (QWidget *old = m_scroll->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    // The old list goes with the old content. list() stays null if fillBody() returns early
    // because the scene has no home yet. Emptying the layout below deletes only its items, not the
    // widgets, which is why m_scroll can be added again.
    m_list = nullptr;
    while (m_layout->count() > 0) delete m_layout->takeAt(0);

    m_header = buildHeader();
    if (m_header) m_layout->addWidget(m_header);
    PetPanelTabs::Tabs tabs;
    for (const auto &[value, label] : tabList()) tabs.append({QVariant(value), label});
    const QPointer<PetItemPanel> self(this);
    m_tabs = new PetPanelTabs(tabs, QVariant(m_tab), [self](const QVariant &value) {
        if (self) self->selectTab(value.toString());
    });
    m_layout->addWidget(m_tabs);

    QVBoxLayout *column = nullptr;
    QWidget *content = petpanel::column(&column, QMargins(0, 4, 0, 8), 8);
    content->setAutoFillBackground(false);
    fillBody(column);
    column->addStretch(1);
    m_scroll->setWidget(content);
    // setWidget turns the fill on; the panel's paper shows through instead.
    content->setAutoFillBackground(false);
    // From here on saveScroll() files positions under the new tab.
    m_shownTab = m_tab;
    m_layout->addWidget(m_scroll, 1);
    m_footer = buildFooter();
    if (m_footer) m_layout->addWidget(m_footer);
    // Shown now, not on the layout's later turn: the panel is complete when this returns.
    for (QWidget *w : {m_header.data(), m_tabs.data(), static_cast<QWidget *>(m_scroll), content, m_footer.data()})
        if (w) w->show();
    restoreScroll();
}

// ---- backpack ----

PetBackpackPanel::PetBackpackPanel(std::shared_ptr<PetSceneLogic> scene,
                                   std::function<void(const PetItemEntity &)> onUse, std::function<void()> onShop,
                                   Storage storage, QWidget *parent)
    : PetItemPanel(std::move(scene), std::move(storage), QStringLiteral("all"), QStringLiteral("pet.bag."), parent),
      m_onUse(std::move(onUse)), m_onShop(std::move(onShop))
{
    // Comes last: the build copies m_onUse and m_onShop into the callbacks, so both must be set by
    // now.
    start();
}

QList<QPair<QString, QString>> PetBackpackPanel::tabList() const
{
    return {{QStringLiteral("all"), QStringLiteral("全部")},
            {QStringLiteral("pet_food"), QStringLiteral("食物")},
            {QStringLiteral("pet_toy"), QStringLiteral("玩具")},
            {QStringLiteral("pet_medicine"), QStringLiteral("药品")}};
}

void PetBackpackPanel::fillBody(QVBoxLayout *column)
{
    const PetScenePalette palette = PetScenePalette::current();
    column->addWidget(new PetSyncNotice(m_scene->coordinator()));
    // With no home only the sync notice is shown.
    const std::optional<PetHomeEntity> &home = m_scene->home();
    if (!home) return;
    // Death takes precedence: a dead pet that is also boarding gets only the first note.
    if (home->status == QLatin1String("dead"))
        column->addWidget(petpanel::label(QStringLiteral("背包已保留，复活后可使用"), 13, palette.mutedInk()));
    else if (home->boarding.active)
        column->addWidget(petpanel::label(QStringLiteral("托管中，结束后可照料"), 13, palette.mutedInk()));
    PetItemList::Params params;
    for (const PetItemEntity &item : home->inventory)
        if (tab() == QLatin1String("all") || item.itemType == tab()) params.items << item;
    params.shop = false;
    params.enabled = m_scene->canAct() && m_scene->alive() && !home->boarding.active;
    params.pet = home->pet;
    // An empty backpack gets the general text on every tab; one that holds only food shows "暂无玩具"
    // under toys.
    params.emptyText = home->inventory.isEmpty() ? QStringLiteral("背包空空的") : petItemPanelEmpty(tab());
    // The callback holds the scene weakly and copies onUse instead of capturing the panel, so it
    // neither keeps the scene alive nor depends on the panel.
    const std::weak_ptr<PetSceneLogic> weak = m_scene;
    const std::function<void(const PetItemEntity &)> onUse = m_onUse;
    params.onPressed = [weak, onUse](const PetItemEntity &item) {
        const std::shared_ptr<PetSceneLogic> scene = weak.lock();
        if (!scene || !scene->canAct() || !onUse) return;
        onUse(item);
    };
    auto *list = new PetItemList(params);
    setList(list);
    column->addWidget(list);
}

QWidget *PetBackpackPanel::buildFooter()
{
    const std::function<void()> onShop = m_onShop;
    return new PetGameButton(QStringLiteral("去道具小铺"), [onShop] {
        if (onShop) onShop();
    });
}

// ---- shop ----

PetShopPanel::PetShopPanel(std::shared_ptr<PetSceneLogic> scene, Storage storage, QWidget *parent)
    : PetItemPanel(std::move(scene), std::move(storage), QStringLiteral("pet_food"), QStringLiteral("pet.shop."),
                   parent)
{
    start();
}

QList<QPair<QString, QString>> PetShopPanel::tabList() const
{
    return {{QStringLiteral("pet_food"), QStringLiteral("食物")},
            {QStringLiteral("pet_toy"), QStringLiteral("玩具")},
            {QStringLiteral("pet_medicine"), QStringLiteral("药品")}};
}

// Sits above the scroll area, so the points stay in view while the goods scroll. They read 0 until
// there is a home.
QWidget *PetShopPanel::buildHeader()
{
    const PetScenePalette palette = PetScenePalette::current();
    const std::optional<PetHomeEntity> &home = m_scene->home();
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(petpanel::label(QStringLiteral("可用积分 ") + QString::number(home ? home->gold : 0), 15,
                                      palette.ink(), QFont::DemiBold));
    if (home && home->pet.hatchedAt == 0)
        column->addWidget(petpanel::label(QStringLiteral("孵化后可购买道具"), 12, palette.mutedInk()));
    return box;
}

void PetShopPanel::fillBody(QVBoxLayout *column)
{
    column->addWidget(new PetSyncNotice(m_scene->coordinator()));
    const std::optional<PetHomeEntity> &home = m_scene->home();
    if (!home) return;
    PetItemList::Params params;
    // There is no "all" tab here, so goods of a type missing from tabList() appear nowhere; a new
    // type needs its own tab.
    for (const PetItemEntity &item : home->goods)
        if (item.itemType == tab()) params.items << item;
    params.shop = true;
    // Unlike the backpack, this doesn't test alive() or boarding itself; hatching is the shop's
    // own condition, matching the header's note.
    params.enabled = m_scene->canAct() && home->pet.hatchedAt > 0;
    params.gold = home->gold;
    params.pet = home->pet;
    params.emptyText = home->goods.isEmpty() ? QStringLiteral("暂无在售道具") : petItemPanelEmpty(tab());
    const std::weak_ptr<PetSceneLogic> weak = m_scene;
    params.onPressed = [weak](const PetItemEntity &item) {
        const std::shared_ptr<PetSceneLogic> scene = weak.lock();
        if (!scene || !scene->canAct()) return;
        // The purchase runs detached and the panel doesn't wait for it; new points or goods show
        // at the next rebuild.
        core::spawnDetached(scene->buy(item), QStringLiteral("PetShopPanel.buy"));
    };
    auto *list = new PetItemList(params);
    setList(list);
    column->addWidget(list);
}
