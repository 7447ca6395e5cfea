#pragma once

// Sharing a community post: the poster is generated first (a loading indicator painted
// before the work starts), then the dialog shows it with two actions: copy the share
// text (and report the share, which the service counts) or save the poster where the
// user picks.

#include "entity/circle/circle_post_entity.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class CirclePostShareDialog {
public:
    static constexpr const char *kTag = "circle_post_share_dialog";
    static constexpr int kWidth = 760;

    // `post` is the caller's record: a counted share raises its shareCount, then
    // `onShared` runs. Completes once the dialog is open (or the failure was shown).
    static QCoro::Task<> show(std::shared_ptr<CirclePostEntity> post, std::function<void()> onShared);
    // The text "复制分享文案" puts on the clipboard.
    static QString shareText(const CirclePostEntity &post);
};

class CirclePostShareDialogContent : public QWidget {
public:
    CirclePostShareDialogContent(std::shared_ptr<CirclePostEntity> post, QString posterPath,
                                 std::function<void()> onShared, QWidget *parent = nullptr);

    const QString &posterPath() const { return m_posterPath; }

    // The dialog's actions (the buttons run them).
    QCoro::Task<> _copyText();
    QCoro::Task<> _saveImage();
    QCoro::Task<> _recordShare();

private:
    QWidget *_topBarWidget();
    QWidget *_actionBarWidget();

    std::shared_ptr<CirclePostEntity> m_post;
    QString m_posterPath;
    std::function<void()> m_onShared;
};
