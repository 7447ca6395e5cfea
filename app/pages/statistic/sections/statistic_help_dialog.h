#pragma once

// The help of a statistics section: what its figures mean and which of them rest on
// part of the records only. One at a time, under the tag "statistic-help".

#include "pages/statistic/utils/statistic_display.h"

#include "widget/dialog_layer/dialog_layer.h"

#include <QWidget>

class StatisticHelpDialog {
public:
    static constexpr const char *kTag = "statistic-help";
    static constexpr int kWidth = 480;

    struct Options {
        QString explanation{};
        bool hasPartialWordHistory = false;
        QList<WritingTimeMetric> timeMetrics = StatisticHelpRules::defaultTimeMetrics();
        std::optional<WritingWordCountMetric> wordCountMetric{};
    };

    // Does nothing while a help dialog shows.
    static void show(QList<StatisticHelpEntry> entries, QString title, Options options);
};

// The dialog's content (for tests: the texts it shows).
class StatisticHelpView : public QWidget {
public:
    StatisticHelpView(const QList<StatisticHelpEntry> &entries, const QString &title,
                      const StatisticHelpDialog::Options &options, QSize window);
    QString title() const { return m_title; }
    QStringList partialLines() const { return m_partialLines; }
    QString explanation() const { return m_explanation; }
    bool hasClosing() const { return m_closing; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_title;
    QStringList m_partialLines;
    QString m_explanation;
    bool m_closing = false;
};
