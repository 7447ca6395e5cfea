#pragma once

// The building blocks of every statistics section: values with units, the timing
// details, icon actions, the section card with its title bar, and the option switches.
// Each piece is built from its inputs and rebuilt, not updated, when the page changes.

#include "entity/statistic/writing_metric.h"

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace statistic_ui {
QColor accent();
QFont font(int px, bool bold = false);
// A label in a colour, on one line unless `wrap`.
QLabel *label(const QString &text, int px, const QColor &color, bool bold = false, bool wrap = false);
QWidget *divider(bool vertical = false);
} // namespace statistic_ui

// A widget that places its children itself from its width and tells its height for
// a width, so that rows can wrap inside a scrolling page.
class StatisticArrangedWidget : public QWidget {
public:
    using QWidget::QWidget;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    // The children's rectangles at `width`; returns the height used.
    virtual int arrange(int width, QList<QRect> *rects) const = 0;
    virtual QList<QWidget *> arrangedChildren() const = 0;
    void resizeEvent(QResizeEvent *) override;
    static int heightOf(const QWidget *child, int width);
};

struct StatisticValueStyle {
    int valuePx = 18;
    bool bold = false;
    std::optional<QColor> color{}; // unset: the title colour
    int unitPx = 12;
};

// A value in the title colour (muted when `muted`) with an optional smaller muted unit.
class StatisticMetricValue : public QWidget {
public:
    using Style = StatisticValueStyle;
    StatisticMetricValue(QString value, bool muted, QString unit = {}, StatisticValueStyle style = StatisticValueStyle(),
                         QWidget *parent = nullptr);
    const QString &value() const { return m_value; }
    const QString &unit() const { return m_unit; }
    bool isMuted() const { return m_muted; }
    QColor valueColor() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *) override;

private:
    QString m_value;
    bool m_muted;
    QString m_unit;
    Style m_style;
    mutable std::optional<QSize> m_sizeHint;
};

// The metric's count with " 字"; muted at 0.
StatisticMetricValue *writingWordCountValue(WritingWordCountMetric metric, const StatisticEntity &record,
                                            StatisticMetricValue::Style style);

// One cell per time metric (label above the duration), in columns that follow the width.
class WritingTimingDetails : public StatisticArrangedWidget {
public:
    WritingTimingDetails(const StatisticEntity &record, int fontPx, int maxColumns, QWidget *parent = nullptr);
    int columnsAt(int width) const;
    QList<StatisticMetricValue *> values() const { return m_values; }

protected:
    int arrange(int width, QList<QRect> *rects) const override;
    QList<QWidget *> arrangedChildren() const override { return m_cells; }

private:
    int m_fontPx;
    int m_maxColumns;
    QList<QWidget *> m_cells;
    QList<StatisticMetricValue *> m_values;
};

// A small square icon button; without an action it is disabled and drawn in the
// disabled text colour.
class StatisticIconAction : public QAbstractButton {
public:
    StatisticIconAction(const QString &label, const QString &asset, std::function<void()> action = {},
                        std::optional<QColor> color = std::nullopt, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {24, 24}; }
    QColor iconColor() const;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_asset;
    std::optional<QColor> m_color;
};

// The bold title (announced as a heading) and its "<title>说明" help action.
class StatisticSectionTitle : public QWidget {
public:
    StatisticSectionTitle(const QString &title, std::function<void()> help, QWidget *parent = nullptr);
    StatisticIconAction *helpAction() const { return m_help; }

private:
    StatisticIconAction *m_help;
};

// Two pieces pushed apart on one line; the trailing one goes under the leading one,
// aligned to the end, when the line is too narrow.
class StatisticPushApart : public StatisticArrangedWidget {
public:
    StatisticPushApart(QWidget *leading, QWidget *trailing, QWidget *parent = nullptr);
    bool isWrapped(int width) const;

protected:
    int arrange(int width, QList<QRect> *rects) const override;
    QList<QWidget *> arrangedChildren() const override;

private:
    QWidget *m_leading;
    QWidget *m_trailing;
};

// Options of which one is selected (bold and underlined); wraps when too narrow.
class StatisticOptionSwitch : public StatisticArrangedWidget {
public:
    StatisticOptionSwitch(QStringList options, int selected, std::function<void(int)> onPick,
                          QWidget *parent = nullptr);
    QList<QAbstractButton *> buttons() const { return m_buttons; }

protected:
    int arrange(int width, QList<QRect> *rects) const override;
    QList<QWidget *> arrangedChildren() const override;

private:
    QList<QAbstractButton *> m_buttons;
};

QWidget *statisticPeriodSelector(bool isWeek, std::function<void(bool week)> onPick);
QWidget *writingTimeMetricSelector(WritingTimeMetric metric, std::function<void(WritingTimeMetric)> onPick);
QWidget *writingWordCountMetricSelector(WritingWordCountMetric metric, std::function<void(WritingWordCountMetric)> onPick);

// The card of a section: the title bar (title and trailing piece pushed apart) and the
// content below.
class StatisticSection : public QWidget {
public:
    StatisticSection(const QString &title, QWidget *content, std::function<void()> help, QWidget *trailing = nullptr,
                     QWidget *parent = nullptr);
    StatisticSectionTitle *titleBar() const { return m_title; }
    QString title() const { return m_titleText; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    StatisticSectionTitle *m_title;
    QString m_titleText;
};

// The page title "数据统计" and the word-metric switch.
class StatisticHeader : public QWidget {
public:
    StatisticHeader(WritingWordCountMetric metric, std::function<void(WritingWordCountMetric)> onPick,
                    QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *) override;
};
