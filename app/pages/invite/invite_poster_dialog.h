#pragma once

// "生成图片": the poster is made with "生成图片中" on screen, then previewed ("邀请图片")
// with "复制文案" and "保存图片" (a copy written where the user chooses, through a file
// that replaces the target only once complete). Any failure making it toasts
// "生成邀请图片失败" and opens nothing.

#include "entity/invite/invite_entities.h"
#include "widget/dialog/standard_dialog_frame.h"

#include <QCoro/QCoroTask>

class InvitePosterDialog {
public:
    static constexpr const char *kTag = "invite_poster_dialog";
    static constexpr int kWidth = 620;

    // Completes once the preview is open (or the failure shown).
    static QCoro::Task<> show(InviteHomeEntity home);
    // Copies the poster's bytes to a place the user chooses; the toast it showed.
    static QCoro::Task<QString> save(InviteHomeEntity home, QString posterPath);
};

class InvitePosterPreview : public DialogCard {
public:
    InvitePosterPreview(InviteHomeEntity home, QString posterPath, QWidget *parent = nullptr);
    QString posterPath() const { return m_path; }

private:
    InviteHomeEntity m_home;
    QString m_path;
};
