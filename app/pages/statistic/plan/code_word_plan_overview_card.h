#pragma once

// The writing-plan block of the statistics page's today overview: today's words against
// the daily target and the current week's or month's words against the cycle target,
// and the way into the plan setting dialog. Built from one snapshot and rebuilt
// whenever the page passes a new one; the card itself changes nothing.
//
// Its arrangement follows its width: one row from 650 on, the title above two progress
// pieces side by side from 360 on, and everything stacked below that.

#include "data/local/code_word_plan_snapshot.h"

#include <QWidget>

#include <functional>

class PlanButton;
class PlanProgressPiece;
class QLabel;

class CodeWordPlanOverviewCard : public QWidget {
public:
    enum class Arrangement { oneRow, twoRows, threeRows, noPlan };

    static constexpr int kOneRowWidth = 650;
    static constexpr int kTwoRowWidth = 360;
    static constexpr int kTitleWidth = 136;
    // Text is sized in pixels throughout, so the text scale in force is always 1.
    static constexpr double kTextScale = 1.0;

    explicit CodeWordPlanOverviewCard(QWidget *parent = nullptr);

    void setSnapshot(const CodeWordPlanSnapshot &snapshot);
    const CodeWordPlanSnapshot &snapshot() const { return m_snapshot; }

    static Arrangement arrangementFor(int width, bool hasPlan);
    Arrangement arrangement() const { return m_arrangement; }

    // Whole percent of a target: floor(words × 100 ÷ target), counted in integers so
    // that 29 of 100 reads 29; 0 without a positive target, negative words count as 0.
    static qint64 percent(qint64 words, qint64 target);
    // "已完成" once today's words reach the daily target, else the percentage.
    static QString todayStatus(qint64 words, qint64 dailyTarget);
    // "125%": the cycle always shows its percentage, beyond 100 too.
    static QString cycleStatus(qint64 words, qint64 cycleTarget);
    // How far a bar is filled: the progress, held at 1.
    static double barFill(qint64 words, qint64 target);

    // Pressing "创建计划" or "调整计划"; opens the plan setting dialog unless replaced.
    std::function<void()> onAction;

    QString titleText() const;
    QString subtitleText() const;
    QString emptyText() const;
    PlanProgressPiece *todayPiece() const { return m_today; }
    PlanProgressPiece *cyclePiece() const { return m_cycle; }
    PlanButton *actionButton() const { return m_action; }

    // The height the card needs at `width`, in the arrangement of that width.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void apply();
    void arrange(Arrangement arrangement);

    CodeWordPlanSnapshot m_snapshot;
    Arrangement m_arrangement = Arrangement::noPlan;
    bool m_arranged = false;
    QWidget *m_titleBlock = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    QLabel *m_empty = nullptr;
    PlanProgressPiece *m_today = nullptr;
    PlanProgressPiece *m_cycle = nullptr;
    PlanButton *m_action = nullptr;
};

// One progress piece: the label with its status, the numbers, and a thin bar.
class PlanProgressPiece : public QWidget {
public:
    struct Values {
        QString label;
        QString status;
        bool statusDone = false;
        qint64 words = 0;
        qint64 target = 0;
        double fill = 0;
    };

    explicit PlanProgressPiece(QWidget *parent = nullptr);
    void setValues(Values values);
    const Values &values() const { return m_values; }
    QString numbersText() const;
    // The numbers are muted while nothing was written.
    QColor numbersColor() const;
    QColor statusColor() const;
    // The status sits under the label when both do not fit on one line.
    bool statusWraps(int width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    Values m_values;
};
