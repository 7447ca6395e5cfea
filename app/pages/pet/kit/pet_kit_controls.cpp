/*
 * Assembles the controls from a look widget and a PetPressable around it, which wrap() installs
 * for the single-press controls and PetPanelTabs creates once per tab. Painted looks read the
 * scene palette at each repaint, while icons and headings take their ink once, at construction.
 * PetGameButton also recolours its label when the palette or style changes. PetPanelTabs reports a
 * tap but keeps its own selection, so showing another one takes a new strip.
 */
#include "pages/pet/kit/pet_kit_controls.h"

#include "pages/pet/kit/pet_scene_kit.h"
#include "utils/theme_util.h"
#include "widget/accessible_info.h"
#include "widget/svg_asset_widget.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// Changes a copy of the widget's palette and sets it back, so the other colour roles stay as they
// were.
void petKitSetTextColour(QWidget *w, const QColor &colour)
{
    QPalette palette = w->palette();
    palette.setColor(QPalette::WindowText, colour); // every state: a disabled control keeps its colours
    palette.setColor(QPalette::Text, colour);
    w->setPalette(palette);
}

// An SVG icon, `side` × `side` in ink, centred in a holder of its own.
QWidget *petKitCentredGlyph(const QString &icon, int side)
{
    auto *glyph = new SvgAssetWidget({icon, double(side), PetScenePalette::current().ink()});
    glyph->setFixedSize(side, side);
    // The holder can be stretched or given a larger size while the glyph keeps its `side` and
    // stays in the middle.
    auto *holder = new QWidget;
    auto *center = new QHBoxLayout(holder);
    center->setContentsMargins(0, 0, 0, 0);
    center->addWidget(glyph, 0, Qt::AlignCenter);
    return holder;
}

// The box under a game button's label.
class PetButtonBox : public QWidget {
public:
    PetButtonBox(bool highlighted, QWidget *parent = nullptr) : QWidget(parent), m_highlighted(highlighted) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        petPaintChoiceBox(this, m_highlighted, PetScenePalette::current().paper(), 1.2, 10);
    }

private:
    bool m_highlighted;
};

// One tab: its label over an underline.
class PetTabStrip : public QWidget {
public:
    PetTabStrip(const QString &label, bool selected, QWidget *parent = nullptr)
        : QWidget(parent), m_label(label), m_selected(selected)
    {
        setMinimumHeight(PetPanelTabs::kMinHeight);
        // Strips grow sideways to share the row but keep their height.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override
    {
        // Measured in the font paintEvent uses, as the selected tab's heavier weight is wider. A
        // label 40 px wide asks for 56 × 38.
        QFont font = ThemeUtil::uiFont(14, m_selected ? QFont::DemiBold : QFont::Normal);
        return {QFontMetrics(font).horizontalAdvance(m_label) + 16, PetPanelTabs::kMinHeight};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const PetScenePalette palette = PetScenePalette::current();
        QPainter p(this);
        p.setFont(ThemeUtil::uiFont(14, m_selected ? QFont::DemiBold : QFont::Normal));
        p.setPen(m_selected ? palette.ink() : palette.mutedInk());
        // Both states leave 2 px free at the bottom, so the label sits at the same height over a
        // 1-px and a 2-px underline.
        p.drawText(QRect(0, 0, width(), height() - 2), Qt::AlignCenter, m_label);
        QColor underline = m_selected ? palette.ink() : palette.line();
        if (!m_selected) underline.setAlphaF(0.35);
        const int thickness = m_selected ? 2 : 1;
        p.fillRect(QRect(0, height() - thickness, width(), thickness), underline);
    }

private:
    QString m_label;
    bool m_selected;
};

} // namespace

// Meant to be called once, from the constructor of the derived control: it installs this widget's
// layout, and Qt refuses a second one.
void PetPressableControl::wrap(QWidget *look, const QString &label, std::function<void()> onTap)
{
    m_pressable = new PetPressable(look);
    m_pressable->setOnTap(std::move(onTap));
    m_pressable->setLabel(label);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pressable);
}

PetGameButton::PetGameButton(const QString &label, std::function<void()> onTap, bool highlighted, QWidget *parent)
    : PetPressableControl(parent), m_highlighted(highlighted)
{
    m_box = new PetButtonBox(highlighted);
    auto *boxLayout = new QVBoxLayout(m_box);
    boxLayout->setContentsMargins(14, 8, 14, 8);
    m_label = new QLabel(label);
    // Plain text keeps a label that contains markup characters from being read as rich text.
    m_label->setTextFormat(Qt::PlainText);
    m_label->setAlignment(Qt::AlignCenter);
    // A long label wraps and makes the button taller; kMinHeight is only the lower limit.
    m_label->setWordWrap(true);
    m_label->setFont(ThemeUtil::uiFont(13, QFont::DemiBold));
    boxLayout->addWidget(m_label);
    m_box->setMinimumHeight(kMinHeight);

    // The label text is what assistive technology hears.
    wrap(m_box, label, std::move(onTap));
    // Needs m_label, so it comes after the label is created.
    applyColours();
}

