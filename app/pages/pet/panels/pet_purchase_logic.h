#pragma once

// Buying for the pet with the author's points: items for the backpack, outfits, and a
// paid revival of a pet that died. Each purchase is confirmed by the author in a prompt,
// checked again and then sent as a pet action; a refused purchase does nothing and says
// nothing. Owned by the courtyard scene, which forwards the shop's, wardrobe's and care
// panel's requests.

#include "pages/pet/kit/pet_confirmed_action.h"

struct PetItemEntity;
struct PetOutfitEntity;

// The texts of one purchase prompt; its cancel button keeps "再想想".
struct PetPurchasePrompt {
    QString title;
    QString message;
    QString confirmLabel;
    QString tag;
};

// "饱食最多 +20": what an item does, by its type ("心情" toys, "健康" medicine, else "饱食").
QString petEffectText(const QString &itemType, qint64 effectValue);

class PetPurchaseLogic : public PetConfirmedAction {
public:
    static constexpr const char *kTagPrefix = "pet.scene.purchase.confirm.";
    using Confirm = std::function<QCoro::Task<bool>(PetPurchasePrompt prompt)>;

    // `confirm` shows the prompt (the scene passes its own confirmation); without one
    // nothing is bought.
    static std::shared_ptr<PetPurchaseLogic> create(Confirm confirm, Services services = {});

    bool canAct() const { return !busy() && ready(true); }

    QCoro::Task<> buy(PetItemEntity item);
    QCoro::Task<> buyOutfit(PetOutfitEntity outfit);
    QCoro::Task<> revivePaid();

private:
    PetPurchaseLogic(Confirm confirm, Services services);
    std::function<QCoro::Task<bool>()> asking(PetPurchasePrompt prompt) const;
    // Buys with the author's consent ("购买<name>", `detail`, "<price> 积分 · 购买"); the
    // purchase says `successToast` when it went through.
    QCoro::Task<> purchase(QString action, core::Json args, QString name, QString detail, qint64 price,
                           QString successToast);

    Confirm m_confirm;
};
