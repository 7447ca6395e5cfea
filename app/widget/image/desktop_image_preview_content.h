#pragma once

// The picture preview's content: the dark panel with the pages, the status chips, the
// close, paging and toolbar buttons. Its state (pages, matrices, turns) lives in an
// ImagePreviewState; every input goes there and the children are re-applied from it.

#include "widget/cached_image.h"
#include "widget/image/desktop_image_preview_dialog.h"
#include "widget/image/image_preview_state.h"
#include "widget/image/preview_toolbar_button.h"
#include "widget/ui_animation.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QPointer>
#include <QWidget>

// What one page draws: a decoded picture, or a placeholder (loading, failure, …).
struct PreviewPictureSlot {
    bool started = false;
    QImage image;
    bool failed = false;
    QPointer<CachedImage> loader; // network pictures: a hidden element that loads it
};

class DesktopImagePreviewContent;

namespace image_preview_detail {
void toast(const QString &message);
// Reads and writes the bytes of a save; runs as the dialog's logic, outside the widget.
QCoro::Task<> saveCurrentImage(QPointer<DesktopImagePreviewContent> content, DesktopImagePreviewItem item, QString prefix);
QCoro::Task<> loadLocalImage(QPointer<DesktopImagePreviewContent> content, int index, QString path);
} // namespace image_preview_detail

// The status chips at the top left: the counter and "长图".
class PreviewStatusRow final : public QWidget {
public:
    PreviewStatusRow();
    void setTexts(QStringList chips);
    const QStringList &chips() const { return m_chips; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QStringList m_chips;
};

class DesktopImagePreviewContent final : public QWidget {
public:
    DesktopImagePreviewContent(QList<DesktopImagePreviewItem> items, int startIndex, QString prefix);

    ImagePreviewState &state() { return m_state; }
    const ImagePreviewState &state() const { return m_state; }
    PreviewToolbarButton *fitButton() const { return m_fit; }
    PreviewToolbarButton *downloadButton() const { return m_download; }
    const QList<PreviewToolbarButton *> &tools() const { return m_tools; }
    PreviewStatusRow *statusRow() const { return m_status; }
    double pagePosition() const { return m_position; }
    bool isPagingAnimated() const { return m_paging.isRunning(); }
    QSize toolbarButtonSize() const { return m_tools.isEmpty() ? QSize() : m_tools.first()->size(); }

    // Both for the screen and for checks: where the current picture lies in the dialog.
    QRectF pictureRect(int i) const;
    // Whether page `i` shows its picture or its final placeholder (nothing loads any more).
    bool isPictureSettled(int i) const;

    void setSaving(bool saving);
    void setChoosing(bool choosing) { m_choosing = choosing; }
    void setLocalImage(int i, const QImage &image);
    void goTo(int target);
    void startSave();
    // Re-applies the state to the children (the "build" of the screen).
    void refresh();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *) override;
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    bool event(QEvent *e) override;

private:
    QSize hostSize() const;
    QSizeF pictureSize(int i) const;
    void ensureLoaded(int i);
    void scheduleAutoFit();
    void layoutChildren();
    void paintPage(QPainter &p, int i);

    ImagePreviewState m_state;
    QString m_prefix;
    QList<PreviewPictureSlot> m_slots;
    UiAnimation m_paging;
    double m_position = 0;
    double m_from = 0;
    double m_to = 0;
    bool m_dragging = false;
    bool m_choosing = false;
    bool m_autoFitPending = false;
    double m_swipe = 0;
    QPointF m_pressPos;
    QPointF m_lastPos;
    PreviewToolbarButton *m_close = nullptr;
    PreviewToolbarButton *m_previous = nullptr;
    PreviewToolbarButton *m_next = nullptr;
    PreviewStatusRow *m_status = nullptr;
    QWidget *m_toolbar = nullptr;
    PreviewToolbarButton *m_fit = nullptr;
    PreviewToolbarButton *m_download = nullptr;
    QList<PreviewToolbarButton *> m_tools;
};
