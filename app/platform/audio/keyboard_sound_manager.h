#pragma once

// Typing sounds: while the author types in an editor field, each key press plays a short
// sound of the chosen set. One application-wide event filter watches the keys; it never
// consumes an event, and the sound is chosen and started on a later turn, so a key press
// costs the UI thread next to nothing.

#include "platform/audio/sound_effect_pool.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QObject;
class QWidget;

// One sound set: keys with their own file (in the set's order) and the files a key
// without one picks from at random.
struct SoundSet {
    struct KeySound {
        int key = 0;     // Qt::Key; letters are the same with or without Shift
        QString file;    // "A.wav"
    };
    QString name;
    QString folder;
    QList<KeySound> keySounds;
    QStringList randomSounds;

    const KeySound *find(int key) const;
};

class KeyboardSoundManager {
public:
    static constexpr int kMaxPlayers = 8;

    static KeyboardSoundManager &instance();

    // The twelve sets in the order the settings list them; the first is the default.
    static QStringList soundSetNames();
    static QList<SoundSet> builtInSoundSets();

    // Once: installs the key filter and builds the sets. Later calls do nothing.
    void initialize();
    // Stores the four values; when sounds are switched on or the set changes, the set's
    // files are resolved in the background. A name that matches no set stands for the
    // first set. Sounds switched on (after the first configuration of the run) where the
    // system has no sound output are told once per run through the notice presenter.
    void setupSoundConfig(bool enabled, const QString &soundSetName, double volume, double playbackRate);
    static constexpr const char *kNoOutputNotice = "未检测到音频输出设备，键盘音效无法播放";
    // Who shows the notice (the main page installs a toast); none: it is logged.
    void setNoticePresenter(std::function<void(const QString &)> presenter) { m_notice = std::move(presenter); }
    // Whether the system has a sound output now; the default asks Qt Multimedia. Tests
    // give their own answer.
    void setOutputProbe(std::function<bool()> probe) { m_outputProbe = std::move(probe); }
    // Keys sound only while one of these fields has the focus; a destroyed field drops out.
    void addFocusNode(QWidget *node);
    void removeFocusNode(QWidget *node);
    // The chosen set (the first one when the name matches none); nothing only when
    // there are no sets.
    const SoundSet *currentSoundSet() const;
    // A preview of the current set, played whether sounds are on or not.
    void testPlaySound();
    // Final, at exit: removes the filter and releases the players.
    QCoro::Task<> shutdown();

    bool isInitialized() const { return m_filter != nullptr; }
    bool isEnabled() const { return m_enabled; }
    std::shared_ptr<SoundEffectPool> pool();
    // Tests give the manager a pool of their own.
    void setPool(std::shared_ptr<SoundEffectPool> pool) { m_pool = std::move(pool); }

    // The filter's decision for one key event (public for the filter and the benchmark):
    // true when the key was handed on to sound.
    bool handleKeyEvent(QObject *receiver, const QEvent *event);

private:
    KeyboardSoundManager();
    void soundKey(int key);
    void playSound(int key);
    void playFile(const SoundSet &set, const QString &file);

    class KeyFilter;
    KeyFilter *m_filter = nullptr;
    bool m_enabled = false;
    QString m_soundSetName;
    double m_volume = 1.0;
    double m_playbackRate = 1.0;
    QList<QPointer<QWidget>> m_focusNodes;
    QList<SoundSet> m_soundSets;
    QString m_lastPreedit; // the input method's composition as last seen
    std::shared_ptr<SoundEffectPool> m_pool;
    bool m_configured = false;
    bool m_noOutputTold = false;
    std::function<void(const QString &)> m_notice;
    std::function<bool()> m_outputProbe;
};
