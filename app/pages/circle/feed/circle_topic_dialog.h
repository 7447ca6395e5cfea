#pragma once

// The community's topic ranking: the hot topics in the service's order, a search by
// keyword, and a chosen topic handed to the page (which filters its feed by it) before
// the dialog closes.

#include "pages/circle/kit/circle_hover.h"

#include "entity/circle/circle_post_entity.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class DialogHandle;
class QAbstractButton;
class QLabel;
class QLineEdit;
class QVBoxLayout;
struct ResponseEntity;

class CircleTopicDialog {
public:
    static constexpr const char *kTag = "circle_topic_dialog";

    QList<CircleTopicEntity> initialTopics;
    std::function<void(const CircleTopicEntity &)> onTopicSelected;

    DialogHandle show() const;
    // The colour of a rank tag by its trimmed text: "新" blue, "热" red, others orange.
    static QColor _rankTagColor(const QString &tag);
};

// One ranked or found topic.
class CircleTopicRankRow : public CircleHoverWidget {
public:
    CircleTopicRankRow(int index, const CircleTopicEntity &topic, bool searching, std::function<void()> onTap,
                       QWidget *parent = nullptr);
    QString positionText() const { return m_position; }
    QColor positionColor() const;
    QString tagText() const { return m_tag; }
    QString heatText() const { return m_heat; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int m_index;
    bool m_searching;
    QString m_position;
    QString m_name;
    QString m_description;
    QString m_tag;
    QString m_heat;
    std::function<void()> m_onTap;
};

class CircleTopicDialogContent : public QWidget {
public:
    CircleTopicDialogContent(QList<CircleTopicEntity> initialTopics, std::function<void(const CircleTopicEntity &)> onTopicSelected,
                             QWidget *parent = nullptr);

    const QList<CircleTopicEntity> &topics() const { return m_topics; }
    QString keyword() const { return m_keyword; }
    bool loading() const { return m_loading; }
    QLineEdit *keywordField() const { return m_field; }
    QString titleText() const;
    QList<CircleTopicRankRow *> rows() const;
    QString emptyText() const;
    bool spinnerShown() const;
    QAbstractButton *refreshButton() const { return m_refresh; }
    QAbstractButton *searchButton() const { return m_search; }

    void _loadRank();
    void _searchTopics();
    void _submitSearch();
    void _clearSearch();
    // A reply for the request `generation`, sent for `keyword` (empty: the ranking); none
    // when the account changed while it ran.
    void applyReply(qint64 generation, const QString &keyword, bool ranking, const ResponseEntity *reply);

private:
    void rebuild();
    void applyFieldDecoration();
    void choose(const CircleTopicEntity &topic);

    std::function<void(const CircleTopicEntity &)> m_onTopicSelected;
    QList<CircleTopicEntity> m_topics;
    QString m_keyword;
    bool m_loading = false;
    qint64 m_requestGeneration = 0;
    bool m_chosen = false;

    QLabel *m_title = nullptr;
    QLineEdit *m_field = nullptr;
    QAbstractButton *m_clear = nullptr;
    QAbstractButton *m_refresh = nullptr;
    QAbstractButton *m_search = nullptr;
    QVBoxLayout *m_bodyLayout = nullptr;
    QWidget *m_body = nullptr;
};
