/*
 * Shows the learning tab of the reference pane as one of four stacked pages: a login prompt, the
 * favourites, one book with its articles, or one article. The constructor builds the pages once,
 * and refresh() then reads the shared EditorReferenceLogic, fills the page that matches its state
 * and brings it to the front. Taps go the other way: they call the logic, mostly as detached
 * tasks, and leave the widgets as they are until the next refresh(). Both lists keep their scroll
 * offsets in the one map passed in, so their keys must not collide.
 */
#include "pages/book/reference/editor_reference_learning_widget.h"

#include "core/async.h"
#include "entity/learning/learning_texts.h"
#include "pages/book/reference/editor_reference_logic.h"
#include "pages/book/reference/editor_reference_pager.h"
#include "pages/book/reference/editor_reference_rows.h"
#include "pages/learning/learning_style.h"
#include "pages/learning/article/learning_article_detail_view.h"
#include "utils/theme_util.h"
#include "widget/cached_image.h"
#include "widget/plain_text_label.h"
#include "widget/svg_asset_widget.h"
#include "widget/sync/sync_feedback_actions.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

using namespace editor_reference;

namespace {

// Makes a wrapping label with its font and colour set; the caller still gives it a text and a
// place in a layout. The colour goes through the label's own palette, so it is fixed at creation
// and does not follow a later theme change by itself.
QLabel *textLabel(int px, const QColor &color, QWidget *parent, QFont::Weight weight = QFont::Normal)
{
    auto *label = new QLabel(parent);
    // Summaries, meta lines and messages come from the service: shown as typed.
    PlainTextLabel::makePlain(label);
    label->setFont(ThemeUtil::uiFont(px, weight));
    label->setWordWrap(true);
    // palette() returns a copy to edit, so nothing changes on the label until setPalette() hands
    // it back.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// A bar with a divider line below it.
class DividedBar final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // The line takes the bottom pixel row of the bar itself: at a height of 50 it is painted at y
    // = 49. Children need a bottom margin of at least 1 to leave it free.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(QRect(0, height() - 1, width(), 1), editor_reference::dividerColor());
    }
};

// The book's summary on the learning views' soft background.
class SoftBlock final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), LearningStyle::softBackgroundColor());
    }
};

// The look depends on `selected` alone, not on a :checked rule. A selected chip uses %1 twice, for
// border and fill, with the label in the container colour; an unselected one gets a separate
// border, label and fill colour.
void styleChip(QPushButton *chip, bool selected)
{
    const QString style =
        selected ? QStringLiteral("QPushButton{border:1px solid %1;border-radius:14px;padding:4px 16px;color:%2;background:%1;}")
                       .arg(ThemeUtil::titleColor().name(), ThemeUtil::containerColor().name())
                 : QStringLiteral("QPushButton{border:1px solid %1;border-radius:14px;padding:4px 16px;color:%2;background:%3;}")
                       .arg(LearningStyle::borderColor().name(), ThemeUtil::titleColor().name(), ThemeUtil::pageBgColor().name());
    chip->setStyleSheet(style);
    // A checkable button flips its own state on every click, even on the chip already selected.
    // Setting it here brings the checked state back in line with the logic's type.
    chip->setChecked(selected);
}

} // namespace

