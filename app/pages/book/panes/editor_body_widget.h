#pragma once

// One editor pane's view: while two or more panes are open, the pane's top strip (the
// chapter's title, "未选择章节" without one, and a close button); below it, without a
// chapter, "请新建或选择目录中的章节或大纲进行编辑", and with one the writing area: one
// vertical scroll of the 60 px title row (the title field) and the body field, both inset
// by the horizontal margin, with free space below the text. The view hands itself to the pane's controller as its
// EditorPaneViewAccess and writes the body width and viewport height at every layout.

#include "event/event_bus.h"
#include "pages/book/editor/editor_change_notifier.h"
#include "pages/book/panes/editor_pane_view_access.h"

#include <QPointF>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

#include <memory>

class EditorBackdrop;
class EditorBodyTabLogic;
class EditorBodyTabManagerLogic;
class CorrectionInsertionMarker;
class EditorHighlightLogic;
class EditorHighlightUnderlay;
class EditorSpeechFollower;
class EditorTextField;
class TypingEffectOverlay;
class QKeyEvent;
class QMouseEvent;
class QLabel;
class QLineEdit;
class UiAnimation;

class EditorBodyWidget : public QWidget, public EditorPaneViewAccess {
public:
    static constexpr int kTopStripHeight = 28;
    static constexpr int kCloseButtonSize = 28;
    static constexpr int kTitleFontSize = 24;
    static constexpr int kTitleMaxLength = 40;

    explicit EditorBodyWidget(QString paneId, QWidget *parent = nullptr);
    ~EditorBodyWidget() override;

    const QString &paneId() const { return m_paneId; }
    const std::shared_ptr<EditorBodyTabLogic> &tab() const { return m_tab; }
    bool showsEmptyState() const;
    EditorTextField *bodyField() const { return m_field; }
    QLineEdit *titleField() const;
    QWidget *topStrip() const { return m_strip; }
    QWidget *closeButton() const { return m_closeButton; }
    QLabel *emptyPlaceholder() const { return m_empty; }
    QLabel *bodyPlaceholder() const { return m_bodyHint; }
    // The current-line band and grid lines painted behind the body.
    EditorHighlightUnderlay *decorations() const { return m_decorations.get(); }
    // The typing effect over the body (null without a pane controller).
    TypingEffectOverlay *typingEffect() const { return m_typingEffect; }
    CorrectionInsertionMarker *correctionMarker() const { return m_correctionMarker.get(); }
    // The body field paints the editor's background beneath it from a picture of it, and
    // is opaque (on with a pane to show; off: Qt draws the widgets beneath it as before).
    void setOwnBackdrop(bool own);
    bool ownsBackdrop() const { return m_ownBackdrop; }
    EditorBackdrop *backdrop() const { return m_backdrop.get(); }
    // Keeps the sentence read aloud in view (null without a pane controller).
    EditorSpeechFollower *speechFollower() const { return m_speechFollower.get(); }
    // Re-applies the pane's state (what every notification of the pane and the manager
    // does); nothing once the view is detached or its pane closed.
    void refresh();
    // The page is being torn down: the view stops following its pane, the manager and
    // the conflict holds, and keeps showing what it shows until it goes.
    void detach();
    bool isDetached() const { return m_detached; }
    // Opens the body's right-click menu as a right click at `viewportPosition` would.
    void openBodyMenu(QPoint windowPosition);

    // ---- EditorPaneViewAccess ------------------------------------------------------------------
    bool isScrollAttached() const override;
    qreal scrollOffset() const override;
    qreal maxScrollExtent() const override;
    void jumpTo(qreal offset) override;
    void animateTo(qreal offset, int durationMs) override;
    void animateToTarget(std::function<qreal()> target, int durationMs) override;
    bool isBodyLaidOut() const override;
    std::optional<QRectF> caretRect(int offset) override;
    QList<QRectF> selectionBoxes(int from, int to) override;
    bool isTitleMounted() const override;
    bool hasBodyFocus() const override;
    bool hasTitleFocus() const override;
    void focusBody() override;
    void offerBodyFocus() override;
    // An open dialog, menu or loading indicator of the dialog layer takes the keys.
    static bool isDialogWaiting();
    void focusTitle() override;
    void unfocusFields() override;
    void selectTitle(int from, int to) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class TopStrip;
    void buildContent();
    void applySettings();
    // The title at 0.32 of its colour while the body's focus range is shown.
    void applyTitleColor();
    void syncTitleFromController();
    void placeBodyHint();
    void writeViewGeometry();
    bool moveFromTitleToBody(QKeyEvent *event);
    void watchBodyTap(QMouseEvent *event);
    // No input while the sync engine resolves the chapter's conflict: the panes reload
    // the decided text afterwards, which would replace anything typed meanwhile.
    void applyConflictHold();
    // The typing effect follows the configuration and the motion preference.
    void followTypingEffect();
    void applyTypingEffect();

    QString m_paneId;
    std::shared_ptr<EditorBodyTabLogic> m_tab;
    std::shared_ptr<EditorBodyTabManagerLogic> m_manager;
    std::shared_ptr<EditorHighlightLogic> m_highlight;
    std::unique_ptr<EditorHighlightUnderlay> m_decorations;
    std::unique_ptr<CorrectionInsertionMarker> m_correctionMarker;
    std::unique_ptr<EditorBackdrop> m_backdrop;
    bool m_ownBackdrop = false;
    EditorChangeNotifier::Subscription m_highlightSubscription;
    EditorChangeNotifier::Subscription m_tabSubscription;
    EditorChangeNotifier::Subscription m_managerSubscription;
    EditorChangeNotifier::Subscription m_titleSubscription;
    EditorChangeNotifier::Subscription m_bodySubscription;
    EventSubscription m_conflictHoldSubscription;
    TypingEffectOverlay *m_typingEffect = nullptr;
    QMetaObject::Connection m_typingEffectConfig;
    quint64 m_motionListener = 0;

    QLabel *m_empty = nullptr;
    QWidget *m_content = nullptr;
    QWidget *m_strip = nullptr;
    QWidget *m_closeButton = nullptr;
    EditorTextField *m_field = nullptr;
    QPointer<QLineEdit> m_title;
    QLabel *m_bodyHint = nullptr;
    bool m_syncingTitle = false;
    // Where the left button went down in the body, to tell a tap from a drag.
    std::optional<QPointF> m_tapStart;
    bool m_detached = false;
    std::unique_ptr<UiAnimation> m_scroll;
    std::unique_ptr<EditorSpeechFollower> m_speechFollower;
    qreal m_scrollFrom = 0;
    qreal m_scrollTo = 0;
    // Asked at every step of the scroll when set (animateToTarget).
    std::function<qreal()> m_scrollTarget;
};
