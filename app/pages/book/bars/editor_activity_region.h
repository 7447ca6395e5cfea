#pragma once

// The building blocks with which the editor page tells the idle reminder where the author
// is working.
//
// EditorActivityRegion holds one area of the page (its child fills it) and lets every
// pointer event through to it. A press reports `selection`, a move with a button held and
// a wheel report `scroll`; each report first makes the region's surface the active one,
// and only the main document's region records the activity, a scroll at most once per
// 5 s.
//
// EditorReminderPauseScope holds one pause of the reminder for its surface while it is
// shown, swaps it when given another surface, and releases it when it goes away. Both do
// nothing while no reminder is registered.

#include "pages/book/statistics/editor_reminder_pause_token.h"
#include "pages/book/statistics/editor_work_surface.h"

#include <QWidget>

class EditorActivityRegion : public QWidget {
public:
    static constexpr qint64 kScrollReportIntervalMs = 5000;

    EditorActivityRegion(EditorWorkSurface surface, QWidget *child, QWidget *parent = nullptr);
    ~EditorActivityRegion() override;

    EditorWorkSurface surface() const { return m_surface; }
    QWidget *child() const { return m_child; }
    void setChild(QWidget *child);
    // One report, as a pointer event inside the region makes it.
    void report(EditorActivityType type);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    EditorWorkSurface m_surface;
    QWidget *m_child = nullptr;
    std::optional<qint64> m_lastScrollReport;
    const QEvent *m_lastEvent = nullptr;
    ulong m_lastEventTimestamp = 0;
};

class EditorReminderPauseScope : public QWidget {
public:
    EditorReminderPauseScope(EditorWorkSurface surface, QWidget *child, QWidget *parent = nullptr);
    ~EditorReminderPauseScope() override;

    EditorWorkSurface surface() const { return m_surface; }
    void setSurface(EditorWorkSurface surface);
    bool holdsPause() const { return m_token.isHeld(); }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void take();

    EditorWorkSurface m_surface;
    EditorReminderPauseToken m_token;
    bool m_shown = false;
};
