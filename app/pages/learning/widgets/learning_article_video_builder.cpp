/*
 * Hands on the builder that the player widget's own factory makes.
 */
#include "pages/learning/widgets/learning_article_video_builder.h"

#include "pages/learning/widgets/learning_article_video_player.h"

LearningArticleVideoBuilder learningArticleVideoBuilder()
{
    return buildLearningArticleVideoPlayer();
}
