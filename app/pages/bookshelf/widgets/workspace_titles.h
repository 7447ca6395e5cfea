#pragma once

// The small title controls of the writing desk's pages: the workspace tabs "码字台" and
// "备忘录", and the back arrow with a title of the pages one level below a workspace.

#include <QWidget>

#include <functional>

class BookshelfClickable;

enum class WorkspaceTopTab { bookshelf, memo };

class WorkspaceTopTabs : public QWidget {
public:
    static constexpr int kActiveSize = 22;
    static constexpr int kInactiveSize = 18;

    WorkspaceTopTabs(WorkspaceTopTab activeTab, std::function<void()> onBookshelf, std::function<void()> onMemo,
                     QWidget *parent = nullptr);

    BookshelfClickable *bookshelfTab() const { return m_bookshelf; }
    BookshelfClickable *memoTab() const { return m_memo; }
    WorkspaceTopTab activeTab() const { return m_active; }

private:
    WorkspaceTopTab m_active;
    BookshelfClickable *m_bookshelf = nullptr;
    BookshelfClickable *m_memo = nullptr;
};

class WorkspaceBackTitle : public QWidget {
public:
    WorkspaceBackTitle(QString title, std::function<void()> onBack, QWidget *parent = nullptr);

    BookshelfClickable *button() const { return m_button; }
    QString title() const { return m_title; }
    // A title that changes (a group renamed or loaded): the control fits the new one.
    void setTitle(const QString &title);

private:
    QString m_title;
    BookshelfClickable *m_button = nullptr;
};
