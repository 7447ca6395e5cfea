#pragma once

// What the editor's body offers for foreshadows: from a selection in a text chapter,
// "伏笔" creates a foreshadow planted there or moves an existing one's plant or payoff
// anchor to it; a click on a highlighted anchor opens the quick view. Every action reads
// the foreshadows again; nothing is kept from one call to the next.

#include "pages/book/panes/editor_pane_seams.h"
#include "utils/character/foreshadow_anchor.h"

#include <QCoro/QCoroTask>
#include <QStringList>

#include <functional>
#include <optional>


class ForeshadowSelectionActionService : public EditorForeshadowActions {
public:
    static constexpr int kCandidateLabelLength = 14;

    // How the service talks to the author; each default is the real dialog or toast.
    struct Hooks {
        // A single-choice dialog; `onChosen` gets the index after it closed.
        std::function<void(const QString &title, const QStringList &options, std::function<void(int)> onChosen)> choose{};
        std::function<void(const QString &message)> toast{};
        // Opens the edit dialog (book, foreshadow or none, chapter, snapshot, on-saved).
        std::function<void(const QString &bookId, const std::optional<BookForeshadowEntity> &foreshadow,
                           const QString &chapterId, const std::optional<ForeshadowAnchorSnapshot> &snapshot,
                           std::function<void()> onSaved)>
            openEditor{};
        std::function<void(const BookForeshadowEntity &foreshadow, std::function<void()> onEdit)> openQuickView{};
    };

    ForeshadowSelectionActionService();
    explicit ForeshadowSelectionActionService(Hooks hooks);

    std::optional<EditorForeshadowAnchor> anchorFromSelection(const QString &text, int start, int end) const override;
    void show(QString bookId, QString chapterId, EditorForeshadowAnchor anchor) override;
    void showQuickView(const BookForeshadowEntity &foreshadow, std::function<void()> onSaved) override;

    // "状态 · " and the display title on one line, cut to 14 code points with "…".
    static QString candidateLabel(const BookForeshadowEntity &foreshadow);
    // Plant mode: every live foreshadow; payoff mode: those planted (status 1 or 2).
    static QList<BookForeshadowEntity> candidates(const QList<BookForeshadowEntity> &live, bool payoffMode);

    // The steps after each choice (the dialogs hand their answers here).
    void handleChoice(int index, const QString &bookId, const QString &chapterId, const ForeshadowAnchorSnapshot &snapshot);
    QCoro::Task<> selectExisting(QString bookId, QString chapterId, bool payoffMode, ForeshadowAnchorSnapshot snapshot);
    QCoro::Task<> applyChoice(QString foreshadowId, QString chapterId, bool payoffMode, ForeshadowAnchorSnapshot snapshot);

private:
    void toast(const QString &message) const;

    Hooks m_hooks;
};
