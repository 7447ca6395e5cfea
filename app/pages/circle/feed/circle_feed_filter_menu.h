#pragma once

// The feed's filter menu as the profile and the search offer it (125 wide): the three
// sorts under "排序方式" and the two display modes under "显示模式", the ones in force
// marked. It only answers the chosen value ("sort:<type>", "mode:image",
// "mode:simple"); apply() writes it into the feed preferences, and a screen that follows
// them takes them anew with takePreferences().

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <optional>

class QWidget;

class CircleFeedFilterMenu {
public:
    static constexpr double kWidth = 125;
    struct SortType {
        QString label;
        QString value; // "default", "replyTime", "publishTime"
    };
    static const QList<SortType> &sortTypes();
    static QCoro::Task<std::optional<QString>> show(QWidget *anchor, QString sortType, bool simpleMode);
    // Saves the chosen value when it changes what is in force; `name` names the save in the log.
    static void apply(const QString &value, const QString &sortType, bool simpleMode, const QString &name);
    // Takes the preferences into `sortType` and `simpleMode`: false when neither changed;
    // `sortChanged` (when given) says whether the sort did.
    static bool takePreferences(QString &sortType, bool &simpleMode, bool *sortChanged = nullptr);
};
