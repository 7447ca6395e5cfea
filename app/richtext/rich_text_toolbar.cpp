/*
 * Makes the toolbar buttons and the find box that work on one rich-text controller. Each factory
 * for a controller button gives it a `refresh` function that reads the controller's state,
 * connects its click to a controller call, and passes it to richTextFollow(), which runs `refresh`
 * once and again on the controller's signals. `refresh` must therefore be set before that call.
 * The lambdas hold the controller as a raw pointer, so it has to outlive its buttons. The find box
 * keeps a list of match offsets, from which its counter, its marks and the selection are all
 * drawn.
 */
#include "richtext/rich_text_toolbar.h"

#include "richtext/rich_text_view.h"
#include "utils/text_search.h"
#include "utils/theme_util.h"
#include "widget/dialog/color_picker_dialog.h"
#include "widget/dialog/dropdown_dialog.h"
#include "widget/svg_asset_widget.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QSvgRenderer>
#include <QTextBlock>
#include <QToolButton>

using Glyph = RichTextToolbarButton::Glyph;

namespace {

// The name under which search() stores the find box on the view and findBoxOf() looks it up; both
// must use this one constant.
const char *const kRichTextFindBoxProperty = "sorvRichTextFindBox";

// Draws one horizontal line per span, evenly spread with a gap above the first and below the last.
// A span gives the start and end as fractions of the width. Four spans in a 16 px high area have a
// step of 16 / 5 = 3.2 px, so {0, 0.6} draws a line from the left edge over 60 % of the width.
void richTextLines(QPainter &p, const QRectF &r, const QList<std::pair<double, double>> &spans)
{
    const double step = r.height() / (spans.size() + 1);
    for (int i = 0; i < spans.size(); ++i) {
        const double y = r.top() + step * (i + 1);
        p.drawLine(QPointF(r.left() + spans[i].first * r.width(), y), QPointF(r.left() + spans[i].second * r.width(), y));
    }
}

// The curve ends exactly at the corner of the arrow head, (c.x - w, c.y - 0.2w) for undo, so the
// two strokes meet. Redo is the same drawing with the sign of each x offset turned; change both
// branches together.
void richTextArrowArc(QPainter &p, const QRectF &r, bool redo)
{
    QPainterPath path;
    const QPointF c = r.center();
    const double w = r.width() * 0.32;
    if (!redo) {
        path.moveTo(c.x() + w, c.y() + w);
        path.cubicTo(c.x() + w * 1.2, c.y() - w * 0.8, c.x() - w * 0.2, c.y() - w * 0.9, c.x() - w, c.y() - w * 0.2);
        p.drawPath(path);
        p.drawPolyline(QList<QPointF>{{c.x() - w, c.y() - w}, {c.x() - w, c.y() - w * 0.2}, {c.x() - w * 0.2, c.y() - w * 0.2}});
    } else {
        path.moveTo(c.x() - w, c.y() + w);
        path.cubicTo(c.x() - w * 1.2, c.y() - w * 0.8, c.x() + w * 0.2, c.y() - w * 0.9, c.x() + w, c.y() - w * 0.2);
        p.drawPath(path);
        p.drawPolyline(QList<QPointF>{{c.x() + w, c.y() - w}, {c.x() + w, c.y() - w * 0.2}, {c.x() + w * 0.2, c.y() - w * 0.2}});
    }
}

// The text written into the document for a colour, in a form that QColor reads back: opaque red
// gives "#ff0000", half-transparent red "#80ff0000" with the alpha first.
QString richTextColorName(const QColor &c)
{
    return c.alpha() == 255 ? c.name(QColor::HexRgb) : c.name(QColor::HexArgb);
}

// The current value of an attribute in the selection, or none.
std::optional<core::Json> richTextCurrent(RichTextController *c, const QString &key)
{
    // The attributes are kept in a local so that the pointer from value() can still be read when
    // the value is copied out.
    const DeltaAttributes attrs = c->selectionAttributes();
    if (const core::Json *v = attrs.value(key)) return *v;
    return std::nullopt;
}

// After a button acted: the keys go to the editor again, where the format now applies at
// the caret (a toolbar click must never leave the typing somewhere else).
void richTextReturnFocus(RichTextController *c)
{
    // A controller may have no view. A hidden or read-only view is not given the focus, as there
    // is nothing to type into.
    RichTextView *v = c->view();
    if (v && v->isVisible() && !c->isReadOnly()) v->setFocus(Qt::OtherFocusReason);
}

// Keeps a button in step with its controller.
void richTextFollow(RichTextToolbarButton *b, RichTextController *c)
{
    // The button is the context object of the connections below, so they end with it. `refresh` is
    // looked up at each run, so a function assigned later takes effect too.
    QPointer<RichTextToolbarButton> button(b);
    auto run = [button] {
        if (button && button->refresh) button->refresh();
    };
    QObject::connect(c, &RichTextController::selectionChanged, b, run);
    QObject::connect(c, &RichTextController::contentChanged, b, run);
    QObject::connect(c, &RichTextController::undoRedoChanged, b, run);
    QObject::connect(c, &RichTextController::readOnlyChanged, b, run);
    QObject::connect(c, &RichTextController::documentReplaced, b, run);
    // Sets the first state at once; without this the button would look enabled and inactive until
    // the controller's first signal.
    run();
}

void richTextDropdown(RichTextToolbarButton *anchor, const QStringList &items, std::optional<int> selected,
                      std::function<void(int)> onSelected)
{
    DropdownDialog d;
    d.tag = QStringLiteral("richTextDropdown");
    d.anchorContext = anchor;
    d.items = items;
    d.selectedIndex = selected;
    d.width = 160;
    d.maxVisibleCount = 8;
    d.onSelected = std::move(onSelected);
    d.show();
}

// A button that opens a list of values for one attribute. It is shown active for any value of the
// attribute, even one that is not among the choices.
RichTextToolbarButton *richTextPicker(RichTextController *c, const QString &key, const QList<RichTextToolbarButtons::Choice> &choices,
                                      Glyph glyph, const QString &tooltip, QWidget *parent)
{
    auto *b = new RichTextToolbarButton(glyph, tooltip, parent);
    b->refresh = [b, c, key] {
        b->setEnabled(!c->isReadOnly());
        b->setActive(richTextCurrent(c, key).has_value());
    };
    QObject::connect(b, &QAbstractButton::clicked, b, [b, c, key, choices] {
        QStringList labels;
        // Stays empty when the current value matches no choice: with a size of 15 the button is
        // active but no row is marked.
        std::optional<int> selected;
        const std::optional<core::Json> now = richTextCurrent(c, key);
        for (int i = 0; i < choices.size(); ++i) {
            labels << choices[i].label;
            if (now && choices[i].value && delta_text::sameValue(*choices[i].value, *now)) selected = i;
        }
        // No value at the selection marks the first row, so `choices` has to begin with its entry
        // without a value.
        if (!now) selected = 0;
        richTextDropdown(b, labels, selected, [c, key, choices](int i) {
            // Labels and choices share their indices, hence the range check on the index that
            // comes back. A choice without a value passes none on, which takes the attribute away.
            if (i >= 0 && i < choices.size()) c->formatSelection(key, choices[i].value);
            richTextReturnFocus(c);
        });
    });
    richTextFollow(b, c);
    return b;
}

// A button that shows and picks a colour. The key also decides the fallbacks: for "color" the
// title colour, for any other key a transparent swatch and yellow as the dialog's first colour.
RichTextToolbarButton *richTextColour(RichTextController *c, const QString &key, Glyph glyph, const QString &tooltip,
                                      QWidget *parent)
{
    auto *b = new RichTextToolbarButton(glyph, tooltip, parent);
    b->refresh = [b, c, key] {
        b->setEnabled(!c->isReadOnly());
        const std::optional<core::Json> v = richTextCurrent(c, key);
        // A missing or unreadable value gives an invalid QColor, which the next two lines take as
        // "no colour set".
        const QColor colour(v ? delta_text::stringOf(*v) : QString());
        b->setActive(colour.isValid());
        b->setSwatch(colour.isValid() ? colour : (key == u"color" ? ThemeUtil::titleColor() : QColor(Qt::transparent)));
    };
    QObject::connect(b, &QAbstractButton::clicked, b, [c, key, tooltip] {
        ColorPickerDialog d;
        const std::optional<core::Json> v = richTextCurrent(c, key);
        const QColor now(v ? delta_text::stringOf(*v) : QString());
        d.initialColor = now.isValid() ? now : (key == u"color" ? ThemeUtil::titleColor() : QColor(Qt::yellow));
        d.title = tooltip;
        d.tag = QStringLiteral("richTextColour");
        // The range is taken at the click and kept for the confirmation, so the colour goes to the
        // text that was selected when the dialog was opened, even if the selection has moved
        // since.
        const RichTextSelection sel = c->selection();
        d.onConfirm = [c, key, sel](const QColor &colour) {
            c->format(sel.start(), sel.end() - sel.start(), key, core::Json(richTextColorName(colour).toStdString()));
            richTextReturnFocus(c);
        };
        d.show();
    });
    richTextFollow(b, c);
    return b;
}

} // namespace

