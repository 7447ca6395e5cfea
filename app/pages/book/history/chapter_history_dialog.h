#pragma once

// The chapter history dialog: the stored versions ("历史备份") and the writing replay
// ("写作回放") of one chapter, a list of versions beside the reading area (or, in a
// narrow window, a version picker opened from the reading area), the progress line and
// the error line. It owns one ChapterHistoryController for as long as it is open; every
// control reads the controller's state on each of its notifications and calls its
// operations.

#include "core/async.h"
#include "pages/book/editor/editor_change_notifier.h"
#include "pages/book/history/chapter_history_request.h"
#include "widget/dialog_layer/dialog_layer.h"

#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class ChapterHistoryController;
class HistoryDialogFrame;
class HistoryEntryList;
class HistoryNotice;
class HistoryProgressLine;
class HistoryReadingArea;
class HistoryTextButton;

class ChapterHistoryDialog {
public:
    explicit ChapterHistoryDialog(ChapterHistoryRequest request) : m_request(std::move(request)) {}

    // "chapter-history-dialog-" and this object's identity.
    QString tag() const;
    // Opens the dialog centred over the window (black mask at 25 %; a click on the mask
    // does not close it) and returns at once.
    DialogHandle show() const;

private:
    ChapterHistoryRequest m_request;
};

// The version picker of the narrow layout, tagged as the history dialog's "times" child.
class HistoryEntryDialog {
public:
    // Nothing while the controller is busy or not current; otherwise pauses playback
    // and opens the picker.
    static DialogHandle show(std::shared_ptr<ChapterHistoryController> controller);
};

class ChapterHistoryPanel : public QWidget {
public:
    // Dismisses the dialog that hosts the panel; completes once it has closed.
    using CloseAction = std::function<QCoro::Task<>()>;

    // Below this width (or with text scaled so far that a 13 px font exceeds 20 px) the
    // list column gives way to the picker.
    static constexpr int kNarrowWidth = 680;

    ChapterHistoryPanel(ChapterHistoryRequest request, CloseAction close, QWidget *parent = nullptr);
    ~ChapterHistoryPanel() override;

    const std::shared_ptr<ChapterHistoryController> &controller() const { return m_controller; }
    bool isNarrow() const { return m_narrow; }
    bool isOpen() const { return !m_closed; }

    HistoryDialogFrame *frame() const { return m_frame; }
    HistoryTextButton *settingsButton() const { return m_settings; }
    HistoryTextButton *backupsTab() const { return m_backupsTab; }
    HistoryTextButton *replayTab() const { return m_replayTab; }
    // The "刷新" at the end of the tab row (narrow layout) and in the list column.
    HistoryTextButton *tabRowRefresh() const { return m_tabRowRefresh; }
    HistoryTextButton *listRefresh() const { return m_listRefresh; }
    QWidget *listColumn() const { return m_listColumn; }
    HistoryEntryList *entryList() const;
    HistoryReadingArea *readingArea() const { return m_reading; }
    HistoryNotice *notice() const { return m_notice; }
    HistoryProgressLine *progressLine() const { return m_progress; }

    // The close control and Escape: closes the dialog unless a restore is running.
    void requestClose();
    // After the controller reported a successful restore: closes the dialog, then shows
    // "已恢复该版本，原正文已备份".
    void restored();
    // A tab: does nothing while an operation runs or when `view` is already shown.
    void changeView(ChapterHistoryView view);

    // The frame's size for the window of now (a layout would keep an older answer).
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return false; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void apply();
    void updateLayout();
    // Stops observing the application, closes the children and disposes the controller.
    void tearDown();

    std::shared_ptr<ChapterHistoryController> m_controller;
    CloseAction m_close;
    bool m_closed = false;
    bool m_narrow = false;
    HistoryDialogFrame *m_frame = nullptr;
    HistoryTextButton *m_settings = nullptr;
    HistoryTextButton *m_backupsTab = nullptr;
    HistoryTextButton *m_replayTab = nullptr;
    HistoryTextButton *m_tabRowRefresh = nullptr;
    HistoryTextButton *m_listRefresh = nullptr;
    HistoryProgressLine *m_progress = nullptr;
    HistoryNotice *m_notice = nullptr;
    QWidget *m_listColumn = nullptr;
    QWidget *m_listHeaderLabel = nullptr;
    QWidget *m_listSlot = nullptr;
    QPointer<HistoryEntryList> m_list;
    HistoryReadingArea *m_reading = nullptr;
    QMetaObject::Connection m_lifecycle;
    EditorChangeNotifier::Subscription m_subscription;
};
