#pragma once

// What the pet can wear: one outfit on its head and one on its chest. An outfit is not a
// picture laid over the pet but extra layers merged into each animation document, so the
// accessory moves with the pet frame by frame. The slot table is built in; the layers
// come from the art pack's outfit table.

#include "core/json/json.h"

#include <QString>

class PetOutfits {
public:
    static constexpr const char *kHead = "head";
    static constexpr const char *kChest = "chest";

    // "head", "chest" or "" for a code the table does not know.
    static QString slotOf(const QString &code);
    // `code` when the table places it in `slot`, else "".
    static QString normalize(const QString &code, const QString &slot);
    // Every code of the table, head and chest mixed, in the table's order.
    static const QStringList &codes();

    // A new document with the head outfit's layers in front of the "body" layer and the
    // chest outfit's one layer in place of the "bookmark" layer, their pictures added, and
    // every picture no top-level picture layer uses removed. Neither input changes.
    // Throws std::runtime_error when the document or the outfit table lacks what is needed.
    static core::Json compose(const core::Json &document, const core::Json &outfitLayers, const QString &animation,
                              const QString &head, const QString &chest);
};