// ---- The button --------------------------------------------------------------------

RichTextToolbarButton::RichTextToolbarButton(Glyph glyph, const QString &tooltip, QWidget *parent)
    : QAbstractButton(parent), m_glyph(glyph)
{
    setToolTip(tooltip);
    // The button has a drawing and no text, so the tooltip serves as its name for screen readers.
    setAccessibleName(tooltip);
    setCursor(Qt::PointingHandCursor);
    // A click must not take the focus from the editor.
    setFocusPolicy(Qt::NoFocus);
    // The pixel offsets in paintEvent() are worked out for this size.
    setFixedSize(32, 32);
}

// `refresh` calls this on each selection change, so an unchanged state returns before asking for a
// repaint.
void RichTextToolbarButton::setActive(bool active)
{
    if (m_active == active) return;
    m_active = active;
    update();
}

// Only the text colour and background glyphs draw the swatch.
void RichTextToolbarButton::setSwatch(const QColor &color)
{
    m_swatch = color;
    update();
}

// Only the svg glyph reads these two. An invalid tint means that the icon takes the ink colour of
// the button's state.
void RichTextToolbarButton::setSvg(const QString &resource, const QColor &tint)
{
    m_svg = resource;
    m_tint = tint;
    update();
}

// Draws the state background first and the glyph over it. For the 32 px button `box` runs from 2
// to 30 and the inner area `r` from 8 to 24, which is 16 px each way; the examples below use these
// numbers.
void RichTextToolbarButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent(0xFF0099FF);
    const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
    // Hovering tints the background only while the button is enabled; the active state wins over
    // it and is twice as strong.
    if (m_active || (underMouse() && isEnabled())) {
        QColor bg = m_active ? accent : ThemeUtil::titleColor();
        bg.setAlphaF(m_active ? 0.14f : 0.07f);
        QPainterPath path;
        path.addRoundedRect(box, 6, 6);
        p.fillPath(path, bg);
    }
    QColor ink = m_active ? accent : ThemeUtil::titleColor();
    // Comes after the active colour on purpose: a disabled button is drawn in the disabled colour
    // even when it is active.
    if (!isEnabled()) ink = ThemeUtil::disabledTextColor();
    QPen pen(ink, 1.6);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    const QRectF r = box.adjusted(6, 6, -6, -6);
    // Centres a text in `area`, or in the whole box when none is given. The serif family is tried
    // first, with the UI family as fallback.
    auto letter = [&](const QString &text, int px, QFont::Weight weight = QFont::Medium, bool italic = false,
                      bool underline = false, bool strike = false, QRectF area = QRectF()) {
        QFont f = ThemeUtil::uiFont(px, weight);
        f.setFamilies({QStringLiteral("DejaVu Serif"), ThemeUtil::uiFontFamily()});
        f.setItalic(italic);
        f.setUnderline(underline);
        f.setStrikeOut(strike);
        p.setFont(f);
        p.drawText(area.isNull() ? box : area, Qt::AlignCenter, text);
    };
    switch (m_glyph) {
    case Glyph::bold: letter(QStringLiteral("B"), 16, QFont::Black); break;
    case Glyph::italic: letter(QStringLiteral("I"), 16, QFont::Normal, true); break;
    case Glyph::underline: letter(QStringLiteral("U"), 15, QFont::Normal, false, true); break;
    case Glyph::strike: letter(QStringLiteral("S"), 16, QFont::Normal, false, false, true); break;
    case Glyph::subscript:
        // The smaller area moves the centre, and the text with it: "x" is centred at (12, 15) and
        // the "2" at (22, 21), to its lower right. The superscript below uses (12, 17) and (22,
        // 11).
        letter(QStringLiteral("x"), 15, QFont::Normal, false, false, false, box.adjusted(-2, -2, -6, 0));
        letter(QStringLiteral("2"), 9, QFont::Normal, false, false, false, box.adjusted(12, 10, 0, 0));
        break;
    case Glyph::superscript:
        letter(QStringLiteral("x"), 15, QFont::Normal, false, false, false, box.adjusted(-2, 2, -6, 0));
        letter(QStringLiteral("2"), 9, QFont::Normal, false, false, false, box.adjusted(12, 0, 0, -10));
        break;
    case Glyph::undo: richTextArrowArc(p, box, false); break;
    case Glyph::redo: richTextArrowArc(p, box, true); break;
    case Glyph::font: letter(QStringLiteral("F"), 16, QFont::Medium); break;
    case Glyph::size:
        letter(QStringLiteral("T"), 16, QFont::Medium, false, false, false, box.adjusted(0, 0, -6, 0));
        letter(QStringLiteral("T"), 10, QFont::Medium, false, false, false, box.adjusted(12, 6, 0, 0));
        break;
    case Glyph::color:
    case Glyph::background: {
        // The swatch bar lies at the foot of the glyph, from y 21 to 25; the letter is moved up 5
        // px to make room for it.
        const QRectF bar(r.left(), r.bottom() - 3, r.width(), 4);
        if (m_glyph == Glyph::background) {
            QPainterPath path;
            path.addRoundedRect(r.adjusted(-1, -2, 1, -4), 3, 3);
            p.fillPath(path, m_swatch.alpha() > 0 ? m_swatch : QColor(Qt::transparent));
            p.drawPath(path);
        }
        letter(QStringLiteral("A"), 13, QFont::Bold, false, false, false, box.adjusted(0, -5, 0, -5));
        // An invalid swatch falls back to the ink, so the bar is drawn in either case.
        if (m_glyph == Glyph::color) p.fillRect(bar, m_swatch.isValid() ? m_swatch : ink);
        break;
    }
    case Glyph::clearFormat:
        letter(QStringLiteral("T"), 16, QFont::Medium);
        p.drawLine(r.bottomLeft() + QPointF(1, -1), r.topRight() + QPointF(-1, 1));
        break;
    case Glyph::header: letter(QStringLiteral("H"), 16, QFont::Bold); break;
    case Glyph::listNumbers:
    case Glyph::listBullets:
    case Glyph::listCheck: {
        // The lines start 7 px in, which leaves room for the markers.
        richTextLines(p, r.adjusted(7, 0, 0, 0), {{0, 1}, {0, 1}, {0, 1}});
        // Must match the step in richTextLines(): three spans there divide the height by 4, and so
        // does this. Lines and markers then both lie at y 12, 16 and 20.
        const double step = r.height() / 4;
        for (int i = 0; i < 3; ++i) {
            const QPointF at(r.left() + 2, r.top() + step * (i + 1));
            if (m_glyph == Glyph::listBullets) {
                p.setBrush(ink);
                p.drawEllipse(at, 1.2, 1.2);
                // The brush is reset because the shapes drawn later with this painter are
                // outlines.
                p.setBrush(Qt::NoBrush);
            } else if (m_glyph == Glyph::listCheck) {
                p.drawRect(QRectF(at.x() - 2, at.y() - 2, 4, 4));
            } else {
                QFont f = ThemeUtil::uiFont(6, QFont::Bold);
                p.setFont(f);
                p.drawText(QRectF(at.x() - 4, at.y() - 4, 8, 8), Qt::AlignCenter, QString::number(i + 1));
            }
        }
        break;
    }
    case Glyph::quote: letter(QStringLiteral("\u201D"), 26, QFont::Bold, false, false, false, box.adjusted(0, 6, 0, 6)); break;
    case Glyph::codeBlock: letter(QStringLiteral("</>"), 11, QFont::Bold); break;
    case Glyph::indentMore:
    case Glyph::indentLess: {
        // The two middle lines start at 45 % of the width, about 7 px in, so the 3.5 px wide arrow
        // head fits beside them. It points right for more indent and left for less.
        richTextLines(p, r, {{0, 1}, {0.45, 1}, {0.45, 1}, {0, 1}});
        const double y = r.center().y();
        const double x0 = r.left();
        if (m_glyph == Glyph::indentMore)
            p.drawPolyline(QList<QPointF>{{x0, y - 3}, {x0 + 3.5, y}, {x0, y + 3}});
        else
            p.drawPolyline(QList<QPointF>{{x0 + 3.5, y - 3}, {x0, y}, {x0 + 3.5, y + 3}});
        break;
    }
    case Glyph::alignLeft: richTextLines(p, r, {{0, 1}, {0, 0.6}, {0, 1}, {0, 0.6}}); break;
    case Glyph::alignCenter: richTextLines(p, r, {{0, 1}, {0.2, 0.8}, {0, 1}, {0.2, 0.8}}); break;
    case Glyph::alignRight: richTextLines(p, r, {{0, 1}, {0.4, 1}, {0, 1}, {0.4, 1}}); break;
    case Glyph::alignJustify: richTextLines(p, r, {{0, 1}, {0, 1}, {0, 1}, {0, 1}}); break;
    case Glyph::search:
        p.drawEllipse(QRectF(r.left(), r.top(), r.width() * 0.7, r.height() * 0.7));
        // The handle starts at 60 % of the area, (17.6, 17.6), which is where the circle of 11.2
        // px crosses the diagonal.
        p.drawLine(QPointF(r.left() + r.width() * 0.6, r.top() + r.height() * 0.6), r.bottomRight());
        break;
    case Glyph::svg: {
        // Asset names are resource paths: the program can be started from any directory.
        QSvgRenderer svg(SvgAssetWidget::resourcePath(m_svg));
        // An icon that cannot be loaded leaves just the button's background.
        if (!svg.isValid()) break;
        // The icon is coloured in an image of its own, since the composition mode below would
        // otherwise act on the button's background too. The image is sized in device pixels, 40 x
        // 40 at a ratio of 2, to stay sharp.
        QImage img(QSize(20, 20) * devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
        img.setDevicePixelRatio(devicePixelRatioF());
        img.fill(Qt::transparent);
        {
            QPainter ip(&img);
            svg.render(&ip, QRectF(0, 0, 20, 20));
            // SourceIn keeps the alpha of the drawn icon and replaces its colours with the fill,
            // so an icon of any colour comes out in the tint. A disabled button ignores the tint.
            ip.setCompositionMode(QPainter::CompositionMode_SourceIn);
            ip.fillRect(QRectF(0, 0, 20, 20), isEnabled() ? (m_tint.isValid() ? m_tint : ink) : ink);
        }
        p.drawImage(QPointF(box.center().x() - 10, box.center().y() - 10), img);
        break;
    }
    }
}

