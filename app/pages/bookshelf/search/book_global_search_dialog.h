#pragma once

// The global book search dialog (tag "book-global-search"): the keyword field, the
// search and refresh actions, and the hits drawn by a delegate (title and snippet with
// the matches in blue, the path, the match count and the change time), with a footer
// that loads more, retries or counts. Its state lives in BookGlobalSearchLogic, made
// with the content and disposed with it.

#include "data/search/book_search_loader.h"
#include "pages/book/editor/editor_change_notifier.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class BookGlobalSearchLogic;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;

class BookGlobalSearchDialog {
public:
    static constexpr const char *kTag = "book-global-search";
    // Shows the dialog; completes with the chosen hit's target, none when closed otherwise.
    static QCoro::Task<std::optional<BookSearchTarget>> show();
};

// The dialog's content; public for the tests and screenshots.
class BookGlobalSearchContent : public QWidget {
public:
    BookGlobalSearchContent(std::shared_ptr<BookGlobalSearchLogic> logic, std::function<void(BookSearchTarget)> chosen,
                            QWidget *parent = nullptr);
    ~BookGlobalSearchContent() override;

    BookGlobalSearchLogic &logic() const { return *m_logic; }
    QLineEdit *field() const { return m_field; }
    QListView *list() const { return m_list; }
    QLabel *message() const { return m_message; }
    QPushButton *footerAction() const { return m_footerAction; }
    QPushButton *messageAction() const { return m_messageAction; }
    // Opens the hit in row `row` (what a click does).
    void openRow(int row);
    // The dialog's size in a window of `window`.
    static QSize sizeFor(QSize window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    class Model;
    class Delegate;
    void refresh();

    std::shared_ptr<BookGlobalSearchLogic> m_logic;
    std::function<void(BookSearchTarget)> m_chosen;
    QLineEdit *m_field = nullptr;
    QPushButton *m_searchAction = nullptr;
    QPushButton *m_refreshAction = nullptr;
    QListView *m_list = nullptr;
    Model *m_model = nullptr;
    QLabel *m_message = nullptr;
    QPushButton *m_messageAction = nullptr;
    QLabel *m_footer = nullptr;
    QPushButton *m_footerAction = nullptr;
    QWidget *m_footerRow = nullptr;
    bool m_composing = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    EditorChangeNotifier::Subscription m_subscription;
};

// Opens a chosen hit in the editor: the book loaded again, then the editor route with
// the target and its session; toasts when it vanished or an editor is already open.
class BookSearchNavigation {
public:
    struct Routes {
        std::function<QString()> currentRoute;
        std::function<QCoro::Task<>(QVariant)> pushEditor;
        std::function<bool()> editorOpen;
    };
    static QCoro::Task<> open(BookSearchTarget target, std::function<bool()> isActive, Routes routes);
};
