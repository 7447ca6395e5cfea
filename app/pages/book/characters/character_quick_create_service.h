#pragma once

// Creates a character from text selected in a chapter ("新建角色"): the selection, as a
// name, becomes a new card of the pane's book unless a live character already answers
// to it (its name or a match-enabled alias, ignoring case and surrounding spaces).
// Everything it reads and writes happens in one transaction.

#include "pages/book/panes/editor_pane_seams.h"

class CharacterQuickCreateService final : public EditorCharacterQuickCreate {
public:
    static constexpr int kMaxLength = 100;
    static constexpr const char *kColor = "#5B8FF9";

    // No line break, trimmed, 1 to 100 visible characters.
    std::optional<QString> normalizeCandidate(const QString &text) const override;
    QCoro::Task<Result> create(QString bookId, QString text) override;
};
