#pragma once

// The wardrobe ("奎洛装扮"): the pet's head and chest outfits and its nest. The author
// tries outfits and nests on a local preview, puts on and takes off owned outfits, buys
// outfits and nests, claims free nests and goes back to the paper nest; every change goes
// through the scene (outfits) or its nest logic (nests), and the new home comes back
// through the scene. Opened from a keepsake reward it starts focused on what the reward
// still lacks. The state rules live in PetWardrobeState and petwardrobe::. UI thread only.

#include "data/pet/pet_change_notifier.h"
#include "entity/pet/pet_catalogue_records.h"
#include "pages/pet/wardrobe/pet_wardrobe_rules.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class DialogHandle;
class PetArt;
class PetGameButton;
class PetNestStage;
class PetPressable;
class PetSceneLogic;
class PetTileControl;
class QPainter;
class QLabel;
class QScrollArea;
struct PetHomeEntity;

// The preview stage (a nest around the pet in the previewed outfits) with its caption.
class PetWardrobePreview : public QWidget {
public:
    struct Inputs {
        QString head;
        QString chest;
        QString nest;
        bool animate = false;
        bool previewing = false;
        qint64 gold = 0;
        QString status;
        bool boarding = false;
        bool still = false;
    };
    PetWardrobePreview(const Inputs &inputs, bool compact, std::function<void()> onReset, QWidget *parent = nullptr);
    PetNestStage *stage() const { return m_stage; }
    PetArt *art() const { return m_art; }
    QLabel *caption() const { return m_caption; }
    PetPressable *resetControl() const { return m_reset; }

private:
    PetNestStage *m_stage = nullptr;
    PetArt *m_art = nullptr;
    QLabel *m_caption = nullptr;
    PetPressable *m_reset = nullptr;
};

// Equal tiles in one or two columns, 12 apart, measured once for the width they get.
// The grid draws every tile in one piece (paper, picture, name, second line, question
// mark, button); its only widgets are each tile's controls, in the tiles' order: the
// picture (previews), the info area when the tile has more to read (its full text), and
// the button.
class PetWardrobeGrid : public QWidget {
public:
    using OnHint = std::function<void(QWidget *target, const PetWardrobeTile &tile)>;
    PetWardrobeGrid(QList<PetWardrobeTile> tiles, std::function<void(const PetWardrobeTile &)> onPicture,
                    std::function<void(const PetWardrobeTile &)> onButton, OnHint onHint, QWidget *parent = nullptr);

    const WardrobeGridMetrics &metrics() const { return m_metrics; }
    const QList<PetWardrobeTile> &tiles() const { return m_tiles; }
    // Per tile: its button, its picture and (when it has more to read) its info area.
    PetTileControl *button(int index) const { return m_buttons.value(index); }
    PetTileControl *picture(int index) const { return m_pictures.value(index); }
    PetTileControl *info(int index) const { return m_infos.value(index); }
    // Where tile `index` is drawn.
    QRect tileRect(int index) const;
    // The texts tile `index` draws, top to bottom: its name and second line as elided to
    // fit, then its button's text.
    QStringList lines(int index) const;
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void build(int width);
    void paintTile(QPainter &p, int index) const;

    QList<PetWardrobeTile> m_tiles;
    std::function<void(const PetWardrobeTile &)> m_onPicture;
    std::function<void(const PetWardrobeTile &)> m_onButton;
    OnHint m_onHint;
    WardrobeGridMetrics m_metrics;
    int m_builtWidth = -1;
    QStringList m_names;   // elided to fit their tile
    QStringList m_seconds; // likewise
    QList<PetTileControl *> m_buttons;
    QList<PetTileControl *> m_pictures;
    QList<PetTileControl *> m_infos;
};

class PetWardrobePanel : public QWidget {
public:
    static constexpr const char *kTitle = "奎洛装扮";

    PetWardrobePanel(std::shared_ptr<PetSceneLogic> scene, std::optional<PetKeepsakeRewardEntity> reward,
                     QWidget *parent = nullptr);
    ~PetWardrobePanel() override;

    const PetWardrobeState &state() const { return m_state; }
    PetWardrobePreview *preview() const { return m_preview; }
    PetWardrobeGrid *grid() const { return m_grid; }
    PetGameButton *defaultNestButton() const { return m_defaultNest; }
    QLabel *emptyLabel() const { return m_empty; }
    QScrollArea *scrollArea() const { return m_scroll; }
    bool roomy() const;

    void setSection(const QString &section);
    void setFilter(const QString &filter);
    void setTheme(const QString &theme);
    // "查看全部外观": leaves the reward's focus.
    void showAll();
    // A new home or session from the scene.
    void homeChanged();
    // Closes the full-text hint of a tile (scrolls, view changes, new homes).
    void closeHint();
    // The full-text hint of a tile (tests press the tile's info area instead).
    void showHint(QWidget *target, const PetWardrobeTile &tile);
    QString openHintTag() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void rebuild();
    void runTile(const PetWardrobeTile &tile);

    std::shared_ptr<PetSceneLogic> m_scene;
    std::optional<PetKeepsakeRewardEntity> m_reward;
    PetWardrobeState m_state;
    std::unique_ptr<PetHomeEntity> m_lastHome;
    QHash<QString, int> m_scrollPositions; // "pet.wardrobe.<section>"
    QWidget *m_top = nullptr;
    QScrollArea *m_scroll = nullptr;
    PetWardrobePreview *m_preview = nullptr;
    PetWardrobeGrid *m_grid = nullptr;
    PetGameButton *m_defaultNest = nullptr;
    QLabel *m_empty = nullptr;
    QString m_hintTag;
    std::unique_ptr<DialogHandle> m_hint; // the open hint, if any
    quint64 m_hintCounter = 0;
    bool m_roomy = false;
    bool m_rebuilding = false;
    PetChangeNotifier::Subscription m_subscription;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