// ---- The find box ------------------------------------------------------------------

RichTextFindBox::RichTextFindBox(RichTextController *controller, QWidget *parent)
    : QWidget(parent), m_controller(controller)
{
    setObjectName(QStringLiteral("richTextFindBox"));
    // Widgets stand in the row in the order they are added: the field, the counter, then one
    // button for each call of the lambda below.
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 6, 6, 6);
    row->setSpacing(4);
    m_field = new QLineEdit(this);
    m_field->setPlaceholderText(QStringLiteral("查找"));
    m_field->setFrame(false);
    m_field->setFixedWidth(150);
    m_count = new QLabel(this);
    m_count->setMinimumWidth(44);
    m_count->setAlignment(Qt::AlignCenter);
    m_count->setStyleSheet(QStringLiteral("color: %1;").arg(ThemeUtil::mutedTextColor().name()));
    auto button = [this, row](const QString &text, const QString &tip, std::function<void()> action) {
        auto *b = new QToolButton(this);
        b->setText(text);
        b->setToolTip(tip);
        b->setAutoRaise(true);
        b->setCursor(Qt::PointingHandCursor);
        connect(b, &QToolButton::clicked, this, std::move(action));
        row->addWidget(b);
        return b;
    };
    row->addWidget(m_field);
    row->addWidget(m_count);
    button(QStringLiteral("↑"), QStringLiteral("上一个"), [this] { previous(); });
    button(QStringLiteral("↓"), QStringLiteral("下一个"), [this] { next(); });
    button(QStringLiteral("✕"), QStringLiteral("关闭"), [this] { closeBox(); });
    // Each change of the text searches anew, whether it was typed or came through setKeyword().
    connect(m_field, &QLineEdit::textChanged, this, [this] { refreshMatches(); });
    connect(m_field, &QLineEdit::returnPressed, this, [this] { next(); });
    // An edit moves the text, so the stored offsets no longer fit. A hidden box does not search;
    // search() catches up when it opens the box again.
    connect(m_controller, &RichTextController::contentChanged, this, [this] {
        if (isVisible()) refreshMatches();
    });
    setFixedHeight(40);
}

