/*
 * Keeps track of which single feature panel is open beside the editor, how wide it is and which
 * read-aloud session belongs to it. togglePanel settles the open panel, gives it a width on its
 * first opening, reports the work surface to the idle reminder and then notifies listeners.
 * Opening speech takes time, so toggleSpeech remembers the panel serial before it waits and shows
 * the session only if nothing has moved on meanwhile. Neighbouring controllers are looked up at
 * each use and skipped when they are not registered.
 */
#include "pages/book/bars/right_sidebar_logic.h"

#include "core/async.h"
#include "core/locator.h"
#include "data/account/account.h"
#include "data/speech/speech_download_store.h"
#include "pages/book/correction/text_smart_correction_logic.h"
#include "pages/book/statistics/editor_fishing_reminder_logic.h"
#include "pages/book/statistics/editor_work_surface.h"
#include "utils/hive_util.h"
#include "utils/log_util.h"
#include "utils/state_error.h"
#include "widget/hud_util.h"

#include <algorithm>
#include <variant>

namespace {

// Serves as both minimum and maximum, so hasResizeHandle is false for the settings panels.
constexpr double kSidebarSettingsWidth = 250;

int sidebarPanelKey(FeaturePanelType panel)
{
    return int(panel);
}

bool isSidebarSettingsPanel(FeaturePanelType panel)
{
    return panel == FeaturePanelType::settingFont || panel == FeaturePanelType::settingFormat ||
           panel == FeaturePanelType::settingBackground || panel == FeaturePanelType::settingMore;
}

// Runs detached, so a failed write is logged here rather than thrown: no caller is waiting to
// catch it.
QCoro::Task<> storeSidebarReferenceWidth(double width)
{
    try {
        QCoro::Task<> store = HiveUtil().setDouble(QString::fromLatin1(RightSidebarLogic::kReferenceWidthKey), width);
        co_await std::move(store);
    } catch (...) {
        LogUtil::w(QStringLiteral("参考面板宽度保存失败：") + core::describeException(std::current_exception()));
    }
}

// Null when the type is not registered, so callers must test the result.
template<typename T>
std::shared_ptr<T> sidebarNeighbour()
{
    return Get::isRegistered<T>() ? Get::find<T>() : nullptr;
}

} // namespace

// The table is indexed by the enum's number, so its order and length must follow FeaturePanelType:
// settingFormat is 2 and picks the third name.
QString featurePanelTypeName(FeaturePanelType panel)
{
    static const char *const names[] = {"none",           "settingFont", "settingFormat", "settingBackground",
                                        "settingMore",    "smartCorrection", "fullSearch", "reference",
                                        "speech"};
    return QStringLiteral("FeaturePanelType.") + QString::fromLatin1(names[int(panel)]);
}

RightSidebarLogic::RightSidebarLogic(std::shared_ptr<SpeechSessionSource> speech) : m_speech(std::move(speech)) {}

double RightSidebarLogic::minWidth(FeaturePanelType panel)
{
    if (isSidebarSettingsPanel(panel)) return kSidebarSettingsWidth;
    switch (panel) {
    case FeaturePanelType::smartCorrection:
    case FeaturePanelType::fullSearch:
    case FeaturePanelType::speech: return 270;
    case FeaturePanelType::reference: return 320;
    default: return 0;
    }
}

double RightSidebarLogic::maxWidth(FeaturePanelType panel)
{
    if (isSidebarSettingsPanel(panel)) return kSidebarSettingsWidth;
    switch (panel) {
    case FeaturePanelType::smartCorrection:
    case FeaturePanelType::fullSearch: return 400;
    case FeaturePanelType::speech: return 440;
    case FeaturePanelType::reference: return 560;
    default: return 0;
    }
}

std::optional<double> RightSidebarLogic::defaultWidth(FeaturePanelType panel)
{
    if (panel == FeaturePanelType::reference) return 380;
    return std::nullopt;
}

// A stored reference width counts only within 320 to 560. With 600 stored, or nothing (which
// leaves 0), the panel starts at 380; full search has no default and starts at its minimum, 270.
double RightSidebarLogic::initialWidth(FeaturePanelType panel) const
{
    if (panel == FeaturePanelType::reference) {
        double stored = 0;
        if (HiveUtil::isOpen()) {
            // A value of another type (edited by hand) reads as absent.
            if (const auto value = HiveUtil().value(QString::fromLatin1(kReferenceWidthKey))) {
                // The number may be held as a double or as an integer; both are accepted.
                if (const auto *d = std::get_if<double>(&value->storage())) stored = *d;
                else if (const auto *i = std::get_if<qint64>(&value->storage())) stored = double(*i);
            }
        }
        if (stored >= minWidth(panel) && stored <= maxWidth(panel)) return stored;
    }
    return defaultWidth(panel).value_or(minWidth(panel));
}

