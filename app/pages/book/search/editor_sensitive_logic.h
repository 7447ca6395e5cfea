#pragma once

// The sensitive-word highlights of one editor pane: its title and its body are each
// detected by their own scheduler (220 ms after a change, at once when a composition
// ends, a chapter loads, a setting changes or the badge is clicked) and the newest result
// is handed to the field's text controller. One per pane, registered in the locator under
// the pane's tag before the pane's own controller.
//
// A result is applied only while it still fits: the logic is open, the field's state is
// the one that asked, the scheduler's generation did not move, the field's text is the
// asked text, no composition is open and the options did not change.

#include "data/sensitive/sensitive_util.h"
#include "pages/book/search/sensitive_detection_scheduler.h"
#include "pages/book/editor/editor_change_notifier.h"
#include "pages/book/panes/editor_pane_seams.h"
#include "pages/book/editor/rich_text_annotation.h"

#include <QCoro/QCoroTask>
#include <QMetaObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class EditorBodyTabLogic;
class EditorConfigLogic;
class RichTextEditingController;

class EditorSensitiveLogic : public EditorSensitiveDetector,
                             public std::enable_shared_from_this<EditorSensitiveLogic> {
public:
    static constexpr QRgb kSensitiveColor = 0xFFFF9800;
    static constexpr qreal kSensitiveOpacity = 0.35;
    static constexpr int kTitleScrollMs = 250;

    // The matcher; SensitiveUtil's by default.
    using Detect = std::function<QCoro::Task<QList<SensitiveWordMatch>>(
        QString text, QStringList cloud, QStringList diy, std::function<bool()> isCurrent, bool local, bool novel)>;

    explicit EditorSensitiveLogic(QString tag, Detect detect = {});
    ~EditorSensitiveLogic() override;

    // Locator hooks.
    void onInit();
    void onClose();
    bool isClosed() const { return m_closed; }
    const QString &tag() const { return m_tag; }
    const QString &paneId() const { return m_tag; }

    // Follows the pane's title and body: every change of their values (text, selection,
    // composition) runs `onEditingChanged`.
    void attachPane(const std::shared_ptr<EditorBodyTabLogic> &pane);

    void onEditingChanged(RichTextEditingController &controller);
    // An immediate run for the field.
    void detectSensitive(RichTextEditingController &controller) override;
    void detachController(const RichTextEditingController *controller);
    void detach(const RichTextEditingController *controller) { detachController(controller); }
    // Detects title and body at once and brings the first highlight into view: the
    // title's (scrolled to the top, caret behind it) before the body's.
    QCoro::Task<> scrollToFirstSensitive();

    // The badge's number: title and body highlights together.
    int highlightCount() const;
    bool isEnabled() const { return m_options.enabled; }
    const SensitiveDetectionOptions &options() const { return m_options; }
    // Notified when a field's number of highlights or its enabled flag changes.
    EditorChangeNotifier &changes() { return m_changes; }

    // The highlight containing the selection [start, end] (a caret right behind a word
    // counts), by binary search over highlights ordered by start; -1 when none.
    static int selectionIndex(const QList<RichTextAnnotation> &highlights, int selectionStart, int selectionEnd);
    // The highlights of merged matches, numbered in order.
    static QList<RichTextAnnotation> annotationsFor(const QList<SensitiveWordMatch> &matches);

    // The field's scheduler, or none (tests).
    std::shared_ptr<SensitiveDetectionScheduler> schedulerFor(const RichTextEditingController *controller) const;

private:
    struct ControllerState {
        RichTextEditingController *controller = nullptr;
        std::shared_ptr<SensitiveDetectionScheduler> scheduler;
        std::optional<SensitiveDetectionRequest> latest;
        std::optional<SensitiveDetectionRequest> applied;
    };

    SensitiveDetectionOptions readOptions() const;
    std::shared_ptr<ControllerState> stateFor(RichTextEditingController &controller);
    void schedule(RichTextEditingController &controller, bool force, bool immediate);
    bool canApply(RichTextEditingController *controller, const std::shared_ptr<ControllerState> &state,
                  const SensitiveDetectionRequest &request, const std::function<bool()> &isCurrent) const;
    void applyResult(RichTextEditingController &controller, const std::shared_ptr<ControllerState> &state,
                     const SensitiveDetectionRequest &request, const QList<RichTextAnnotation> &highlights);
    bool hasCurrentResult(RichTextEditingController &controller) const;
    void onConfigChanged();
    std::shared_ptr<EditorBodyTabLogic> pane() const;
    static QCoro::Task<> runDetection(std::shared_ptr<EditorSensitiveLogic> self, RichTextEditingController *controller,
                                      std::shared_ptr<ControllerState> state, SensitiveDetectionRequest request,
                                      std::function<bool()> isCurrent);
    static bool isComposing(const RichTextEditingController &controller);
    bool isControllerAlive(const RichTextEditingController *controller) const;

    QString m_tag;
    Detect m_detect;
    std::shared_ptr<EditorConfigLogic> m_config;
    QMetaObject::Connection m_configConnection;
    SensitiveDetectionOptions m_options;
    std::map<const RichTextEditingController *, std::shared_ptr<ControllerState>> m_states;
    bool m_attached = false;
    std::weak_ptr<EditorBodyTabLogic> m_pane;
    EditorChangeNotifier::Subscription m_titleSubscription;
    EditorChangeNotifier::Subscription m_bodySubscription;
    EditorChangeNotifier m_changes;
    bool m_closed = false;
};
