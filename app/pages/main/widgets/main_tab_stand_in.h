#pragma once

// What a tab of the main page shows while the area behind it is not built: its name and
// that it is not available yet. Never a page that pretends to work.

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
