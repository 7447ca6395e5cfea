#pragma once

// The user's learning favourites in two tabs, articles and books, ten to a page. A tab
// change keeps the old list on screen until the new page arrives; a favourite changed
// in an article or a book opened from here reloads the page shown. Without a logged-in
// user nothing is asked for.

#include "entity/http/page_entity.h"
#include "entity/learning/learning_entities.h"
#include "pages/learning/kit/learning_dialog_kit.h"
#include "widget/mouse_hover.h"

#include <optional>


struct LearningFavoriteDialog {
    static constexpr const char *kTag = "learning_favorite_dialog";

    DialogHandle show() const;
};

// A pill of the tab bar: 30 high, filled with the title colour when selected.
class LearningPillTab : public MouseHover {
public:
    LearningPillTab(QString label, std::function<void()> onTap, QWidget *parent = nullptr);

    QString label() const { return m_label; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_label;
    bool m_selected = false;
};

class LearningFavoriteDialogContent : public LearningListDialogPanel {
    Q_OBJECT
public:
    explicit LearningFavoriteDialogContent(QWidget *parent = nullptr);

    void load(int page);
    // "article" or "book"; the shown tab does nothing.
    void selectTab(const QString &targetType);
    // The page shown again (after a favourite changed).
    void reloadShown();

    // The records a favourite is shown as.
    static LearningBookSummaryEntity bookOf(const LearningFavoriteEntity &favorite);
    static LearningArticleSummaryEntity articleOf(const LearningFavoriteEntity &favorite);

    const QString &targetType() const { return m_targetType; }
    const std::optional<PageEntity> &page() const { return m_favorites.page; }
    const QList<LearningFavoriteEntity> &favorites() const { return m_favorites.items; }
    bool loading() const { return m_favorites.loading; }
    LearningPillTab *articleTab() const { return m_articleTab; }
    LearningPillTab *bookTab() const { return m_bookTab; }
    // Puts a reply on screen as an answered request does (also the benchmarks' way in).
    void finishLoad(const ResponseEntity &reply);

private:
    void apply();

    QString m_targetType = QStringLiteral("article");
    LearningPagedList<LearningFavoriteEntity> m_favorites;

    LearningPillTab *m_articleTab = nullptr;
    LearningPillTab *m_bookTab = nullptr;
};
