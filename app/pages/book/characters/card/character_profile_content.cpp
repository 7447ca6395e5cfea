/*
 * Assembles the read-only profile from plain labels and small painted widgets, once, in the
 * constructor. Data flows one way: the constructor reads the stored Params, turns JSON entries
 * into text through jsonString, and appends each part to one column through its `section` helper.
 * CharacterFlowBox wraps the tag chips, using one routine both to measure and to place them. Blank
 * values and empty lists become placeholder lines, so those sections keep their place.
 */
#include "pages/book/characters/card/character_profile_content.h"

#include "utils/character/character_copy.h"
#include "utils/theme_util.h"
#include "widget/character/character_dialog_kit.h"
#include "widget/mouse_hover.h"
#include "widget/svg_asset_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

namespace {

QString cssOf(const QColor &c) { return c.name(QColor::HexArgb); }

QLabel *profileText(const QString &text, int px, const QColor &colour, QFont::Weight weight = QFont::Normal,
                    bool wrap = true)
{
    auto *label = new QLabel(text);
    label->setFont(ThemeUtil::uiFont(px, weight));
    label->setWordWrap(wrap);
    // QLabel guesses the format by default, so a name or summary that contains markup would
    // otherwise be rendered as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(QStringLiteral("color:%1;background:transparent").arg(cssOf(colour)));
    return label;
}

QWidget *textValue(const QString &text)
{
    const QString trimmed = text.trimmed();
    auto *label = profileText(trimmed.isEmpty() ? QStringLiteral("未填写") : trimmed, 12,
                              trimmed.isEmpty() ? ThemeUtil::placeholderColor() : ThemeUtil::titleColor());
    // Named here so that `section` does not replace it with the section's title.
    label->setObjectName(QStringLiteral("profileValue"));
    return label;
}

QWidget *emptyLine(const QString &text) { return profileText(text, 11, ThemeUtil::placeholderColor()); }

QString jsonString(const core::Json &item, const char *key)
{
    const auto it = item.find(key);
    // A missing key and a value of another type both give an empty string; callers decide what to
    // show instead.
    if (it == item.end() || !it->is_string()) return {};
    return QString::fromStdString(it->get<std::string>());
}

// The initial in its circle: the colour at 16 % behind, the colour itself for the letter.
class InitialCircle : public QWidget {
public:
    InitialCircle(QString initial, QColor colour) : m_initial(std::move(initial)), m_colour(colour)
    {
        setFixedSize(42, 42);
        setObjectName(QStringLiteral("characterInitial"));
        setAccessibleName(m_initial);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = m_colour;
        // Scales the colour's own alpha instead of replacing it: an opaque colour gets 0.16, one
        // at 0.5 gets 0.08.
        fill.setAlphaF(m_colour.alphaF() * 0.16);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawEllipse(rect());
        p.setPen(m_colour);
        p.setFont(ThemeUtil::uiFont(15, QFont::DemiBold));
        p.drawText(rect(), Qt::AlignCenter, m_initial);
    }

private:
    QString m_initial;
    QColor m_colour;
};

class ColourDot : public QWidget {
public:
    explicit ColourDot(QColor colour) : m_colour(colour)
    {
        setFixedSize(17, 17);
        setObjectName(QStringLiteral("character-highlight-color-indicator"));
    }
    QColor colour() const { return m_colour; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_colour);
        p.drawEllipse(rect());
    }

private:
    QColor m_colour;
};

QWidget *chip(const QString &text)
{
    // Without wrapping the size hint is the width of the whole text on one line, which is the
    // width CharacterFlowBox arranges by.
    auto *label = profileText(text, 10, ThemeUtil::mutedTextColor(), QFont::Normal, false);
    label->setObjectName(QStringLiteral("profileTag"));
    // Replaces the style sheet set by profileText as a whole, so the text colour has to be given
    // again.
    label->setStyleSheet(QStringLiteral("color:%1;background:%2;border-radius:5px;padding:4px 8px")
                             .arg(cssOf(ThemeUtil::mutedTextColor()), cssOf(ThemeUtil::pageBgColor())));
    return label;
}

} // namespace

