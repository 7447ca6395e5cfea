#pragma once

// The pieces of the post detail dialog: the painted controls (tag label, small action
// button, bottom bar button, poll option row, summary tile, image grid, the small
// dialogs' button, card and confirmation card), the selectable
// body text, and the builders of the scrolling header and its modules (poll, red
// packet, interaction summary). The dialog (circle_post_detail_dialog.h) puts them
// together; the detail's later parts reuse the module panel, the small action button,
// the tag label and the soft notice.

#include "entity/circle/circle_post_entity.h"

#include "pages/circle/kit/circle_hover.h"

#include <QAbstractButton>
#include <QColor>
#include <QList>
#include <QString>
#include <QTextEdit>
#include <QWidget>

#include <functional>

class CirclePostDetailLogic;
class CircleSpinner;

// A panel of the detail: rounded 8, the community border, on the page background.
class CircleDetailPanel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override;
};

// A label: the text 11.5 medium in the colour, on the colour at 11 %, radius 5.
class CircleDetailTagLabel : public QWidget {
public:
    CircleDetailTagLabel(const QString &text, const QColor &color, QWidget *parent = nullptr);
    const QString &text() const { return m_text; }
    const QColor &color() const { return m_color; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_text;
    QColor m_color;
};

// A 32-high button with a 16 icon and a 12.5 semi-bold label: filled with the title
// colour when enabled, muted on the page background when not.
class CircleDetailMiniButton : public QAbstractButton {
public:
    CircleDetailMiniButton(const QString &iconAsset, const QString &label, bool enabled, std::function<void()> onTap,
                           QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_icon;
};

// A bottom bar button, 36 high: an 18 icon (a 16 spinner while busy) and a 13 label;
// blue on a blue wash when active, muted without a click when disabled.
class CircleDetailActionButton : public CircleHoverButton {
public:
    CircleDetailActionButton(QWidget *parent = nullptr);
    void setState(bool enabled, const QString &iconAsset, const QString &label, bool busy, bool active);
    bool isActive() const { return m_active; }
    bool isBusy() const { return m_busy; }
    const QString &iconAsset() const { return m_icon; }
    QColor foreground() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    QString m_icon;
    bool m_busy = false;
    bool m_active = false;
    CircleSpinner *m_spinner = nullptr;
};

// The post's title or body: selectable plain text with a line height, the selection in
// brand blue at 18 %, the desktop text menu on a right click; as high as its text.
class CircleDetailText : public QTextEdit {
public:
    CircleDetailText(const QString &text, const QFont &font, double lineHeight, const QColor &color,
                     QWidget *parent = nullptr);
    QString plainText() const { return m_text; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QString m_text;
};

// The image grid: 3 columns above 720 px, else 2; tiles 0.72 as high as wide, 10 apart.
class CircleDetailImageGrid : public QWidget {
public:
    CircleDetailImageGrid(QList<CirclePostImageEntity> images, std::function<void(int)> onTap, QWidget *parent = nullptr);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    int columns() const;
    QList<QWidget *> tiles() const { return m_tiles; }

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    QList<CirclePostImageEntity> m_images;
    QList<QWidget *> m_tiles;
};

// One image of the grid with its "长图" label; a click opens the preview.
class CircleDetailImageTile : public QWidget {
public:
    CircleDetailImageTile(const CirclePostImageEntity &image, std::function<void()> onTap, QWidget *parent = nullptr);
    bool isLong() const { return m_long; }

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QWidget *m_image = nullptr;
    bool m_long = false;
    std::function<void()> m_onTap;
};

// One poll option: the mark, the text and, once voted, the count and the bar.
class CircleDetailPollOptionRow : public CircleHoverButton {
public:
    CircleDetailPollOptionRow(const CirclePollOptionEntity &option, bool chosen, bool showResults, double fraction,
                              bool clickable, QWidget *parent = nullptr);
    bool chosen() const { return m_chosen; }
    bool showsResults() const { return m_results; }
    double fraction() const { return m_fraction; }
    QString countText() const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_text;
    qint64 m_votes = 0;
    bool m_chosen;
    bool m_results;
    double m_fraction;
};

// One tile of the interaction summary, 58 high: icon, label, count at the right.
class CircleDetailSummaryTile : public CircleHoverButton {
public:
    CircleDetailSummaryTile(const QString &iconAsset, const QString &label, qint64 count, bool clickable,
                            QWidget *parent = nullptr);
    QString label() const { return m_label; }
    QString countText() const { return m_count; }
    QSize sizeHint() const override { return QSize(120, 58); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_icon;
    QString m_label;
    QString m_count;
};

// Children side by side, wrapped into lines `hGap` and `vGap` apart, each line's
// items centred on it.
class CircleDetailWrap : public QWidget {
public:
    CircleDetailWrap(int hGap, int vGap);
    void add(QWidget *item);
    int count() const { return int(m_items.size()); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(width, false); }
    QSize sizeHint() const override { return QSize(400, arrange(400, false)); }

protected:
    void resizeEvent(QResizeEvent *) override { arrange(width(), true); }

private:
    int arrange(int width, bool place) const;

