#pragma once

// The courtyard's messages under its task card: a pending story, the weekly writing
// agreement, the next keepsake reward, a greeting on return and a story hint, one a page
// with arrows and "i/n" to page through them. The message in front stays in front across
// new home snapshots while it exists; the pager keeps its page while the kinds of the
// messages stay the same.

#include "core/clock.h"
#include "data/pet/pet_change_notifier.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class PetSceneLogic;
class UiAnimation;
struct PetHomeEntity;

struct PetSceneUpdate {
    QString kind;
    QString text;
    std::optional<QString> title;
    QString actionLabel;
    std::optional<QString> actionDescription;
    std::function<void()> onAction;
    bool emphasised = false;
};

// The messages of a home, in order.
QList<PetSceneUpdate> petSceneUpdates(const PetHomeEntity &home, const std::function<void()> &onStory,
                                      const std::function<void(const QString &)> &onReward,
                                      const std::function<void()> &onWeekly);

// One page.
class UpdateTile : public QWidget {
public:
    UpdateTile(const PetSceneUpdate &update, int index, int count, std::function<void()> onPrevious,
               std::function<void()> onNext, QWidget *parent = nullptr);
    // What assistive technology says for the message.
    static QString accessibleLabel(const PetSceneUpdate &update, int index, int count);
    QWidget *message() const { return m_message; }
    QWidget *previousArrow() const { return m_previous; }
    QWidget *nextArrow() const { return m_next; }
    QString positionText() const { return m_position; }

private:
    QWidget *m_message = nullptr;
    QWidget *m_previous = nullptr;
    QWidget *m_next = nullptr;
    QString m_position;
};

class PetSceneUpdatePager : public QWidget {
public:
    static constexpr int kSlideMs = 160;

    PetSceneUpdatePager(QList<PetSceneUpdate> updates, int initialIndex, std::function<void(const QString &)> onChanged,
                        QWidget *parent = nullptr);
    ~PetSceneUpdatePager() override;

    static int heightFor();
    int page() const { return m_page; }
    int count() const { return int(m_updates.size()); }
    // The identity of the pager: its kinds joined with "/".
    const QString &identity() const { return m_identity; }
    // Texts may change under the same kinds.
    void setUpdates(QList<PetSceneUpdate> updates);
    // Moves to page `index` (a slide, or a jump under reduced motion); outside: nothing.
    void moveTo(int index);
    UpdateTile *tile(int index) const;
    bool sliding() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void rebuildTiles();
    void place();
    void settle(int index);

    QList<PetSceneUpdate> m_updates;
    QString m_identity;
    std::function<void(const QString &)> m_onChanged;
    QWidget *m_strip = nullptr;
    QList<UpdateTile *> m_tiles;
    int m_page = 0;
    double m_offset = 0;
    double m_from = 0;
    double m_to = 0;
    std::unique_ptr<UiAnimation> m_slide;
    std::optional<int> m_pressX;
};

class PetSceneUpdates : public QWidget {
public:
    PetSceneUpdates(std::shared_ptr<PetSceneLogic> scene, std::function<void(const QString &)> onReward,
                    std::function<void()> onWeekly, QWidget *parent = nullptr);

    // Re-reads the home (the courtyard calls it on every change).
    void refresh();
    PetSceneUpdatePager *pager() const { return m_pager; }
    const std::optional<QString> &shownKind() const { return m_shownKind; }

private:
    std::shared_ptr<PetSceneLogic> m_scene;
    std::function<void(const QString &)> m_onReward;
    std::function<void()> m_onWeekly;
    std::optional<QString> m_shownKind;
    PetSceneUpdatePager *m_pager = nullptr;
};