// ---- flow ---------------------------------------------------------------------------------

CharacterFlowBox::CharacterFlowBox(int spacing, int lineSpacing, QWidget *parent)
    : QWidget(parent), m_spacing(spacing), m_lineSpacing(lineSpacing)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Makes a surrounding layout ask heightForWidth, since the number of lines, and with it the
    // height, depends on the width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void CharacterFlowBox::addItem(QWidget *item)
{
    item->setParent(this);
    m_items.append(item);
    // Changing the parent hides a widget, so it has to be shown again. Its position is not set
    // here but in resizeEvent; updateGeometry only tells the surrounding layout that the size hint
    // has changed.
    item->show();
    updateGeometry();
}

// One pass for measuring and placing, so the reported height and the real layout cannot drift
// apart; with `apply` false no widget is touched. For width 100, both spacings 6 and three items
// of 40 × 20: the first two sit at x 0 and 46, the third would end at 132 and wraps to y 26, and
// the height is 46.
int CharacterFlowBox::arrange(int width, bool apply) const
{
    int x = 0, y = 0, lineHeight = 0;
    for (QWidget *item : m_items) {
        const QSize size = item->sizeHint();
        // The `x > 0` test keeps an item wider than the whole line at the start of its line;
        // without it such an item would leave an empty line above itself.
        if (x > 0 && x + size.width() > width) {
            x = 0;
            y += lineHeight + m_lineSpacing;
            lineHeight = 0;
        }
        // An overlong item is cut to the line's width and never gets less than 1 pixel. The
        // advance below still uses its full hint, so the next item wraps.
        if (apply) item->setGeometry(QRect(QPoint(x, y), QSize(std::min(size.width(), std::max(1, width)), size.height())));
        x += size.width() + m_spacing;
        lineHeight = std::max(lineHeight, size.height());
    }
    // `y` is the top of the last line, so that line's height has to be added; an empty box takes
    // no height.
    return m_items.isEmpty() ? 0 : y + lineHeight;
}

int CharacterFlowBox::heightForWidth(int width) const { return arrange(width, false); }

QSize CharacterFlowBox::sizeHint() const
{
    // Measures with at least 200 pixels, so a box that is still very narrow does not ask for the
    // height of one chip per line.
    const int width = std::max(this->width(), 200);
    return {width, arrange(width, false)};
}

// The small minimum width lets a layout squeeze the box, while the minimum height is still worked
// out for at least 200 pixels.
QSize CharacterFlowBox::minimumSizeHint() const { return {10, heightForWidth(std::max(width(), 200))}; }

void CharacterFlowBox::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The only call that moves the items; the others just measure.
    arrange(width(), true);
}

// ---- profile ---------------------------------------------------------------------------------

QString CharacterProfileContent::initialOf(const QString &name)
{
    if (name.isEmpty()) return QStringLiteral("?");
    // Cuts at a grapheme boundary, so an emoji stored as a surrogate pair or a letter with
    // combining marks stays whole, where taking one QChar would split it.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, name);
    const qsizetype end = finder.toNextBoundary();
    return end > 0 ? name.left(end) : name.left(1);
}

