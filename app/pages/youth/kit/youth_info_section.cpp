/*
 * Lays label / value rows in one column and paints a rounded box behind them. No list of rows is
 * kept: each label carries its role in a dynamic property, and the theme handler, labels() and
 * valueOf() find the labels again by searching the children for it. A label added without these
 * properties is therefore recoloured as a title and is not reported as a row. YouthPanelBox shares
 * only the box painter.
 */
#include "pages/youth/kit/youth_info_section.h"

#include "pages/youth/kit/youth_controls.h"
#include "pages/youth/kit/youth_layout.h"
#include "pages/youth/kit/youth_tags.h"
#include "utils/theme_util.h"
#include "widget/plain_text_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The outline is 1 wide and centred on its path, so the path runs half a pixel inside the edges;
// on the edges themselves half of the stroke would be cut off.
void paintYouthBox(QWidget *widget)
{
    QPainter p(widget);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(widget->rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.fillPath(path, ThemeUtil::pageBgColor());
    p.setPen(QPen(ThemeUtil::containerSeparatorColor(), 1));
    p.drawPath(path);
}

} // namespace

YouthInfoSection::YouthInfoSection(const QString &title, QWidget *parent, bool boxed)
    : QWidget(parent), m_boxed(boxed)
{
    m_column = new QVBoxLayout(this);
    const int inset = boxed ? 16 : 0;
    m_column->setContentsMargins(inset, inset, inset, inset);
    m_column->setSpacing(0);
    if (!title.isEmpty()) {
        m_column->addWidget(new YouthSectionTitle(title, nullptr, this));
        m_column->addSpacing(9);
    }
    // The colours sit in each label's own palette and do not follow the theme by themselves. The
    // search is recursive, so it also reaches labels inside a trailing control; update() then
    // repaints the box.
    connect(ThemeUtil::notifier(), &ThemeNotifier::themeChanged, this, [this] {
        for (QLabel *label : findChildren<QLabel *>()) {
            QPalette palette = label->palette();
            palette.setColor(QPalette::WindowText, label->property("youthMuted").toBool() ? ThemeUtil::mutedTextColor()
                                                                                         : ThemeUtil::titleColor());
            label->setPalette(palette);
        }
        update();
    });
}

void YouthInfoSection::addRow(const QString &label, const QString &value, QWidget *trailing)
{
    // The divider goes in ahead of each row but the first, so none is left under the last row.
    if (m_rows > 0) m_column->addWidget(new YouthDivider(this));
    auto *row = new QWidget(this);
    auto *line = youthRow(row, {0, 10, 0, 10});
    QLabel *name = PlainTextLabel::create(label, youth_paint::font(12.5), ThemeUtil::mutedTextColor(), row);
    name->setProperty("youthMuted", true);
    name->setProperty("youthRowLabel", true);
    name->setFixedWidth(88);
    name->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    line->addWidget(name, 0, Qt::AlignTop);
    QLabel *shown = PlainTextLabel::create(value.isEmpty() ? QStringLiteral("—") : value, youth_paint::font(13),
                                           ThemeUtil::titleColor(), row);
    shown->setProperty("youthRowValue", label);
    shown->setWordWrap(true);
    shown->setAlignment(Qt::AlignRight | Qt::AlignTop);
    shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // With the Ignored policy a long value does not widen the section; it wraps in the width that
    // the fixed label and the trailing control leave.
    shown->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    line->addWidget(shown, 1);
    if (trailing) {
        // The control's own inner spacing takes the place of the row's above and below
        // it, so that its label stands on the row's first line and the row is no taller.
        const int taller = std::clamp(trailing->sizeHint().height() - QFontMetrics(shown->font()).height(), 0, 20);
        // A control 25 high beside text 17 high gives 8: the row's margins drop from 10 to 6 and
        // both labels get 4 above and below. An odd pixel goes below. The clamp to 20 keeps either
        // half at 10 or less, so no margin turns negative.
        const int above = taller / 2;
        const int below = taller - above;
        line->setContentsMargins(0, 10 - above, 0, 10 - below);
        name->setContentsMargins(0, above, 0, below);
        shown->setContentsMargins(0, above, 0, below);
        line->addSpacing(10);
        trailing->setParent(row);
        line->addWidget(trailing, 0, Qt::AlignTop);
    }
    m_column->addWidget(row);
    ++m_rows;
}

QStringList YouthInfoSection::labels() const
{
    QStringList out;
    for (QLabel *label : findChildren<QLabel *>())
        if (label->property("youthRowLabel").toBool()) out.append(label->text());
    return out;
}

// The value label holds its row's label text as a property. With two rows of the same label the
// first one found answers, and an empty value comes back as the dash it is shown as.
QString YouthInfoSection::valueOf(const QString &label) const
{
    for (QLabel *value : findChildren<QLabel *>())
        if (value->property("youthRowValue").toString() == label) return value->text();
    return {};
}

void YouthInfoSection::paintEvent(QPaintEvent *)
{
    if (m_boxed) paintYouthBox(this);
}

void YouthPanelBox::paintEvent(QPaintEvent *)
{
    paintYouthBox(this);
}
