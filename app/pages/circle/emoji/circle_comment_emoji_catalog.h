#pragma once

// The one fixed catalogue of comment emoji: the basic pack of 32 inline emoji and four
// sticker packs, 112 entries in all, with lookups by code and by edit token and the
// pattern that finds tokens in a text. Built once on first use, never changed. The
// service only says which codes it accepts (`supportedCodes`); `availablePacks` keeps
// those.

#include "pages/circle/emoji/circle_comment_emoji.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <nlohmann/json_fwd.hpp>

namespace core {
using Json = nlohmann::ordered_json;
}

class QRegularExpression;

class CircleCommentEmojiCatalog {
public:
    static constexpr const char *kBasicPackId = "basic";
    static constexpr const char *kBasicPackLabel = "基础表情";

    static const CircleCommentEmojiPack &basicPack();
    // The five packs in catalogue order.
    static const QList<CircleCommentEmojiPack> &packs();
    // Every emoji of every pack, packs in order and each pack's emoji in order (112).
    static const QList<CircleCommentEmoji> &all();
    // The emoji of a code ("basic/smile") or of an edit token ("[基础表情·微笑]").
    static const CircleCommentEmoji *_byCode(const QString &code);
    static const CircleCommentEmoji *byToken(const QString &token);
    // Every token of the catalogue, escaped, as one alternation in catalogue order
    // (case-sensitive; compiled once).
    static const QRegularExpression &tokenPattern();
    // Every code of the catalogue.
    static const QSet<QString> &allCodes();

    // The codes of the comment configuration's "emojiPacks" that the catalogue has in the
    // pack the entry names; anything malformed gives nothing, never an error.
    static QSet<QString> supportedCodes(const core::Json &emojiPacks);
    // The packs with at least one supported emoji, each keeping only those, in order.
    static QList<CircleCommentEmojiPack> availablePacks(const QSet<QString> &supported);
};
