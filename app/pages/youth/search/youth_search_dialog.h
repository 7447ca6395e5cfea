#pragma once

// "搜索青年之家": one keyword across the venues, services, vouchers and activities of the
// current region. Keeps the last eight keywords, loads further pages on demand (merged
// without repeats), re-fetches the shown result when youth content changes elsewhere,
// and opens a venue or a content through the opener's callbacks.

#include "entity/youth_home/youth_search_result_entity.h"
#include "event/event_bus.h"
#include "pages/youth/kit/youth_kit_fwd.h"
#include "widget/dialog_layer/dialog_layer.h"

#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class CenteredSingleLineTextField;
class QLabel;
class QScrollArea;
class QVBoxLayout;

struct YouthSearchDialog {
    static constexpr const char *kTag = "youth_home_search_dialog";
    static constexpr int kWidth = 880;

    std::function<void(qint64 venueId)> onOpenVenue{};
    std::function<void(qint64 contentId, bool fromVenue)> onOpenContent{};

    DialogHandle show() const;
};

class YouthSearchContent : public QWidget {
    Q_OBJECT
public:
    YouthSearchContent(std::function<void(qint64)> onOpenVenue, std::function<void(qint64, bool)> onOpenContent,
                       QWidget *parent = nullptr);
    ~YouthSearchContent() override;
    QSize sizeHint() const override
    {
        const QSize content = QWidget::sizeHint();
        return {content.width(), maximumHeight() < QWIDGETSIZE_MAX ? maximumHeight() : content.height()};
    }

    void search(const QString &text);
    void loadMore();
    void refreshCurrentResult();
    void clear();
    void clearHistory();

    // ---- State ----
    const QString &keyword() const { return m_keyword; }
    const std::optional<YouthSearchResultEntity> &result() const { return m_result; }
    bool searching() const { return m_searching; }
    bool loadingMore() const { return m_loadingMore; }
    const std::optional<QString> &error() const { return m_error; }
    const QStringList &recent() const { return m_recent; }

    // ---- Views ----
    CenteredSingleLineTextField *field() const { return m_field; }
    YouthPrimaryButton *searchButton() const { return m_searchButton; }
    YouthTextAction *clearAction() const { return m_clear; }
    YouthStateView *stateView() const { return m_state; }
    QScrollArea *resultArea() const { return m_scroll; }
    QWidget *recentView() const { return m_recentView; }
    QList<YouthTextAction *> recentKeywords() const { return m_recentKeywords; }
    YouthTextAction *clearHistoryAction() const { return m_clearHistory; }
    YouthTextAction *moreAction() const { return m_more; }
    // The group headings shown now ("场所 · 3", ...).
    QStringList groupHeadings() const;
    // The cards shown now, in order.
    QList<QWidget *> cards() const { return m_cards; }

private:
    friend struct YouthSearchRuns;
    // Drops the result shown: `keyword` is the one searched for now (`searching`, or none).
    void startOver(const QString &keyword, bool searching);
    void rebuild();
    void rebuildResult();
    void rebuildRecent();

    std::function<void(qint64)> m_onOpenVenue;
    std::function<void(qint64, bool)> m_onOpenContent;
    QString m_keyword;
    std::optional<YouthSearchResultEntity> m_result;
    bool m_searching = false;
    bool m_loadingMore = false;
    bool m_closing = false;
    bool m_resultStale = true;
    bool m_recentStale = true;
    std::optional<QString> m_error;
    int m_generation = 0;
    QStringList m_recent;
    std::vector<EventSubscription> m_subscriptions;

    CenteredSingleLineTextField *m_field = nullptr;
    YouthPrimaryButton *m_searchButton = nullptr;
    YouthTextAction *m_clear = nullptr;
    YouthStateView *m_state = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_recentView = nullptr;
    QList<YouthTextAction *> m_recentKeywords;
    YouthTextAction *m_clearHistory = nullptr;
    YouthTextAction *m_more = nullptr;
    QList<QLabel *> m_headings;
    QList<QWidget *> m_cards;
};
