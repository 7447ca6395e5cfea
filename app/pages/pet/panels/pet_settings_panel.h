#pragma once

// The courtyard's settings ("小院设置"): the "应用内浮窗" row that shows or hides the
// floating pet in the main window, and below it the social preferences
// (pet_social_preferences.h). The row is one pressable
// toggle; it is enabled only while the coordinator is ready, the pet has hatched and no
// change is being saved. Rebuilt whenever the scene notifies, so the switch follows the
// coordinator's mode wherever it was changed.

#include "data/pet/pet_change_notifier.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class CustomSwitch;
class PetPressable;
class PetSceneLogic;

class PetSettingsPanel : public QWidget {
public:
    static constexpr const char *kSaveFailed = "显示已切换，偏好保存失败";

    explicit PetSettingsPanel(std::shared_ptr<PetSceneLogic> scene, QWidget *parent = nullptr);

    PetPressable *overlayRow() const { return m_row; }
    CustomSwitch *overlaySwitch() const { return m_switch; }
    bool saving() const { return m_saving; }
    bool rowEnabled() const;
    void refresh();

private:
    void setOverlayEnabled(bool enabled);

    std::shared_ptr<PetSceneLogic> m_scene;
    bool m_saving = false;
    QPointer<QWidget> m_rowBox;
    PetPressable *m_row = nullptr;
    CustomSwitch *m_switch = nullptr;
    PetChangeNotifier::Subscription m_subscription;
};
