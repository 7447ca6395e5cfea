#pragma once

// What the screens show of visibility: the hidden badge ("已隐藏", "随组隐藏"), alone or
// laid over a cover, the one-line title followed by a badge, and the batch-edit button
// "显隐操作". Everything is painted at paint time from the theme, so it follows the
// appearance without being rebuilt; painted cards draw the badge through
// ContentVisibilityBadge::paint so that every card and title shares one look.

#include <QFont>
#include <QColor>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class QPainter;

class ContentVisibilityBadge : public QWidget {
public:
    static constexpr int kTextSize = 11;
    static constexpr double kLineHeight = 1.2;
    static constexpr double kPaddingX = 6;
    static constexpr double kPaddingY = 2;
    static constexpr double kInset = 6;
    static constexpr double kRadius = 4;

    // Without a child: the label alone; with one: the child fills the widget and the
    // label sits over its top-left corner, 6 in from both edges. An empty label shows
    // only the child.
    explicit ContentVisibilityBadge(QString label, QWidget *child = nullptr, QWidget *parent = nullptr);

    QString label() const { return m_label; }
    void setLabel(const QString &label);
    QWidget *child() const { return m_child; }

    // The label's size for `label`, at most `maxWidth` wide (the text then elided).
    static QSizeF sizeFor(const QString &label, double maxWidth = 1e9);
    // Paints the label with its top-left at `topLeft`; gives the rectangle it took.
    // Nothing for an empty label.
    static QRectF paint(QPainter &p, QPointF topLeft, const QString &label, double maxWidth = 1e9);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QString m_label;
    QPointer<QWidget> m_child;
    QWidget *m_overlay = nullptr;
};

class ContentVisibilityTitle : public QWidget {
public:
    struct Style {
        QFont font;
        // None: the theme's title colour at paint time.
        std::optional<QColor> color;
    };
    static constexpr double kGap = 6;

    ContentVisibilityTitle(QString title, QString badgeText, Style style, QWidget *parent = nullptr);

    void setTitle(const QString &title, const QString &badgeText);
    QString title() const { return m_title; }
    QString badgeText() const { return m_badgeText; }
    // The title as drawn at the current width (elided).
    QString shownTitle() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double titleWidth() const;

    QString m_title;
    QString m_badgeText;
    Style m_style;
};

class ContentVisibilityBatchButton : public QWidget {
public:
    static constexpr const char *kText = "显隐操作";
    static constexpr int kTextSize = 12;
    static constexpr int kMenuItemHeight = 34;
    static constexpr int kMenuWidth = 85;

    ContentVisibilityBatchButton(QString targetType, QStringList selectedIds, QWidget *parent = nullptr);

    void setSelectedIds(const QStringList &ids);
    const QStringList &selectedIds() const { return m_selectedIds; }
    bool isActive() const { return !m_selectedIds.isEmpty(); }
    // Opens the batch menu under the button; nothing while nothing is selected.
    void activate();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void applyCursor();

    QString m_targetType;
    QStringList m_selectedIds;
};
