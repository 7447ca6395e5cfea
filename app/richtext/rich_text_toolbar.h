#pragma once

// The standard buttons of a rich-text toolbar, each bound to a controller: an attribute
// toggle, undo and redo, font and size pickers (a drop-down list), text and background
// colour (the colour picker), clear format, the heading drop-down, the check list, indent
// up and down, the find box and a custom icon button. Every button shows whether the
// selection carries its attribute and follows the controller's notices; none takes the
// keyboard focus, and after acting each gives it back to the editor (the find button gives
// it to its box), so the next typed text lands in the note with the format at the caret.

#include "richtext/rich_text_controller.h"

#include <QAbstractButton>
#include <QStringList>

#include <functional>

class QLabel;
class QLineEdit;

class RichTextToolbarButton : public QAbstractButton {
public:
    // What the button draws.
    enum class Glyph {
        bold, italic, underline, strike, subscript, superscript, undo, redo, font, size, color, background,
        clearFormat, header, listNumbers, listBullets, listCheck, quote, codeBlock, indentMore, indentLess,
        alignLeft, alignCenter, alignRight, alignJustify, search, svg
    };

    RichTextToolbarButton(Glyph glyph, const QString &tooltip, QWidget *parent = nullptr);

    Glyph glyph() const { return m_glyph; }
    // Checked look (the selection carries the attribute); enabled comes from QWidget.
    void setActive(bool active);
    bool isActive() const { return m_active; }
    // The colour bar of the colour buttons.
    void setSwatch(const QColor &color);
    void setSvg(const QString &resource, const QColor &tint);
    // Called whenever the controller notifies; sets active and enabled.
    std::function<void()> refresh;

    QSize sizeHint() const override { return QSize(32, 32); }

protected:
    void paintEvent(QPaintEvent *) override;
    void enterEvent(QEnterEvent *) override { update(); }
    void leaveEvent(QEvent *) override { update(); }

private:
    Glyph m_glyph;
    bool m_active = false;
    QColor m_swatch;
    QString m_svg;
    QColor m_tint;
};

// A find box over the view: the matches of a literal key in the document text, n/m,
// previous, next and close. Matches are highlighted; the current one is selected.
class RichTextFindBox : public QWidget {
public:
    explicit RichTextFindBox(RichTextController *controller, QWidget *parent = nullptr);

    void setKeyword(const QString &keyword);
    QString keyword() const;
    const QList<qsizetype> &matches() const { return m_matches; }
    int current() const { return m_current; }
    void next();
    void previous();
    void refreshMatches();
    QLineEdit *field() const { return m_field; }
    void closeBox();

protected:
    void paintEvent(QPaintEvent *) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void select();
    void highlight();

    RichTextController *m_controller;
    QLineEdit *m_field;
    QLabel *m_count;
    QList<qsizetype> m_matches;
    int m_current = -1;
};

class RichTextToolbarButtons {
public:
    struct Choice {
        QString label;
        std::optional<core::Json> value; // none: removes the attribute
    };

    // The default choices of the pickers.
    static QList<Choice> defaultFonts();
    static QList<Choice> defaultSizes();

    static RichTextToolbarButton *toggle(RichTextController *c, const QString &key, const core::Json &value,
                                         RichTextToolbarButton::Glyph glyph, const QString &tooltip, QWidget *parent = nullptr);
    static RichTextToolbarButton *undo(RichTextController *c, QWidget *parent = nullptr);
    static RichTextToolbarButton *redo(RichTextController *c, QWidget *parent = nullptr);
    static RichTextToolbarButton *fontFamily(RichTextController *c, QWidget *parent = nullptr);
    static RichTextToolbarButton *fontSize(RichTextController *c, QWidget *parent = nullptr);
    static RichTextToolbarButton *color(RichTextController *c, QWidget *parent = nullptr);
    static RichTextToolbarButton *backgroundColor(RichTextController *c, QWidget *parent = nullptr);
    static RichTextToolbarButton *clearFormat(RichTextController *c, QWidget *parent = nullptr);
    static RichTextToolbarButton *header(RichTextController *c, QWidget *parent = nullptr);
    static RichTextToolbarButton *checkList(RichTextController *c, QWidget *parent = nullptr);
    static RichTextToolbarButton *indent(RichTextController *c, bool increase, QWidget *parent = nullptr);
    static RichTextToolbarButton *search(RichTextController *c, QWidget *parent = nullptr);
    static RichTextToolbarButton *custom(const QString &svgResource, const QString &tooltip, std::function<void()> onPressed,
                                         QWidget *parent = nullptr);

    // The heading drop-down's rows: "正文", then the six levels.
    static QStringList headerLabels();
    // The find box a search button opened over the controller's view, if any.
    static RichTextFindBox *findBoxOf(RichTextController *c);
};