void RichTextFindBox::setKeyword(const QString &keyword)
{
    // Setting the text that is already there emits no change and so starts no search; search()
    // calls refreshMatches() itself for that reason.
    m_field->setText(keyword);
}

QString RichTextFindBox::keyword() const
{
    return m_field->text();
}

// Finds the matches again and picks the current one. The order matters: the counter, the marks and
// the selection are all derived from `m_matches` and `m_current`, so both must be settled first.
void RichTextFindBox::refreshMatches()
{
    const QString key = m_field->text();
    // select() and highlight() use these offsets as document positions without converting them, so
    // the plain text must have one character for each position in the document.
    m_matches = text_search::findAll(m_controller->plainText(), key);
    if (m_matches.isEmpty()) m_current = -1;
    else {
        // The first match at or after the selection.
        const int from = m_controller->selection().start();
        // Stays 0 when no match follows, which wraps round to the first. With matches at 3, 10 and
        // 20, a selection starting at 12 picks the third, one at 25 the first. The selection's
        // start is compared, not its end, so the current match can stay selected while the keyword
        // grows.
        m_current = 0;
        for (int i = 0; i < m_matches.size(); ++i)
            if (m_matches[i] >= from) {
                m_current = i;
                break;
            }
    }
    // An empty keyword shows nothing, a keyword without matches "0/0".
    m_count->setText(key.isEmpty() ? QString()
                                   : QStringLiteral("%1/%2").arg(m_matches.isEmpty() ? 0 : m_current + 1).arg(m_matches.size()));
    highlight();
    if (m_current >= 0) select();
}

