#pragma once

// The playback strip of the speech panel: the chosen voice, what the session is doing,
// the main action (start, pause, continue, stop a preview), the previous and next
// sentence, reading from the start or the caret, stopping, and the speed chip with its
// list. It keeps nothing between builds: the panel builds it anew on every change.

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class SpeechAction;
class SpeechSession;

class SpeechPlaybackControls : public QWidget {
    Q_OBJECT

public:
    using Run = std::function<void(std::function<QCoro::Task<>()>)>;

    static constexpr const char *kSpeedTag = "speech-speed";
    static const QList<double> &speeds();

    SpeechPlaybackControls(std::shared_ptr<SpeechSession> session, Run run, QWidget *parent = nullptr);

    // The name of the voice to show.
    QString voiceName() const;
    // What the status line says (empty: no status line).
    QString statusText() const;
    // 1.0 → "1", 0.75 → "0.75".
    static QString speedLabel(double speed);
    // The rows of the speed list and the highlighted one (-1: none).
    static QStringList speedRows();
    static int speedRowFor(double speed);

    SpeechAction *speedChip() const { return m_speedChip; }
    void chooseSpeed(QWidget *anchor);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    std::shared_ptr<SpeechSession> m_session;
    Run m_run;
    SpeechAction *m_speedChip = nullptr;
};
