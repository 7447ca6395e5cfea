#pragma once

// The decorations of the service's accounts: each user's items, which one of each
// type is equipped, and the user record's "decorationMap" kept in step, as the real
// service does when an item is put on or taken off.
//
//   fake::DecorService decor(service, accounts);
//   decor.grant(7, {{"id", 31}, {"itemType", "avatar_frame"}, {"owned", true}, ...});
//   decor.holdEquip = true;   // POST /app/decoration/equip is held (release with equipReply)

#include "fake_service/fake_account.h"
#include "fake_service/fake_service.h"

#include <QHash>

namespace fake {

class DecorService {
public:
    DecorService(Service &service, AccountService &accounts);

    // Adds an item to the user's list (an object with at least "id" and "itemType").
    void grant(qint64 userId, nlohmann::ordered_json item);
    // The user's items as GET /app/decoration/mine lists them.
    nlohmann::ordered_json items(qint64 userId) const;

    // What POST /app/decoration/equip answers to `request` (also for a held one).
    Reply equipReply(const Request &request);

    bool holdEquip = false;
    // A status other than 200 answers every equip with that status and this message.
    int equipStatus = 200;
    QString equipMessage = QStringLiteral("ok");

private:
    Service &m_service;
    AccountService &m_accounts;
    QHash<qint64, nlohmann::ordered_json> m_items;
};

} // namespace fake
