#include "pages/book/editor_stand_ins.h"

#include "core/locator.h"

#include <QStringList>

namespace editor_stand_in {

void TextSmartCorrectionLogic::switchTextSmartCorrectionPanel()
{
    if (!Get::isRegistered<RightSidebarLogic>()) return;
    Get::find<RightSidebarLogic>()->togglePanel(FeaturePanelType::smartCorrection);
}

void TextSmartCorrectionLogic::closeTextSmartCorrectionPanel()
{
    ++m_panelCloses;
    // Closing the correction closes its panel, through the side bar's toggle.
    if (!Get::isRegistered<RightSidebarLogic>()) return;
    auto sidebar = Get::find<RightSidebarLogic>();
    if (sidebar->isSmartCorrectionOpen()) sidebar->togglePanel(FeaturePanelType::smartCorrection);
}

} // namespace editor_stand_in
