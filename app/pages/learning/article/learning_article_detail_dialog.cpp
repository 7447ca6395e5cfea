#include "pages/learning/article/learning_article_detail_dialog.h"

#include "core/async.h"
#include "pages/learning/learning_style.h"
#include "pages/learning/article/learning_article_favorite_util.h"
#include "pages/learning/kit/learning_request_util.h"
#include "pages/learning/article/learning_article_detail_view.h"
#include "pages/learning/kit/learning_buttons.h"
#include "pages/learning/kit/learning_dialog_kit.h"
#include "pages/learning/kit/learning_dialog_top_bar.h"
#include "widget/account/account_refresh_binding.h"
#include "widget/empty_data_placeholder.h"
#include "widget/hud_util.h"

#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

// The dialog's asynchronous runs: each re-checks that the dialog is still open and its
// request still the one wanted after the wait.
struct LearningArticleDetailDialogRuns {
    static QCoro::Task<> reload(QPointer<LearningArticleDetailDialogContent> self, qint64 id,
                                AccountRequestGuard::Check check)
    {
        QCoro::Task<ResponseEntity> sending = sendLearningRequest(API::getLearningArticle(id), nullptr);
        const ResponseEntity reply = co_await std::move(sending);
        if (!self || !check()) co_return;
        if (reply.isSuccess() && reply.data.is_object())
            self->applyReply(LearningArticleDetailEntity::fromJson(reply.data), QString());
        else
            // A 200 without an article is a failure too (its own message may be empty).
            self->applyReply(std::nullopt, reply.isSuccess() ? QStringLiteral("文章加载失败") : reply.message);
    }

    static QCoro::Task<> toggle(QPointer<LearningArticleDetailDialogContent> self,
                                std::shared_ptr<LearningArticleDetailEntity> article, std::function<void()> onChanged,
                                AccountRequestGuard::Check check)
    {
        QCoro::Task<LearningFavoriteToggleResult> toggling = toggleLearningArticleFavorite(article, onChanged);
        const LearningFavoriteToggleResult result = co_await std::move(toggling);
        if (!self || !check()) co_return;
        // An unclear toggle keeps the star off until the article's state is read again:
        // sent blind once more it could undo what the first one did.
        if (result.outcomeUnknown) self->m_favoriteUnclear = true;
        self->finishFavorite();
        if (result.outcomeUnknown) self->loadAccountArticle();
    }
};

DialogHandle LearningArticleDetailDialog::show() const
{
    const LearningArticleDetailEntity shown = article;
    const std::function<void()> changed = onChanged;
    return DialogLayer::show({.builder = [shown, changed](const DialogHandle &) -> QWidget * {
                                  return new LearningArticleDetailDialogContent(shown, changed);
                              },
                              .maskColor = QColor(0, 0, 0, 64),
                              .tag = QString::fromLatin1(kTag),
                              .clickMaskDismiss = true});
}

LearningArticleDetailDialogContent::LearningArticleDetailDialogContent(const LearningArticleDetailEntity &article,
                                                                       std::function<void()> onChanged,
                                                                       QWidget *parent)
    : QWidget(parent), m_openedId(article.id), m_onChanged(std::move(onChanged)),
      m_article(std::make_shared<LearningArticleDetailEntity>(article))
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_binding = bindLearningAccount(
        this,
        [this] {
            m_article.reset();
            m_message.reset();
            m_favoriteBusy = false;
            m_favoriteUnclear = false;
        },
        [this] { loadAccountArticle(); }, [this] { rebuild(); });
    rebuild();
}

LearningArticleDetailDialogContent::~LearningArticleDetailDialogContent() = default;

QSize LearningArticleDetailDialogContent::panelSize(QSize window)
{
    return {std::min(int(window.width() * 0.88), 920), std::min(int(window.height() * 0.88), 780)};
}

QSize LearningArticleDetailDialogContent::sizeHint() const
{
    // The window it is shown over (the layer's host until it is placed).
    if (parentWidget()) return panelSize(window()->size());
    const DialogLayerHost *host = DialogLayer::host();
    return panelSize(host ? host->window()->size() : QSize(1200, 820));
}

