#pragma once

// The in-app video player the article views hand to their bodies.

#include "pages/learning/article/learning_article_embed_builder.h"

LearningArticleVideoBuilder learningArticleVideoBuilder();
