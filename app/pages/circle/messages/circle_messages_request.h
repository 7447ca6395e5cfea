#pragma once

// The community's messages asked for from outside the community tab (the user panel's
// "我的消息"). The tab's page is built only when the tab is first shown, so the request
// cannot wait for the page's own listener: a listener installed at start-up shows the
// community tab and keeps the request until the page's logic takes it, when the switch
// reaches a page that exists or when the switch has just built the page.

#include <QtGlobal>

#include <optional>

class CircleMessagesRequest {
public:
    // Starts listening for CircleMessagesRequestedEvent; idempotent. Called at start-up.
    static void install();

    // The session generation of the request not yet answered, taken once.
    static std::optional<qint64> take();
};
