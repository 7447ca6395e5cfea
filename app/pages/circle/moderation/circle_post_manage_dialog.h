#pragma once

// A community manager's dialogs of the post detail. "社区管理" (tag
// "circle_post_manage_dialog_<id>", black mask at 18 %, 470 wide, at most 78 % of the
// window high, scrolling) lists the actions that fit the post's status as tiles; it
// follows the held record, so a tile reads right after an action. The mute dialog (tag
// "circle_post_mute_dialog_<id>", 390 wide) takes the reason for muting the author a day.

#include "pages/circle/kit/circle_dialog_kit.h"

#include "pages/circle/kit/circle_hover.h"

#include <QAbstractButton>
#include <QList>
#include <QString>

#include <memory>

class CirclePostDetailLogic;
class QScrollArea;
class QTextEdit;

// One action of the manage dialog: icon, a semi-bold title and a one-line subtitle cut
// with "…". Active: blue icon and title, a blue border at 24 % and a check mark at the
// end; danger: red icon and title. The whole tile is clickable.
class CircleManageActionTile : public CircleHoverButton {
public:
    struct Params {
        QString asset;
        QString title;
        QString subtitle;
        bool active = false;
        bool danger = false;
    };
    explicit CircleManageActionTile(Params params, QWidget *parent = nullptr);
    const Params &params() const { return m_params; }
    QColor foreground() const;
    QSize sizeHint() const override { return QSize(420, 62); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    Params m_params;
};

class CirclePostManagePanel : public CircleDialogPanel {
public:
    CirclePostManagePanel(std::weak_ptr<CirclePostDetailLogic> logic, QString tag);

    QList<CircleManageActionTile *> tiles() const { return m_tiles; }
    // The tile titled `title`, or null.
    CircleManageActionTile *tile(const QString &title) const;
    // The "处理中" row shows.
    bool busyShown() const { return m_busyShown; }
    QAbstractButton *closeButton() const { return m_close; }
    // Rebuilds the tiles when what they show has changed.
    void refresh();

private:
    QString signature() const;
    void rebuild();
    void fitHeight();

    std::weak_ptr<CirclePostDetailLogic> m_logic;
    QString m_tag;
    QString m_signature;
    QScrollArea *m_scroll = nullptr;
    QAbstractButton *m_close = nullptr;
    QList<CircleManageActionTile *> m_tiles;
    bool m_busyShown = false;
};

class CirclePostMutePanel : public CircleDialogPanel {
public:
    CirclePostMutePanel(std::weak_ptr<CirclePostDetailLogic> logic, QString tag);

    QTextEdit *field() const { return m_field; }
    QAbstractButton *confirmButton() const { return m_confirm; }
    QAbstractButton *cancelButton() const { return m_cancel; }
    // "禁言": closes the dialog, then mutes with the trimmed reason.
    void confirm();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    std::weak_ptr<CirclePostDetailLogic> m_logic;
    QString m_tag;
    QTextEdit *m_field = nullptr;
    QAbstractButton *m_confirm = nullptr;
    QAbstractButton *m_cancel = nullptr;
};

namespace circle_detail {

// Opens "社区管理"; nothing without a post or for anyone but a community manager.
void showManageDialog(CirclePostDetailLogic &logic);
// Lets an open manage dialog follow the detail's state.
void refreshManageDialog(CirclePostDetailLogic &logic);
void showMuteAuthorDialog(CirclePostDetailLogic &logic);

} // namespace circle_detail