void LearningArticleDetailDialogContent::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    LearningStyle::paintDecoration(p, QRectF(rect()), LearningStyle::dialogDecoration());
}

void LearningArticleDetailDialogContent::rebuild()
{
    QPointer<LearningArticleDetailDialogContent> self(this);
    QList<QWidget *> actions;
    m_retryButton = nullptr;
    if (m_message) {
        m_retryButton = new LearningIconButton({QStringLiteral("assets/svgs/learning_refresh.svg"), QStringLiteral("重试"),
                                                [self] {
                                                    if (self) self->loadAccountArticle();
                                                }});
        actions.append(m_retryButton);
    }
    const bool favorited = m_article && m_article->favorited.value_or(false);
    std::function<void()> onFavorite;
    if (!m_favoriteBusy && !m_favoriteUnclear && m_article)
        onFavorite = [self] {
            if (self) self->toggleFavorite();
        };
    m_favoriteButton = new LearningIconButton(
        {favorited ? QStringLiteral("assets/svgs/learning_star.svg") : QStringLiteral("assets/svgs/learning_star_outline.svg"),
         favorited ? QStringLiteral("取消收藏") : QStringLiteral("收藏文章"), onFavorite, m_favoriteBusy || m_favoriteUnclear});
    actions.append(m_favoriteButton);
    auto *bar = new LearningDialogTopBar({.title = QStringLiteral("文章详情"),
                                          .tag = QString::fromLatin1(LearningArticleDetailDialog::kTag),
                                          .icon = QStringLiteral("assets/svgs/learning_article.svg"),
                                          .actions = actions},
                                         this);
    if (m_topBar) {
        m_column->replaceWidget(m_topBar, bar);
        // Its button may be the one whose click is running now.
        m_topBar->hide();
        m_topBar->setParent(nullptr);
        m_topBar->deleteLater();
    } else {
        m_column->insertWidget(0, bar);
    }
    m_topBar = bar;

    if (m_article) {
        if (m_view)
            m_view->setArticle(*m_article);
        else {
            m_view = new LearningArticleDetailView(*m_article, false, true, this);
            m_column->addWidget(m_view, 1);
        }
        m_view->show();
        if (m_placeholder) m_placeholder->hide();
        return;
    }
    if (m_view) m_view->hide();
    const QString text = m_message.value_or(QStringLiteral("正在更新阅读状态"));
    if (!m_placeholder || m_placeholderText != text) {
        delete m_placeholder;
        m_placeholder = new EmptyDataPlaceholder(text, this);
        m_placeholderText = text;
        m_column->addWidget(m_placeholder, 1);
    }
    m_placeholder->show();
}

void LearningArticleDetailDialogContent::loadAccountArticle()
{
    if (!m_openedId) return;
    const AccountRequestGuard::Check check = m_binding->accountRequest(QStringLiteral("article"));
    if (!check()) return;
    core::spawnDetached(LearningArticleDetailDialogRuns::reload(this, *m_openedId, check),
                        QStringLiteral("LearningArticleDetailDialog.reload"));
}

void LearningArticleDetailDialogContent::applyReply(const std::optional<LearningArticleDetailEntity> &article,
                                                    const QString &message)
{
    if (article) {
        m_article = std::make_shared<LearningArticleDetailEntity>(*article);
        m_message.reset();
        m_favoriteUnclear = false;
    } else {
        m_message = message;
    }
    rebuild();
    if (m_message)
        core::spawnDetached(HUDUtil::showToast(*m_message), QStringLiteral("LearningArticleDetailDialog.reload"));
}

void LearningArticleDetailDialogContent::toggleFavorite()
{
    if (m_favoriteBusy || m_favoriteUnclear || !m_article) return;
    const AccountRequestGuard::Check check = m_binding->accountRequest(QStringLiteral("favorite"));
    if (!check()) return;
    m_favoriteBusy = true;
    rebuild();
    core::spawnDetached(LearningArticleDetailDialogRuns::toggle(this, m_article, m_onChanged, check),
                        QStringLiteral("LearningArticleDetailDialog.favorite"));
}

void LearningArticleDetailDialogContent::finishFavorite()
{
    m_favoriteBusy = false;
    rebuild();
}
