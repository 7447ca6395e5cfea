#pragma once

// The reference pane's bookshelf tab, three levels: the author's other books, the
// chapter page of one book (volume headers, "未分卷（以下N章）"), and the read-only
// preview of one chapter.

#include "pages/book/reference/editor_reference_controls.h"

#include <QWidget>

#include <memory>

class EditorReferenceLogic;
class QLabel;
class QStackedLayout;
class QTextEdit;

class EditorReferenceBookshelfWidget : public QWidget {
public:
    EditorReferenceBookshelfWidget(std::shared_ptr<EditorReferenceLogic> logic,
                                   EditorReferenceRowList::ScrollMemory memory, QWidget *parent = nullptr);
    void refresh();

    enum class Level { books, chapters, preview };
    Level level() const;
    // What fills the level's body: a spinner, a centre state or the list.
    using Body = EditorReferenceLoadingBody::Part;
    Body bookListBody() const;
    Body chapterPageBody() const;

    EditorReferenceRowList *bookList() const { return m_books; }
    EditorReferenceRowList *chapterList() const { return m_chapters; }
    EditorReferenceCentreState *bookListState() const { return m_booksState; }
    EditorReferenceCentreState *chapterState() const { return m_chaptersState; }
    EditorReferenceProgressBar *bookListProgress() const { return m_booksProgress; }
    EditorReferenceProgressBar *chapterProgress() const { return m_chaptersProgress; }
    EditorReferenceDetailHeader *chapterHeader() const { return m_chapterHeader; }
    EditorReferenceDetailHeader *previewHeader() const { return m_previewHeader; }
    QTextEdit *previewText() const { return m_previewText; }
    // The preview's text as shown (the chapter's text, or "暂无内容").
    QString previewBody() const { return m_previewBody; }

private:
    void showPreview();

    std::shared_ptr<EditorReferenceLogic> m_logic;
    EditorReferenceRowList::ScrollMemory m_memory;
    QStackedLayout *m_levels = nullptr;

    QWidget *m_booksPage = nullptr;
    EditorReferenceLoadingBody *m_booksBody = nullptr;
    EditorReferenceCentreState *m_booksState = nullptr;
    QWidget *m_booksListPage = nullptr;
    EditorReferenceProgressBar *m_booksProgress = nullptr;
    EditorReferenceRowList *m_books = nullptr;

    QWidget *m_chapterPage = nullptr;
    EditorReferenceDetailHeader *m_chapterHeader = nullptr;
    EditorReferenceProgressBar *m_chaptersProgress = nullptr;
    EditorReferenceLoadingBody *m_chaptersBody = nullptr;
    EditorReferenceCentreState *m_chaptersState = nullptr;
    EditorReferenceRowList *m_chapters = nullptr;

    QWidget *m_previewPage = nullptr;
    EditorReferenceDetailHeader *m_previewHeader = nullptr;
    QTextEdit *m_previewText = nullptr;
    QString m_previewKey;
    QString m_previewBody;
    qint64 m_previewUpdatedAt = -1;
};
