#pragma once

// The post editor's topic picker: the service's hot topics, topics found by a keyword,
// a new topic named by typing it, keeping or removing the current one. Nothing is
// created here; the chosen name (possibly empty: no topic) goes back through
// `onSelected`, once, just before the picker closes itself. Closing it any other way
// hands back nothing.

#include "core/clock.h"
#include "entity/circle/circle_post_entity.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class CircleDialogRow;
struct ResponseEntity;
class DialogHandle;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;
class QAbstractButton;

class CircleTopicSelectDialog {
public:
    static constexpr const char *kTag = "circle_topic_select_dialog";
    static constexpr int kMaxTopicLength = 50;

    QString initialTopic;
    std::function<void(const QString &)> onSelected;

    DialogHandle show() const;

    // Trimmed, leading and trailing "#" dropped (trimming again each time), at most 50
    // UTF-16 units.
    static QString _normalizeTopic(const QString &name);
    // The same topic: equal once normalised, without white space and in lower case.
    static bool _isSameTopic(const QString &a, const QString &b);
};

class CircleTopicSelectDialogContent : public QWidget {
public:
    CircleTopicSelectDialogContent(QString initialTopic, std::function<void(const QString &)> onSelected,
                                   QWidget *parent = nullptr);
    ~CircleTopicSelectDialogContent() override;

    QLineEdit *keywordField() const { return m_field; }
    const QList<CircleTopicEntity> &topics() const { return m_topics; }
    bool loading() const { return m_loading; }
    QString initialTopicNormalized() const { return m_initialTopic; }
    QString keyword() const;
    bool hasExactMatch() const;
    // The list's rows as shown now, top first.
    QList<CircleDialogRow *> rows() const;
    // The text of the list area's message ("暂无话题"), empty when none is shown.
    QString messageText() const;
    bool spinnerShown() const;
    QAbstractButton *removeButton() const { return m_remove; }
    QAbstractButton *closeButton() const { return m_close; }

    void _selectTopic(const QString &name);
    void _selectInputTopic();
    // A search reply (none: it belongs to nobody any more) for the search `generation`.
    void applySearchReply(qint64 generation, const ResponseEntity *reply);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void _loadTopics();
    void _onKeywordChanged();
    void rebuildBody();
    void applyFieldDecoration();

    QString m_initialTopic;
    std::function<void(const QString &)> m_onSelected;
    QList<CircleTopicEntity> m_topics;
    core::TimerHandle m_debounce;
    qint64 m_requestGeneration = 0;
    bool m_loading = true;
    bool m_selected = false;

    QLineEdit *m_field = nullptr;
    QAbstractButton *m_clear = nullptr;
    QAbstractButton *m_remove = nullptr;
    QAbstractButton *m_close = nullptr;
    QVBoxLayout *m_bodyLayout = nullptr;
    QWidget *m_body = nullptr;
};
