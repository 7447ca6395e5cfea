#include "pages/circle/messages/circle_messages_request.h"

#include "core/singletons.h"
#include "data/reminder/personal_reminder_controller.h"
#include "event/app_events.h"
#include "event/event_bus.h"
#include "widget/app_jump_util.h"

#include <utility>

namespace {

// The community tab's index in the main page's left bar.
constexpr int kCircleMessagesTabIndex = 3;

struct CircleMessagesRequestState {
    std::optional<EventSubscription> subscription;
    std::optional<qint64> pending;
};

CircleMessagesRequestState &circleMessagesRequestState()
{
    static CircleMessagesRequestState state;
    static const bool registered = core::registerSingletonReset([] {
        state.subscription.reset();
        state.pending.reset();
    });
    Q_UNUSED(registered);
    return state;
}

} // namespace

void CircleMessagesRequest::install()
{
    CircleMessagesRequestState &state = circleMessagesRequestState();
    if (state.subscription) return;
    state.subscription.emplace(eventBus.on<CircleMessagesRequestedEvent>([](const CircleMessagesRequestedEvent &event) {
        if (!PersonalReminderController::instance().isCurrentSession(event.generation)) return;
        circleMessagesRequestState().pending = event.generation;
        // The community tab first: the messages open over it, and showing it builds
        // its page when it was never shown. The page takes the request when this
        // switch reaches it, or as it starts.
        eventBus.fire(MainPageTabSwitchEvent(kCircleMessagesTabIndex));
    }));
}

std::optional<qint64> CircleMessagesRequest::take()
{
    return std::exchange(circleMessagesRequestState().pending, std::nullopt);
}
