#pragma once

// The pieces the memo screens share: the editor of the open note (which keeps the line at
// its top when the display preferences change), a read-only viewer of a note, a note's
// thumbnail (its first picture that can be shown) and the horizontally scrolling toolbar
// strip with its arrows.

#include "data/http/image_cache_util.h"
#include "data/memo/memo_image_reference_util.h"
#include "entity/memo/memo_asset_entity.h"
#include "entity/memo/memo_note_entity.h"
#include "pages/book/editor/editor_change_notifier.h"
#include "pages/memo/memo_editor_preferences.h"
#include "richtext/rich_text_embed.h"
#include "richtext/rich_text_view.h"
#include "widget/image/image_preview_state.h"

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
// What the editor shows of a note whose body cannot be read: its stored plain text, or the
// raw body when it has none (then the only copy of its words the author can see).
QString memoUnreadableText(const MemoNoteEntity &note);

class MemoRichEditor : public RichTextEditor {
public:
    // The body's insets before the preferences scale its sides and bottom.
    static constexpr double kBaseInset = 28;
    static constexpr double kTopInset = 8;

    // Follows `settings` (the process-wide ones by default) while it lives.
    explicit MemoRichEditor(RichTextController *controller, std::shared_ptr<MemoEditorSettings> settings = {},
                            QWidget *parent = nullptr);

    // The look of the body for some preferences and the font in use (MemoEditorStyles over
    // the component's defaults).
    static RichTextStyleSet stylesFor(const MemoEditorPreferences &preferences,
                                      const std::optional<QString> &fontFamily);

    // The configured insets (28, 8, 28, 28 by default). With the layout rule on (the
    // default) the sides become MemoEditorPreferences::horizontalPadding of them for the
    // width and the bottom is scaled by the bottom-padding factor; off, they stay as given.
    void setBaseInsets(const QMarginsF &insets);
    QMarginsF baseInsets() const { return m_baseInsets; }
    void setLayoutPreferencesApplied(bool applied);
    bool layoutPreferencesApplied() const { return m_applyLayout; }
    // The insets for some preferences at a viewport width (the base insets before the
    // first layout, when the width is not yet known).
    QMarginsF insetsFor(const MemoEditorPreferences &preferences, double width) const;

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
    QMarginsF currentInsets() const;
    void applyInsets();

    std::function<void(const std::optional<QString> &, double)> m_follower;

    std::shared_ptr<MemoEditorSettings> m_settings;
    EditorChangeNotifier::Subscription m_subscription;
    qint64 m_appearanceGeneration = 0;
    QMarginsF m_baseInsets{kBaseInset, kTopInset, kBaseInset, kBaseInset};
    bool m_applyLayout = true;
};

// The note title's font and side margin, following the memo display settings: `builder`
// is called with the loaded font family (none: the interface font) and
// MemoEditorPreferences::horizontalPadding of the base margin for the width of `sized`,
// at once, after every settings change and whenever `sized` is resized.
class MemoTitleAppearance : public QObject {
public:
    static constexpr double kBaseMargin = 28;
    using Builder = std::function<void(const std::optional<QString> &fontFamily, double horizontalMargin)>;

    MemoTitleAppearance(QWidget *sized, double baseMargin, Builder builder,
                        std::shared_ptr<MemoEditorSettings> settings = {});

    // Calls the builder with the current values.
    void refresh();
    double horizontalMargin() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_sized;
    double m_baseMargin;
    Builder m_builder;
    std::shared_ptr<MemoEditorSettings> m_settings;
    EditorChangeNotifier::Subscription m_subscription;
};

// A note shown read-only, in the memo body's look (restyled when the display settings
// change) with its images; rebuilt (and scrolled to the top) only when its id or body
// changes. A body that is empty, blank or cannot be read shows an empty document.
class MemoReadonlyViewer : public QWidget {
public:
    explicit MemoReadonlyViewer(QWidget *parent = nullptr);
    // Follows `settings` instead of the process-wide ones.
    explicit MemoReadonlyViewer(std::shared_ptr<MemoEditorSettings> settings, QWidget *parent = nullptr);

    void setNote(const MemoNoteEntity &note, const QList<MemoAssetEntity> &assets = {});
    void setSpacing(const QMarginsF &padding);

    RichTextController *controller() const { return m_controller; }
    RichTextViewer *viewer() const { return m_viewer; }
    // Documents built so far.
    int rebuilds() const { return m_rebuilds; }

private:
    void applyAppearance();

    int m_rebuilds = 0;
    QString m_noteId;
    QString m_body;
    bool m_hasNote = false;
    QMarginsF m_padding{28, 28, 28, 28};
    QList<MemoAssetEntity> m_assets;
    RichTextController *m_controller = nullptr;
    RichTextViewer *m_viewer = nullptr;
    std::shared_ptr<MemoEditorSettings> m_settings;
    EditorChangeNotifier::Subscription m_subscription;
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
    // The same for a body read already.
    static std::optional<MemoThumbnailSource> sourceFor(const MemoImageReferenceParseResult &parsed,
                                                        const QList<MemoAssetEntity> &assets);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QCoro::Task<> lookUp(qint64 generation);
    // The network picture of an address (a plain value, or a stored image's uploaded copy
    // when its file is missing); an address that is not http(s) shows the placeholder.
    void fetch(const QString &address, qint64 generation);

