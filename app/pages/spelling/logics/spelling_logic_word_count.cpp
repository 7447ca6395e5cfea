// SpellingLogic: word-count reporting (the reports themselves are not built yet; a
// change of the joined room and a login of the channel start nothing here).

#include "pages/spelling/logics/spelling_logic.h"

#include "core/async.h"

void SpellingLogic::syncWordCountAccumulator(std::optional<qint64> previousRoomId)
{
    Q_UNUSED(previousRoomId);
}

void SpellingLogic::onSocketLoggedIn()
{
    core::spawnDetached(getNotOverRoom(), QStringLiteral("SpellingLogic.loggedIn"));
}

void SpellingLogic::onSocketDisconnected() {}

void SpellingLogic::handleWordCountResponse(const core::Json &fields)
{
    Q_UNUSED(fields);
}

void SpellingLogic::handleWordCountV2Response(const core::Json &fields)
{
    Q_UNUSED(fields);
}

void SpellingLogic::leaveAccountRooms()
{
    clearJoinedRoomAfterServerConfirmation();
}