void PetGameButton::applyColours()
{
    const PetScenePalette palette = PetScenePalette::current();
    petKitSetTextColour(m_label, m_highlighted ? palette.onAccent() : palette.ink());
}

void PetGameButton::changeEvent(QEvent *event)
{
    // The label has explicit colours and would not follow a theme change by itself. applyColours()
    // sets the palette of the child label, and Qt does not pass that change up to this widget, so
    // there is no loop.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) applyColours();
    QWidget::changeEvent(event);
}

PetRoundAction::PetRoundAction(const QString &icon, const QString &label, std::function<void()> onTap, QWidget *parent)
    : PetPressableControl(parent)
{
    QWidget *holder = petKitCentredGlyph(icon, 21);
    // A 48 × 48 card: the padding centres the icon inside it.
    auto *paper = new PetPaper(holder, QMargins(13, 13, 13, 13), 19, false);
    paper->setFixedSize(48, 48 + PetPaper::kRaisedStrip);
    wrap(paper, label, std::move(onTap));
}

QString PetIllustratedIcon::assetPath(const QString &name)
{
    return QStringLiteral("assets/pet/courtyard/icons/") + name + QStringLiteral(".svg");
}

PetIllustratedIcon::PetIllustratedIcon(const QString &name, int size, QWidget *parent) : QWidget(parent)
{
    auto *image = new SvgAssetWidget({assetPath(name), double(size), QColor()});
    image->setFixedSize(size, size);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(image);
    setFixedSize(size, size);
    // Both the outer widget and the image inside it lose their role, as each is a widget of its
    // own to assistive technology.
    AccessibleInfo::setRole(this, QAccessible::NoRole);
    AccessibleInfo::setRole(image, QAccessible::NoRole);
}

PetGameSection::PetGameSection(const QString &title, QWidget *child, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    // The bottom margin separates this section from whatever is stacked under it.
    layout->setContentsMargins(0, 0, 0, 18);
    layout->setSpacing(8);
    auto *heading = new QLabel(title);
    heading->setTextFormat(Qt::PlainText);
    heading->setFont(ThemeUtil::uiFont(16, QFont::DemiBold));
    petKitSetTextColour(heading, PetScenePalette::current().ink());
    layout->addWidget(heading, 0, Qt::AlignLeft);
    // Without a child the section is just its heading.
    if (child) layout->addWidget(child);
}

PetPanelIcon::PetPanelIcon(const QString &icon, const QString &label, std::function<void()> onTap, QWidget *parent)
    : PetPressableControl(parent)
{
    QWidget *holder = petKitCentredGlyph(icon, 16);
    // The holder and the control share the fixed side. PetPanelFrame reserves an empty slot of the
    // same width where it shows no icon.
    holder->setFixedSize(kSide, kSide);
    wrap(holder, label, std::move(onTap));
    setFixedSize(kSide, kSide);
}

PetPanelTabs::PetPanelTabs(Tabs tabs, QVariant selected, std::function<void(const QVariant &)> onSelect, QWidget *parent)
    : QWidget(parent), m_tabs(std::move(tabs)), m_selected(std::move(selected))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (qsizetype i = 0; i < m_tabs.size(); ++i) {
        const bool on = isSelected(int(i));
        auto *control = new PetPressable(new PetTabStrip(m_tabs[i].second, on));
        control->setSelected(on);
        control->setLabel(m_tabs[i].second);
        // The value is copied into the tap handler, which therefore does not depend on m_tabs.
        const QVariant value = m_tabs[i].first;
        control->setOnTap([onSelect, value] {
            if (onSelect) onSelect(value);
        });
        // Equal stretch factors share the row's width among the tabs whatever the length of their
        // labels.
        row->addWidget(control, 1);
        m_controls.append(control);
    }
}

bool PetPanelTabs::isSelected(int index) const
{
    // An invalid `selected` marks no tab, even one whose own value is invalid, since two invalid
    // QVariants would compare equal. Tabs with the same value are selected together.
    return index >= 0 && index < m_tabs.size() && m_selected.isValid() && m_tabs[index].first == m_selected;
}
