#pragma once

// The one way to show something above the pet scene. Panels with an inline tag become
// panels of the open courtyard's session; every other tag opens a dialog over the
// courtyard, owned by its session ("<session id>.<tag>") so that closing the courtyard
// closes it too, or under the plain tag when no courtyard is open. Results come back
// through the futures; closing in any other way gives none. UI thread only.
//
//   std::optional<QVariant> r = co_await PetSceneDialogs::showPanel(build, "pet.scene.panel");
//   bool yes = co_await PetSceneDialogs::confirm("300 积分 · 购买", "确定吗？", tag, "购买");
//   co_await PetSceneDialogs::close("pet.scene.panel", QVariant(3));

#include <QCoro/QCoroTask>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

class PetDialogSession;
class QWidget;

class PetSceneDialogs {
public:
    using Builder = std::function<QWidget *()>;
    using BackHandler = std::function<QCoro::Task<bool>()>;

    static constexpr const char *kPanelTag = "pet.scene.panel";
    static constexpr const char *kStoryTag = "pet.scene.story";
    static constexpr const char *kFriendsTag = "pet.scene.friends";
    static constexpr const char *kHatchTag = "pet.scene.hatch";
    static constexpr const char *kNameTag = "pet.scene.name";
    static constexpr int kFadeMs = 120;
    static constexpr int kSheetWidth = 360;
    static constexpr int kSheetHeight = 620;

    static bool isInlineTag(const QString &tag);
    // The tag a dialog of `tag` carries on the dialog layer now.
    static QString layerTag(const QString &tag);

    // Shows a panel (inline tag, courtyard open) or a dialog; completes with the result
    // it is closed with, none when closed otherwise or when the courtyard is closing.
    static QCoro::Task<std::optional<QVariant>> showPanel(Builder builder, QString tag, BackHandler onBack = {});
    // A compact prompt: true only from its confirm button.
    static QCoro::Task<bool> confirm(QString confirmLabel, QString message, QString tag, QString title,
                                     QString cancel = QStringLiteral("再想想"));
    // Closes the panel with `tag` (and those above it) or the dialog, with `result`.
    static QCoro::Task<> close(QString tag, std::optional<QVariant> result = std::nullopt);
    static void dismiss(const QString &tag);
    // Closes with `result` without waiting.
    static void dismissWith(const QString &tag, std::optional<QVariant> result);
    static bool exists(const QString &tag);
    static QCoro::Task<> dismissOwned(std::shared_ptr<PetDialogSession> session);

    // The naming sheet's host: a paper card min(360, window − 48) wide and at most
    // min(620, window − 48) high holding what `sheet` builds; completes with the name
    // the sheet closes it with (a text), none otherwise.
    static QCoro::Task<std::optional<QString>> name(QString tag, std::function<QWidget *()> sheet);
    static QSize sheetSize(QSize window);

private:
    static QCoro::Task<std::optional<QVariant>> showDialog(Builder builder, QString tag, BackHandler onBack);
};
