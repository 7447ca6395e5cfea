/*
 * Forwards to the player's own builder, sparing callers the player's header.
 */
#include "pages/learning/video/learning_article_video_builder.h"

#include "pages/learning/video/learning_article_video_player.h"

LearningArticleVideoBuilder learningArticleVideoBuilder()
{
    return buildLearningArticleVideoPlayer();
}
