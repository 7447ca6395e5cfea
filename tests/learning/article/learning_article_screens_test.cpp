// The article view and dialog for a person to look at, light and dark, normal and compact:
// build/shots/learning_article_{dialog,compact}_{light,dark}.png.

#include "learning/learning_fixture.h"

#include "pages/learning/article/learning_article_detail_dialog.h"
#include "pages/learning/article/learning_article_detail_view.h"
#include "pages/learning/article/learning_article_embed_blocks.h"
#include "pages/learning/article/learning_article_rich_text.h"

#include "widget/cached_image.h"

#include <QBuffer>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>

namespace learningtest {
namespace {

// Renders the article dialog and a narrow article pane in both themes and saves a picture of each.
// SetUp draws a scene image and serves it from the fake service, and fixtureArticle builds an
// article whose body points at that address. Each test sets the theme first, shows the article,
// waits in settleShots for pictures and blocks to come to rest, and then shoots. The assertions
// only guard that there is something worth shooting; judging the looks is left to a person.
class LearningArticleScreensTest : public LearningFixture {
protected:
    void SetUp() override
    {
        // The base set-up comes first because the route at the end of this method needs the
        // service it provides.
        LearningFixture::SetUp();
        // A picture of the article: a warm gradient with a dark band.
        QImage picture(640, 300, QImage::Format_RGB32);
        QPainter p(&picture);
        QLinearGradient g(0, 0, 640, 300);
        g.setColorAt(0, QColor(0xF4B860));
        g.setColorAt(1, QColor(0xC8553D));
        p.fillRect(picture.rect(), g);
        p.fillRect(QRect(0, 220, 640, 40), QColor(0x2D3047));
        // Painting is finished before the picture is encoded, so the PNG holds the completed
        // drawing.
        p.end();
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        // The path must match the one in fixtureHtml, otherwise the article's picture never loads.
        service->route("GET", QStringLiteral("/shots/scene.png"), fake::Reply::bytes(200, png, "image/png"));
    }

    QString fixtureHtml() const
    {
        // Only the %1 in the image address is a placeholder; the percent sign in "width:60%" is
        // followed by a quote, so arg leaves it alone. The audio element has no address on
        // purpose, which gives the shots an unavailable card as well.
        return QStringLiteral(
                   "<h2>冲突的三种写法</h2>"
                   "<p>好的冲突让人物<b>不得不选择</b>。下面用三个片段说明，<a href=\"https://example.com/more\">延伸阅读</a>。</p>"
                   "<blockquote>人物的欲望与阻碍相撞，才有戏。</blockquote>"
                   "<p><img src=\"%1/shots/scene.png\" style=\"width:60%\" align=\"center\"></p>"
                   "<ul><li>外部冲突：环境与对手</li><li>内部冲突：欲望与恐惧</li></ul>"
                   "<pre><code>开场 → 诱因 → 抉择 → 代价</code></pre>"
                   "<table><tr><th>类型</th><th>例子</th><th>作用</th></tr>"
                   "<tr><td>外部</td><td>追兵逼近城门</td><td>推动情节</td></tr>"
                   "<tr><td>内部</td><td>想救人却怕暴露身份</td><td>塑造人物</td></tr></table>"
                   "<iframe src=\"https://pages.example.com/talk\" title=\"作者讲座回放\"></iframe>"
                   "<video src=\"https://cdn.example.com/lesson.mp4\" title=\"示范视频\"></video>"
                   "<audio title=\"朗读音频\"></audio>"
                   "<p>结尾：每一次选择都要付出代价。</p>")
            .arg(service->baseUrl());
    }

    LearningArticleDetailEntity fixtureArticle() const
    {
        LearningArticleDetailEntity a;
        a.id = 7;
        a.title = QStringLiteral("冲突的三种写法：让人物在选择里立起来");
        a.channelName = QStringLiteral("人物");
        a.bookTitle = QStringLiteral("人物塑造十讲");
        a.viewCount = 1280;
        a.favoriteCount = 36;
        a.favorited = true;
        a.publishedAt = QStringLiteral("2026-11-02 08:30");
        a.contentHtml = fixtureHtml();
        return a;
    }