// Builds all four pages up front but puts no favourites, book or article into them; that is left
// to refresh(). Until then the login page is current, because a stacked layout shows the first
// widget added to it.
EditorReferenceLearningWidget::EditorReferenceLearningWidget(std::shared_ptr<EditorReferenceLogic> logic,
                                                             EditorReferenceRowList::ScrollMemory memory,
                                                             QWidget *parent)
    : QWidget(parent), m_logic(std::move(logic))
{
    // Taken from m_logic because `logic` is empty after the move above. The callbacks below hold
    // this weak pointer, so none of them keeps the logic alive, and a tap after it is gone does
    // nothing.
    std::weak_ptr<EditorReferenceLogic> weak = m_logic;
    m_views = new QStackedLayout(this);

    // The login prompt.
    m_login = new QWidget(this);
    auto *loginColumn = new QVBoxLayout(m_login);
    loginColumn->setContentsMargins(24, 24, 24, 24);
    loginColumn->setSpacing(12);
    loginColumn->addStretch(1);
    auto *bookmark = new QLabel(m_login);
    bookmark->setAlignment(Qt::AlignCenter);
    bookmark->setPixmap(SvgAssetWidget::render(iconPath(QStringLiteral("reference_bookmark")), 40,
                                               ThemeUtil::mutedTextColor(), devicePixelRatioF()));
    loginColumn->addWidget(bookmark);
    auto *loginText = textLabel(14, ThemeUtil::titleColor(), m_login, QFont::Medium);
    loginText->setAlignment(Qt::AlignCenter);
    loginText->setText(QStringLiteral("登录后查看收藏资料"));
    loginColumn->addWidget(loginText);
    m_loginButton = new EditorReferenceFilledButton(QStringLiteral("立即登录"), [] {
        SyncFeedbackActions::openLoginDialog();
    }, m_login);
    loginColumn->addWidget(m_loginButton, 0, Qt::AlignHCenter);
    loginColumn->addStretch(1);
    m_views->addWidget(m_login);

    // The favourites.
    QVBoxLayout *favoritesColumn = nullptr;
    m_favoritesPage = plainColumn(this, favoritesColumn);
    auto *chips = new DividedBar(m_favoritesPage);
    auto *chipRow = new QHBoxLayout(chips);
    // The bottom margin is 11 rather than 10 to leave 1 px for the divider the bar paints on its
    // lowest row.
    chipRow->setContentsMargins(14, 10, 14, 11);
    chipRow->setSpacing(8);
    // This helper captures by reference and is called only inside the constructor. The click
    // handler it connects outlives that, so it takes its own copies of `weak` and `type`.
    const auto chip = [&](const QString &text, const QString &type) {
        auto *button = new QPushButton(text, chips);
        button->setCheckable(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setFont(ThemeUtil::uiFont(13));
        connect(button, &QPushButton::clicked, this, [weak, type] {
            if (auto l = weak.lock())
                core::spawnDetached(l->switchFavoriteTargetType(type), QStringLiteral("EditorReferenceLearning.chip"));
        });
        chipRow->addWidget(button);
        return button;
    };
    m_articleChip = chip(QStringLiteral("文章"), QString::fromLatin1(EditorReferenceLogic::kArticle));
    m_bookChip = chip(QStringLiteral("书籍"), QString::fromLatin1(EditorReferenceLogic::kBook));
    chipRow->addStretch(1);
    favoritesColumn->addWidget(chips);
    m_favoritesProgress = new EditorReferenceProgressBar(m_favoritesPage);
    favoritesColumn->addWidget(m_favoritesProgress);
    m_favoritesBody = new EditorReferenceLoadingBody(m_favoritesPage);
    m_favorites = new EditorReferenceRowList(memory, m_favoritesBody);
    m_favorites->setAccessibleName(QStringLiteral("收藏"));
    m_favoritesState = new EditorReferenceCentreState(m_favoritesBody);
    // Both parts were created with the body as their parent, as setParts() requires, and it may be
    // called only once per body.
    m_favoritesBody->setParts(m_favoritesState, m_favorites);
    favoritesColumn->addWidget(m_favoritesBody, 1);
    m_favoritesPager = new EditorReferencePager(m_favoritesPage);
    favoritesColumn->addWidget(m_favoritesPager);
    m_views->addWidget(m_favoritesPage);

    // One learning book.
    QVBoxLayout *bookColumn = nullptr;
    m_bookPage = plainColumn(this, bookColumn);
    m_bookHeader = new EditorReferenceDetailHeader([weak] {
        if (auto l = weak.lock()) l->backLearningView();
    }, m_bookPage);
    m_favoriteButton = new EditorReferenceIconButton(QStringLiteral("reference_bookmark"), QStringLiteral("收藏书籍"),
                                                     [weak] {
                                                         if (auto l = weak.lock())
                                                             core::spawnDetached(l->toggleCurrentBookFavorite(),
                                                                                 QStringLiteral("EditorReferenceLearning.toggle"));
                                                     },
                                                     18, {}, m_bookHeader);
    m_bookHeader->trailing()->addWidget(m_favoriteButton);
    bookColumn->addWidget(m_bookHeader);
    // Two bars serve this page: this one runs while the book itself is loading and not there yet,
    // m_bookProgress below the summary while articles reload behind a list already shown.
    m_bookLoadProgress = new EditorReferenceProgressBar(m_bookPage);
    bookColumn->addWidget(m_bookLoadProgress);
    m_summaryBlock = new SoftBlock(m_bookPage);
    auto *summaryColumn = new QVBoxLayout(m_summaryBlock);
    summaryColumn->setContentsMargins(14, 10, 14, 10);
    summaryColumn->setSpacing(6);
    m_bookSummary = textLabel(12, editor_reference::secondaryTextColor(), m_summaryBlock);
    summaryColumn->addWidget(m_bookSummary);
    m_bookCount = textLabel(12, ThemeUtil::mutedTextColor(), m_summaryBlock);
    summaryColumn->addWidget(m_bookCount);
    bookColumn->addWidget(m_summaryBlock);
    m_bookProgress = new EditorReferenceProgressBar(m_bookPage);
    bookColumn->addWidget(m_bookProgress);
    m_bookBody = new EditorReferenceLoadingBody(m_bookPage);
    m_articles = new EditorReferenceRowList(memory, m_bookBody);
    m_articles->setAccessibleName(QStringLiteral("文章"));
    m_articlesEmpty = textLabel(13, ThemeUtil::mutedTextColor(), m_bookBody);
    m_articlesEmpty->setAlignment(Qt::AlignCenter);
    // This text never changes, so it is set once here, and refreshBook() only has to switch the
    // body to the state part.
    m_articlesEmpty->setText(QStringLiteral("暂无文章"));
    m_bookBody->setParts(m_articlesEmpty, m_articles);
    bookColumn->addWidget(m_bookBody, 1);
    m_articlesPager = new EditorReferencePager(m_bookPage);
    bookColumn->addWidget(m_articlesPager);
    m_views->addWidget(m_bookPage);

    // One article.
    QVBoxLayout *articleColumn = nullptr;
    m_articlePage = plainColumn(this, articleColumn);
    m_articleHeader = new EditorReferenceDetailHeader([weak] {
        if (auto l = weak.lock()) l->backLearningView();
    }, m_articlePage);
    articleColumn->addWidget(m_articleHeader);
    m_articleColumn = articleColumn;
    // The stretch must stay the last item of this column: refreshArticle() finds it at count() - 1
    // and inserts the article view in front of it.
    articleColumn->addStretch(1); // until the first article's view takes the room
    m_views->addWidget(m_articlePage);

    // The pane refreshes the view of the active tab only; a hidden tab builds nothing.
}

// Derived from the stack's current page, so there is no second state to keep in step. Favourites
// is the fallback for a page that matches none of the three checks.
EditorReferenceLearningWidget::Shown EditorReferenceLearningWidget::shown() const
{
    QWidget *current = m_views->currentWidget();
    if (current == m_login) return Shown::login;
    if (current == m_bookPage) return Shown::book;
    if (current == m_articlePage) return Shown::article;
    return Shown::favorites;
}

// Reports the part last chosen by refreshFavorites(), also while another page is in front.
EditorReferenceLearningWidget::Body EditorReferenceLearningWidget::favoritesBody() const
{
    return m_favoritesBody->shownPart();
}

EditorReferenceLearningWidget::Body EditorReferenceLearningWidget::bookBody() const
{
    return m_bookBody->shownPart();
}

// The login check comes first, so a logged-out user gets the prompt whatever view the logic is in.
// In the other cases the page is filled before it is made current, so it does not come up with its
// previous content.
void EditorReferenceLearningWidget::refresh()
{
    if (!m_logic->isLogin()) {
        m_views->setCurrentWidget(m_login);
        return;
    }
    switch (m_logic->learningView()) {
    case EditorReferenceLearningView::favorites:
        refreshFavorites();
        m_views->setCurrentWidget(m_favoritesPage);
        break;
    case EditorReferenceLearningView::bookArticles:
        refreshBook();
        m_views->setCurrentWidget(m_bookPage);
        break;
    case EditorReferenceLearningView::articleDetail:
        refreshArticle();
        m_views->setCurrentWidget(m_articlePage);
        break;
    }
}

// Items win over loading: a list already there stays visible under the thin bar while it reloads.
// The spinner is for loading with no items, the empty message for no items and no loading.
void EditorReferenceLearningWidget::refreshFavorites()
{
    const EditorReferenceLogic &logic = *m_logic;
    std::weak_ptr<EditorReferenceLogic> weak = m_logic;
    const QString type = logic.favoriteTargetType();
    // Any type other than kBook is handled as articles, for the chips, the rows and the tap alike.
    const bool bookType = type == QLatin1String(EditorReferenceLogic::kBook);
    styleChip(m_articleChip, !bookType);
    styleChip(m_bookChip, bookType);
    const QList<LearningFavoriteEntity> &items = logic.shownFavorites();
    const auto &page = logic.shownFavoritePage();
    const bool loading = logic.loadingFavorites();
    m_favoritesProgress->setVisible(loading && !items.isEmpty());
    if (loading && items.isEmpty()) {
        m_favoritesBody->showPart(EditorReferenceLoadingBody::Part::spinner);
    } else if (!items.isEmpty()) {
        QList<EditorReferenceRow> rows;
        m_coverUrls.clear();
        // The tap handler reports only a row index, so it keeps its own snapshot of the items
        // those rows were made from. The index then still means the same favourite if the logic's
        // list changes before the next refresh.
        auto entries = std::make_shared<QList<LearningFavoriteEntity>>(items);
        for (const LearningFavoriteEntity &favorite : items) {
            rows.append(favoriteRow(favorite, bookType));
            // m_coverUrls runs parallel to the rows. No value means the row has no cover at all
            // (articles); an empty string means a book without a cover URL, which still gets a
            // cover widget.
            m_coverUrls.append(bookType ? std::optional<QString>(learningFavoriteCoverUrl(favorite).value_or(QString()))
                                        : std::nullopt);
        }
        // The key names type and page, so each page remembers its own scroll offset. Without page
        // data it counts as page 1.
        const QString key = QStringLiteral("editor_reference_%1_favorites_%2").arg(type).arg(page ? page->currentPage : 1);
        m_favorites->setRows(key, std::move(rows), [weak, entries, bookType](int row) {
            auto l = weak.lock();
            if (!l || row >= entries->size()) return;
            if (bookType)
                core::spawnDetached(l->openFavoriteBook(entries->at(row)), QStringLiteral("EditorReferenceLearning.book"));
            else
                core::spawnDetached(l->openFavoriteArticle(entries->at(row)), QStringLiteral("EditorReferenceLearning.article"));
        });
        // Must follow setRows(): the covers are attached through the model's indexes, which have
        // to belong to the new rows.
        placeCovers();
        m_favoritesBody->showPart(EditorReferenceLoadingBody::Part::list);
    } else {
        m_favoritesState->setState(QStringLiteral("reference_bookmark"),
                                   bookType ? QStringLiteral("暂无收藏书籍") : QStringLiteral("暂无收藏文章"),
                                   QStringLiteral("可前往资料库收藏写作素材"));
        m_favoritesBody->showPart(EditorReferenceLoadingBody::Part::state);
    }
    // Set after all three branches, so the pager also follows the loading and empty states. It
    // captures `type`, so a page change asks for the kind of favourites the pager was set up for.
    m_favoritesPager->setState(page, loading, [weak, type](int target) {
        if (auto l = weak.lock()) core::spawnDetached(l->loadFavorites(target, type), QStringLiteral("EditorReferenceLearning.page"));
    });
}

// Lays one cover widget over each row that has an entry in m_coverUrls; rows without a value are
// skipped but still counted, so the index stays the row number.
void EditorReferenceLearningWidget::placeCovers()
{
    // A cover is a picture from the service: it rides over its row, letting taps through.
    for (int row = 0; row < m_coverUrls.size(); ++row) {
        if (!m_coverUrls.at(row)) continue;
        // The view stretches an index widget over the whole row, so the cover sits inside a holder
        // and keeps its own geometry. The holder needs no parent here, as setIndexWidget() takes
        // ownership and deletes the widget it replaces.
        auto *holder = new QWidget;
        holder->setAttribute(Qt::WA_TransparentForMouseEvents);
        CachedImage::Params params;
        params.url = *m_coverUrls.at(row);
        params.width = 44;
        params.height = 58;
        params.fit = ImageFit::cover;
        // The cached picture is twice the displayed size, 88 × 116 for 44 × 58, which keeps it
        // sharp on a display with a pixel ratio of 2.
        params.cacheWidth = 88;
        params.cacheHeight = 116;
        params.emptyText = QStringLiteral("暂无封面");
        auto *cover = new CachedImage(params, holder);
        cover->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The holder's top left corner is the row's, so the row rectangle passed in starts at 0,
        // 0.
        cover->setGeometry(EditorReferenceRowList::coverRect(QRect(0, 0, 1, 1)));
        m_favorites->setIndexWidget(m_favorites->model()->index(row, 0), holder);
    }
}

// The book and its articles load separately, so either may be there without the other. Without a
// book the header falls back to a general title, and the favourite button and the summary block
// are hidden.
void EditorReferenceLearningWidget::refreshBook()
{
    const EditorReferenceLogic &logic = *m_logic;
    std::weak_ptr<EditorReferenceLogic> weak = m_logic;
    const auto &book = logic.learningBook();
    const QString title = book ? book->title.value_or(QString()) : QString();
    m_bookHeader->setTitle(title.isEmpty() ? QStringLiteral("收藏书籍") : title);
    m_favoriteButton->setVisible(book.has_value());
    if (book) {
        const bool favorited = book->favorited.value_or(false);
        m_favoriteButton->setIcon(favorited ? QStringLiteral("reference_bookmark_fill") : QStringLiteral("reference_bookmark"),
                                  favorited ? accentColor() : ThemeUtil::titleColor());
        const QString label = favorited ? QStringLiteral("取消收藏") : QStringLiteral("收藏书籍");
        // The button shows only an icon, so its name and tooltip must change with it to tell what
        // the next tap will do.
        m_favoriteButton->setAccessibleName(label);
        m_favoriteButton->setToolTip(label);
    }
    m_bookLoadProgress->setVisible(logic.loadingLearningBook() && !book);
    m_summaryBlock->setVisible(book.has_value());
    if (book) {
        const QString summary = learningBookSummaryText(book->summary);
        // At most three lines.
        const int width = std::max(120, m_summaryBlock->width() - 28);
        // The 28 above is the block's left and right margins, 14 + 14: a block 300 wide wraps at
        // 272. The minimum of 120 covers a block not laid out yet. The text may be cut with an
        // ellipsis, so the full summary goes into the accessible name.
        m_bookSummary->setText(wrappedLines(summary, m_bookSummary->font(), width, 3).join(QLatin1Char('\n')));
        m_bookSummary->setAccessibleName(summary);
        m_bookCount->setText(QStringLiteral("共 %1 篇").arg(book->articleCount.value_or(0)));
    }
    const QList<LearningArticleSummaryEntity> &articles = logic.learningBookArticles();
    m_bookProgress->setVisible(logic.loadingBookArticles() && !articles.isEmpty());
    if (logic.loadingBookArticles() && articles.isEmpty()) {
        m_bookBody->showPart(EditorReferenceLoadingBody::Part::spinner);
    } else if (!articles.isEmpty()) {
        QList<EditorReferenceRow> rows;
        for (const LearningArticleSummaryEntity &article : articles) rows.append(bookArticleRow(article));
        auto entries = std::make_shared<QList<LearningArticleSummaryEntity>>(articles);
        const auto &page = logic.learningBookArticlePage();
        // Book id and page make up the key: book 7 on page 2 gives editor_reference_book_7_2. A
        // missing id counts as 0, a missing page as 1.
        const QString key = QStringLiteral("editor_reference_book_%1_%2")
                                .arg(logic.learningBookId().value_or(0))
                                .arg(page ? page->currentPage : 1);
        m_articles->setRows(key, std::move(rows), [weak, entries](int row) {
            auto l = weak.lock();
            if (!l || row >= entries->size()) return;
            core::spawnDetached(l->openBookArticle(entries->at(row)), QStringLiteral("EditorReferenceLearning.bookArticle"));
        });
        m_bookBody->showPart(EditorReferenceLoadingBody::Part::list);
    } else {
        m_bookBody->showPart(EditorReferenceLoadingBody::Part::state);
    }
    m_articlesPager->setState(logic.learningBookArticlePage(), logic.loadingBookArticles(), [weak](int target) {
        if (auto l = weak.lock()) core::spawnDetached(l->loadBookArticles(target), QStringLiteral("EditorReferenceLearning.articles"));
    });
}

// Without an article the view is hidden but kept, so the next article can reuse it.
void EditorReferenceLearningWidget::refreshArticle()
{
    const auto &article = m_logic->currentArticle();
    if (!article) {
        m_articleHeader->setTitle(QString());
        if (m_articleView) m_articleView->hide();
        return;
    }
    // Trimmed first, so a title of only spaces also falls back to the general one.
    const QString title = article->title.value_or(QString()).trimmed();
    m_articleHeader->setTitle(title.isEmpty() ? QStringLiteral("文章详情") : title);
    // One view for every article: the body parses again only when its text changed, so a
    // refresh of the same article keeps the reader's place.
    if (m_articleView) {
        m_articleView->setArticle(*article);
    } else {
        m_articleView = new LearningArticleDetailView(*article, true, false, m_articlePage);
        // With the header at 0 and the stretch at 1, count() is 2 and `spacer` is 1. The stretch
        // gives up its factor and the view goes in at index 1 with factor 1, so it takes all the
        // height below the header.
        const int spacer = m_articleColumn->count() - 1;
        m_articleColumn->setStretch(spacer, 0);
        m_articleColumn->insertWidget(spacer, m_articleView, 1);
    }
    // Needed for a reused view, which may have been hidden by an earlier refresh without an
    // article.
    m_articleView->show();
}

// Null until the first article has been shown, so callers must check the result.
QLabel *EditorReferenceLearningWidget::articleMeta() const
{
    return m_articleView ? m_articleView->metaLabel() : nullptr;
}
