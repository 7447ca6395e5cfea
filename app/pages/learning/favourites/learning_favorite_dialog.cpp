/*
 * Turns the user's saved articles and books into rows, one page request at a time. The panel's
 * constructor builds two pills and hands load, a reset and apply to startPagedList; later a pill
 * tap or a change made in an opened article or book leads back to load. A reply enters through
 * finishLoad, which stores it in m_favorites and then calls apply. Pills, list and pager are drawn
 * from m_targetType and m_favorites, so both must be up to date before apply runs.
 */
#include "pages/learning/favourites/learning_favorite_dialog.h"

#include "core/async.h"
#include "data/account/account.h"
#include "entity/learning/learning_texts.h"
#include "pages/learning/books/learning_book_detail_dialog.h"
#include "pages/learning/learning_style.h"
#include "pages/learning/article/learning_article_action_util.h"
#include "pages/learning/kit/learning_request_util.h"
#include "pages/learning/kit/learning_requests.h"
#include "pages/learning/article/learning_article_rows.h"
#include "pages/learning/books/learning_book_views.h"
#include "pages/learning/kit/learning_buttons.h"
#include "pages/learning/kit/learning_dialog_top_bar.h"
#include "pages/learning/kit/learning_display_util.h"
#include "pages/learning/kit/learning_pager.h"
#include "utils/theme_util.h"
#include "widget/account/account_refresh_binding.h"
#include "widget/accessible_info.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// Shared by sizeHint and paintEvent, so the width measured is that of the text drawn.
QFont pillFont()
{
    return ThemeUtil::uiFont(13, QFont::Medium);
}

} // namespace

LearningPillTab::LearningPillTab(QString label, std::function<void()> onTap, QWidget *parent)
    : MouseHover(learningTapParams(std::move(onTap)), parent),
      m_label(std::move(label))
{
    AccessibleInfo::setRole(this, QAccessible::Button);
    AccessibleInfo::setLabel(this, m_label);
    AccessibleInfo::setSelected(this, m_selected);
    // The size is fixed once, after m_label has been set, because sizeHint measures that label.
    setFixedSize(sizeHint());
}

void LearningPillTab::setSelected(bool selected)
{
    // apply sets both pills on each run, so an unchanged state leaves here without a repaint.
    if (m_selected == selected) return;
    m_selected = selected;
    AccessibleInfo::setSelected(this, selected);
    update();
}

QSize LearningPillTab::sizeHint() const
{
    // The 36 leaves 18 px on either side of the centred label: a text 26 px wide gives a pill of
    // 62 by 30.
    return {QFontMetrics(pillFont()).horizontalAdvance(m_label) + 36, 30};
}

void LearningPillTab::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards keeps the 1 px outline whole inside the widget. The radius of 15 below
    // is half the height, which makes the ends round.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (m_selected) {
        p.setPen(Qt::NoPen);
        p.setBrush(ThemeUtil::titleColor());
    } else {
        p.setPen(QPen(LearningStyle::borderColor(), 1));
        p.setBrush(hovering() ? LearningStyle::hoverColor() : ThemeUtil::pageBgColor());
    }
    p.drawRoundedRect(box, 15, 15);
    p.setFont(pillFont());
    p.setPen(m_selected ? ThemeUtil::containerColor() : ThemeUtil::titleColor());
    p.drawText(rect(), Qt::AlignCenter, m_label);
}

DialogHandle LearningFavoriteDialog::show() const
{
    return showLearningDialog(QString::fromLatin1(kTag), []() -> QWidget * { return new LearningFavoriteDialogContent; });
}

LearningFavoriteDialogContent::LearningFavoriteDialogContent(QWidget *parent)
    : LearningListDialogPanel(780, 0.86, 0.84, parent)
{
    // The pill callbacks hold this guarded pointer, so a tap that arrives after the panel is gone
    // does nothing.
    QPointer<LearningFavoriteDialogContent> self(this);
    addTopBar(QStringLiteral("我的收藏"), LearningFavoriteDialog::kTag, QStringLiteral("assets/svgs/learning_bookmark.svg"));
    // The bar under the title: the two pills.
    auto *bar = new LearningRuledBar(48, this);
    auto *tabs = new QHBoxLayout(bar);
    tabs->setContentsMargins(20, 0, 20, 0);
    tabs->setSpacing(8);
    m_articleTab = new LearningPillTab(QStringLiteral("文章"), [self] {
        if (self) self->selectTab(QStringLiteral("article"));
    }, bar);
    m_bookTab = new LearningPillTab(QStringLiteral("书籍"), [self] {
        if (self) self->selectTab(QStringLiteral("book"));
    }, bar);
    tabs->addWidget(m_articleTab);
    tabs->addWidget(m_bookTab);
    tabs->addStretch(1);
    column()->addWidget(bar);
    // Must follow the creation of both pills, since apply uses them without a null check.
    startPagedList([this](int page) { load(page); }, [this] { m_favorites.forget(); }, [this] { apply(); });
}