void RichTextFindBox::next()
{
    // Also keeps the modulo below from dividing by zero.
    if (m_matches.isEmpty()) return;
    // Wraps after the last match: with three matches, index 2 goes to 0.
    m_current = (m_current + 1) % int(m_matches.size());
    m_count->setText(QStringLiteral("%1/%2").arg(m_current + 1).arg(m_matches.size()));
    select();
}

void RichTextFindBox::previous()
{
    if (m_matches.isEmpty()) return;
    // The count is added before the modulo because -1 % 3 is -1 in C++; this way index 0 goes to
    // 2.
    m_current = (m_current - 1 + int(m_matches.size())) % int(m_matches.size());
    m_count->setText(QStringLiteral("%1/%2").arg(m_current + 1).arg(m_matches.size()));
    select();
}

void RichTextFindBox::select()
{
    if (m_current < 0) return;
    const int start = int(m_matches[m_current]);
    // The stored match is just an offset; its length is that of the keyword in the field. That
    // holds as long as the matches were found for the present text, which the textChanged
    // connection sees to.
    m_controller->setSelection(start, start + int(m_field->text().size()));
    if (RichTextView *v = m_controller->view()) v->ensureCursorVisible();
}

// Marks the matches with extra selections, which the view paints over the text without touching
// the document or its undo history. The call replaces the view's whole list: an empty match list
// removes the marks, and extra selections set elsewhere on this view are lost.
void RichTextFindBox::highlight()
{
    RichTextView *v = m_controller->view();
    if (!v) return;
    QList<QTextEdit::ExtraSelection> marks;
    QColor bg(0xFF0099FF);
    bg.setAlphaF(0.2f);
    const int length = int(m_field->text().size());
    for (qsizetype at : std::as_const(m_matches)) {
        QTextEdit::ExtraSelection s;
        s.cursor = QTextCursor(v->document());
        // The first call places the cursor, the second moves only its end and so selects the
        // match.
        s.cursor.setPosition(int(at));
        s.cursor.setPosition(int(at) + length, QTextCursor::KeepAnchor);
        s.format.setBackground(bg);
        marks.append(s);
    }
    v->setExtraSelections(marks);
}

