/*
 * Fills the tab with the container colour and one centred line; messageFor() supplies both that
 * line and the accessible name, so a screen reader gets the same words that are painted.
 */
#include "pages/main/widgets/main_tab_stand_in.h"

#include "utils/theme_util.h"

#include <QPainter>

MainTabStandIn::MainTabStandIn(QString areaName, QWidget *parent) : QWidget(parent), m_areaName(std::move(areaName))
{
    setObjectName(QStringLiteral("MainTabStandIn"));
    setAccessibleName(messageFor(m_areaName));
}

QString MainTabStandIn::messageFor(const QString &areaName)
{
    return areaName + QStringLiteral("暂不可用");
}

void MainTabStandIn::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), ThemeUtil::containerColor());
    p.setPen(ThemeUtil::subtitleColor());
    p.setFont(ThemeUtil::uiFont(15));
    p.drawText(rect(), Qt::AlignCenter, messageFor(m_areaName));
}
