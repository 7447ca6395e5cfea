/*
 * Shows one of three stacked levels, chosen afresh from the logic object on each refresh: a
 * previewed chapter wins over a selected book, which wins over the book list. Taps, back buttons
 * and retries do not switch levels themselves; they call the logic, and the level changes at a
 * later refresh. The scroll memory is one shared map from a key to an offset, used by both row
 * lists and by the preview, so a level comes back at the place where it was left.
 */
#include "pages/book/reference/editor_reference_bookshelf_widget.h"

#include "core/async.h"
#include "pages/book/reference/editor_reference_logic.h"
#include "pages/book/reference/editor_reference_rows.h"
#include "utils/theme_util.h"
#include "utils/time_util.h"

#include <QScrollBar>
#include <QStackedLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

using namespace editor_reference;

// The memory must not be null: the row lists would make a map of their own, but the preview code
// dereferences m_memory directly.
EditorReferenceBookshelfWidget::EditorReferenceBookshelfWidget(std::shared_ptr<EditorReferenceLogic> logic,
                                                               EditorReferenceRowList::ScrollMemory memory,
                                                               QWidget *parent)
    : QWidget(parent), m_logic(std::move(logic)), m_memory(std::move(memory))
{
    // The handlers below capture the logic weakly, so the widgets add no ownership through their
    // callbacks, and a handler that runs after the logic is gone does nothing.
    std::weak_ptr<EditorReferenceLogic> weak = m_logic;
    m_levels = new QStackedLayout(this);

    // The book list.
    QVBoxLayout *booksColumn = nullptr;
    m_booksPage = plainColumn(this, booksColumn);
    m_booksBody = new EditorReferenceLoadingBody(m_booksPage);
    m_booksState = new EditorReferenceCentreState(m_booksBody);
    QVBoxLayout *booksListColumn = nullptr;
    // The progress bar and the list share this page, which is handed to setParts as the list part,
    // so the bar shows only together with the list. On the chapter level the bar sits outside the
    // loading body and can also show above the spinner.
    m_booksListPage = plainColumn(m_booksBody, booksListColumn);
    m_booksProgress = new EditorReferenceProgressBar(m_booksListPage);
    booksListColumn->addWidget(m_booksProgress);
    m_books = new EditorReferenceRowList(m_memory, m_booksListPage);
    m_books->setAccessibleName(QStringLiteral("书架"));
    booksListColumn->addWidget(m_books, 1);
    m_booksBody->setParts(m_booksState, m_booksListPage);
    booksColumn->addWidget(m_booksBody, 1);
    m_levels->addWidget(m_booksPage);

    // One book's chapters.
    QVBoxLayout *chapterColumn = nullptr;
    m_chapterPage = plainColumn(this, chapterColumn);
    m_chapterHeader = new EditorReferenceDetailHeader([weak] {
        if (auto l = weak.lock()) l->backOwnBookList();
    }, m_chapterPage);
    chapterColumn->addWidget(m_chapterHeader);
    m_chaptersProgress = new EditorReferenceProgressBar(m_chapterPage);
    chapterColumn->addWidget(m_chaptersProgress);
    m_chaptersBody = new EditorReferenceLoadingBody(m_chapterPage);
    m_chaptersState = new EditorReferenceCentreState(m_chaptersBody);
    m_chapters = new EditorReferenceRowList(m_memory, m_chaptersBody);
    m_chapters->setAccessibleName(QStringLiteral("章节"));
    m_chaptersBody->setParts(m_chaptersState, m_chapters);
    chapterColumn->addWidget(m_chaptersBody, 1);
    m_levels->addWidget(m_chapterPage);

    // The chapter preview.
    QVBoxLayout *previewColumn = nullptr;
    m_previewPage = plainColumn(this, previewColumn);
    m_previewHeader = new EditorReferenceDetailHeader([weak] {
        if (auto l = weak.lock()) l->backOwnChapterList();
    }, m_previewPage);
    previewColumn->addWidget(m_previewHeader);
    m_previewText = new QTextEdit(m_previewPage);
    m_previewText->setReadOnly(true);
    m_previewText->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_previewText->setFrameShape(QFrame::NoFrame);
    m_previewText->setAccessibleName(QStringLiteral("只读预览"));
    m_previewText->setStyleSheet(QStringLiteral("QTextEdit{background:transparent;}"));
    m_previewText->document()->setDocumentMargin(16);
    // Offsets are stored under the current preview key. An empty key means that no preview is
    // settled, and scroll movements are then ignored.
    connect(m_previewText->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (!m_previewKey.isEmpty()) m_memory->insert(m_previewKey, value);
    });
    previewColumn->addWidget(m_previewText, 1);
    m_levels->addWidget(m_previewPage);
    // The pane refreshes the view of the active tab only; a hidden tab builds nothing.
}

