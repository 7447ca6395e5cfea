#pragma once

// The side panel of the read-aloud session: the header with help and close, the running
// download's strip, the system voices and the voice packages (download, continue, pause,
// remove, end an unfinished task, preview and choose a voice) and the playback controls.
// It keeps one flag of its own (whether all system voices are listed); everything else
// is read from the session and its download object, and it rebuilds on every change.
// Hiding it stops nothing: reading and downloads go on.

#include "entity/speech/speech_entities.h"
#include "pages/book/editor/editor_change_notifier.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QBoxLayout;
class QLabel;
class QVBoxLayout;
class SpeechDownload;
class SpeechSession;

class SpeechVoiceRow : public QWidget {
    Q_OBJECT

public:
    struct Params {
        QString name;
        QString subtitle;
        bool selected = false;
        bool previewing = false;
        std::function<void()> onSelect{};
        std::function<void()> onPreview{};
    };
    // Narrower than this, the preview part goes under the name.
    static constexpr int kNarrowWidth = 220;
    // It goes there too when the program's text scale draws 14 px text larger than 20 px.
    static constexpr double kScaleProbePixels = 14;
    static constexpr double kScaleLimitPixels = 20;
    static bool textTooLarge();
    // Whether a row (or a package group's head) of that width stacks its parts.
    static bool stacks(int width);

    explicit SpeechVoiceRow(Params params, QWidget *parent = nullptr);
    const Params &params() const { return m_params; }
    bool isStacked() const;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    Params m_params;
    bool m_hover = false;
    QBoxLayout *m_row = nullptr;
};

class SpeechDownloadSummary : public QWidget {
    Q_OBJECT

public:
    SpeechDownloadSummary(std::shared_ptr<SpeechDownload> download, QString title, QWidget *parent = nullptr);
    // The detail line (empty when the strip shows nothing).
    QString detailText() const { return m_detail; }
    bool isEmptyStrip() const { return m_empty; }

private:
    QString m_detail;
    bool m_empty = true;
};

class SpeechPackageGroup : public QWidget {
    Q_OBJECT

public:
    SpeechPackageGroup(std::shared_ptr<SpeechSession> session, SpeechPackageEntity package,
                       std::function<void(std::function<QCoro::Task<>()>)> run, std::function<void()> onDownload,
                       std::function<void()> onRemove, std::function<void()> onEndTask, QWidget *parent = nullptr);
    QString key() const { return m_key; }
    bool isStacked() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QString m_key;
    QBoxLayout *m_head = nullptr;
};

class SpeechPanel : public QWidget {
    Q_OBJECT

public:
    using Action = std::function<QCoro::Task<>()>;

    static constexpr int kWideAreaHeight = 420;
    static constexpr const char *kConfirmTag = "speech-confirm";

    SpeechPanel(std::shared_ptr<SpeechSession> session, std::function<void()> onClose, QWidget *parent = nullptr);
    ~SpeechPanel() override;

    const std::shared_ptr<SpeechSession> &session() const { return m_session; }
    QLabel *titleLabel() const { return m_title; }
    bool showsAllSystemVoices() const { return m_showAllSystemVoices; }
    // Whether the controls sit below the voice list (tall panel) or above it in one list.
    bool isWideLayout() const { return m_wide; }

    // Starts an action; its failure becomes a toast while the panel is shown and the
    // account session is the one the session was opened in.
    void run(Action action);
    void confirm(const QString &title, const QString &message, Action action, const QString &confirmLabel);
    void download(SpeechPackageEntity package);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    QWidget *voiceGroups();
    QLabel *note(const QString &text, QWidget *parent);
    QWidget *sectionTitle(const QString &title, const QString &noteText, QWidget *parent);
    bool wantsWide() const;

    std::shared_ptr<SpeechSession> m_session;
    std::function<void()> m_onClose;
    bool m_showAllSystemVoices = false;
    bool m_wide = true;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_column = nullptr;
    QWidget *m_header = nullptr;
    QLabel *m_title = nullptr;
    QWidget *m_body = nullptr;
    EditorChangeNotifier::Subscription m_subscription;
};
