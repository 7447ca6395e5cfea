#pragma once

// Opening an article from any list: its full record is loaded (no login needed) and shown
// in the article dialog, or handed to `onOpen` when the caller shows it elsewhere. The
// loading indicator shows at once, and a tap while an article is loading is ignored (one
// request, one dialog); a refusal shows the service's message, a success without the
// article "服务器响应格式异常"; an answer that arrives after the account changed is dropped.

#include "entity/learning/learning_entities.h"

#include <functional>

struct LearningArticleTapOptions {
    // After the article's favourite state changed in the dialog.
    std::function<void()> onChanged{};
    // Receives the loaded article instead of the dialog.
    std::function<void(const LearningArticleDetailEntity &)> onOpen{};
};

// The loading indicator's text while an article opens.
inline constexpr const char *kLearningArticleOpeningText = "正在打开文章";

// True while an article opened by a tap is loading.
bool learningArticleOpening();

void handleLearningArticleTap(const LearningArticleSummaryEntity &article, LearningArticleTapOptions options = {});
