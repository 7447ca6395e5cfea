#pragma once

// The boarding panel ("安心托管"): while the pet is boarded, when it ends and a button to
// end it early; otherwise the points, the plans in a grid (three columns from 270 px)
// and a start button for the shown plan. The shown plan is the chosen one while it is
// available, else the first available plan. Rebuilt from the scene whenever it notifies;
// it keeps only the chosen plan's code.

#include "data/pet/pet_change_notifier.h"
#include "entity/pet/pet_home_entity.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class PetGameButton;
class PetPressable;
class PetSceneLogic;
class QGridLayout;
class QVBoxLayout;

class PetBoardingPanel : public QWidget {
public:
    static constexpr int kThreeColumnWidth = 270;
    static constexpr int kGap = 8;

    // The plan the start button is for.
    static std::optional<PetBoardingPlanEntity> shownPlan(const QList<PetBoardingPlanEntity> &plans,
                                                          const QString &chosen);
    static QString startLabel(const std::optional<PetBoardingPlanEntity> &plan, qint64 gold);
    static int columnsFor(int width);

    explicit PetBoardingPanel(std::shared_ptr<PetSceneLogic> scene, QWidget *parent = nullptr);

    void refresh();
    const QString &chosen() const { return m_chosen; }
    PetGameButton *startButton() const { return m_start; }
    PetGameButton *endButton() const { return m_end; }
    const QList<PetPressable *> &tiles() const { return m_tiles; }
    int columns() const { return m_columns; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeTiles();
    void build(QVBoxLayout *column);

    std::shared_ptr<PetSceneLogic> m_scene;
    QString m_chosen;
    QPointer<QWidget> m_content;
    QGridLayout *m_grid = nullptr;
    QList<PetPressable *> m_tiles;
    PetGameButton *m_start = nullptr;
    PetGameButton *m_end = nullptr;
    int m_columns = 0;
    PetChangeNotifier::Subscription m_subscription;
};
