#include "pages/learning/widgets/learning_article_video_builder.h"

LearningArticleVideoBuilder learningArticleVideoBuilder()
{
    // No in-app player yet: videos show the card that opens them outside.
    return {};
}
