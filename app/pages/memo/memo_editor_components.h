#pragma once

// The pieces the memo screens share: the editor of the open note (which keeps the line at
// its top when the display preferences change), a read-only viewer of a note, a note's
// thumbnail (its first picture that can be shown) and the horizontally scrolling toolbar
// strip with its arrows.

#include "entity/memo/memo_asset_entity.h"
#include "entity/memo/memo_note_entity.h"
#include "pages/book/editor/editor_change_notifier.h"
#include "pages/memo/memo_editor_preferences.h"
#include "richtext/rich_text_embed.h"
#include "richtext/rich_text_view.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <variant>

class MemoEditorSettings;
class QScrollArea;
class QToolButton;
class QHBoxLayout;

// The stored body as a document, or none when it is empty, not JSON, not a list or not a
// valid list of operations. The stored text is never changed by reading it.
std::optional<Delta> memoDocumentFromDelta(const QString &contentDelta);

class MemoRichEditor : public RichTextEditor {
public:
    // The body's insets before the preferences scale its sides and bottom.
    static constexpr double kBaseInset = 28;
    static constexpr double kTopInset = 8;

    // Follows `settings` (the process-wide ones by default) while it lives.
    explicit MemoRichEditor(RichTextController *controller, std::shared_ptr<MemoEditorSettings> settings = {},
                            QWidget *parent = nullptr);

    // The look of the body for some preferences and the font in use: the family and the
    // scaled sizes and line height over the default styles.
    static RichTextStyleSet stylesFor(const MemoEditorPreferences &preferences,
                                      const std::optional<QString> &fontFamily);

    // Restyles with the current preferences; when shown, the line at the top stays there
    // after the next frame.
    void applyAppearance();
    // Another note in the editor: a restore still pending is dropped.
    void dropPendingRestore() { ++m_appearanceGeneration; }
    qint64 appearanceGeneration() const { return m_appearanceGeneration; }
    // Told after every change of the look: the font family in use (none: the interface
    // font) and the side inset, for a title above the body that lines up with it.
    void setAppearanceFollower(std::function<void(const std::optional<QString> &family, double sideInset)> follower);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QMarginsF insetsFor(const MemoEditorPreferences &preferences) const;
    void applyInsets();

    std::function<void(const std::optional<QString> &, double)> m_follower;

    std::shared_ptr<MemoEditorSettings> m_settings;
    EditorChangeNotifier::Subscription m_subscription;
    qint64 m_appearanceGeneration = 0;
};

// A note shown read-only; rebuilt only when its id or body changes. A body that cannot be
// read shows an empty document.
class MemoReadonlyViewer : public QWidget {
public:
    explicit MemoReadonlyViewer(QWidget *parent = nullptr);

    void setNote(const MemoNoteEntity &note, const QList<MemoAssetEntity> &assets = {});
    void setSpacing(const QMarginsF &padding);

    RichTextController *controller() const { return m_controller; }
    RichTextViewer *viewer() const { return m_viewer; }
    // Documents built so far.
    int rebuilds() const { return m_rebuilds; }

private:
    int m_rebuilds = 0;
    QString m_noteId;
    QString m_body;
    bool m_hasNote = false;
    QMarginsF m_padding{28, 28, 28, 28};
    QList<MemoAssetEntity> m_assets;
    RichTextController *m_controller = nullptr;
    RichTextViewer *m_viewer = nullptr;
};

// What a thumbnail shows: a stored image of the note, or a plain image value.
using MemoThumbnailSource = std::variant<MemoAssetEntity, QString>;

// The first picture of a note that can be shown, or a placeholder; looked up again when
// the note, its body or the refresh token changes.
class MemoThumbnail : public QWidget {
public:
    explicit MemoThumbnail(QWidget *parent = nullptr);

    void setNote(const QString &noteId, const QString &contentDelta, qint64 refreshToken);
    const std::optional<MemoThumbnailSource> &source() const { return m_source; }
    // Lookups finished since the widget was made.
    int lookups() const { return m_lookups; }

    // The source of a body among the note's stored images that are not erased.
    static std::optional<MemoThumbnailSource> sourceFor(const QString &contentDelta,
                                                        const QList<MemoAssetEntity> &assets);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QCoro::Task<> lookUp(qint64 generation);

    QString m_noteId;
    QString m_body;
    qint64 m_refreshToken = 0;
    bool m_hasNote = false;
    qint64 m_generation = 0;
    int m_lookups = 0;
    std::optional<MemoThumbnailSource> m_source;
    QImage m_image;
};

// Toolbar items in a row that scrolls sideways, with an arrow at an edge only while more
// items lie beyond it. The arrows follow the scroll position at most once per frame.
class MemoToolbarStrip : public QWidget {
public:
    explicit MemoToolbarStrip(QWidget *parent = nullptr);

    void addItem(QWidget *item);
    QScrollArea *scrollArea() const { return m_scroll; }
    bool canScrollLeft() const { return m_canScrollLeft; }
    bool canScrollRight() const { return m_canScrollRight; }
    QToolButton *leftArrow() const { return m_left; }
    QToolButton *rightArrow() const { return m_right; }
    // Arrow updates run so far (several requests before a frame make one).
    int arrowUpdates() const { return m_arrowUpdates; }

    void scheduleArrowUpdate();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateArrows();

    QScrollArea *m_scroll = nullptr;
    QWidget *m_row = nullptr;
    QHBoxLayout *m_items = nullptr;
    QToolButton *m_left = nullptr;
    QToolButton *m_right = nullptr;
    bool m_canScrollLeft = false;
    bool m_canScrollRight = false;
    bool m_updateScheduled = false;
    int m_arrowUpdates = 0;
};

// The pictures of a note in its editor: an image embed naming one of the note's stored
// images ("memo-image://<id>") takes that picture's stored size (held to the line) and
// shows the file, decoded off the UI thread; any other value, an image that is not the
// note's and a file that cannot be read show a placeholder frame. Only the file where
// this machine keeps that image is read.
class MemoImageEmbedBuilder : public RichTextEmbedBuilder {
public:
    static constexpr double kPlaceholderWidth = 240;
    static constexpr double kPlaceholderHeight = 135;

    explicit MemoImageEmbedBuilder(QList<MemoAssetEntity> assets);

    QString key() const override { return QStringLiteral("image"); }
    QSizeF size(const RichTextEmbedContext &context, double lineWidth) const override;
    void paint(QPainter &painter, const QRectF &rect, const RichTextEmbedContext &context) const override;

    // The note's image an embed names, when it has one.
    std::optional<MemoAssetEntity> assetFor(const DeltaEmbed &embed) const;
    // The decoded picture of an image, null until it has arrived (or when it cannot be read).
    QImage picture(const QString &assetId) const;

    // A picture being read; shared with its load so that a builder dropped meanwhile is
    // not touched.
    struct Picture {
        QImage image;
        bool requested = false;
        bool failed = false;
        std::vector<std::function<void()>> waiting;
    };

private:
    void request(const MemoAssetEntity &asset, const std::function<void()> &update) const;

    QList<MemoAssetEntity> m_assets;
    mutable QHash<QString, std::shared_ptr<Picture>> m_pictures;
};
