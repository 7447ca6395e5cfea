#pragma once

// Keeps the sentence being read aloud in view: after each change of the body's speech
// range and after each layout of the pane, at the end of the frame, it measures where
// the sentence lies in the visible part of the writing area and, when it left the
// comfortable band, scrolls it to about a third of the way down (SpeechScrollPolicy).
//
// It stays out of the author's way: for 2 s after a manual scroll it does not move the
// view. Qt reports every scroll the same way, so the view tells the follower about the
// scrolls the author makes (wheel, scroll bar, keys) and the follower's own scrolls
// never count as manual. A reading that starts is followed at once, even right after a
// manual scroll. Time goes through the app clock and the frame scheduler.

#include "pages/book/editor/editor_change_notifier.h"
#include "pages/book/editor/rich_text_annotation.h"

#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>

class EditorPaneViewAccess;
class RichTextEditingController;

class EditorSpeechFollower {
public:
    static constexpr qint64 kManualScrollHoldMs = 2000;
    static constexpr int kFollowAnimationMs = 250;

    // The pane's body text, its view (null while none is shown) and the height of the
    // visible part of its writing area.
    EditorSpeechFollower(RichTextEditingController &controller, std::function<EditorPaneViewAccess *()> view,
                         std::function<qreal()> viewportHeight);
    ~EditorSpeechFollower();
    EditorSpeechFollower(const EditorSpeechFollower &) = delete;
    EditorSpeechFollower &operator=(const EditorSpeechFollower &) = delete;

    void attach();
    void dispose();
    // Follows once after the current frame; any number of calls in one frame give one.
    void schedule();
    // The author scrolled the writing area.
    void noteUserScroll();

    bool isAttached() const { return m_attached; }
    bool isDisposed() const { return m_disposed; }
    bool isFollowScheduled() const { return m_followScheduled; }
    // Whether a manual scroll holds following now.
    bool isHeldByUserScroll() const;
    // How many scrolls the follower issued (jumps and animations).
    int scrollsIssued() const { return m_scrollsIssued; }

private:
    void checkRange();
    void follow();

    RichTextEditingController &m_controller;
    std::function<EditorPaneViewAccess *()> m_view;
    std::function<qreal()> m_viewportHeight;
    std::optional<qint64> m_userScrollAt;
    TextRange m_lastRange;
    bool m_attached = false;
    bool m_disposed = false;
    bool m_followScheduled = false;
    int m_scrollsIssued = 0;
    EditorChangeNotifier::Subscription m_controllerSubscription;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