// Naming the open panel closes it, naming another replaces it, and naming none closes whatever is
// open. The serial goes up first, so a speech open still waiting is dropped whichever case
// applies.
void RightSidebarLogic::togglePanel(FeaturePanelType panel)
{
    ++m_panelSerial;
    if (m_currentPanel == FeaturePanelType::smartCorrection && panel != FeaturePanelType::smartCorrection) {
        // Closing smart correction toggles its panel closed through here.
        if (auto correction = sidebarNeighbour<TextSmartCorrectionLogic>())
            correction->closeTextSmartCorrectionPanel();
        // Covers the case where the correction controller is absent or left the panel open, so the
        // comparison below starts from a closed side bar.
        if (m_currentPanel == FeaturePanelType::smartCorrection) m_currentPanel = FeaturePanelType::none;
    }
    if (panel == m_currentPanel) {
        m_currentPanel = FeaturePanelType::none;
    } else {
        m_currentPanel = panel;
        // The width is worked out once per panel; later openings keep what the author dragged it
        // to.
        if (panel != FeaturePanelType::none && !m_panelWidths.contains(sidebarPanelKey(panel)))
            m_panelWidths.insert(sidebarPanelKey(panel), initialWidth(panel));
    }
    syncReminderSurface();
    notify();
}

double RightSidebarLogic::getCurrentWidth() const
{
    if (m_currentPanel == FeaturePanelType::none) return 0;
    return m_panelWidths.value(sidebarPanelKey(m_currentPanel), 0);
}

std::optional<double> RightSidebarLogic::panelWidth(FeaturePanelType panel) const
{
    const auto it = m_panelWidths.constFind(sidebarPanelKey(panel));
    if (it == m_panelWidths.constEnd()) return std::nullopt;
    return *it;
}

// Stores the width as given; dragActivePanel clamps it before calling.
void RightSidebarLogic::setPanelWidth(FeaturePanelType panel, double width)
{
    m_panelWidths.insert(sidebarPanelKey(panel), width);
    notify();
}

void RightSidebarLogic::persistPanelWidth(FeaturePanelType panel)
{
    if (panel != FeaturePanelType::reference) return;
    const auto width = panelWidth(panel);
    // A panel that was never opened has no width to store.
    if (!width || !HiveUtil::isOpen()) return;
    core::spawnDetached(storeSidebarReferenceWidth(*width), QStringLiteral("RightSidebarLogic.persistPanelWidth"));
}

bool RightSidebarLogic::hasResizeHandle() const
{
    return m_currentPanel != FeaturePanelType::none && minWidth(m_currentPanel) != maxWidth(m_currentPanel);
}

void RightSidebarLogic::dragActivePanel(double dx)
{
    if (!hasResizeHandle()) return;
    // The handle sits on the left edge, so dx is subtracted: at 380, a drag of -30 gives 410,
    // while +100 gives 280, which is clamped to 320 for the reference panel.
    const double width =
        std::clamp(getCurrentWidth() - dx, minWidth(m_currentPanel), maxWidth(m_currentPanel));
    setPanelWidth(m_currentPanel, width);
}

void RightSidebarLogic::syncReminderSurface()
{
    auto reminder = sidebarNeighbour<EditorFishingReminderLogic>();
    if (!reminder) return;
    // Stays in force for the four settings panels and for speech, which have no case of their own
    // below.
    EditorWorkSurface surface = EditorWorkSurface::settings;
    switch (m_currentPanel) {
    case FeaturePanelType::none: surface = EditorWorkSurface::mainDocument; break;
    case FeaturePanelType::smartCorrection:
    case FeaturePanelType::fullSearch: surface = EditorWorkSurface::search; break;
    case FeaturePanelType::reference: surface = EditorWorkSurface::reference; break;
    default: break;
    }
    reminder->activateSurface(surface);
}

// ---- read-aloud ------------------------------------------------------------------------------

