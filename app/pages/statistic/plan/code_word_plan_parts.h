#pragma once

// Small painted parts that the writing-plan card and dialogs share: labels that keep
// their theme colour, the text and filled buttons of the plan screens, a spinner, and
// numbers drawn in fixed-width digit cells so that a changing count does not jitter.

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QLabel>
#include <QString>

#include "core/clock.h"

class QPainter;

// The accent blue of the statistics screens.
QColor planAccentColor();

// The height of a plan dialog's panel on the current window: `maxHeight`, or three
// quarters of the window when that is less, and never more than the window leaves.
int planDialogPanelHeight(int maxHeight);

// A plain-text label in one theme colour, re-coloured when the appearance changes.
QLabel *planLabel(const QString &text, const QFont &font, QColor (*color)(), bool wrap = false,
                  QWidget *parent = nullptr);
void setPlanLabelColor(QLabel *label, QColor (*color)());

// Draws `text` in `rect` with every digit in a cell as wide as the widest digit
// (tabular figures; the font has no switch for them in this Qt).
void paintPlanTabularText(QPainter &p, const QRectF &rect, const QString &text, const QFont &font,
                          const QColor &color, Qt::Alignment alignment);
double planTabularTextWidth(const QString &text, const QFont &font);

// A small circular progress indicator in one colour.
class PlanSpinner : public QWidget {
public:
    PlanSpinner(int size, QColor (*color)(), QWidget *parent = nullptr);
    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int m_size;
    QColor (*m_color)();
    core::TimerHandle m_tick;
    qint64 m_started = 0;
};

// The buttons of the plan screens, painted for the current appearance.
class PlanButton : public QAbstractButton {
public:
    enum class Kind {
        accentText, // accent-blue text with a hover background (the card's actions)
        dangerText, // red text ("结束计划")
        outlined,   // a thin outline ("取消")
        primary,    // filled with the title colour; faded and grey while disabled
    };
    PlanButton(Kind kind, const QString &text, QWidget *parent = nullptr);

    Kind kind() const { return m_kind; }
    // A primary button that is busy shows a spinner in place of its text, faded, and
    // cannot be pressed.
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    Kind m_kind;
    bool m_busy = false;
    bool m_hover = false;
    PlanSpinner *m_spinner = nullptr;
};
