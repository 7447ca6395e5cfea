#pragma once

// The state of the decoration dialog: the selected type, the user's owned and
// unexpired items, and the equip flow (equip on the service, refresh the user,
// update the cached equipped map, tell every view of the user, reload).
//
// One equip runs at a time: a second tap while one runs is ignored, so two replies
// can never leave the cached map unlike the service's.

#include "entity/decoration/decoration_item_entity.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class DecorationLogic : public std::enable_shared_from_this<DecorationLogic> {
public:
    // An unknown type opens on the avatar frames.
    explicit DecorationLogic(const QString &initialType);

    const QString &selectedType() const { return m_selectedType; }
    void selectType(const QString &type);

    bool isLoading() const { return m_loading; }
    bool isEquipping() const { return m_equipping; }
    // Every loaded item (all types), owned and unexpired, in the service's order.
    const QList<DecorationItemEntity> &items() const { return m_items; }
    QList<DecorationItemEntity> itemsOfSelectedType() const;
    bool hasEquippedOfSelectedType() const;
    // Whether an item can be put on: it has an id the service can name (≥ 1) and is
    // not on already.
    static bool canWear(const DecorationItemEntity &item);

    QCoro::Task<> load();
    // Puts the item on (`itemId` ≥ 1) or takes the selected type's item off (0).
    QCoro::Task<> equip(qint64 itemId);

    // Called after every change of state while the dialog is open.
    std::function<void()> onChanged;
    // The dialog went: no more redraws or reloads.
    void close();
    bool isClosed() const { return m_closed; }

private:
    void changed();

    QString m_selectedType;
    bool m_loading = false;
    bool m_equipping = false;
    bool m_closed = false;
    QList<DecorationItemEntity> m_items;
};
