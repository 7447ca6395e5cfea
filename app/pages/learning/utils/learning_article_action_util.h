#pragma once

// Opening an article from any list: its full record is loaded (no login needed) and shown
// in the article dialog, or handed to `onOpen` when the caller shows it elsewhere. Every
// click loads on its own; a refusal shows the service's message; an answer that arrives
// after the account changed is dropped.

#include "entity/learning/learning_entities.h"

#include <functional>

struct LearningArticleTapOptions {
    // After the article's favourite state changed in the dialog.
    std::function<void()> onChanged{};
    // Receives the loaded article instead of the dialog.
    std::function<void(const LearningArticleDetailEntity &)> onOpen{};
};

void handleLearningArticleTap(const LearningArticleSummaryEntity &article, LearningArticleTapOptions options = {});
