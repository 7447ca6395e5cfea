#pragma once

// What a tab of the main page shows while the area behind it is not built: its name and
// that it is not available yet. Never a page that pretends to work. The writing rooms,
// the community, the learning centre and the youth home are still to come; each tab
// loses its stand-in when its area registers a page factory.

#include <QWidget>

class MainTabStandIn : public QWidget {
public:
    explicit MainTabStandIn(QString areaName, QWidget *parent = nullptr);
    const QString &areaName() const { return m_areaName; }
    // "<area>暂不可用".
    static QString messageFor(const QString &areaName);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_areaName;
};