QCoro::Task<> RightSidebarLogic::toggleSpeech(RichTextEditingController *controller, std::function<bool()> stillValid)
{
    // Keeps the controller alive across the wait, even if its other owners let go of it.
    auto self = shared_from_this();
    if (m_currentPanel == FeaturePanelType::speech) {
        // Only the panel closes: the session keeps reading and stays retained.
        closeSpeechPanel();
        co_return;
    }
    if (m_speechToggling || m_closed) co_return;
    // A missing test counts as still valid.
    const std::function<bool()> valid = [stillValid] { return !stillValid || stillValid(); };
    std::shared_ptr<SpeechSessionSource> source = m_speech;
    if (!source) co_return;
    // A session still open for this text is shown at once, without the loading state.
    if (auto retained = source->retainedFor(controller); retained && valid()) {
        showSpeechSession(std::move(retained));
        co_return;
    }

    // Raising the serial marks this attempt; any later toggle or close moves it on and makes this
    // value stale.
    const quint64 serial = ++m_panelSerial;
    const qint64 generation = Account::instance().sessionGeneration();
    m_speechToggling = true;
    m_pendingSpeechController = controller;
    // Lets listeners see isSpeechLoading while the engine opens.
    notify();

    try {
        // Listeners have just run and may have closed or toggled something, so the conditions are
        // tested again before the engine is asked.
        if (!m_closed && valid() && m_panelSerial == serial) {
            std::weak_ptr<RightSidebarLogic> weak = self;
            auto shown = std::make_shared<bool>(false);
            // Once the session is shown the serial no longer counts, because showing it raises the
            // serial itself: an attempt with serial 5 would otherwise turn stale as togglePanel
            // makes it 6. The weak pointer keeps a source that holds this test from prolonging the
            // controller's life.
            std::function<bool()> isCurrent = [weak, valid, serial, shown] {
                auto logic = weak.lock();
                return logic && !logic->m_closed && valid() && (*shown || logic->m_panelSerial == serial);
            };
            QCoro::Task<std::shared_ptr<ReadAloudSession>> opening = source->open(controller, isCurrent);
            std::shared_ptr<ReadAloudSession> session = co_await std::move(opening);
            if (session) {
                const bool stillCurrent = !self->m_closed && self->m_panelSerial == serial && valid() &&
                                          Account::instance().sessionGeneration() == generation;
                if (stillCurrent && session->isAuthorized()) {
                    *shown = true;
                    self->showSpeechSession(session);
                } else {
                    // The result came too late or is not authorized. The side bar never stored
                    // this session, so it is closed here.
                    session->closeSession();
                }
            }
        }
    } catch (...) {
        const auto error = std::current_exception();
        // A failure of an attempt the author has already moved on from is neither logged nor
        // shown.
        if (!self->m_closed && self->m_panelSerial == serial && valid() &&
            Account::instance().sessionGeneration() == generation) {
            LogUtil::w(QStringLiteral("语音朗读打开失败：") + core::describeException(error));
            core::spawnDetached(HUDUtil::showToast(SpeechDownloadStore::safeError(error)),
                                QStringLiteral("RightSidebarLogic.toggleSpeech"));
        }
    }
    // Reached after success and failure alike, since the catch above swallows the error; otherwise
    // later toggles would be ignored.
    self->m_speechToggling = false;
    self->m_pendingSpeechController = nullptr;
    if (!self->m_closed) self->notify();
}

void RightSidebarLogic::showSpeechSession(std::shared_ptr<ReadAloudSession> session)
{
    m_speechSession = session;
    std::weak_ptr<RightSidebarLogic> weak = shared_from_this();
    std::weak_ptr<ReadAloudSession> weakSession = session;
    // The session holds this callback, so a strong pointer to the session would form a cycle. The
    // comparison keeps an old session that ends late from closing the one that replaced it.
    session->setCloseCallback([weak, weakSession] {
        auto logic = weak.lock();
        auto ended = weakSession.lock();
        if (logic && ended && logic->m_speechSession == ended) logic->closeSpeechSession();
    });
    // This opens the panel only because speech is not the current one here: toggleSpeech returns
    // early when it is, and an unchanged serial rules out a toggle during the wait.
    togglePanel(FeaturePanelType::speech);
}

void RightSidebarLogic::closeSpeechPanel()
{
    // With the panel not yet open, raising the serial is what cancels an open that is still
    // waiting.
    if (m_currentPanel == FeaturePanelType::speech) togglePanel(FeaturePanelType::speech);
    else ++m_panelSerial;
}

void RightSidebarLogic::closeSpeechFor(const RichTextEditingController *controller)
{
    if (!controller) return;
    const bool shown = m_speechSession && m_speechSession->textController() == controller;
    // The pending controller covers a session still being opened: closing raises the serial, so
    // the late result is dropped.
    if (shown || m_pendingSpeechController == controller) closeSpeechSession();
}

void RightSidebarLogic::closeSpeechSession()
{
    // The member is emptied before the session is closed, so a close callback fired from
    // closeSession no longer matches it and does not come back in here.
    auto session = std::move(m_speechSession);
    m_speechSession.reset();
    closeSpeechPanel();
    if (session) session->closeSession();
}

void RightSidebarLogic::resetForBook()
{
    closeSpeechSession();
    if (auto correction = sidebarNeighbour<TextSmartCorrectionLogic>())
        correction->closeTextSmartCorrectionPanel();
    // Set directly rather than through togglePanel, so the reminder's surface and the notification
    // follow by hand.
    m_currentPanel = FeaturePanelType::none;
    if (auto reminder = sidebarNeighbour<EditorFishingReminderLogic>())
        reminder->activateSurface(EditorWorkSurface::mainDocument);
    notify();
}

void RightSidebarLogic::onClose()
{
    if (m_closed) return;
    // Set before the session is closed, so an open still waiting finds the flag and closes its own
    // result. Listeners are not notified at this stage, and a second call does nothing.
    m_closed = true;
    ++m_panelSerial;
    auto session = std::move(m_speechSession);
    m_speechSession.reset();
    if (session) session->closeSession();
}