QColor CharacterProfileContent::parseColor(const QString &text)
{
    QString hex = text;
    const qsizetype hash = hex.indexOf(QLatin1Char('#'));
    if (hash >= 0) hex.remove(hash, 1);
    bool ok = false;
    // Fails on an empty text, on a character that is no hex digit, such as a second "#", and on a
    // value beyond 64 bits; all of these end in the fallback colour.
    const qulonglong value = hex.toULongLong(&ok, 16);
    if (!ok || hex.isEmpty()) return QColor(0x5B, 0x8F, 0xF9);
    // Keeps the low 32 bits, so of nine or more digits the last eight count.
    const quint32 bits = quint32(value & 0xFFFFFFFFull);
    // The number of digits decides, not the value: "FFFFFF" is opaque white, while "00FFFFFF" has
    // alpha 0 and is fully transparent. Short forms are not expanded: "F00" is read as 000F00.
    if (hex.size() <= 6) return QColor::fromRgba(0xFF000000u | (bits & 0x00FFFFFFu));
    return QColor::fromRgba(bits);
}

CharacterProfileContent::CharacterProfileContent(Params params, QWidget *parent)
    : QWidget(parent), m_params(std::move(params))
{
    // Refers to the stored member, since the `params` argument has already been moved from.
    const BookCharacterEntity &c = m_params.character;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *identity = new QHBoxLayout;
    identity->setSpacing(11);
    const QColor colour = parseColor(c.highlightColor);
    identity->addWidget(new InitialCircle(initialOf(c.name), colour));
    auto *names = new QVBoxLayout;
    names->setSpacing(3);
    auto *name = profileText(c.name, 16, ThemeUtil::titleColor(), QFont::Medium);
    name->setObjectName(QStringLiteral("profileName"));
    names->addWidget(name);
    auto *summary = profileText(CharacterCopy::appearanceSummary(c.mentionCount, c.chapterCount, c.characterScanStatus != 0),
                                11, ThemeUtil::mutedTextColor());
    summary->setObjectName(QStringLiteral("profileAppearance"));
    names->addWidget(summary);
    // The stretch gives the spare width to the name and summary, next to the fixed-size circle.
    identity->addLayout(names, 1);
    column->addLayout(identity);

    // Adds a title and its content to the column. The title becomes the content's object name only
    // when the content has none yet, so names set beforehand, such as "profileValue", survive.
    const auto section = [column](const QString &title, QWidget *content) {
        column->addWidget(new CharacterDialogSectionTitle(title));
        content->setObjectName(content->objectName().isEmpty() ? title : content->objectName());
        column->addWidget(content);
    };
    section(QStringLiteral("一句话简介"), textValue(c.summary));
    section(QStringLiteral("角色分组"), textValue(m_params.groupName));

    const QList<core::Json> aliases = c.aliases();
    if (aliases.isEmpty()) {
        section(QStringLiteral("别名"), emptyLine(QStringLiteral("暂无别名")));
    } else {
        auto *box = new QWidget;
        auto *lines = new QVBoxLayout(box);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(7);
        for (const core::Json &alias : aliases) {
            auto *row = new QHBoxLayout;
            row->setSpacing(12);
            row->addWidget(profileText(jsonString(alias, "name"), 12, ThemeUtil::titleColor()), 1);
            if (m_params.showAliasMatch) {
                const auto match = alias.find("enableMatch");
                // Only an explicit `false` switches matching off; an alias whose flag is missing
                // or not a boolean is shown as taking part.
                const bool off = match != alias.end() && match->is_boolean() && !match->get<bool>();
                row->addWidget(profileText(off ? QStringLiteral("不参与正文识别") : QStringLiteral("参与正文识别"), 10,
                                           ThemeUtil::mutedTextColor(), QFont::Normal, false));
            }
            lines->addLayout(row);
        }
        section(QStringLiteral("别名"), box);
    }

    const QStringList tags = c.tags();
    if (tags.isEmpty()) {
        section(QStringLiteral("自定义标签"), emptyLine(QStringLiteral("暂无标签")));
    } else {
        auto *flow = new CharacterFlowBox(6, 6);
        for (const QString &tag : tags) flow->addItem(chip(tag));
        section(QStringLiteral("自定义标签"), flow);
    }

    const QList<core::Json> attributes = c.attributes();
    if (attributes.isEmpty()) {
        section(QStringLiteral("自定义属性"), emptyLine(QStringLiteral("暂无自定义属性")));
    } else {
        auto *box = new QWidget;
        auto *rows = new QVBoxLayout(box);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(8);
        for (const core::Json &attribute : attributes) {
            auto *row = new QHBoxLayout;
            row->setSpacing(0);
            QString label = jsonString(attribute, "name");
            // A nameless attribute keeps its row under a general label, so its value is still
            // visible.
            if (label.isEmpty()) label = QStringLiteral("属性");
            auto *key = profileText(label, 11, ThemeUtil::mutedTextColor());
            // The fixed width lines the values up in one column; a longer label wraps, and the top
            // alignment keeps it level with the first line of its value.
            key->setFixedWidth(82);
            row->addWidget(key, 0, Qt::AlignTop);
            // A value that is missing, blank or not a string appears as the "未填写" placeholder.
            row->addWidget(textValue(jsonString(attribute, "value")), 1);
            rows->addLayout(row);
        }
        section(QStringLiteral("自定义属性"), box);
    }

    if (m_params.showOutline) {
        // The row can be clicked only when there is both a callback and a bound chapter id;
        // otherwise the title is shown as plain text.
        if (m_params.onOpenOutline && !c.outlineChapterId.isEmpty()) {
            const auto open = m_params.onOpenOutline;
            const QString title = m_params.outlineTitle.trimmed().isEmpty() ? QStringLiteral("未填写") : m_params.outlineTitle.trimmed();
            // The builder returns a new row for the hover state it is given, so it captures the
            // title by value and does not depend on this constructor's locals.
            auto *row = new MouseHover({.cursor = Qt::PointingHandCursor,
                                        .builder = [title](MouseHover *, bool hovering) -> QWidget * {
                                            auto *w = new QWidget;
                                            w->setObjectName(QStringLiteral("outlineOpenRow"));
                                            w->setAttribute(Qt::WA_StyledBackground);
                                            // The id selector limits the background to the row
                                            // itself; a bare declaration would pass on to the
                                            // labels inside it.
                                            w->setStyleSheet(QStringLiteral("#outlineOpenRow{background:%1;border-radius:5px}")
                                                                 .arg(hovering ? cssOf(ThemeUtil::pageBgColor())
                                                                               : QStringLiteral("transparent")));
                                            auto *line = new QHBoxLayout(w);
                                            line->setContentsMargins(6, 0, 6, 0);
                                            line->setSpacing(4);
                                            // Not wrapped, because the row's height is fixed at 34
                                            // below and a second line would not fit.
                                            line->addWidget(profileText(title, 12, QColor(0x00, 0x99, 0xFF), QFont::Normal, false));
                                            line->addWidget(new SvgAssetWidget({.assetPath = QStringLiteral("assets/svgs/arrow_right.svg"),
                                                                                .width = 11,
                                                                                .color = QColor(0x00, 0x99, 0xFF)}));
                                            line->addStretch(1);
                                            return w;
                                        },
                                        .onTap = [open](MouseHover *, QPoint) { open(); }});
            row->setFixedHeight(34);
            row->setObjectName(QStringLiteral("打开角色设定大纲"));
            row->setAccessibleName(QStringLiteral("打开角色设定大纲"));
            section(QStringLiteral("角色设定大纲"), row);
        } else {
            section(QStringLiteral("角色设定大纲"), textValue(m_params.outlineTitle));
        }
    }
    if (m_params.showHighlightColor) {
        auto *holder = new QWidget;
        auto *line = new QHBoxLayout(holder);
        line->setContentsMargins(0, 0, 0, 0);
        line->addWidget(new ColourDot(parseColor(c.highlightColor.trimmed())));
        // Takes up the rest of the line, so the fixed-size dot stays at the left edge.
        line->addStretch(1);
        holder->setObjectName(QStringLiteral("profileColour"));
        section(QStringLiteral("正文高亮颜色"), holder);
    }
}