// Read from the stacked layout and not from the logic, so it tells what the last refresh put on
// screen. The book list is the fallback.
EditorReferenceBookshelfWidget::Level EditorReferenceBookshelfWidget::level() const
{
    QWidget *current = m_levels->currentWidget();
    if (current == m_previewPage) return Level::preview;
    if (current == m_chapterPage) return Level::chapters;
    return Level::books;
}

EditorReferenceBookshelfWidget::Body EditorReferenceBookshelfWidget::bookListBody() const
{
    return m_booksBody->shownPart();
}

EditorReferenceBookshelfWidget::Body EditorReferenceBookshelfWidget::chapterPageBody() const
{
    return m_chaptersBody->shownPart();
}

void EditorReferenceBookshelfWidget::refresh()
{
    const EditorReferenceLogic &logic = *m_logic;
    std::weak_ptr<EditorReferenceLogic> weak = m_logic;
    if (logic.previewChapter()) {
        showPreview();
        m_levels->setCurrentWidget(m_previewPage);
        return;
    }
    // Forgetting the key makes the next preview rebuild its document, even for the same chapter,
    // and stops the hidden text from storing offsets. The offset already in the map stays and is
    // put back by that rebuild.
    m_previewKey.clear();
    if (const auto &book = logic.selectedOwnBook()) {
        m_chapterHeader->setTitle(bookName(book->name.optional().value_or(QString())));
        m_chaptersProgress->setVisible(logic.loadingOwnBook());
        // Content is tested first, so chapters that are already there stay on screen during a
        // reload or after a failed one. Loading is tested before the error, so a retry shows the
        // spinner and not the previous message.
        if (!bookHasContent(*book)) {
            if (logic.loadingOwnBook()) {
                m_chaptersBody->showPart(EditorReferenceLoadingBody::Part::spinner);
            } else if (!logic.ownBookError().isEmpty()) {
                // The handler needs its own copy, because the selected book belongs to the logic
                // and may have changed by the time the button is pressed.
                const BookEntity retryBook = *book;
                m_chaptersState->setState(QStringLiteral("reference_error"), logic.ownBookError(), {}, [weak, retryBook] {
                    if (auto l = weak.lock())
                        core::spawnDetached(l->openOwnBook(retryBook), QStringLiteral("EditorReferenceBookshelf.retryBook"));
                });
                m_chaptersBody->showPart(EditorReferenceLoadingBody::Part::state);
            } else {
                m_chaptersState->setState(QStringLiteral("reference_note"), QStringLiteral("这本书还没有章节"));
                m_chaptersBody->showPart(EditorReferenceLoadingBody::Part::state);
            }
        } else {
            ChapterRows built = chapterRows(*book, logic.openingChapterId());
            // The entries run parallel to the rows: row i on screen is entries[i]. The handler
            // holds this snapshot, so a tap still matches the rows shown if the logic's data
            // changes before the next refresh.
            auto entries = std::make_shared<QList<ChapterEntry>>(std::move(built.entries));
            // The book id in the key gives each book its own scroll offset.
            const QString key = QStringLiteral("editor-reference-own-book-") + book->id.optional().value_or(QString());
            m_chapters->setRows(key, std::move(built.rows), [weak, entries](int row) {
                auto l = weak.lock();
                if (!l || row >= entries->size()) return;
                // An entry that holds something other than a chapter is ignored here, so a tap on
                // it opens nothing.
                if (const auto *chapter = std::get_if<ChapterEntity>(&entries->at(row)))
                    core::spawnDetached(l->openOwnBookChapter(*chapter), QStringLiteral("EditorReferenceBookshelf.chapter"));
            });
            m_chaptersBody->showPart(EditorReferenceLoadingBody::Part::list);
        }
        m_levels->setCurrentWidget(m_chapterPage);
        return;
    }

    const QList<BookEntityPtr> &books = logic.ownBooks();
    // The spinner and the error page are used only while there are no books. With books present
    // the list stays, and a running reload shows in the progress bar instead.
    if (logic.loadingOwnBooks() && books.isEmpty()) {
        m_booksBody->showPart(EditorReferenceLoadingBody::Part::spinner);
    } else if (!logic.ownBooksError().isEmpty() && books.isEmpty()) {
        m_booksState->setState(QStringLiteral("reference_error"), logic.ownBooksError(), {}, [weak] {
            if (auto l = weak.lock()) core::spawnDetached(l->loadOwnBooks(), QStringLiteral("EditorReferenceBookshelf.retry"));
        });
        m_booksBody->showPart(EditorReferenceLoadingBody::Part::state);
    } else if (books.isEmpty()) {
        m_booksState->setState(QStringLiteral("reference_book"), QStringLiteral("暂无可参考的其他书籍"),
                               QStringLiteral("创建或同步其他书籍后，可在这里快速查阅"));
        m_booksBody->showPart(EditorReferenceLoadingBody::Part::state);
    } else {
        m_booksProgress->setVisible(logic.loadingOwnBooks());
        QList<EditorReferenceRow> rows;
        auto entries = std::make_shared<QList<BookEntity>>();
        for (const BookEntityPtr &book : books) {
            rows.append(bookRow(*book));
            // Appended in step with the rows, so that the row index in the tap handler picks the
            // matching book.
            entries->append(*book);
        }
        m_books->setRows(QStringLiteral("editor-reference-own-books"), std::move(rows), [weak, entries](int row) {
            auto l = weak.lock();
            if (!l || row >= entries->size()) return;
            core::spawnDetached(l->openOwnBook(entries->at(row)), QStringLiteral("EditorReferenceBookshelf.book"));
        });
        m_booksBody->showPart(EditorReferenceLoadingBody::Part::list);
    }
    // Switching comes after filling. A list filled while its page is hidden does its layout and
    // restores its offset in its own showEvent.
    m_levels->setCurrentWidget(m_booksPage);
}