    void settleShots()
    {
        // Pictures load, the view lays its blocks and lays the lines out again.
        for (int i = 0; i < 3; ++i) {
            // Grabbing forces a paint, and painting is what creates the block widgets. Their
            // pictures then start to load and change heights once they arrive, so a single pass
            // would shoot an unfinished layout.
            window->grab();
            const bool loaded = until([&] {
                // CachedImage has no meta-object of its own: findChildren<CachedImage *> would
                // match every widget.
                for (QWidget *w : window->findChildren<QWidget *>())
                    if (auto *image = dynamic_cast<CachedImage *>(w); image && image->state() == CachedImage::State::loading)
                        return false;
                return true;
            });
            EXPECT_TRUE(loaded) << "a picture did not arrive";
            advance(200);
        }
    }
};

TEST_F(LearningArticleScreensTest, DialogShots)
{
    signIn();
    window->resize(1200, 900);
    // The theme is set before the dialog is built, so the dialog takes its colours from the start.
    for (const bool dark : {false, true}) {
        setDark(dark);
        LearningArticleDetailDialog{.article = fixtureArticle()}.show();
        advance(400);
        settleShots();
        // The content is looked up by the dialog's tag, and the cast gives null when no such
        // dialog is showing, which the assertion below turns into a clear failure.
        auto *content = qobject_cast<LearningArticleDetailDialogContent *>(
            DialogLayer::find(QString::fromLatin1(LearningArticleDetailDialog::kTag)).content());
        ASSERT_TRUE(content);
        // A table block exists only once the body has been laid out and painted, so this stops the
        // test from saving a picture of an empty body.
        EXPECT_FALSE(content->detailView()->body()->findChildren<LearningArticleTableBlock *>().isEmpty());
        shoot(dark ? QStringLiteral("learning_article_dialog_dark") : QStringLiteral("learning_article_dialog_light"));
        // The dialog is closed and given time to leave before the next theme; otherwise the tag
        // could find the old one and two dialogs could overlap in the shot.
        DialogLayer::find(QString::fromLatin1(LearningArticleDetailDialog::kTag)).close();
        advance(400);
    }
}

TEST_F(LearningArticleScreensTest, CompactShots)
{
    window->resize(1200, 900);
    for (const bool dark : {false, true}) {
        setDark(dark);
        auto *holder = new QWidget;
        // A plain widget does not paint its palette's window colour by itself, so without this the
        // page background would be missing from the shot.
        holder->setAutoFillBackground(true);
        // The palettes are built inside the loop because the theme colours differ after setDark.
        QPalette pal = holder->palette();
        pal.setColor(QPalette::Window, ThemeUtil::pageBgColor());
        holder->setPalette(pal);
        auto *row = new QHBoxLayout(holder);
        row->setContentsMargins(0, 0, 0, 0);
        // The stretch takes the free 800 of the 1200 pixels and pushes the 400 pixel pane to the
        // right, with the page background visible beside it.
        row->addStretch(1);
        auto *pane = new QWidget(holder);
        pane->setAutoFillBackground(true);
        QPalette panePal = pane->palette();
        panePal.setColor(QPalette::Window, ThemeUtil::containerColor());
        pane->setPalette(panePal);
        pane->setFixedWidth(400);
        auto *column = new QHBoxLayout(pane);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(new LearningArticleDetailView(fixtureArticle(), true, false, pane));
        row->addWidget(pane);
        showPage(holder);
        settleShots();
        shoot(dark ? QStringLiteral("learning_article_compact_dark") : QStringLiteral("learning_article_compact_light"));
    }
}

} // namespace
} // namespace learningtest
