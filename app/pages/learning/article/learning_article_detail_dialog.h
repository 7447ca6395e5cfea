#pragma once

// The article dialog: the article under a bar with "文章详情", a retry button while the
// last reload failed, and the favourite star. It follows the account: a change drops the
// article at once ("正在更新阅读状态") and reloads it once the new session is ready, so
// the star and counts are the new user's.

#include "entity/learning/learning_entities.h"
#include "widget/dialog_layer/dialog_layer.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class AccountRefreshBinding;
class EmptyDataPlaceholder;
class LearningArticleDetailView;
class LearningDialogTopBar;
class LearningIconButton;
class QVBoxLayout;

struct LearningArticleDetailDialog {
    static constexpr const char *kTag = "learning_article_detail_dialog";

    LearningArticleDetailEntity article;
    // After the favourite state changed.
    std::function<void()> onChanged{};

    DialogHandle show() const;
};

class LearningArticleDetailDialogContent : public QWidget {
    Q_OBJECT
public:
    LearningArticleDetailDialogContent(const LearningArticleDetailEntity &article, std::function<void()> onChanged,
                                       QWidget *parent = nullptr);
    ~LearningArticleDetailDialogContent() override;

    QSize sizeHint() const override;
    // The panel's size is the window's share, not its content's.
    bool hasHeightForWidth() const override { return false; }
    // min(88 % of the window, 920) × min(88 %, 780).
    static QSize panelSize(QSize window);

    // Loads the article again (the account hook and "重试").
    void loadAccountArticle();
    void toggleFavorite();

    const std::shared_ptr<LearningArticleDetailEntity> &article() const { return m_article; }
    const std::optional<QString> &message() const { return m_message; }
    bool favoriteBusy() const { return m_favoriteBusy; }
    bool favoriteUnclear() const { return m_favoriteUnclear; }
    LearningDialogTopBar *topBar() const { return m_topBar; }
    LearningIconButton *favoriteButton() const { return m_favoriteButton; }
    LearningIconButton *retryButton() const { return m_retryButton; }
    LearningArticleDetailView *detailView() const { return m_view; }
    EmptyDataPlaceholder *placeholder() const { return m_placeholder; }
    AccountRefreshBinding *binding() const { return m_binding; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void rebuild();
    void applyReply(const std::optional<LearningArticleDetailEntity> &article, const QString &message);
    void finishFavorite();
    friend struct LearningArticleDetailDialogRuns;

    std::optional<qint64> m_openedId;
    std::function<void()> m_onChanged;
    std::shared_ptr<LearningArticleDetailEntity> m_article;
    std::optional<QString> m_message;
    bool m_favoriteBusy = false;
    // The last toggle's outcome is unknown: the star stays off until a reload of the
    // article says what its state is.
    bool m_favoriteUnclear = false;

    AccountRefreshBinding *m_binding = nullptr;
    QVBoxLayout *m_column = nullptr;
    LearningDialogTopBar *m_topBar = nullptr;
    LearningIconButton *m_favoriteButton = nullptr;
    LearningIconButton *m_retryButton = nullptr;
    LearningArticleDetailView *m_view = nullptr;
    EmptyDataPlaceholder *m_placeholder = nullptr;
    QString m_placeholderText;
};
