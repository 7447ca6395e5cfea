/*
 * Runs the keyword search and shows its hits as one paged list of books and articles. Each way
 * into a search ends in search(), which sends the request; the reply goes through finishSearch()
 * into m_results, and apply() redraws the button, the list and the pager from there. The widgets
 * hold no results of their own, so a change to m_results shows only after apply(). The constructor
 * builds the widgets first, as apply() uses them without checking.
 */
#include "pages/learning/search/learning_search_dialog.h"

#include "core/async.h"
#include "pages/learning/books/learning_book_detail_dialog.h"
#include "pages/learning/learning_style.h"
#include "pages/learning/article/learning_article_action_util.h"
#include "pages/learning/kit/learning_display_util.h"
#include "pages/learning/kit/learning_request_util.h"
#include "pages/learning/kit/learning_requests.h"
#include "pages/learning/article/learning_article_rows.h"
#include "pages/learning/books/learning_book_views.h"
#include "pages/learning/kit/learning_buttons.h"
#include "pages/learning/kit/learning_dialog_top_bar.h"
#include "pages/learning/kit/learning_pager.h"
#include "utils/theme_util.h"
#include "widget/account/account_refresh_binding.h"
#include "widget/centered_single_line_text_field.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

DialogHandle LearningSearchDialog::show() const
{
    return showLearningDialog(QString::fromLatin1(kTag), []() -> QWidget * { return new LearningSearchDialogContent; });
}

LearningSearchDialogContent::LearningSearchDialogContent(QWidget *parent) : LearningListDialogPanel(860, 0.88, 0.86, parent)
{
    // Callbacks that widgets and dialogs keep hold this weak pointer, because some of them, such
    // as a book dialog's change callback, can run after this panel is gone.
    QPointer<LearningSearchDialogContent> self(this);
    addTopBar(QStringLiteral("搜索学习资料"), LearningSearchDialog::kTag, QStringLiteral("assets/svgs/learning_search.svg"));
    auto *bar = new LearningRuledBar(58, this);
    m_barLayout = new QHBoxLayout(bar);
    // The bar is 58 high; 10 above and 10 below leave 38, which is the field's height. Change the
    // three together.
    m_barLayout->setContentsMargins(20, 10, 20, 10);
    m_barLayout->setSpacing(10);
    QColor focused = ThemeUtil::titleColor();
    focused.setAlphaF(0.55);
    m_field = new CenteredSingleLineTextField({.hintText = QStringLiteral("搜索文章、书籍"),
                                               .height = 38,
                                               .fontSize = 14,
                                               .horizontalPadding = 12,
                                               .borderRadius = 7,
                                               .backgroundColor = ThemeUtil::pageBgColor(),
                                               .border = BoxBorder{LearningStyle::borderColor(), 1},
                                               .focusedBorder = BoxBorder{focused, 1},
                                               .autofocus = true,
                                               .onSubmitted =
                                                   [self](const QString &) {
                                                       if (self) self->search(1);
                                                   }},
                                              bar);
    m_barLayout->addWidget(m_field, 1);
    m_button = new LearningPrimaryButton({QStringLiteral("搜索"), [self] {
                                              if (self) self->search(1);
                                          }},
                                         bar);
    m_barLayout->addWidget(m_button);
    column()->addWidget(bar);
    addListAndPager([this](int page) { search(page); });
    // Three hooks for the account: the first drops the old results, the second searches again from
    // page 1, the third redraws. The second needs m_searched, so a keyword that was typed but
    // never sent isn't searched by an account refresh.
    m_binding = bindLearningAccount(
        this, [this] { m_results.forget(); },
        [this] {
            // Never the blank-keyword toast from a refresh.
            if (m_searched && !m_field->text().trimmed().isEmpty()) search(1);
        },
        [this] { apply(); });
    // The first call fills the empty list with the hint to enter a keyword. The button is left
    // alone, since m_buttonLoading and the loading flag both start as false.
    apply();
    m_field->lineEdit()->setFocus();
}

void LearningSearchDialogContent::search(int page)
{
    // Taken before anything is sent, so that the reply can be tested against the account and the
    // request it was sent for. The key is shared by all searches of this dialog, whatever their
    // page or keyword.
    const AccountRequestGuard::Check check = m_binding->accountRequest(QStringLiteral("_search"));
    if (!check()) return;
    const QString keyword = m_field->text().trimmed();
    if (keyword.isEmpty()) {
        showLearningToast(QStringLiteral("请输入搜索关键词"));
        return;
    }
    // Set only once there is a keyword, so a blank attempt leaves the opening hint in place. It is
    // never set back, and from here on an empty list reads as a search without hits.
    m_searched = true;
    sendPage(check, m_results.loading, &LearningSearchDialogContent::apply, &LearningSearchDialogContent::finishSearch,
             API::searchLearning(), learning_requests::searchBody(keyword, page),
             QStringLiteral("LearningSearchDialog.search"));
}

void LearningSearchDialogContent::finishSearch(const ResponseEntity &reply)
{
    // The second text is the message for a failed search. The results must be taken before
    // apply(), which reads the items, the page and the loading flag from them.
    m_results.take(reply, QStringLiteral("搜索失败"));
    apply();
}

void LearningSearchDialogContent::apply()
{
    QPointer<LearningSearchDialogContent> self(this);
    // The loading look is fixed when a button is built, so a change of state needs a new button.
    // Comparing the two flags keeps the button, and its hover and focus, through redraws that
    // don't change it.
    if (m_buttonLoading != m_results.loading) {
        auto *button = new LearningPrimaryButton({QStringLiteral("搜索"),
                                                  [self] {
                                                      if (self) self->search(1);
                                                  },
                                                  m_results.loading});
        // The new button has no parent until the layout takes it in the old one's place, which
        // also gives it to the bar.
        m_barLayout->replaceWidget(m_button, button);
        // Its click may be the one running now.
        m_button->hide();
        m_button->setParent(nullptr);
        m_button->deleteLater();
        m_button = button;
        m_buttonLoading = m_results.loading;
    }
    m_list->showList(m_results.loading, m_results.items.isEmpty(),
                     m_searched ? QStringLiteral("暂无搜索结果") : QStringLiteral("输入关键词后搜索"), m_results.revision, [&] {
        QList<QWidget *> rows;
        for (const LearningSearchResultEntity &hit : m_results.items) {
            if (learningSearchResultIsBook(hit)) {
                const LearningBookSummaryEntity book = learningSearchResultAsBook(hit);
                // The id is copied into the click handler, as the hit itself is only a loop
                // reference. A book without an id is still listed, but its click does nothing.
                const std::optional<qint64> id = book.id;
                rows.append(new LearningBookListItem(book, [self, id] {
                    if (!id) return;
                    LearningBookDetailDialog{.bookId = *id, .onChanged = [self] {
                                                 // The page is read when the book changes, not when
                                                 // the row was built, so the list reloads the page
                                                 // that is current by then.
                                                 if (self) self->search(self->m_results.currentPage());
                                             }}
                        .show();
                }));
            } else {
                const LearningArticleSummaryEntity article = learningSearchResultAsArticle(hit);
                rows.append(new LearningArticleListItem(article, [article] { handleLearningArticleTap(article); }));
            }
        }
        return rows;
    });
    m_pager->showPage(m_results.page);
}
