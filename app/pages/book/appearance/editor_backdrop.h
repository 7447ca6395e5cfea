#pragma once

// What lies beneath a widget over the editor's background, kept as one picture so that
// the widget can be opaque: a key's repaint then draws the field and the picture's
// piece under it, not the page, the background view and every container between them.
//
// The picture is made the way Qt paints beneath a transparent widget: from the nearest
// opaque ancestor (or the window) down, each ancestor without its children and, at each
// level, the siblings stacked below the path with theirs. It is made again when the
// widget's size, place in that ancestor or pixel ratio changed, and when the background
// views say that what they show changed (invalidateAll, which repaints every user).

#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QWidget>

class QPainter;

class EditorBackdrop {
public:
    explicit EditorBackdrop(QWidget *target);
    ~EditorBackdrop();
    EditorBackdrop(const EditorBackdrop &) = delete;
    EditorBackdrop &operator=(const EditorBackdrop &) = delete;

    // Paints the part of the backdrop under `exposed` (target coordinates).
    void paint(QPainter &painter, const QRect &exposed);
    // The whole backdrop as it would be painted now (made if needed).
    const QPixmap &picture();
    // How often the picture was made (for checks: typing makes it never).
    int builds() const { return m_builds; }

    // What the background views show changed: every backdrop is made again at its next
    // paint, and its widget repaints.
    static void invalidateAll();

private:
    struct Stamp {
        QWidget *root = nullptr;
        QPoint offset;
        QSize size;
        qreal dpr = 1;
        quint64 generation = 0;
        bool operator==(const Stamp &) const = default;
    };
    Stamp currentStamp() const;
    void build(const Stamp &stamp);

    QPointer<QWidget> m_target;
    QPixmap m_picture;
    Stamp m_stamp;
    bool m_valid = false;
    int m_builds = 0;
};
