#pragma once

// The author's own courtyard: a header with the pet's name and age, the three vitals, the
// notice strip, the pet on its nest with its speech bubble, the task card that says what
// writing does for the pet today (with the courtyard's messages), and a dock of four
// entries. While no home is loaded a welcome card stands in. Every part re-reads the
// scene and its coordinator when the scene changes; none keeps pet state.

#include "data/pet/pet_change_notifier.h"

#include <QString>
#include <QFont>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class PetCourtyardWelcome;
class PetGameButton;
class PetPressable;
class PetRoundAction;
class PetSceneLogic;
class PetSceneNotice;
class PetSceneStage;
class PetSceneUpdates;
class QLabel;
struct PetHomeEntity;

// What the task card shows for a home.
struct PetTaskCardState {
    enum class Button { none, boarding, hatch, write, care };
    QString title;
    QString subtitle;
    QString buttonLabel;
    Button button = Button::none;
    // The bar's fill 0..1; none: no bar.
    std::optional<double> bar;
    bool operator==(const PetTaskCardState &) const = default;
};
PetTaskCardState taskCardState(const PetHomeEntity &home);

// value ÷ divisor held within 0..1; 0 when the divisor is not positive.
double petBarFraction(double value, double divisor);
// Days since hatching, counting the first as 1, within 1..99999.
qint64 petDaysTogether(const PetHomeEntity &home);
// "99+" from 100 on.
QString petBadgeText(qint64 count);

// A value bar: `fraction` of the width in `color` over a faint track.
class PetBar : public QWidget {
public:
    PetBar(int height, QWidget *parent = nullptr);
    void setFraction(double fraction, const QColor &color);
    double fraction() const { return m_fraction; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_fraction = 0;
    QColor m_color;
};

// A title over its subtitle, pressable as one.
struct PetTitleBlock {
    PetPressable *area = nullptr;
    QLabel *title = nullptr;
    QLabel *subtitle = nullptr;

    // The title in `titleFont` over a 12-px subtitle, both empty for now; the block keeps
    // its look without a tap.
    static PetTitleBlock build(const QFont &titleFont);
    // The title in ink, the subtitle muted, in the palette now.
    void colour() const;
};

class PetSceneHeader : public QWidget {
public:
    PetSceneHeader(std::shared_ptr<PetSceneLogic> scene, std::function<void()> onSettings, QWidget *parent = nullptr);
    void refresh();
    QLabel *title() const { return m_titles.title; }
    QLabel *subtitle() const { return m_titles.subtitle; }
    PetPressable *titleBlock() const { return m_titles.area; }
    PetRoundAction *settings() const { return m_settings; }

private:
    std::shared_ptr<PetSceneLogic> m_scene;
    std::function<void()> m_onSettings;
    PetTitleBlock m_titles;
    PetRoundAction *m_settings = nullptr;
};

class PetSceneVitals : public QWidget {
public:
    PetSceneVitals(std::shared_ptr<PetSceneLogic> scene, std::function<void()> onTap, QWidget *parent = nullptr);
    void refresh();
    // Label above value when a column is this narrow.
    static bool stacks(int cardInnerWidth);
    PetPressable *pressable() const { return m_pressable; }
    PetBar *bar(int index) const { return m_bars[index]; }
    QLabel *value(int index) const { return m_values[index]; }
    bool stacked() const { return m_stacked; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void arrange();

    std::shared_ptr<PetSceneLogic> m_scene;
    PetPressable *m_pressable = nullptr;
    QWidget *m_columns[3] = {};
    QLabel *m_labels[3] = {};
    QLabel *m_values[3] = {};
    PetBar *m_bars[3] = {};
    bool m_stacked = false;
};

class PetSceneTask : public QWidget {
public:
    PetSceneTask(std::shared_ptr<PetSceneLogic> scene, std::function<void()> onCare, std::function<void()> onWrite,
                 std::function<void()> onBoarding, std::function<void(const QString &)> onReward,
                 std::function<void()> onWeekly, QWidget *parent = nullptr);
    void refresh();
    const PetTaskCardState &state() const { return m_state; }
    QLabel *title() const { return m_titles.title; }
    QLabel *subtitle() const { return m_titles.subtitle; }
    PetGameButton *button() const { return m_button; }
    PetBar *bar() const { return m_bar; }
    PetSceneUpdates *updates() const { return m_updates; }
    QWidget *quill() const { return m_quill; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    std::shared_ptr<PetSceneLogic> m_scene;
    std::function<void()> m_onCare;
    std::function<void()> m_onWrite;
    std::function<void()> m_onBoarding;
    PetTaskCardState m_state;
    QWidget *m_quill = nullptr;
    PetTitleBlock m_titles;
    PetGameButton *m_button = nullptr;
    QWidget *m_buttonHolder = nullptr;
    PetBar *m_bar = nullptr;
    PetSceneUpdates *m_updates = nullptr;
};

class PetSceneDock : public QWidget {
public:
    struct Tile {
        QString label;
        std::function<void()> action;
        qint64 count = 0;
        QString unit;
        QString hint;
        bool newMark = false;
    };
    PetSceneDock(QWidget *parent = nullptr);
    // Backpack, wardrobe, friends, diary.
    void setTiles(const QList<Tile> &tiles);
    static QString accessibleLabel(const Tile &tile);
    PetPressable *tile(int index) const;
    QString badge(int index) const;
    bool hasNewMark(int index) const;

private:
    QList<QWidget *> m_tiles;
    QList<QWidget *> m_papers;
    QList<QWidget *> m_faces;
    QList<Tile> m_values;
};

class PetCourtyard : public QWidget {
public:
    static constexpr int kMaxWidth = 500;

    PetCourtyard(std::shared_ptr<PetSceneLogic> scene, std::function<void()> onWrite, std::function<void()> onFriends,
                 QWidget *parent = nullptr);
    ~PetCourtyard() override;

    void refresh();
    const std::shared_ptr<PetSceneLogic> &scene() const { return m_scene; }
    PetSceneHeader *header() const { return m_header; }
    PetSceneVitals *vitals() const { return m_vitals; }
    PetSceneNotice *notice() const { return m_notice; }
    PetSceneStage *stage() const { return m_stage; }
    PetSceneTask *task() const { return m_task; }
    PetSceneDock *dock() const { return m_dock; }
    PetCourtyardWelcome *welcome() const { return m_welcome; }
    // The stage's side for an area of `width` × `height`.
    static double stageSizeFor(double width, double height);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void arrange();
    void placeStage();
    void panel(const QString &name);

    std::shared_ptr<PetSceneLogic> m_scene;
    std::function<void()> m_onWrite;
    std::function<void()> m_onFriends;
    QWidget *m_column = nullptr;
    PetSceneHeader *m_header = nullptr;
    PetSceneVitals *m_vitals = nullptr;
    PetSceneNotice *m_notice = nullptr;
    QWidget *m_stageArea = nullptr;
    PetSceneStage *m_stage = nullptr;
    PetSceneTask *m_task = nullptr;
    PetSceneDock *m_dock = nullptr;
    PetCourtyardWelcome *m_welcome = nullptr;
    PetChangeNotifier::Subscription m_subscription;
};
