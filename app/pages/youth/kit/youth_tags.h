#pragma once

// Small widgets the youth screens share: the status chip, the loading / empty / error
// view, a section heading, a separator line, a toolbar band and the scroll area.

#include "pages/youth/kit/youth_format.h"

#include <QList>
#include <QRect>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <optional>

class QScrollArea;
class QVBoxLayout;

class QLabel;
class YouthTextAction;

QColor youthToneColor(YouthTagTone tone);

// Gives a label (or any widget drawing with the window text colour) `colour`; nothing
// without a widget.
void youthSetTextColour(QWidget *widget, const QColor &colour);

// Lays `items` out in rows that wrap at `width`, `gap` apart across and `rowGap` down,
// each at the size `sizeOf(item)` gives; moves them only when `apply`. Answers the
// height the rows take (0 without items).
template<typename W, typename SizeOf>
int youthPlaceInRows(const QList<W *> &items, int width, int gap, int rowGap, SizeOf sizeOf, bool apply)
{
    int x = 0;
    int y = 0;
    int rowHeight = 0;
    for (W *item : items) {
        const QSize size = sizeOf(item);
        if (x > 0 && x + size.width() > width) {
            x = 0;
            y += rowHeight + rowGap;
            rowHeight = 0;
        }
        if (apply) item->setGeometry(QRect(QPoint(x, y), size));
        x += size.width() + gap;
        rowHeight = std::max(rowHeight, size.height());
    }
    return items.isEmpty() ? 0 : y + rowHeight;
}

class YouthTag : public QWidget {
    Q_OBJECT
public:
    YouthTag(QString text, YouthTagTone tone, QWidget *parent = nullptr);
    const QString &text() const { return m_text; }
    YouthTagTone tone() const { return m_tone; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_text;
    YouthTagTone m_tone;
};

// A centred column: a ring while loading, the message, and an action when given. The
// message is announced to assistive technology when it changes (outside loading).
class YouthStateView : public QWidget {
    Q_OBJECT
public:
    struct Params {
        QString message;
        QString actionLabel{};
        std::function<void()> onAction{};
        bool loading = false;
    };

    // A detail's state while it has nothing else to show: `loadingText` while loading,
    // else its failure (the request fallback when none was kept) with "重新加载".
    static Params loadingOrFailed(QString loadingText, bool loading, const std::optional<QString> &error,
                                  std::function<void()> onRetry);

    explicit YouthStateView(Params params, QWidget *parent = nullptr);
    void setParams(Params params);
    const Params &params() const { return m_params; }
    QLabel *messageLabel() const { return m_message; }
    YouthTextAction *actionButton() const { return m_action; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void apply();

    Params m_params;
    QWidget *m_ring = nullptr;
    QLabel *m_message = nullptr;
    YouthTextAction *m_action = nullptr;
};

// What a view behind a login shows instead of its content: loading while it holds none,
// the login ("去登录" runs `onLogin`), the failure while it holds none ("重新加载" runs
// `onRetry`) or that there is nothing; no state once it holds content and no login is
// asked for.
struct YouthGate {
    QString loadingText;
    QString loginText;
    QString emptyText;
    bool hasContent = false;
    bool loading = false;
    bool loginRequired = false;
    std::optional<QString> error{};
    std::function<void()> onLogin{};
    std::function<void()> onRetry{};

    std::optional<YouthStateView::Params> state() const;
};

class YouthSectionTitle : public QWidget {
    Q_OBJECT
public:
    explicit YouthSectionTitle(const QString &title, YouthTextAction *action = nullptr, QWidget *parent = nullptr);
    QLabel *titleLabel() const { return m_title; }

private:
    QLabel *m_title = nullptr;
};

// Children in rows that wrap (youthPlaceInRows): as high as its rows are at a width, and
// laid out again on every resize.
class YouthFlow : public QWidget {
public:
    explicit YouthFlow(QWidget *parent = nullptr);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return place(width, false); }

protected:
    void resizeEvent(QResizeEvent *) override { place(width(), true); }
    // Lays the children out in rows `width` wide (when `apply`, else only measures them);
    // returns the rows' height.
    virtual int place(int width, bool apply) const = 0;
};

// Tags in rows that wrap: 6 apart, rows 5 apart.
class YouthTagWrap : public YouthFlow {
    Q_OBJECT
public:
    using YouthFlow::YouthFlow;
    void addTag(YouthTag *tag);
    QList<YouthTag *> tags() const { return m_tags; }
    QSize sizeHint() const override;

private:
    int place(int width, bool apply) const override;

    QList<YouthTag *> m_tags;
};

// Plain text in at most `maxLines` wrapped lines, the last one cut with an ellipsis.
class YouthClampedText : public QWidget {
    Q_OBJECT
public:
    YouthClampedText(QString text, QFont font, int maxLines, double lineHeight, QWidget *parent = nullptr);
    const QString &text() const { return m_text; }
    // The lines shown at `width`.
    QStringList linesFor(int width) const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, lineStep()}; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    int lineStep() const;

    QString m_text;
    int m_maxLines;
    double m_lineHeight;
    // Layout asks for the same width many times: the last width's lines are kept.
    mutable int m_cachedWidth = -1;
    mutable QStringList m_cachedLines;
};

class YouthDivider : public QWidget {
    Q_OBJECT
public:
    explicit YouthDivider(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *) override;
};

// An area filled in one colour, read at paint time: a rule, a progress line.
class YouthFill : public QWidget {
public:
    YouthFill(QColor (*colour)(), QWidget *parent);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QColor (*m_colour)();
};

// A toolbar's strip: the container colour with a separator along its foot. Its colours
// are read at paint time.
class YouthBand : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override;
};

// The scroll area of a youth list or detail: no frame, nothing painted of its own (the
// dialog shows through), a vertical bar always and never a horizontal one.
QScrollArea *youthScrollArea(QWidget *parent = nullptr);

// Takes `shown` out of `column` and deletes it later (a control of it may be the one
// running this); `shown` is left null.
void youthDropShown(QVBoxLayout *column, QWidget *&shown);
// Puts a state view with `params` at the end of `column` as the view `shown`.
YouthStateView *youthShowState(QVBoxLayout *column, QWidget *&shown, YouthStateView::Params params);
