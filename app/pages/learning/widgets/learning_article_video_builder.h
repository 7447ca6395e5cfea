#pragma once

// The in-app video player the article views hand to their bodies.

#include "pages/learning/widgets/learning_article_embed_builder.h"

LearningArticleVideoBuilder learningArticleVideoBuilder();
