/*
 * Draws one article as a fixed-height, clickable list row: an elided title above a line with
 * channel, book and publish time. The list item builds the meta row, and the meta row creates a
 * separate book link only when there is something to open; otherwise it joins its texts into a
 * single label. Item and link each carry their own tap callback. Missing and blank texts are
 * treated alike in the meta row, so they leave no stray separators.
 */
#include "pages/learning/article/learning_article_rows.h"

#include "entity/learning/learning_texts.h"
#include "pages/learning/learning_style.h"
#include "pages/learning/kit/learning_buttons.h"
#include "pages/learning/kit/learning_elided_label.h"
#include "utils/theme_util.h"
#include "widget/accessible_info.h"
#include "widget/plain_text_label.h"
#include "widget/svg_asset_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

QString trimmedArticleText(const std::optional<QString> &text)
{
    return text ? text->trimmed() : QString();
}

QFont learningMetaFont(QFont::Weight weight = QFont::Normal)
{
    return learning_paint::font(12.5, weight);
}

} // namespace

// The title marks are part of the stored text, so they count in its measured width and are read
// out in the accessible label.
LearningBookLink::LearningBookLink(const QString &bookTitle, std::function<void()> onTap, QWidget *parent)
    : MouseHover(learningTapParams(std::move(onTap)), parent),
      m_text(QStringLiteral("《") + bookTitle + QStringLiteral("》"))
{
    setFont(learningMetaFont(QFont::Medium));
    setMinimumHeight(24);
    // Ignored lets the layout make the link narrower than its text, down to the zero minimum
    // width; paintEvent then elides to whatever width is left.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    AccessibleInfo::setRole(this, QAccessible::Button);
    AccessibleInfo::setLabel(this, QStringLiteral("打开书籍") + m_text);
}

QColor LearningBookLink::textColor() const
{
    return hovering() ? ThemeUtil::titleColor() : LearningStyle::accentColor();
}

QSize LearningBookLink::sizeHint() const
{
    return {QFontMetrics(font()).horizontalAdvance(m_text), 24};
}

QSize LearningBookLink::minimumSizeHint() const
{
    return {0, 24};
}

void LearningBookLink::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setFont(font());
    p.setPen(textColor());
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, learning_paint::elided(m_text, font(), width()));
}

// The constructor uses this same test to choose its layout. A missing id counts as 0, and a title
// of blanks counts as no title.
bool LearningArticleMetaRow::offersBookLink(const LearningArticleSummaryEntity &article, bool hasCallback)
{
    return hasCallback && article.bookId.value_or(0) > 0 && !trimmedArticleText(article.bookTitle).isEmpty();
}

LearningArticleMetaRow::LearningArticleMetaRow(const LearningArticleSummaryEntity &article,
                                               std::function<void()> onBookTap, QWidget *parent)
    : QWidget(parent)
{
    const QString channel = trimmedArticleText(article.channelName);
    const QString published = trimmedArticleText(article.publishedAt);
    const QString book = trimmedArticleText(article.bookTitle);
    const QFont font = learningMetaFont();
    const QColor muted = LearningStyle::mutedTextColor();
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The callback is tested here, before it is moved into the link further down.
    if (!offersBookLink(article, bool(onBookTap))) {
        m_plain = learningArticleMetaText(channel, published);
        row->addWidget(new LearningElidedLabel(m_plain, font, muted, this), 1);
        return;
    }
    auto separator = [&] { return PlainTextLabel::create(QStringLiteral(" · "), font, muted, this); };
    // Each separator is added together with its neighbour, so a missing part takes its dot along:
    // channel "C" and book "B" without a time give "C · 《B》". Spare width is shared 1 to 2 to 2
    // between channel, link and time.
    if (!channel.isEmpty()) {
        row->addWidget(new LearningElidedLabel(channel, font, muted, this), 1);
        row->addWidget(separator());
    }
    m_link = new LearningBookLink(book, std::move(onBookTap), this);
    row->addWidget(m_link, 2);
    if (!published.isEmpty()) {
        row->addWidget(separator());
        row->addWidget(new LearningElidedLabel(published, font, muted, this), 2);
    }
}

// Matches the link's height of 24, so rows with and without a link ask for the same height.
QSize LearningArticleMetaRow::sizeHint() const
{
    return {QWidget::sizeHint().width(), 24};
}

LearningArticleListItem::LearningArticleListItem(const LearningArticleSummaryEntity &article, std::function<void()> onTap,
                                                 std::function<void()> onBookTap, QWidget *parent)
    : MouseHover(learningTapParams(std::move(onTap)), parent)
{
    // Of the 72 in height, margins take 23 and the spacing 4; with the meta line at its hinted 24,
    // 21 remain for the title.
    setFixedHeight(kHeight);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 48, 11);
    column->setSpacing(4);
    const QFont titleFont = learning_paint::font(14.5, QFont::Medium);
    m_title = new LearningElidedLabel(article.title.value_or(QString()), titleFont, ThemeUtil::titleColor(), this);
    column->addWidget(m_title);
    m_meta = new LearningArticleMetaRow(article, std::move(onBookTap), this);
    column->addWidget(m_meta);
    AccessibleInfo::setRole(this, QAccessible::Button);
    AccessibleInfo::setLabel(this, article.title.value_or(QString()));
}

void LearningArticleListItem::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    learning_paint::listRow(p, size(), hovering());
}
