#pragma once

// How the room chat follows its newest message.
//
// RoomChatScrollState holds the two flags and their rules: the list follows the newest
// message until the author scrolls; a scroll that ends within 80 px of the end follows
// again; the "回到最新消息" bar shows while not following and more than 80 px lie below
// the view; a correction to the end is due while following when the list drifted more
// than 0.5 px from its end.
//
// RoomChatScrollController applies them to a scroll area's vertical scroll bar: a drag
// of the bar is a user scroll from press to release, any other move (wheel, keys) a
// user scroll that ends at once; every change of the range (content or viewport size)
// re-checks the bar and plans a correction, at most one per frame (Scheduler::nextFrame),
// whose own jump is not taken for a user scroll. UI thread only.

#include <QPointer>

#include <functional>
#include <optional>

class QAbstractScrollArea;
class QObject;

class RoomChatScrollState {
public:
    static constexpr double kFollowDistance = 80;
    static constexpr double kTolerance = 0.5;

    bool isFollowingLatest() const { return m_following; }
    bool isUserScrolling() const { return m_userScrolling; }

    void followLatest();
    void beginUserScroll();
    // A distance that is not a number stops following.
    void endUserScroll(double distanceToEnd);
    bool showLatestButton(double extentAfter) const;
    std::optional<double> correctionFor(double maxScrollExtent, double minScrollExtent, double pixels,
                                        double viewportDimension) const;

private:
    bool m_following = true;
    bool m_userScrolling = false;
};

class RoomChatScrollController {
public:
    explicit RoomChatScrollController(QAbstractScrollArea *area);
    ~RoomChatScrollController();
    RoomChatScrollController(const RoomChatScrollController &) = delete;
    RoomChatScrollController &operator=(const RoomChatScrollController &) = delete;

    const RoomChatScrollState &scrollState() const { return m_state; }
    bool latestButtonVisible() const { return m_latestButtonVisible; }
    // Called when the bar's visibility changes.
    std::function<void(bool visible)> onLatestButtonChanged;
    bool isCorrectionScheduled() const { return m_correctionScheduled; }
    // Corrections run so far (each one jump).
    int correctionCount() const { return m_corrections; }

    // The bar's click and a sent message: follow again and go to the end.
    void scrollToLatest();
    // Plans one correction after the next frame (a new message arrived).
    void scheduleCorrection();
    void dispose();

private:
    void onValueChanged(int value);
    void onRangeChanged();
    void updateLatestButton();
    void correct();
    double distanceToEnd() const;

    QPointer<QAbstractScrollArea> m_area;
    QObject *m_context = nullptr;
    RoomChatScrollState m_state;
    bool m_latestButtonVisible = false;
    bool m_correctionScheduled = false;
    bool m_jumping = false;
    bool m_disposed = false;
    int m_corrections = 0;
};
