#pragma once

// The AI correction of the editor page: opens and closes the side bar's correction
// panel, attaches the application's correction session to the chapter of the active
// pane, starts checks, lays the suggestions over the pane's text as wavy red marks,
// scrolls to a suggestion, and writes accepted suggestions into the pane (one undo step
// each). Every change of a pane's body text is handed to the session, which drops
// suggestions the author's own edits made stale.
//
// The active pane is looked up at every use, never kept. Registered with the locator by
// the editor page; the top bar, the side bar, the panes and the panel find it there.

#include "pages/book/editor/editor_change_notifier.h"

#include "entity/correction/correction_entities.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

class CorrectionSession;
class EditorBodyTabLogic;

class TextSmartCorrectionLogic : public std::enable_shared_from_this<TextSmartCorrectionLogic> {
public:
    static constexpr const char *kLoginTag = "account-login";
    static constexpr QRgb kMarkArgb = 0xFFFF5252u;      // the light red under a suggestion, at 0.35
    static constexpr QRgb kUnderlineArgb = 0xFFF44336u; // its wavy underline
    static constexpr qreal kMarkOpacity = 0.35;

    // Without a session, the application's.
    explicit TextSmartCorrectionLogic(std::shared_ptr<CorrectionSession> session = nullptr);
    ~TextSmartCorrectionLogic();

    // Locator hooks.
    void onInit();
    void onClose();

    // The top bar's "智能纠错": the login prompt, closing, the refusal for split panes,
    // or opening.
    void switchTextSmartCorrectionPanel();
    void openTextSmartCorrectionPanel();
    void closeTextSmartCorrectionPanel();
    // The header's refresh: the catalogue, the balance and the task together.
    QCoro::Task<> refreshCorrection();
    // The start button: checks the active pane's chapter.
    void onClickCheckBtn();
    // "采纳全部".
    void replaceAll() { apply(std::nullopt); }
    // Accepts one suggestion, or all without one.
    void apply(const std::optional<CorrectionEditEntity> &edit);
    void ignore(const CorrectionEditEntity &edit);
    // Makes the suggestion current and scrolls the pane to it.
    void scroll(const CorrectionEditEntity &edit);
    // The suggestions while the result is valid, else none.
    QList<CorrectionEditEntity> correctedFragmentList() const;
    // Every change of a pane's body text.
    void adjustCorrectedFragmentPositions(const QString &oldText, const QString &newText,
                                          const std::optional<QString> &chapterId);

    CorrectionSession &session() const { return *m_session; }
    std::shared_ptr<CorrectionSession> sessionPtr() const { return m_session; }
    bool panelOpen() const { return m_panelOpen; }
    bool refreshingAll() const { return m_refreshingAll; }
    int currentIndex() const { return m_currentIndex; }
    bool isClosed() const { return m_closed; }
    // How often the panel was closed (any of its ways).
    int panelCloses() const { return m_panelCloses; }

    [[nodiscard]] EditorChangeNotifier::Subscription listen(std::function<void()> listener)
    {
        return m_changes.listen(std::move(listener));
    }

private:
    std::shared_ptr<EditorBodyTabLogic> editor() const;
    void sessionChanged();
    void applyAnnotations();
    void update();

    std::shared_ptr<CorrectionSession> m_session;
    quint64 m_sessionListener = 0;
    bool m_panelOpen = false;
    bool m_refreshingAll = false;
    int m_currentIndex = -1;
    bool m_closed = false;
    int m_panelCloses = 0;
    EditorChangeNotifier m_changes;
};
