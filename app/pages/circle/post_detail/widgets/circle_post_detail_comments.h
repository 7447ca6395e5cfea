#pragma once

// The comment rows of the post detail as the detail's scroll view takes them: one
// CircleCommentItem per loaded root comment, keyed "circle_post_comment_<id>", with a
// revision that moves only when the row's comment, its expanded state, its busy marks
// or the viewer's rights changed (so unchanged rows keep their measured heights).

#include "entity/circle/circle_comment_entity.h"
#include "pages/circle/kit/circle_retained_sliver_list.h"

#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

class CirclePostDetailLogic;
struct CircleCommentItemParams;

class CirclePostDetailCommentRows : public CircleRetainedRows {
public:
    explicit CirclePostDetailCommentRows(std::weak_ptr<CirclePostDetailLogic> logic);
    ~CirclePostDetailCommentRows() override;

    // Takes the detail's comments as they are now (none unless they may be shown).
    void update();
    QList<std::optional<QString>> keys() const;

    int rowCount() const override;
    std::optional<QString> rowKey(int row) const override;
    QString rowKind(int) const override { return QStringLiteral("comment"); }
    qint64 rowRevision(int row) const override;
    QWidget *createRow(const QString &kind) override;
    void bindRow(QWidget *widget, int row) override;
    // From the comment's texts and metrics: no row widget is built or bound to measure.
    int measureRow(int row, int width) override;

    // What a row of `comment` is given.
    static CircleCommentItemParams params(CirclePostDetailLogic &logic, const CircleCommentEntity &comment);

private:
    // What a row of `comment` shows (its params without the callbacks).
    static CircleCommentItemParams shownParams(const CirclePostDetailLogic &logic, const CircleCommentEntity &comment);
    QString sharedSignature(const CirclePostDetailLogic &logic) const;

    struct Row {
        CircleCommentEntity comment;
        QString key;
        qint64 revision = 0;
    };
    struct Seen {
        CircleCommentEntity comment;
        bool expanded = false;
        QString busy;
        qint64 revision = 0;
    };
    std::weak_ptr<CirclePostDetailLogic> m_logic;
    QList<Row> m_rows;
    QHash<QString, Seen> m_seen;
    QString m_shared;
    qint64 m_nextRevision = 0;
};