    std::unique_ptr<ImageLoad> m_load;
    QString m_noteId;
    QString m_body;
    qint64 m_refreshToken = 0;
    bool m_hasNote = false;
    qint64 m_generation = 0;
    int m_lookups = 0;
    std::optional<MemoThumbnailSource> m_source;
    QImage m_image;
};

// Toolbar items in a row that scrolls sideways (a vertical wheel scrolls it too), spread
// evenly while they fit, with a small mark at an edge only while more items lie beyond
// it. The marks stand in boxes 8 px wide that keep their width, take no clicks and are
// updated at most once per frame.
class MemoToolbarStrip : public QWidget {
public:
    static constexpr int kMarkBoxWidth = 8;
    static constexpr int kMarkIconSize = 18;

    explicit MemoToolbarStrip(QWidget *parent = nullptr);

    void addItem(QWidget *item);
    // Replaces the items: the strip lays out `items` (taking them as children) and lets go
    // of the others (their owner decides what becomes of them).
    void setItems(const QList<QWidget *> &items);
    QList<QWidget *> items() const;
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
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateArrows();
    void placeMarks();
    void relayout();

    QScrollArea *m_scroll = nullptr;
    QWidget *m_row = nullptr;
    QHBoxLayout *m_items = nullptr;
    QList<QPointer<QWidget>> m_itemList;
    QToolButton *m_left = nullptr;
    QToolButton *m_right = nullptr;
    bool m_canScrollLeft = false;
    bool m_canScrollRight = false;
    bool m_updateScheduled = false;
    int m_arrowUpdates = 0;
};

// The pictures of a note in its editor and viewer. An image embed naming one of the
// note's stored images ("memo-image://<id>") shows that image's file (decoded off the UI
// thread) in a frame at the image's aspect ratio, at most 620 px high; while the file is
// looked up, and when it is missing, the uploaded copy (its storage key) from the network,
// or a placeholder in the frame when it was never uploaded. Any other value is a network
// address (http(s), or a path on the service); a reference without id or to an image that
// is not the note's, and an address that is neither, show the placeholder "图片" without
// frame. Only the file where this machine keeps that image is read, and nothing but
// http(s) is fetched. A click on a shown image opens the preview.
class MemoImageEmbedBuilder : public RichTextEmbedBuilder {
public:
    static constexpr double kPlaceholderHeight = 120;
    static constexpr double kMaxFrameHeight = 620;
    static constexpr double kFrameMargin = 8; // above and below a frame
    static constexpr double kFrameRadius = 8;
    static constexpr const char *kPreviewPrefix = "memo-image";

    explicit MemoImageEmbedBuilder(QList<MemoAssetEntity> assets);
    ~MemoImageEmbedBuilder() override;

    QString key() const override { return QStringLiteral("image"); }
    QSizeF size(const RichTextEmbedContext &context, double lineWidth) const override;
    void paint(QPainter &painter, const QRectF &rect, const RichTextEmbedContext &context) const override;
    bool click(const RichTextEmbedContext &context, QPointF pos) override;

    // The note's image an embed names, when it has one.
    std::optional<MemoAssetEntity> assetFor(const DeltaEmbed &embed) const;
    // The decoded picture of an image, null until it has arrived (or when it cannot be read).
    QImage picture(const QString &assetId) const;

    // What an embed shows now.
    enum class Shown {
        placeholder, // the grey "图片" box across the line, no frame
        framedPlaceholder, // the same box inside a frame (a stored image without file or copy)
        file, // the stored image's file
        network, // a network picture (its state: networkState)
    };
    struct View {
        Shown shown = Shown::placeholder;
        std::optional<MemoAssetEntity> asset;
        QString address; // the network address as stored (network)
        QImage image; // the picture when it has arrived (file, network)
        QString stateText; // the network picture's state text when no picture shows
    };
    View viewFor(const RichTextEmbedContext &context) const;
    // The preview a click opens; none when the embed shows nothing to preview.
    std::optional<DesktopImagePreviewItem> previewItem(const RichTextEmbedContext &context) const;
    // Replaces opening DesktopImagePreviewDialog (checks).
    void setPreviewOpener(std::function<void(const DesktopImagePreviewItem &)> opener)
    {
        m_previewOpener = std::move(opener);
    }

    // A picture being read or fetched; shared with its load so that a builder dropped
    // meanwhile is not touched.
    struct Picture {
        QImage image;
        QString file; // the file it was read from
        bool requested = false;
        bool failed = false;
        bool accessDenied = false;
        std::unique_ptr<ImageLoad> load;
        std::vector<std::function<void()>> waiting;
    };

private:
    void request(const MemoAssetEntity &asset, const std::function<void()> &update) const;
    void requestNetwork(const QString &url, const std::function<void()> &update) const;

    QList<MemoAssetEntity> m_assets;
    mutable QHash<QString, std::shared_ptr<Picture>> m_pictures; // by image id
    mutable QHash<QString, std::shared_ptr<Picture>> m_network; // by full URL
    std::function<void(const DesktopImagePreviewItem &)> m_previewOpener;
};
