#pragma once

// One row of the account menu with a reminder: the label, a count badge when
// something waits, and optionally a points balance at the right. For assistive
// technology the row is one button whose label speaks the count and the points.

#include "widget/accessible_info.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class CountBadge;

class PersonalReminderMenuItem : public QWidget, public AccessibleActivatable {
public:
    static constexpr int kRowHeight = 40;
    static constexpr int kSidePadding = 15;
    static constexpr int kBadgeGap = 5;
    static constexpr int kPointsGap = 8;

    // `unit` follows the count in the spoken label ("条", "项"); `points` none hides it.
    PersonalReminderMenuItem(QString label, int count, QString unit, std::optional<QString> points,
                             std::function<void()> onTap, QWidget *parent = nullptr);

    void setCount(int count);
    void setPoints(std::optional<QString> points);
    int count() const { return m_count; }

    // The account menu's two reminder rows, following the counts and the balance:
    // "我的消息" with the unread messages, "我的积分" with the balance and the waiting
    // tasks. Building them asks for fresh message counts (answered from the cache when
    // recent).
    static QList<QWidget *> accountRows(std::function<void()> onMessages, std::function<void()> onPoints);

    // "消息", "消息，3条", "积分中心，1200积分".
    static QString accessibleLabelFor(const QString &label, int count, const QString &unit,
                                      const std::optional<QString> &points);

    void accessibleActivate() override;
    bool isHovered() const { return m_hovered; }
    CountBadge *badge() const { return m_badge; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void apply();
    int labelWidth() const;

    QString m_label;
    int m_count = 0;
    QString m_unit;
    std::optional<QString> m_points;
    std::function<void()> m_onTap;
    bool m_hovered = false;
    CountBadge *m_badge = nullptr;
};
