/*
 * Shows one book record as a read-only card: cover and texts on top, four figures in a two-column
 * grid below. show() copies the record into a builder lambda, the panel's constructor lays
 * everything out from that copy, and nothing is requested or updated afterwards. metrics() turns
 * the optional counts into display strings without needing a widget, and the constructor makes one
 * bordered card per entry. The value labels are kept in the same order as metrics(), so an index
 * means the same figure in both.
 */
#include "pages/learning/books/learning_book_info_dialog.h"

#include "entity/learning/learning_texts.h"
#include "pages/learning/learning_style.h"
#include "pages/learning/books/learning_book_views.h"
#include "pages/learning/kit/learning_buttons.h"
#include "pages/learning/kit/learning_dialog_top_bar.h"
#include "utils/theme_util.h"
#include "widget/cached_image.h"
#include "widget/plain_text_label.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// Cover width in pixels. The height follows from the 0.75 width to height ratio: 82 / 0.75 =
// 109.33, rounded to 109.
constexpr int kInfoCoverWidth = 82;

// One figure: the label on the left, the value filling the rest.
class LearningInfoMetricCard : public QWidget {
public:
    LearningInfoMetricCard(const QString &label, const QString &value, QWidget *parent) : QWidget(parent)
    {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 10, 12, 10);
        row->setSpacing(10);
        row->addWidget(PlainTextLabel::create(label, learning_paint::font(12.5), LearningStyle::mutedTextColor(), this));
        m_value = PlainTextLabel::create(value, learning_paint::font(13.5, QFont::Medium), ThemeUtil::titleColor(), this);
        m_value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Ignored drops the text's own width from the layout, so a long value cannot widen its
        // card and upset the two equal columns. The stretch of 1 below then gives the label
        // whatever width the caption leaves.
        m_value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        row->addWidget(m_value, 1);
    }
    QLabel *value() const { return m_value; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(LearningStyle::borderColor(), 1));
        p.setBrush(LearningStyle::softBackgroundColor());
        // A one pixel pen is centred on the path, so the box is pulled in by half a pixel on each
        // side. Otherwise half of the border would fall outside the widget and be cut off.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }

private:
    QLabel *m_value = nullptr;
};

} // namespace

DialogHandle LearningBookInfoDialog::show() const
{
    // The builder captures this copy and not the struct itself, so a temporary
    // LearningBookInfoDialog may be gone by the time the panel is built.
    const LearningBookSummaryEntity shown = book;
    return showLearningDialog(QString::fromLatin1(kTag),
                              [shown]() -> QWidget * { return new LearningBookInfoDialogContent(shown); });
}

QList<LearningBookInfoDialogContent::Metric> LearningBookInfoDialogContent::metrics(const LearningBookSummaryEntity &book)
{
    // An absent time and an empty one both end up as an empty string here, so a single isEmpty()
    // test gives "-" for either.
    const QString published = book.publishedAt.value_or(QString());
    return {{QStringLiteral("文章"), QString::number(book.articleCount.value_or(0)) + QStringLiteral(" 篇")},
            {QStringLiteral("浏览"), QString::number(book.viewCount.value_or(0))},
            {QStringLiteral("收藏"), QString::number(book.favoriteCount.value_or(0))},
            {QStringLiteral("发布时间"), published.isEmpty() ? QStringLiteral("-") : published}};
}

LearningBookInfoDialogContent::LearningBookInfoDialogContent(const LearningBookSummaryEntity &book, QWidget *parent)
    : LearningDialogPanel(520, 0.78, std::nullopt, parent)
{
    addTopBar(QStringLiteral("书籍信息"), LearningBookInfoDialog::kTag, QStringLiteral("assets/svgs/learning_info.svg"));
    auto *body = new QVBoxLayout;
    body->setContentsMargins(20, 18, 20, 20);
    body->setSpacing(16);
    auto *top = new QHBoxLayout;
    top->setSpacing(14);
    const int coverHeight = qRound(kInfoCoverWidth / 0.75);
    auto *cover = new CachedImage({.url = book.coverUrl.value_or(QString()),
                                   .width = double(kInfoCoverWidth),
                                   .height = double(coverHeight),
                                   .fit = ImageFit::cover},
                                  this);
    cover->setFixedSize(kInfoCoverWidth, coverHeight);
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, kInfoCoverWidth, coverHeight), 7, 7);
    // The image is a child widget that paints itself, so its corners are cut with a mask. The path
    // uses the widget's own coordinates and the fixed size set above; changing one size without
    // the other would clip the cover wrongly.
    cover->setMask(QRegion(path.toFillPolygon().toPolygon()));
    top->addWidget(cover, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(6);
    m_title = PlainTextLabel::create(book.title.value_or(QString()), ThemeUtil::uiFont(17, QFont::DemiBold),
                                     ThemeUtil::titleColor(), this);
    m_title->setWordWrap(true);
    // Room for two lines plus 4 pixels of slack. Word wrap alone would let a long title grow
    // without limit; text beyond the cap is clipped, with no ellipsis.
    m_title->setMaximumHeight(QFontMetrics(m_title->font()).lineSpacing() * 2 + 4);
    texts->addWidget(m_title);
    texts->addWidget(PlainTextLabel::create(LearningBookListItem::sectionText(book.sectionName, book.channelName),
                                            learning_paint::font(12.5), LearningStyle::mutedTextColor(), this));
    auto *summary = PlainTextLabel::create(learningBookSummaryText(book.summary), ThemeUtil::uiFont(13),
                                           LearningStyle::secondaryTextColor(), this);
    summary->setWordWrap(true);
    // Caps the summary at about four lines with a 1.45 line factor: a font height of 18 gives 18 *
    // 1.45 * 4 = 104.4, so 104 pixels. It is a maximum only, so a short summary takes less.
    summary->setMaximumHeight(qRound(QFontMetrics(summary->font()).height() * 1.45 * 4));
    summary->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    texts->addWidget(summary);
    texts->addStretch(1);
    top->addLayout(texts, 1);
    body->addLayout(top);
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(10);
    const QList<Metric> figures = metrics(book);
    for (int i = 0; i < figures.size(); ++i) {
        auto *card = new LearningInfoMetricCard(figures.at(i).label, figures.at(i).value, this);
        m_values.append(card->value());
        // Fills the grid row by row: figure 0 goes to row 0 column 0, figure 1 to row 0 column 1,
        // and figure 3 to row 1 column 1.
        grid->addWidget(card, i / 2, i % 2);
    }
    body->addLayout(grid);
    column()->addLayout(body);
}
