#pragma once

// The feed's filter menu as the profile and the search offer it (125 wide): the three
// sorts under "排序方式" and the two display modes under "显示模式", the ones in force
// marked. It only answers the chosen value ("sort:<type>", "mode:image",
// "mode:simple"); the caller writes the feed preferences.

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class QWidget;

class CircleFeedFilterMenu {
public:
    static constexpr double kWidth = 125;
    static QCoro::Task<std::optional<QString>> show(QWidget *anchor, QString sortType, bool simpleMode);
};
