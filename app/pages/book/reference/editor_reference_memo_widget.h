#pragma once

// The reference pane's memo tab: the preview of the chosen note, or the list of notes
// under their group headers (spinner while the first load runs, an empty state, an
// error state with a retry when the notes could not be read).

#include "pages/book/reference/editor_reference_controls.h"

#include <QWidget>

#include <memory>

class EditorReferenceLogic;
class MemoReadonlyViewer;
class QLabel;
class QStackedLayout;

class EditorReferenceMemoWidget : public QWidget {
public:
    EditorReferenceMemoWidget(std::shared_ptr<EditorReferenceLogic> logic, EditorReferenceRowList::ScrollMemory memory,
                              QWidget *parent = nullptr);
    void refresh();

    enum class Shown { preview, spinner, state, list };
    Shown shown() const;
    EditorReferenceRowList *list() const { return m_list; }
    EditorReferenceCentreState *centreState() const { return m_state; }
    EditorReferenceProgressBar *progressBar() const { return m_progress; }
    MemoReadonlyViewer *viewer() const { return m_viewer; }
    EditorReferenceDetailHeader *previewHeader() const { return m_previewHeader; }

private:
    std::shared_ptr<EditorReferenceLogic> m_logic;
    QStackedLayout *m_stack = nullptr;
    QWidget *m_preview = nullptr;
    QWidget *m_previewBody = nullptr;
    EditorReferenceDetailHeader *m_previewHeader = nullptr;
    QLabel *m_previewPin = nullptr;
    MemoReadonlyViewer *m_viewer = nullptr;
    QString m_viewerNoteId;
    EditorReferenceCentredSpinner *m_spinner = nullptr;
    EditorReferenceCentreState *m_state = nullptr;
    QWidget *m_listPage = nullptr;
    EditorReferenceProgressBar *m_progress = nullptr;
    EditorReferenceRowList *m_list = nullptr;
};
