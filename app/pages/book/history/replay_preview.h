#pragma once

// The replay view of the chapter history dialog: the chapter text as it was at the step
// shown, with a drawn caret where the author's caret stood, kept in view while the
// replay plays.
//
// The text sits in the editor's own read-only text view (as a backup does), laid out
// paragraph by paragraph as it scrolls into view, so a chapter of millions of units is
// never one rich-text document. Each frame reaches the view as an edit of the text shown
// before: the recorded step when the replay moved by one (`ReplayEdit::apply` on the shown
// text), else the one changed range between the two; the view then re-lays only the
// paragraphs the edit touched.
//
// Following the caret: every new frame, and every new size, asks once that the caret be
// brought into view after the next paint (to a third of the height, unless it already
// sits 12 px or more inside both edges). Any interaction of the author (a press, a wheel
// turn, a gesture, a key, a selection) drops a pending request and pauses the replay
// (`onInteract`), so the view stays where the author put it until the next frame.

#include "entity/replay/replay_entities.h"
#include "pages/book/editor/editor_change_notifier.h"

#include <QColor>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class EditorTextField;
class QLabel;
class QStackedLayout;
class RichTextEditingController;

// The replay caret, painted over a text view's viewport (it covers the viewport and lets
// every pointer event through). It measures the caret at `caretOffset` (clamped to the
// text as laid out) where the text view would draw its own caret, clips it to the text's
// visible area and fills it with its colour; after every paint in which the caret could
// be measured it runs `onPaint`. It repaints when the text scrolls.
class ReplayCaret : public QWidget {
public:
    // #0099FF.
    static QColor defaultColor();

    ReplayCaret(EditorTextField *text, std::function<void()> onPaint);
    ~ReplayCaret() override;

    int caretOffset() const { return m_offset; }
    // Always repaints (the old and the new caret).
    void setCaretOffset(int offset);
    QColor color() const { return m_color; }
    // Repaints only when the colour changes.
    void setColor(const QColor &color);
    // The caret's rectangle in this view's coordinates; none when the text is not laid
    // out or there is none.
    std::optional<QRectF> caretRect();
    // Paints that ran `onPaint`.
    int measuredPaints() const { return m_measuredPaints; }

protected:
    void paintEvent(QPaintEvent *) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void listenToScroll();
    void stopListening();

    QPointer<EditorTextField> m_text;
    std::function<void()> m_onPaint;
    int m_offset = 0;
    QColor m_color;
    QRectF m_painted;
    int m_measuredPaints = 0;
    QMetaObject::Connection m_scrollListener;
};

class ReplayPreview : public QWidget {
public:
    // Space kept free above and below the caret before the view follows it.
    static constexpr double kFollowMargin = 12;

    explicit ReplayPreview(std::function<void()> onInteract, QWidget *parent = nullptr);
    ~ReplayPreview() override;

    // Shows the frame `document` stands at, in the segment `segmentId`. A frame already
    // shown (same segment, step and text) changes nothing.
    void present(const ReplayDocument &document, const QString &segmentId);

    // What is shown: the text, and whether "此时正文为空" stands in its place.
    QString text() const;
    const ReplayFrame &shownFrame() const { return m_shown; }
    bool showsEmptyText() const;
    EditorTextField *field() const { return m_field; }
    ReplayCaret *caret() const { return m_caret; }

    // The follow state: a request waits for the next paint; the generation counts
    // requests and interactions.
    bool isFollowPending() const { return m_follow; }
    quint64 followGeneration() const { return m_followGeneration; }
    // Frames that reached the text as a recorded step, and as the changed range between
    // two frames (a seek, another segment). A frame is never set as a new text.
    int steppedFrames() const { return m_steppedFrames; }
    int rangedFrames() const { return m_rangedFrames; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void requestFollow();
    // An interaction of the author.
    void read();
    void scheduleFollow();
    void follow(quint64 generation);
    ReplayFrame nextShown(const ReplayDocument &document, bool sameSegment);
    void onTextValueChanged();

    std::function<void()> m_onInteract;
    std::unique_ptr<RichTextEditingController> m_text;
    QStackedLayout *m_stack = nullptr;
    EditorTextField *m_field = nullptr;
    ReplayCaret *m_caret = nullptr;
    QLabel *m_empty = nullptr;

    // The frame shown, and where in which document it stands.
    ReplayFrame m_shown;
    bool m_hasShown = false;
    QString m_segmentId;
    int m_position = 0;
    const QChar *m_documentText = nullptr;
    qsizetype m_documentLength = -1;

    bool m_follow = true;
    quint64 m_followGeneration = 0;
    std::optional<QSize> m_lastSize;
    bool m_applying = false;
    int m_steppedFrames = 0;
    int m_rangedFrames = 0;
    EditorChangeNotifier::Subscription m_textSubscription;
};
