#pragma once

// Adding an article to the favourites or taking it out, shared by the article dialog and
// the reference pane. Not optimistic: the article changes only after the service agreed,
// so a failure leaves nothing to roll back.

#include "entity/learning/learning_entities.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

// What became of one toggle.
struct LearningFavoriteToggleResult {
    // The new state the service answered with.
    std::optional<bool> favorited;
    // The toggle was sent but no answer came (the connection went after it left): it may
    // or may not have taken effect, and the article's state must be
    // read again before it is sent again, or a second toggle could undo the first.
    bool outcomeUnknown = false;
};

// The toggle with its unclear outcome told apart: that one shows
// "收藏结果未确认，正在刷新收藏状态" and leaves the article as it was.
QCoro::Task<LearningFavoriteToggleResult> toggleLearningArticleFavorite(std::shared_ptr<LearningArticleDetailEntity> article,
                                                                        std::function<void()> onChanged);

// Toggles `article`'s favourite on the service. A guest gets the login dialog (not waited
// for) and none. On success the article takes the new state and count, "已收藏" or
// "已取消收藏" shows, then `onChanged` runs; the new state is the result. A refusal shows
// the service's message; an account change meanwhile gives none silently; so does an
// unclear outcome (see above).
QCoro::Task<std::optional<bool>> toggleLearningArticleDetailFavorite(std::shared_ptr<LearningArticleDetailEntity> article,
                                                                     std::function<void()> onChanged);

// Stores the state and moves the count (absent = 0) by one, never below 0.
void applyLearningArticleFavoriteState(LearningArticleDetailEntity &article, bool favorited);
