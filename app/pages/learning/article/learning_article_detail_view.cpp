/*
 * Builds one article's widget: two labels in a header, above a rich-text body that takes the
 * remaining height. The view keeps its own copy of the article, and applyHeader derives the label
 * texts from that copy through the static titleText and metaText, both at construction and after
 * setArticle. Colours go a separate way, through applyTheme, at construction and on each theme
 * change. Both helpers touch the labels, so they may run only once these exist.
 */
#include "pages/learning/article/learning_article_detail_view.h"

#include "pages/learning/learning_style.h"
#include "pages/learning/article/learning_article_rich_text.h"
#include "pages/learning/kit/learning_buttons.h"
#include "pages/learning/video/learning_article_video_player.h"
#include "utils/theme_util.h"
#include "widget/plain_text_label.h"

#include <QLabel>
#include <QPainter>
#include <QStringList>
#include <QVBoxLayout>

namespace {

// The header with its bottom line.
class DetailHeader final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(QRect(0, height() - 1, width(), 1), LearningStyle::borderColor());
    }
};

// A missing text and one of blanks both come out empty, so callers need just one isEmpty test.
QString trimmed(const std::optional<QString> &text)
{
    return text.value_or(QString()).trimmed();
}

} // namespace

QString LearningArticleDetailView::titleText(const LearningArticleDetailEntity &article)
{
    const QString title = trimmed(article.title);
    return title.isEmpty() ? QStringLiteral("无标题文章") : title;
}

// The section stands in for a missing or blank channel; the two never appear together. Counts are
// tested for presence, not value, so 0 views still gives "浏览 0". Channel "A", 12 views and nothing
// else gives "A · 浏览 12"; an article with none of the parts gives an empty string, which
// applyHeader takes as "hide the line".
QString LearningArticleDetailView::metaText(const LearningArticleDetailEntity &article)
{
    QStringList parts;
    const QString channel = trimmed(article.channelName);
    const QString section = trimmed(article.sectionName);
    if (!channel.isEmpty())
        parts << channel;
    else if (!section.isEmpty())
        parts << section;
    if (const QString book = trimmed(article.bookTitle); !book.isEmpty()) parts << book;
    if (article.viewCount) parts << QStringLiteral("浏览 %1").arg(*article.viewCount);
    if (article.favoriteCount) parts << QStringLiteral("收藏 %1").arg(*article.favoriteCount);
    if (const QString date = trimmed(article.publishedAt); !date.isEmpty()) parts << date;
    return parts.join(QStringLiteral(" · "));
}

LearningArticleDetailView::LearningArticleDetailView(const LearningArticleDetailEntity &article, bool compact,
                                                     bool showTitle, QWidget *parent)
    : QWidget(parent), m_article(article), m_compact(compact), m_showTitle(showTitle)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_header = new DetailHeader(this);
    auto *headerColumn = new QVBoxLayout(m_header);
    headerColumn->setContentsMargins(compact ? QMargins(16, 14, 16, 13) : QMargins(42, 28, 42, 20));
    headerColumn->setSpacing(compact ? 7 : 9);
    m_title = new QLabel(m_header);
    PlainTextLabel::makePlain(m_title);
    m_title->setWordWrap(true);
    m_title->setFont(learning_paint::font(compact ? 19 : 27, QFont::DemiBold));
    m_title->setTextInteractionFlags(Qt::TextSelectableByMouse);
    headerColumn->addWidget(m_title);
    m_meta = new QLabel(m_header);
    PlainTextLabel::makePlain(m_meta);
    m_meta->setWordWrap(true);
    m_meta->setFont(learning_paint::font(compact ? 11 : 12.5));
    headerColumn->addWidget(m_meta);
    column->addWidget(m_header);

    m_body = new LearningArticleRichText(m_article.contentHtml.value_or(QString()), compact,
                                         buildLearningArticleVideoPlayer(), this);
    column->addWidget(m_body, 1);

    // The signal reports later changes only, so the current colours are set here first. Passing
    // `this` as context ends the connection with the view.
    applyTheme();
    connect(ThemeUtil::notifier(), &ThemeNotifier::themeChanged, this, [this](bool) { applyTheme(); });
    applyHeader();
}

void LearningArticleDetailView::setArticle(const LearningArticleDetailEntity &article)
{
    m_article = article;
    applyHeader();
    m_body->setHtml(m_article.contentHtml.value_or(QString()));
}

void LearningArticleDetailView::applyHeader()
{
    const QString meta = metaText(m_article);
    // With neither title nor meta the whole header goes, or its margins and bottom line would stay
    // above the body.
    m_header->setVisible(m_showTitle || !meta.isEmpty());
    m_title->setVisible(m_showTitle);
    m_title->setText(titleText(m_article));
    m_meta->setVisible(!meta.isEmpty());
    m_meta->setText(meta);
}

void LearningArticleDetailView::applyTheme()
{
    QPalette title = m_title->palette();
    title.setColor(QPalette::WindowText, ThemeUtil::titleColor());
    m_title->setPalette(title);
    QPalette meta = m_meta->palette();
    meta.setColor(QPalette::WindowText, LearningStyle::mutedTextColor());
    m_meta->setPalette(meta);
    // The bottom line's colour is read while painting, not held in a palette, so the header needs
    // a repaint of its own.
    m_header->update();
}
