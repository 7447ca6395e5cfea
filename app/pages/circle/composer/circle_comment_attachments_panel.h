#pragma once

// The image panel of the comment composer: how many of nine are chosen, one tile per
// image (the picture cropped to 92 × 80, a veil and a ring while it uploads, its error,
// "重试" and "移除"), the add button (wide when there is no image yet, a tile after
// them) and the formats accepted. Everything it does goes through the composer.

#include "pages/circle/composer/circle_comment_composer.h"

#include "pages/circle/kit/circle_hover.h"

#include <QAbstractButton>
#include <QWidget>

#include <memory>

class QLabel;
class CircleCommentAction;

// One chosen image.
class CircleCommentAttachmentTile : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 92;
    static constexpr int kPictureHeight = 80;

    CircleCommentAttachmentTile(std::shared_ptr<CircleCommentComposer> composer, CircleCommentAttachmentPtr attachment,
                                qint64 postId, QWidget *parent = nullptr);
    bool picturePreviewable() const { return !m_picture.isNull(); }
    QString errorText() const;
    CircleCommentAction *retryAction() const { return m_retry; }
    CircleCommentAction *removeAction() const { return m_remove; }
    bool veiled() const { return m_attachment->busy; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::shared_ptr<CircleCommentComposer> m_composer;
    CircleCommentAttachmentPtr m_attachment;
    QImage m_picture;
    QLabel *m_error = nullptr;
    CircleCommentAction *m_retry = nullptr;
    CircleCommentAction *m_remove = nullptr;
};

// The add button, in its wide form (no image yet) or its tile form.
class CircleCommentAddImageButton : public CircleHoverButton {
    Q_OBJECT
public:
    CircleCommentAddImageButton(bool wide, bool busy, QWidget *parent = nullptr);
    bool wide() const { return m_wide; }
    QString label() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_wide;
    bool m_busy;
};

class CircleCommentAttachmentsPanel : public QWidget {
    Q_OBJECT
public:
    CircleCommentAttachmentsPanel(std::shared_ptr<CircleCommentComposer> composer, qint64 postId,
                                  QWidget *parent = nullptr);

    // Builds the panel again from the composer.
    void refresh();
    QString headerText() const;
    QList<CircleCommentAttachmentTile *> tiles() const { return m_tiles; }
    CircleCommentAddImageButton *addButton() const { return m_add; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // Places the children for `width`; gives the height they take.
    int place(int width, bool apply) const;

    std::shared_ptr<CircleCommentComposer> m_composer;
    qint64 m_postId;
    QLabel *m_header = nullptr;
    QLabel *m_hint = nullptr;
    QList<CircleCommentAttachmentTile *> m_tiles;
    CircleCommentAddImageButton *m_add = nullptr;
};
