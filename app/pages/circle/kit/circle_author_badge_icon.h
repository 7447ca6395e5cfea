#pragma once

// The small row after an author's name: the member level icon while the author's
// membership is active, then the equipped badge picture. Nothing (no size) when there is
// neither. It follows changes of the signed-in user's member state.

#include "entity/circle/circle_author_entity.h"

#include <QWidget>

#include <optional>

class CircleAuthorBadgeIcon : public QWidget {
    Q_OBJECT
public:
    CircleAuthorBadgeIcon(const std::optional<CircleAuthorEntity> &author, double size, QWidget *parent = nullptr);
    ~CircleAuthorBadgeIcon() override;

    bool showsMemberIcon() const { return m_member; }
    const QString &badgeAddress() const { return m_badge; }
    // The width the row needs (0 when empty).
    int rowWidth() const;
    QSize sizeHint() const override;

private:
    void rebuild();

    std::optional<CircleAuthorEntity> m_author;
    double m_size;
    bool m_member = false;
    QString m_badge;
    quint64 m_listener = 0;
};