void LearningFavoriteDialogContent::load(int page)
{
    // The check is tested before anything is sent, then travels with the request into sendPage.
    const AccountRequestGuard::Check check = m_binding->accountRequest(QStringLiteral("_load"));
    if (!check()) return;
    // A guest has no favourites: nothing is asked and nothing said.
    if (!Account::instance().isLogin()) return;
    sendPage(check, m_favorites.loading, &LearningFavoriteDialogContent::apply,
             &LearningFavoriteDialogContent::finishLoad, API::getLearningFavoriteList(),
             learning_requests::favoritesBody(m_targetType, page), QStringLiteral("LearningFavoriteDialog.load"));
}

void LearningFavoriteDialogContent::finishLoad(const ResponseEntity &reply)
{
    m_favorites.take(reply, QStringLiteral("收藏加载失败"));
    apply();
}

void LearningFavoriteDialogContent::selectTab(const QString &targetType)
{
    if (targetType == m_targetType) return;
    // The type changes before load, which puts it into the request body. apply in between moves
    // the pill highlight at once, without waiting for the reply. Loading starts at page 1 because
    // the page number of the other tab has no meaning here.
    m_targetType = targetType;
    apply();
    load(1);
}

void LearningFavoriteDialogContent::reloadShown()
{
    // A change made from page 3 asks for page 3 again, with the tab's current type.
    load(m_favorites.currentPage());
}

LearningBookSummaryEntity LearningFavoriteDialogContent::bookOf(const LearningFavoriteEntity &favorite)
{
    LearningBookSummaryEntity book;
    // The id is that of the book, not of the favourite record, because the detail dialog is opened
    // with it. Fields not set here keep the entity's defaults.
    book.id = favorite.targetId;
    book.title = favorite.title;
    book.summary = favorite.summary;
    book.coverUrl = learningFavoriteCoverUrl(favorite);
    book.sectionName = favorite.sectionName;
    book.channelName = favorite.channelName;
    return book;
}

LearningArticleSummaryEntity LearningFavoriteDialogContent::articleOf(const LearningFavoriteEntity &favorite)
{
    LearningArticleSummaryEntity article;
    article.id = favorite.targetId;
    learningCopyFiling(article, favorite);
    // Set by hand: a record in this list is a favourite by definition.
    article.favorited = true;
    // The meta line reads channel · when it was favourited.
    article.publishedAt = favorite.createdAt;
    return article;
}

void LearningFavoriteDialogContent::apply()
{
    m_articleTab->setSelected(m_targetType == QStringLiteral("article"));
    m_bookTab->setSelected(m_targetType == QStringLiteral("book"));
    m_list->showList(m_favorites.loading, m_favorites.items.isEmpty(), QStringLiteral("暂无收藏"), m_favorites.revision, [&] {
        // The dialogs opened from a row may outlive this panel, so their change callback checks
        // that it still exists.
        QPointer<LearningFavoriteDialogContent> self(this);
        const auto reload = [self] {
            if (self) self->reloadShown();
        };
        QList<QWidget *> rows;
        for (const LearningFavoriteEntity &favorite : m_favorites.items) {
            // The record's own type decides the row, not m_targetType: right after a tab change
            // the items still belong to the other tab.
            if (favorite.targetType == QStringLiteral("book")) {
                // Copied by value, as the loop's reference ends with the item while the row's
                // callback lives on. A favourite without an id still gets a row, but tapping it
                // opens nothing.
                const std::optional<qint64> id = favorite.targetId;
                rows.append(new LearningBookListItem(bookOf(favorite), [id, reload] {
                    if (id) LearningBookDetailDialog{.bookId = *id, .onChanged = reload}.show();
                }));
            } else {
                const LearningArticleSummaryEntity article = articleOf(favorite);
                rows.append(new LearningArticleListItem(
                    article, [article, reload] { handleLearningArticleTap(article, {.onChanged = reload}); }));
            }
        }
        return rows;
    });
    m_pager->showPage(m_favorites.page);
}
