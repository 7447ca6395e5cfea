#pragma once

// The small controls every view of the reference pane shares: an icon button, the
// header of a detail level, outlined and filled text buttons, the centred states
// (spinner, icon with message and retry), the thin progress bar, and the painted row
// list the pane's lists are made of (one model and one delegate for all of them, so a
// list of thousands of notes costs one widget).

#include <QAbstractButton>
#include <QColor>
#include <QHash>
#include <QListView>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

#include "core/clock.h"

class QLabel;
class QHBoxLayout;
class QStackedLayout;
class QVBoxLayout;

namespace editor_reference {

// The pane's accent: the selected tab, folder and pin icons, a favourited book.
constexpr QRgb kAccentArgb = 0xFF0099FFu;
QColor accentColor();
// The editor chrome's colours when the editor configuration is registered, else the theme's.
QColor hoverColor();
QColor dividerColor();
QColor surfaceColor();
QColor secondaryTextColor();
QColor brandTextColor();

QString iconPath(const QString &name);

// Up to `maxLines` lines of `text` wrapped at `width`, the last one cut with an ellipsis.
QStringList wrappedLines(const QString &text, const QFont &font, int width, int maxLines);

// A page of a level: a column without margins or spacing; `layout` is its layout.
QWidget *plainColumn(QWidget *parent, QVBoxLayout *&layout);

} // namespace editor_reference

class EditorReferenceIconButton : public QAbstractButton {
public:
    EditorReferenceIconButton(const QString &icon, const QString &label, std::function<void()> onTap, int iconSize = 18,
                              QColor color = {}, QWidget *parent = nullptr);
    void setIcon(const QString &icon, QColor color);
    void setTap(std::function<void()> onTap);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_icon;
    QColor m_color;
    int m_iconSize;
    std::function<void()> m_onTap;
};

// A bar with a divider below: back, the title (one line, elided) and trailing actions.
class EditorReferenceDetailHeader : public QWidget {
public:
    explicit EditorReferenceDetailHeader(std::function<void()> onBack, QWidget *parent = nullptr,
                                         const QString &backLabel = QStringLiteral("返回"));
    void setTitle(const QString &title);
    QString title() const { return m_title; }
    QHBoxLayout *trailing() const { return m_trailing; }
    EditorReferenceIconButton *backButton() const { return m_back; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_title;
    QLabel *m_titleLabel = nullptr;
    EditorReferenceIconButton *m_back = nullptr;
    QHBoxLayout *m_trailing = nullptr;
};

class EditorReferenceOutlineButton : public QPushButton {
public:
    EditorReferenceOutlineButton(const QString &text, std::function<void()> onTap, QWidget *parent = nullptr);
};

// Filled in the title colour with the label in the container colour.
class EditorReferenceFilledButton : public QPushButton {
public:
    EditorReferenceFilledButton(const QString &text, std::function<void()> onTap, QWidget *parent = nullptr);
};

class EditorReferenceSpinner : public QWidget {
public:
    explicit EditorReferenceSpinner(int size = 24, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int m_size;
    core::TimerHandle m_tick;
    qint64 m_started = 0;
};

// The spinner centred in the space it is given.
class EditorReferenceCentredSpinner : public QWidget {
public:
    explicit EditorReferenceCentredSpinner(QWidget *parent = nullptr);
};

// A level's body that waits for its content: a centred spinner while its first page
// loads, a state (an empty or error message) or the content (its list), one at a time.
class EditorReferenceLoadingBody : public QWidget {
public:
    enum class Part { spinner, state, list };
    explicit EditorReferenceLoadingBody(QWidget *parent = nullptr);
    // The state and the content, made with the body as their parent; set once.
    void setParts(QWidget *state, QWidget *content);
    void showPart(Part part);
    Part shownPart() const;

private:
    QStackedLayout *m_stack = nullptr;
    QWidget *m_spinner = nullptr;
    QWidget *m_state = nullptr;
    QWidget *m_content = nullptr;
};

// A 2 px bar under a header while something reloads behind what is shown.
class EditorReferenceProgressBar : public QWidget {
public:
    explicit EditorReferenceProgressBar(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// Icon, message, optional hint and optional "重新加载", centred.
class EditorReferenceCentreState : public QWidget {
public:
    explicit EditorReferenceCentreState(QWidget *parent = nullptr);
    void setState(const QString &icon, const QString &message, const QString &hint = {},
                  std::function<void()> retry = {});
    QString message() const;
    QString hint() const;
    bool hasRetry() const;
    QPushButton *retryButton() const { return m_retry; }

private:
    QLabel *m_icon = nullptr;
    QLabel *m_message = nullptr;
    QLabel *m_hint = nullptr;
    QPushButton *m_retry = nullptr;
    std::function<void()> m_onRetry;
};

// One row of a pane list.
struct EditorReferenceRow {
    enum class Kind {
        group,   // a section header on the hover colour: icon, bold title, count at the end
        banner,  // a header on the hover colour with a centred text
        item,    // a tappable row
    };
    Kind kind = Kind::item;
    QString icon;           // asset name (without folder) or empty
    QColor iconColor;
    bool iconTile = false;  // the icon sits on a rounded tile in the hover colour
    bool cover = false;     // leaves room for a 44 × 58 cover on the left
    QString title;
    int titleLines = 1;
    bool bold = false;
    QString subtitle;
    int subtitleLines = 1;
    QString meta;           // a small third line
    // A memo's edit time, turned into its list label only when the row is drawn
    // (a list of thousands of notes must not format thousands of dates up front).
    qint64 metaTimeMs = -1;
    qint64 metaNowMs = 0;
    QString trailingText;   // a group's count
    bool chevron = false;
    bool loading = false;   // a small spinner instead of the chevron, drawn at 55 %
    int indent = 0;
    QString accessibleLabel;
    bool tappable = false;
};

// The pane's lists: rows painted by one delegate; a tap on a tappable row reports its
// index. Scroll offsets are kept per list key in a map the pane owns, so a list comes
// back where it was after a rebuild or a return from a detail level.
class EditorReferenceRowList : public QListView {
public:
    using ScrollMemory = std::shared_ptr<QHash<QString, int>>;

    EditorReferenceRowList(ScrollMemory memory, QWidget *parent = nullptr);
    ~EditorReferenceRowList() override;

    void setRows(const QString &key, QList<EditorReferenceRow> rows, std::function<void(int)> onTap);
    const QList<EditorReferenceRow> &rows() const;
    const QString &key() const { return m_key; }
    // Pixels the row of `index` takes at `width` (the delegate's measure).
    static int rowHeight(const EditorReferenceRow &row, int width);
    // The rectangle where a cover row draws its cover, in the row's coordinates.
    static QRect coverRect(const QRect &rowRect);
    // Clicks the row (as a tap would).
    void tapRow(int row);

protected:
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    class Model;
    class Delegate;
    Model *m_model = nullptr;
    ScrollMemory m_memory;
    QString m_key;
    std::function<void(int)> m_onTap;
    bool m_restoring = false;
    core::TimerHandle m_loadingTick;
};
