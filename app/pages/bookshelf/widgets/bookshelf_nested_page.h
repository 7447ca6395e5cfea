#pragma once

// The frame of the pages one level below the writing desk (a group, sorting, batch
// editing, the trash). It is opaque: the page stack keeps the desk under it, and none
// of the desk may show through. A top bar 100 high (26 above its controls) holds the
// back title 25 in from the left and the page's controls at the right; the body fills
// the rest.

#include "pages/bookshelf/widgets/bookshelf_clickable.h"

#include <QWidget>

#include <functional>

class QHBoxLayout;
class QVBoxLayout;
class WorkspaceBackTitle;

class BookshelfNestedPage : public QWidget {
public:
    static constexpr int kTopBarHeight = 100;
    static constexpr int kTopBarPadding = 26;
    static constexpr int kSideInset = 25;

    // Without `onBack` the back title leaves the page (popSelf).
    explicit BookshelfNestedPage(const QString &title, std::function<void()> onBack = {}, QWidget *parent = nullptr);

    // Pops this page from its page stack, only while it is the page on top.
    void popSelf();

    WorkspaceBackTitle *backTitle() const { return m_back; }
    // Controls at the right of the top bar, left to right, `gap` after the one before.
    void addTrailing(QWidget *control, int gap = 0);
    void setTrailingInset(int inset);
    // The page's body under the top bar (owned from then on).
    void setBody(QWidget *body);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    WorkspaceBackTitle *m_back = nullptr;
    QHBoxLayout *m_bar = nullptr;
    QVBoxLayout *m_column = nullptr;
    QWidget *m_body = nullptr;
};

// A control of those top bars: an icon and a label (12, weight 500). While active it is
// drawn in its colour, shows the hand pointer and the page background behind it under
// the pointer, and taps; inactive it is drawn in the subtitle colour and does nothing.
class BookshelfBarButton : public BookshelfClickable {
public:
    BookshelfBarButton(QString icon, QString label, QColor (*activeColor)(), std::function<void()> onTap,
                       QWidget *parent = nullptr);

    bool isActive() const { return m_active; }
    void setActive(bool active);
    QString label() const { return m_label; }

private:
    void paintButton(QPainter &p, const QRect &rect, bool hovered) const;

    QString m_icon;
    QString m_label;
    QColor (*m_activeColor)();
    std::function<void()> m_onTap;
    bool m_active = true;
};

// The "更多操作" button of the desk's and a group's top bars.
BookshelfClickable *bookshelfMoreButton(std::function<void()> onTap);
