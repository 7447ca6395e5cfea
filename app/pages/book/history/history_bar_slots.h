#pragma once

// The version bar above the reading area, the playback bar below the replay, and the
// replay preview, in the form they have until restoring and playback are part of the
// dialog: the version bar names the version shown (and, in the narrow layout, opens the
// version picker), the preview shows the replay frame's text, and the playback bar says
// where in the segment it stands and that playing it is not available yet.

#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <memory>

class ChapterHistoryController;
class EditorTextField;
class HistoryElidedText;
class RichTextEditingController;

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

protected:
    void paintEvent(QPaintEvent *) override;

private:
    std::shared_ptr<ChapterHistoryController> m_controller;
    std::function<void()> m_restored;
    std::function<void()> m_pick;
    QAbstractButton *m_block = nullptr;
};

class HistoryPlaybackBar : public QWidget {
public:
    explicit HistoryPlaybackBar(std::shared_ptr<ChapterHistoryController> controller, QWidget *parent = nullptr);

    void apply();
    QString positionText() const;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    std::shared_ptr<ChapterHistoryController> m_controller;
    HistoryElidedText *m_time = nullptr;
    HistoryElidedText *m_position = nullptr;
};

// One view for every frame of the replay: the frame's text, read-only.
class ReplayPreview : public QWidget {
public:
    explicit ReplayPreview(QWidget *parent = nullptr);
    ~ReplayPreview() override;

    void setFrameText(const QString &text);
    QString text() const;

private:
    std::unique_ptr<RichTextEditingController> m_text;
    EditorTextField *m_field = nullptr;
};
