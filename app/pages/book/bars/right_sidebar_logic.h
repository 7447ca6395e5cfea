#pragma once

// The right side bar of the editor: which feature panel is open (at most one), each
// panel's width, and the read-aloud session the speech panel shows. The top bar's
// tiles, the hot keys and the feature controllers open and close panels through it, and
// it tells the idle reminder which work surface the author is looking at.
//
// Widths live for the life of the controller once a panel was opened; only the
// reference panel's width is stored ("editorReferencePanelWidth", at the end of a drag).
//
// Read-aloud: opening a session waits for the speech engine. Every panel toggle, every
// open attempt, a close of the speech panel while it is not open and the close step
// raise the panel serial; an open that finds the serial moved on, the caller's
// still-valid test failing or the account session changed drops its result (and closes
// a session it got). A second toggle while an open runs is ignored.

#include "pages/book/editor/editor_change_notifier.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class RichTextEditingController;

enum class FeaturePanelType {
    none,
    settingFont,
    settingFormat,
    settingBackground,
    settingMore,
    smartCorrection,
    fullSearch,
    reference,
    speech,
};

// "FeaturePanelType." and the value's name.
QString featurePanelTypeName(FeaturePanelType panel);

// What the side bar sees of a read-aloud session of a pane's body text.
class ReadAloudSession {
public:
    virtual ~ReadAloudSession() = default;
    virtual const RichTextEditingController *textController() const = 0;
    // The account may read aloud with this session.
    virtual bool isAuthorized() const = 0;
    // Called when the session ends itself (the text went away, the voice failed).
    virtual void setCloseCallback(std::function<void()> callback) = 0;
    // Stops reading aloud and releases the session.
    virtual void closeSession() = 0;
};

// Where sessions come from: the speech subsystem plugs its engine in here.
class SpeechSessionSource {
public:
    virtual ~SpeechSessionSource() = default;
    // The session still open for that text controller, or null.
    virtual std::shared_ptr<ReadAloudSession> retainedFor(const RichTextEditingController *controller) = 0;
    // Opens (or hands back) a session for the controller; fails with a StateError whose
    // message is for the author.
    virtual QCoro::Task<std::shared_ptr<ReadAloudSession>> open(RichTextEditingController *controller,
                                                             std::function<bool()> isCurrent) = 0;

};

class RightSidebarLogic : public std::enable_shared_from_this<RightSidebarLogic> {
public:
    static constexpr const char *kReferenceWidthKey = "editorReferencePanelWidth";
    static constexpr double kHandleWidth = 3;

    explicit RightSidebarLogic(std::shared_ptr<SpeechSessionSource> speech = {});

    // ---- panels ----
    FeaturePanelType currentPanel() const { return m_currentPanel; }
    bool isSmartCorrectionOpen() const { return m_currentPanel == FeaturePanelType::smartCorrection; }
    void togglePanel(FeaturePanelType panel);
    double getCurrentWidth() const;
    std::optional<double> panelWidth(FeaturePanelType panel) const;
    void setPanelWidth(FeaturePanelType panel, double width);
    // Stores the reference panel's width; any other panel: nothing.
    void persistPanelWidth(FeaturePanelType panel);
    // A drag of the handle by dx (left is negative, and widens): the clamped width.
    void dragActivePanel(double dx);

    static double minWidth(FeaturePanelType panel);
    static double maxWidth(FeaturePanelType panel);
    static std::optional<double> defaultWidth(FeaturePanelType panel);
    // Whether the open panel can be resized (a panel is open and its bounds differ).
    bool hasResizeHandle() const;

    // ---- read-aloud ----
    QCoro::Task<> toggleSpeech(RichTextEditingController *controller, std::function<bool()> stillValid);
    bool isSpeechLoading() const { return m_speechToggling; }
    const std::shared_ptr<ReadAloudSession> &speechSession() const { return m_speechSession; }
    void closeSpeechPanel();
    void closeSpeechFor(const RichTextEditingController *controller);
    quint64 panelSerial() const { return m_panelSerial; }
    void setSpeechSource(std::shared_ptr<SpeechSessionSource> source) { m_speech = std::move(source); }

    // Closes what belongs to the old book before a book switch is committed.
    void resetForBook();

    // The locator's close hook.
    void onClose();
    bool isClosed() const { return m_closed; }

    EditorChangeNotifier &changes() { return m_changes; }

private:
    double initialWidth(FeaturePanelType panel) const;
    void syncReminderSurface();
    void showSpeechSession(std::shared_ptr<ReadAloudSession> session);
    void closeSpeechSession();
    void notify() { m_changes.notify(); }

    std::shared_ptr<SpeechSessionSource> m_speech;
    FeaturePanelType m_currentPanel = FeaturePanelType::none;
    std::shared_ptr<ReadAloudSession> m_speechSession;
    bool m_speechToggling = false;
    quint64 m_panelSerial = 0;
    const RichTextEditingController *m_pendingSpeechController = nullptr;
    QHash<int, double> m_panelWidths;
    bool m_closed = false;
    EditorChangeNotifier m_changes;
};
