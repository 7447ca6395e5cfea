#pragma once

// The courtyard's view of today (the panel "今日照料", "孵化奎洛" before hatching,
// "迎回奎洛" while the pet is dead): hatching, the pet's values, revival, today's care
// tiers, stroking and the backpack, the weekly agreement, boarding and the writing
// sync's note. Rebuilt from the scene and the coordinator whenever the scene notifies;
// only the writing note keeps its open state. Also the growth summary the journal shows.

#include "data/pet/pet_change_notifier.h"
#include "entity/pet/pet_home_entity.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class PetCoordinatorApi;
class PetGameButton;
class PetPressable;
class PetSceneLogic;
class QBoxLayout;
class QVBoxLayout;

// One of today's three care tiers.
struct PetCareTier {
    qint64 mask = 0;
    qint64 words = 0;
    QString title;
    QString reward;
};
// The three tiers from the rules; a tier whose growth the rules do not give shows no
// growth part.
QList<PetCareTier> petCareTiers(const PetRulesEntity &rules);
// "已达标", "已达标 · 未发放" or "待达标".
QString petCareTierState(const PetCareTier &tier, qint64 processedMask, qint64 rewardMask);

class PetCareProgress : public QWidget {
public:
    PetCareProgress(const PetHomeEntity &home, qint64 pendingWords, QWidget *parent = nullptr);
};

class PetCareActions : public QWidget {
public:
    static constexpr int kSideBySideWidth = 280;
    PetCareActions(std::shared_ptr<PetSceneLogic> scene, std::function<void()> onStroke,
                   std::function<void()> onBackpack, QWidget *parent = nullptr);
    PetGameButton *strokeButton() const { return m_stroke; }
    PetGameButton *backpackButton() const { return m_backpack; }
    bool stacked() const;
    static bool sideBySide(int width);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QBoxLayout *m_row = nullptr;
    PetGameButton *m_stroke = nullptr;
    PetGameButton *m_backpack = nullptr;
};

class PetWritingNotice : public QWidget {
public:
    explicit PetWritingNotice(PetCoordinatorApi &coordinator, QWidget *parent = nullptr);
    bool expanded() const { return m_expanded; }
    PetPressable *toggle() const { return m_toggle; }
    PetGameButton *dismissButton() const { return m_dismiss; }
    void refresh();

private:
    PetCoordinatorApi &m_coordinator;
    bool m_expanded = false;
    QString m_shown;
    QVBoxLayout *m_layout = nullptr;
    QPointer<QWidget> m_content;
    PetPressable *m_toggle = nullptr;
    PetGameButton *m_dismiss = nullptr;
    PetChangeNotifier::Subscription m_subscription;
};

class PetGrowthSummary : public QWidget {
public:
    explicit PetGrowthSummary(const PetProgressEntity &progress, QWidget *parent = nullptr);
    // The bar's filled share (0..1); none when there is no bar.
    static std::optional<double> barShare(const PetProgressEntity &progress);
};

class PetCarePanel : public QWidget {
public:
    PetCarePanel(std::shared_ptr<PetSceneLogic> scene, std::function<void()> onStroke, std::function<void()> onBackpack,
                 std::function<void()> onHatch, std::function<void()> onBoarding, QWidget *parent = nullptr);

    void refresh();
    PetWritingNotice *writingNotice() const { return m_notice; }
    // The buttons shown now, by label.
    PetGameButton *button(const QString &label) const;
    // Every text shown now (labels and buttons), in order.
    QStringList texts() const;
    PetCareActions *actions() const { return m_actions; }
    PetPressable *boardingRow() const { return m_boardingRow; }

private:
    void build(QVBoxLayout *column);

    std::shared_ptr<PetSceneLogic> m_scene;
    std::function<void()> m_onStroke;
    std::function<void()> m_onBackpack;
    std::function<void()> m_onHatch;
    std::function<void()> m_onBoarding;
    QVBoxLayout *m_layout = nullptr;
    QPointer<QWidget> m_content;
    PetWritingNotice *m_notice = nullptr;
    PetCareActions *m_actions = nullptr;
    PetPressable *m_boardingRow = nullptr;
    PetChangeNotifier::Subscription m_subscription;
};