// Requires a preview chapter to be set, since it is dereferenced unchecked; refresh tests this
// before calling.
void EditorReferenceBookshelfWidget::showPreview()
{
    const EditorReferenceLogic &logic = *m_logic;
    const ChapterEntity &chapter = *logic.previewChapter();
    const QString chapterId = chapter.id.optional().value_or(QString());
    m_previewHeader->setTitle(chapterTitle(chapter.title.optional().value_or(QString())));
    const QString key = QStringLiteral("editor-reference-own-chapter-") + chapterId;
    // An unchanged chapter keeps its document, so a refresh caused by something else does not
    // disturb the reader's selection or position.
    if (key == m_previewKey && chapter.updatedAt == m_previewUpdatedAt) return;
    m_previewKey.clear(); // no scroll offsets are stored while the document is rebuilt
    m_previewUpdatedAt = chapter.updatedAt;

    const QString text = EditorReferenceLogic::prepareChapterPreviewText(chapter.content);
    const bool blank = text.trimmed().isEmpty();
    m_previewBody = blank ? QStringLiteral("暂无内容") : text;

    QTextDocument *document = m_previewText->document();
    document->clear();
    QTextCursor cursor(document);
    QTextCharFormat nameFormat;
    nameFormat.setFont(ThemeUtil::uiFont(15, QFont::DemiBold));
    nameFormat.setForeground(ThemeUtil::titleColor());
    const auto &book = logic.selectedOwnBook();
    cursor.insertText(bookName(book ? book->name.optional().value_or(QString()) : QString()), nameFormat);
    QTextBlockFormat metaBlock;
    metaBlock.setTopMargin(6);
    metaBlock.setBottomMargin(10);
    // Each insertBlock starts a new paragraph with its own format. The book name went into the one
    // empty block that a cleared document still has.
    cursor.insertBlock(metaBlock);
    QTextCharFormat metaFormat;
    metaFormat.setFont(ThemeUtil::uiFont(12));
    metaFormat.setForeground(ThemeUtil::mutedTextColor());
    cursor.insertText(QStringLiteral("%1字 · %2 · 只读预览").arg(chapter.wordCount).arg(TimeUtil::dateTimeStr(chapter.updatedAt)),
                      metaFormat);
    // The divider line.
    QTextBlockFormat rule;
    // The divider is an empty paragraph: this property makes Qt draw a horizontal rule after it,
    // here across the full text width.
    rule.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth, QTextLength(QTextLength::PercentageLength, 100));
    rule.setBottomMargin(12);
    cursor.insertBlock(rule);
    QTextBlockFormat body;
    body.setLineHeight(185, QTextBlockFormat::ProportionalHeight);
    cursor.insertBlock(body);
    QTextCharFormat bodyFormat;
    QFont font(ThemeUtil::customFontFamily().isEmpty() ? ThemeUtil::uiFontFamily() : ThemeUtil::customFontFamily());
    font.setPixelSize(15);
    bodyFormat.setFont(font);
    bodyFormat.setForeground(blank ? ThemeUtil::subtitleColor() : ThemeUtil::titleColor());
    // insertText turns line feeds into new paragraphs that take over the current block format, so
    // the 185% line height holds for the whole chapter.
    cursor.insertText(m_previewBody, bodyFormat);
    // Done while the key is still empty, so a clamped value is not written back: with 300 stored
    // and a range that ends at 120, the bar goes to 120 and the map keeps 300. A chapter without
    // an entry starts at the top.
    m_previewText->verticalScrollBar()->setValue(m_memory->value(key, 0));
    m_previewKey = key;
}