void RichTextFindBox::closeBox()
{
    // The list is emptied before highlight(), which thereby removes the marks. The keyword stays
    // in the field for the next opening.
    m_matches.clear();
    m_current = -1;
    highlight();
    hide();
    if (RichTextView *v = m_controller->view()) v->setFocus();
}

void RichTextFindBox::keyPressEvent(QKeyEvent *event)
{
    // The line edit does not use Escape and passes it on to its parent, so the key closes the box
    // while the field has the focus as well.
    if (event->key() == Qt::Key_Escape) {
        closeBox();
        return;
    }
    QWidget::keyPressEvent(event);
}

void RichTextFindBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The inset of half a pixel puts the middle of the 1 px border on the pixel centres, so it is
    // neither blurred nor cut at the widget's edge.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.fillPath(path, ThemeUtil::containerColor());
    p.setPen(ThemeUtil::containerSeparatorColor());
    p.drawPath(path);
}

// ---- The factory -------------------------------------------------------------------

QList<RichTextToolbarButtons::Choice> RichTextToolbarButtons::defaultFonts()
{
    // The entry without a value comes first: richTextPicker() marks row 0 when the selection has
    // no font.
    return {{QStringLiteral("默认字体"), std::nullopt},
            {QStringLiteral("衬线体"), core::Json("serif")},
            {QStringLiteral("无衬线体"), core::Json("sans-serif")},
            {QStringLiteral("等宽字体"), core::Json("monospace")}};
}

QList<RichTextToolbarButtons::Choice> RichTextToolbarButtons::defaultSizes()
{
    QList<Choice> out{{QStringLiteral("默认字号"), std::nullopt},
                      {QStringLiteral("小"), core::Json("small")},
                      {QStringLiteral("大"), core::Json("large")},
                      {QStringLiteral("特大"), core::Json("huge")}};
    // Named sizes are stored as text, pixel sizes as numbers.
    for (int px : {12, 14, 16, 18, 20, 24, 28, 32}) out.append({QString::number(px), core::Json(px)});
    return out;
}

QStringList RichTextToolbarButtons::headerLabels()
{
    // The index in this list is the header level, with 0 for body text; header() uses it in both
    // directions, so the order must not change.
    return {QStringLiteral("正文"),    QStringLiteral("标题 1"), QStringLiteral("标题 2"), QStringLiteral("标题 3"),
            QStringLiteral("标题 4"), QStringLiteral("标题 5"), QStringLiteral("标题 6")};
}

