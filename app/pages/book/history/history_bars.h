#pragma once

// The bars of the history dialog's reading area: the version bar above it, which names
// the version shown (and, in the narrow layout, opens the version picker) and restores it
// after a confirmation, and the playback bar below the replay, which says where in the
// segment it stands and steps, plays and seeks it at a chosen speed. Both hold no state
// of their own: the area calls `apply` on every notification of the controller.

#include "widget/dialog_layer/dialog_layer.h"

#include <QAbstractButton>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class ChapterHistoryController;
class DesktopDialogActionButton;
class HistoryElidedText;
class HistoryTextButton;
class QVBoxLayout;
class ReplayTimeline;
class SpeechTransportButton;

class HistoryVersionBar : public QWidget {
public:
    // `restored` runs after a successful restore; `pick` (narrow layout only) opens the
    // version picker.
    HistoryVersionBar(std::shared_ptr<ChapterHistoryController> controller, std::function<void()> restored,
                      QWidget *parent = nullptr);

    void setPickAction(std::function<void()> pick);
    void apply();

    QString firstLine() const;
    QString secondLine() const;
    // The version block: a button in the narrow layout.
    QAbstractButton *block() const { return m_block; }
    // "恢复该版本": enabled while the controller can restore the version shown.
    DesktopDialogActionButton *restoreButton() const { return m_restore; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    std::shared_ptr<ChapterHistoryController> m_controller;
    std::function<void()> m_restored;
    std::function<void()> m_pick;
    QAbstractButton *m_block = nullptr;
    DesktopDialogActionButton *m_restore = nullptr;
};

// The confirmation before the version shown is restored. It takes the frame shown when
// it opens (playback paused first), so the version restored is the one the author saw;
// on "恢复版本" it closes, the controller restores that frame and, when it worked,
// `restored` runs (the dialog closes). A failure stays in the dialog's notice line.
// Nothing opens when the version cannot be restored.
class HistoryRestoreDialog {
public:
    static DialogHandle show(const std::shared_ptr<ChapterHistoryController> &controller,
                             std::function<void()> restored);
};

class HistoryPlaybackBar : public QWidget {
public:
    explicit HistoryPlaybackBar(std::shared_ptr<ChapterHistoryController> controller, QWidget *parent = nullptr);

    void apply();

    // Row 1: the frame's time (or "写作回放") and "n / m 步".
    QString timeText() const;
    QString positionText() const;
    // Keyed by the selected segment: another segment gets a new timeline.
    ReplayTimeline *timeline() const { return m_timeline; }
    SpeechTransportButton *previousButton() const { return m_previous; }
    SpeechTransportButton *playButton() const { return m_play; }
    SpeechTransportButton *nextButton() const { return m_next; }
    HistoryTextButton *speedButton() const { return m_speed; }

    // The speed menu, hung from `anchor`: the speeds from 0.5× to 10×, the current one
    // marked; a choice sets the speed while the controller is current.
    static DialogHandle showSpeedMenu(const std::shared_ptr<ChapterHistoryController> &controller, QWidget *anchor);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    std::shared_ptr<ChapterHistoryController> m_controller;
    HistoryElidedText *m_time = nullptr;
    HistoryElidedText *m_position = nullptr;
    QVBoxLayout *m_timelineSlot = nullptr;
    ReplayTimeline *m_timeline = nullptr;
    QString m_timelineKey;
    SpeechTransportButton *m_previous = nullptr;
    SpeechTransportButton *m_play = nullptr;
    SpeechTransportButton *m_next = nullptr;
    HistoryTextButton *m_speed = nullptr;
};
