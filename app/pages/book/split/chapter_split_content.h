/*
 * Shows one split in progress and offers the actions on it, keeping only view state of its own:
 * the catalogue choice, the open settings panel and the pending confirmation. Toggles change that
 * state and call rebuild(), which reads the rest from the shared logic. The accessors hand out the
 * child widgets, which stay owned by the widget tree.
 */
#pragma once

// The split dialog's workspace: the header with its three controls, the settings panel,
// the message line, the catalogue beside (or over) the preview, and the footer with the
// confirmation. It holds no split data: everything comes from the logic.

#include "pages/book/editor/editor_change_notifier.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class ChapterSplitAction;
class ChapterSplitCatalog;
class ChapterSplitIconAction;
class ChapterSplitLogic;
class ChapterSplitPreview;
class ChapterSplitSettings;
class OverflowTooltipText;
class QLabel;
class QScrollArea;

class ChapterSplitContent : public QWidget {
public:
    // From this width on the catalogue sits beside the preview, which leaves it at least 760 - 232
    // = 528. Below it the catalogue lies over the preview.
    static constexpr int kWide = 760;
    // The chapter title is hidden below this width, so from 760 to 849 the layout is wide but has
    // no title.
    static constexpr int kTitleWidth = 850;

    // onCancel serves both the close and the cancel button and is withheld during a save. onSaved
    // runs only after a save that succeeded.
    ChapterSplitContent(std::shared_ptr<ChapterSplitLogic> logic, std::function<void()> onCancel,
                        std::function<void()> onSaved, QWidget *parent = nullptr);
    ~ChapterSplitContent() override;

    const std::shared_ptr<ChapterSplitLogic> &logic() const { return m_logic; }
    bool isWide() const { return width() >= kWide; }
    bool isCatalogOpen() const;
    bool isSettingsExpanded() const { return m_settingsExpanded; }
    bool isConfirming() const { return m_confirming; }
    // The message shown and its kind ("error", "draft", "notice"; empty when none).
    QString message() const;
    QString messageKind() const;
    QString summary() const;

    ChapterSplitAction *catalogToggle() const { return m_catalogToggle; }
    ChapterSplitAction *settingsToggle() const { return m_settingsToggle; }
    ChapterSplitIconAction *closeButton() const { return m_close; }
    ChapterSplitAction *cancelButton() const { return m_cancel; }
    ChapterSplitAction *confirmButton() const { return m_confirm; }
    // Null while the logic is loading or has no document, as are preview() and catalogMask(). A
    // regeneration replaces the widgets, so don't keep the pointer.
    ChapterSplitCatalog *catalog() const { return m_catalog; }
    ChapterSplitPreview *preview() const { return m_preview; }
    ChapterSplitSettings *settings() const { return m_settings; }
    OverflowTooltipText *chapterTitle() const { return m_chapterTitle; }
    QWidget *catalogMask() const { return m_mask; }

    // Fixes the choice for the life of the widget; the width no longer decides afterwards.
    void setCatalogExpanded(bool expanded);
    void toggleSettings();
    void confirm();
    void rebuild();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void placeWorkArea();
    void ensureWorkViews();

    std::shared_ptr<ChapterSplitLogic> m_logic;
    std::function<void()> m_onCancel;
    std::function<void()> m_onSaved;
    EditorChangeNotifier::Subscription m_subscription;
    // Callbacks keep a copy of this pointer, and the destructor sets the value to false.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    // Empty until the first explicit choice, which is different from false: empty follows the
    // width.
    std::optional<bool> m_catalogExpanded;
    bool m_settingsExpanded = false;
    // True from the opening of the confirmation dialog until it is dismissed.
    bool m_confirming = false;
    bool m_wasLoading = true;

    QLabel *m_dialogTitle = nullptr;
    OverflowTooltipText *m_chapterTitle = nullptr;
    ChapterSplitAction *m_catalogToggle = nullptr;
    ChapterSplitAction *m_settingsToggle = nullptr;
    ChapterSplitIconAction *m_close = nullptr;
    QScrollArea *m_settingsBox = nullptr;
    ChapterSplitSettings *m_settings = nullptr;
    QScrollArea *m_messageBox = nullptr;
    QLabel *m_message = nullptr;
    QWidget *m_workArea = nullptr;
    QLabel *m_loadingText = nullptr;
    ChapterSplitPreview *m_preview = nullptr;
    QWidget *m_mask = nullptr;
    ChapterSplitCatalog *m_catalog = nullptr;
    QLabel *m_summary = nullptr;
    ChapterSplitAction *m_cancel = nullptr;
    ChapterSplitAction *m_confirm = nullptr;
};