// A button for one fixed key and value. It is active only when the selection has this very value:
// on a "bullet" line the button for "ordered" is inactive, and a click writes "ordered" instead of
// removing the list.
RichTextToolbarButton *RichTextToolbarButtons::toggle(RichTextController *c, const QString &key, const core::Json &value,
                                                      Glyph glyph, const QString &tooltip, QWidget *parent)
{
    auto *b = new RichTextToolbarButton(glyph, tooltip, parent);
    b->refresh = [b, c, key, value] {
        b->setEnabled(!c->isReadOnly());
        const std::optional<core::Json> now = richTextCurrent(c, key);
        b->setActive(now && delta_text::sameValue(*now, value));
    };
    QObject::connect(b, &QAbstractButton::clicked, b, [b, c, key, value] {
        // An active button passes no value, which removes the attribute.
        c->formatSelection(key, b->isActive() ? std::nullopt : std::optional<core::Json>(value));
        // Reads the state back at once instead of waiting for one of the controller's signals.
        if (b->refresh) b->refresh();
        richTextReturnFocus(c);
    });
    richTextFollow(b, c);
    return b;
}

RichTextToolbarButton *RichTextToolbarButtons::undo(RichTextController *c, QWidget *parent)
{
    auto *b = new RichTextToolbarButton(Glyph::undo, QStringLiteral("撤销"), parent);
    // Depends on the history alone; the undoRedoChanged signal in richTextFollow() keeps it up to
    // date.
    b->refresh = [b, c] { b->setEnabled(c->canUndo()); };
    QObject::connect(b, &QAbstractButton::clicked, b, [c] {
        c->undo();
        richTextReturnFocus(c);
    });
    richTextFollow(b, c);
    return b;
}

RichTextToolbarButton *RichTextToolbarButtons::redo(RichTextController *c, QWidget *parent)
{
    auto *b = new RichTextToolbarButton(Glyph::redo, QStringLiteral("重做"), parent);
    b->refresh = [b, c] { b->setEnabled(c->canRedo()); };
    QObject::connect(b, &QAbstractButton::clicked, b, [c] {
        c->redo();
        richTextReturnFocus(c);
    });
    richTextFollow(b, c);
    return b;
}

RichTextToolbarButton *RichTextToolbarButtons::fontFamily(RichTextController *c, QWidget *parent)
{
    return richTextPicker(c, QStringLiteral("font"), defaultFonts(), Glyph::font, QStringLiteral("字体"), parent);
}

RichTextToolbarButton *RichTextToolbarButtons::fontSize(RichTextController *c, QWidget *parent)
{
    return richTextPicker(c, QStringLiteral("size"), defaultSizes(), Glyph::size, QStringLiteral("字号"), parent);
}

RichTextToolbarButton *RichTextToolbarButtons::color(RichTextController *c, QWidget *parent)
{
    return richTextColour(c, QStringLiteral("color"), Glyph::color, QStringLiteral("文字颜色"), parent);
}

RichTextToolbarButton *RichTextToolbarButtons::backgroundColor(RichTextController *c, QWidget *parent)
{
    return richTextColour(c, QStringLiteral("background"), Glyph::background, QStringLiteral("背景色"), parent);
}

RichTextToolbarButton *RichTextToolbarButtons::clearFormat(RichTextController *c, QWidget *parent)
{
    auto *b = new RichTextToolbarButton(Glyph::clearFormat, QStringLiteral("清除格式"), parent);
    b->refresh = [b, c] { b->setEnabled(!c->isReadOnly()); };
    QObject::connect(b, &QAbstractButton::clicked, b, [c] {
        const RichTextSelection sel = c->selection();
        // With just a caret the length is 0; the controller decides what that means.
        c->clearFormat(sel.start(), sel.end() - sel.start());
        richTextReturnFocus(c);
    });
    richTextFollow(b, c);
    return b;
}

RichTextToolbarButton *RichTextToolbarButtons::header(RichTextController *c, QWidget *parent)
{
    auto *b = new RichTextToolbarButton(Glyph::header, QStringLiteral("标题样式"), parent);
    b->refresh = [b, c] {
        b->setEnabled(!c->isReadOnly());
        const std::optional<core::Json> v = richTextCurrent(c, QStringLiteral("header"));
        // A stored value outside 1 to 6 counts as level 0, so the button is inactive and the list
        // marks body text.
        b->setActive(v && richtext_keys::headerLevel(&*v) > 0);
    };
    QObject::connect(b, &QAbstractButton::clicked, b, [b, c] {
        const std::optional<core::Json> v = richTextCurrent(c, QStringLiteral("header"));
        const int level = v ? richtext_keys::headerLevel(&*v) : 0;
        richTextDropdown(b, headerLabels(), level, [c](int i) {
            // Row 0 removes the attribute; the others store their index as the level number.
            c->formatSelection(QStringLiteral("header"), i <= 0 ? std::nullopt : std::optional<core::Json>(i));
            richTextReturnFocus(c);
        });
    });
    richTextFollow(b, c);
    return b;
}

