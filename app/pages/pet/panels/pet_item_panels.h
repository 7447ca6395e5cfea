#pragma once

// The backpack ("奎洛背包") and the shop ("道具小铺"): a tab strip by item type over a
// scrolling list of item cards. Each keeps only its selected tab; each tab's scroll
// position is kept in the panel stack's page storage ("pet.bag.<type>",
// "pet.shop.<type>") while the stack lives. Both are rebuilt from the scene whenever it
// notifies, and every press checks again that the scene can act, so a second press
// before the rebuild sends nothing.

#include "entity/pet/pet_catalogue_records.h"
#include "data/pet/pet_change_notifier.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class PetItemList;
class PetSceneLogic;
class QScrollArea;
class QVBoxLayout;

class PetItemPanel : public QWidget {
public:
    using Storage = std::shared_ptr<QHash<QString, int>>;

    const QString &tab() const { return m_tab; }
    void selectTab(const QString &type);
    PetItemList *list() const { return m_list; }
    QScrollArea *scroll() const { return m_scroll; }
    QWidget *tabs() const { return m_tabs; }
    // Rebuilds from the scene (done when it notifies).
    void refresh();

protected:
    PetItemPanel(std::shared_ptr<PetSceneLogic> scene, Storage storage, QString tab, QString storagePrefix,
                 QWidget *parent);
    // Called once by the subclass's constructor, when its members are ready.
    void start();
    virtual QWidget *buildHeader() = 0;
    virtual QList<QPair<QString, QString>> tabList() const = 0;
    // The scrolling part: the notice, the notes and the list.
    virtual void fillBody(QVBoxLayout *column) = 0;
    virtual QWidget *buildFooter() { return nullptr; }
    void setList(PetItemList *list) { m_list = list; }

    std::shared_ptr<PetSceneLogic> m_scene;

private:
    void saveScroll();
    void restoreScroll();
    QString storageKey() const { return m_prefix + m_tab; }

    Storage m_storage;
    QString m_tab;
    QString m_shownTab;
    QString m_prefix;
    QVBoxLayout *m_layout = nullptr;
    QPointer<QWidget> m_header;
    QPointer<QWidget> m_tabs;
    QScrollArea *m_scroll = nullptr;
    QPointer<QWidget> m_footer;
    PetItemList *m_list = nullptr;
    PetChangeNotifier::Subscription m_subscription;
};

class PetBackpackPanel : public PetItemPanel {
public:
    PetBackpackPanel(std::shared_ptr<PetSceneLogic> scene, std::function<void(const PetItemEntity &)> onUse,
                     std::function<void()> onShop, Storage storage = nullptr, QWidget *parent = nullptr);

protected:
    QWidget *buildHeader() override { return nullptr; }
    QList<QPair<QString, QString>> tabList() const override;
    void fillBody(QVBoxLayout *column) override;
    QWidget *buildFooter() override;

private:
    std::function<void(const PetItemEntity &)> m_onUse;
    std::function<void()> m_onShop;
};

class PetShopPanel : public PetItemPanel {
public:
    explicit PetShopPanel(std::shared_ptr<PetSceneLogic> scene, Storage storage = nullptr, QWidget *parent = nullptr);

protected:
    QWidget *buildHeader() override;
    QList<QPair<QString, QString>> tabList() const override;
    void fillBody(QVBoxLayout *column) override;
};
