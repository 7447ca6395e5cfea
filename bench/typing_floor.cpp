// The least a Qt widget program can spend on a typed key on this machine: a window whose
// only widget takes the key, appends its text to one line and repaints that line's band.
// bench/desktop_typing --floor types into it the way it types into the editor, so the
// editor's figures can be read against what the toolkit and the display server cost.

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QWidget>

namespace {

class LineWidget : public QWidget {
public:
    LineWidget()
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFocusPolicy(Qt::StrongFocus);
        setWindowTitle(QStringLiteral("typing floor"));
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->text().isEmpty()) return;
        m_line += event->text();
        // A line of the editor's width wraps: keep the last ~80 units on screen.
        if (m_line.size() > 80) m_line.remove(0, m_line.size() - 80);
        update(band());
    }

    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        painter.fillRect(event->rect(), Qt::white);
        painter.setPen(Qt::black);
        const QRect r = band();
        painter.drawText(r.adjusted(8, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, m_line);
        const int caret = 8 + painter.fontMetrics().horizontalAdvance(m_line);
        painter.fillRect(QRect(r.left() + caret, r.top() + 4, 2, r.height() - 8), Qt::black);
    }

private:
    QRect band() const { return QRect(0, height() / 2, width(), 32); }

    QString m_line;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    LineWidget widget;
    widget.resize(1440, 900);
    widget.show();
    return app.exec();
}