    int m_h;
    int m_v;
    QList<QWidget *> m_items;
};

namespace circle_detail {

// A font of a size that may fall between pixel sizes.
QFont font(double px, QFont::Weight weight = QFont::Normal);
// A label of plain text.
QWidget *label(const QString &text, double px, QFont::Weight weight, const QColor &color, bool wrap = false);

// The module panel: page background, border, radius 8, 14 inside; a header row (an 18
// icon, the title, `trailing`) and 12 below it the body.
QWidget *moduleWidget(QWidget *body, const QString &title, const QColor &color, const QString &iconAsset,
                      QWidget *trailing = nullptr);
QWidget *softNotice(const QString &text);

// The button of the detail's small dialogs: 34 high, radius 8, a 13 medium label; a
// primary one filled with the title colour (red when `danger`).
QAbstractButton *dialogButton(const QString &label, std::function<void()> onTap, bool primary = false,
                              bool danger = false);
// Paints a choice chip over all of `chip`: filled with the title colour when `selected`,
// else bordered on the page background (the hover colour when `lit`); its text centred,
// 13 medium; corners of `radius`.
void paintChip(QAbstractButton &chip, bool selected, bool lit, double radius);
// A small card of the detail (a confirmation, a reward): the panel; Enter runs `onEnter`,
// and the card takes the focus when shown.
QWidget *smallCard(std::function<void()> onEnter);
// A confirmation card, 360 wide: the title, `message` below it, then "取消" (runs
// `onCancel`) and `confirmText` (runs `onConfirm`, as Enter does).
QWidget *confirmCard(const QString &title, QWidget *message, const QString &confirmText, bool danger,
                     std::function<void()> onCancel, std::function<void()> onConfirm);

// The scrolling header of a held post: author, tags, notice, title, meta line, body,
// images, poll, red packet and interaction summary.
QWidget *buildHeader(CirclePostDetailLogic &logic);
QWidget *pollWidget(CirclePostDetailLogic &logic, const CirclePollEntity &poll);
QWidget *redPacketWidget(const CircleRedPacketEntity &redPacket);
QWidget *interactionSummaryWidget(CirclePostDetailLogic &logic, const CirclePostEntity &post);

// The comment header (count, only-the-author pill, sort button, notices, state box) and
// the load-more footer; each is built again only when its signature changed.
QString commentsHeaderSignature(const CirclePostDetailLogic &logic);
QWidget *commentsHeaderWidget(CirclePostDetailLogic &logic);
QString commentFooterSignature(const CirclePostDetailLogic &logic);
QWidget *commentFooterWidget(CirclePostDetailLogic &logic);

// The "支持作者" module and the support dialog it opens.
QWidget *supportAuthorWidget(CirclePostDetailLogic &logic, const CirclePostEntity &post);
void showSupportAuthorDialog(CirclePostDetailLogic &logic);

} // namespace circle_detail