RichTextToolbarButton *RichTextToolbarButtons::checkList(RichTextController *c, QWidget *parent)
{
    auto *b = new RichTextToolbarButton(Glyph::listCheck, QStringLiteral("待办列表"), parent);
    // Two values count as a check list, so toggle(), which compares with a single one, does not
    // fit here. The lambda asks the controller afresh on each call, for the refresh as well as the
    // click.
    auto isCheck = [c] {
        const std::optional<core::Json> v = richTextCurrent(c, QStringLiteral("list"));
        const QString kind = v ? delta_text::stringOf(*v) : QString();
        return kind == u"checked" || kind == u"unchecked";
    };
    b->refresh = [b, c, isCheck] {
        b->setEnabled(!c->isReadOnly());
        b->setActive(isCheck());
    };
    QObject::connect(b, &QAbstractButton::clicked, b, [c, isCheck] {
        // New items start unchecked; a click on either kind takes the list away.
        c->formatSelection(QStringLiteral("list"), isCheck() ? std::nullopt : std::optional<core::Json>("unchecked"));
        richTextReturnFocus(c);
    });
    richTextFollow(b, c);
    return b;
}

RichTextToolbarButton *RichTextToolbarButtons::indent(RichTextController *c, bool increase, QWidget *parent)
{
    auto *b = new RichTextToolbarButton(increase ? Glyph::indentMore : Glyph::indentLess,
                                        increase ? QStringLiteral("增加缩进") : QStringLiteral("减少缩进"), parent);
    b->refresh = [b, c] { b->setEnabled(!c->isReadOnly()); };
    QObject::connect(b, &QAbstractButton::clicked, b, [c, increase] {
        // Passes a relative step, so the button needs no current value and is never shown active.
        c->indentSelection(increase ? 1 : -1);
        richTextReturnFocus(c);
    });
    richTextFollow(b, c);
    return b;
}

RichTextFindBox *RichTextToolbarButtons::findBoxOf(RichTextController *c)
{
    // Without a view there is no box. A view whose box has not been made yet has no such property,
    // and the null pointer read from it is returned as null.
    RichTextView *v = c->view();
    if (!v) return nullptr;
    // Only find boxes are kept under this property; the view owns them.
    return static_cast<RichTextFindBox *>(v->property(kRichTextFindBoxProperty).value<QObject *>());
}

// Opens and closes the find box of the controller's view. The box is made at the first click as a
// child of the view and kept in its property, so several search buttons of one controller share
// it.
RichTextToolbarButton *RichTextToolbarButtons::search(RichTextController *c, QWidget *parent)
{
    auto *b = new RichTextToolbarButton(Glyph::search, QStringLiteral("搜索"), parent);
    b->refresh = [b, c] {
        RichTextFindBox *box = findBoxOf(c);
        // Needs a view but not a writable one: searching also works in a read-only document.
        b->setEnabled(c->view() != nullptr);
        b->setActive(box && box->isVisible());
    };
    QObject::connect(b, &QAbstractButton::clicked, b, [b, c] {
        RichTextView *v = c->view();
        if (!v) return;
        RichTextFindBox *box = findBoxOf(c);
        if (!box) {
            box = new RichTextFindBox(c, v);
            v->setProperty(kRichTextFindBoxProperty, QVariant::fromValue(static_cast<QObject *>(box)));
        }
        if (box->isVisible()) {
            box->closeBox();
        } else {
            // Comes before the move, which needs the final width.
            box->adjustSize();
            // Places the box 16 px from the right edge and 8 px from the top: a 330 px box in a
            // 600 px view gets x = 254. In a view too narrow for it, x is held at 0. The place is
            // worked out only on opening.
            box->move(std::max(0, v->width() - box->width() - 16), 8);
            box->show();
            box->raise();
            box->field()->setFocus();
            // Typing then replaces the old keyword.
            box->field()->selectAll();
            // While hidden the box followed no edits, and closing it emptied the matches, so a
            // kept keyword is searched again.
            if (!box->keyword().isEmpty()) box->refreshMatches();
        }
        // Showing or hiding the box is not among the signals that richTextFollow() listens to, so
        // the active state is set here.
        if (b->refresh) b->refresh();
    });
    richTextFollow(b, c);
    return b;
}

// A button that knows no controller: it gets no `refresh` and follows nothing, so its enabled and
// active states are the caller's to set, as is returning the focus to the editor.
RichTextToolbarButton *RichTextToolbarButtons::custom(const QString &svgResource, const QString &tooltip,
                                                      std::function<void()> onPressed, QWidget *parent)
{
    auto *b = new RichTextToolbarButton(Glyph::svg, tooltip, parent);
    b->setSvg(svgResource, ThemeUtil::titleColor());
    QObject::connect(b, &QAbstractButton::clicked, b, [onPressed = std::move(onPressed)] {
        if (onPressed) onPressed();
    });
    return b;
}
