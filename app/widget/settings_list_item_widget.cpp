/*
 * Lays out a settings row once, in the constructor, from left to right: title, middle, trailing
 * controls, button. A given content wins over the subtitle, and with neither a stretch keeps the
 * right side in place. The subtitle is kept in full beside its label, and a resize cuts it afresh
 * to the label's width. themedLabel() gives both labels a colour that follows theme changes.
 */
#include "widget/settings_list_item_widget.h"

#include "utils/theme_util.h"
#include "widget/dialog/standard_dialog_frame.h"
#include "widget/plain_text_label.h"

#include <QHBoxLayout>
#include <QLabel>

SettingsListItemWidget::SettingsListItemWidget(Params params, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("settingsListItem"));
    setFixedHeight(params.height);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    m_title = themedLabel(params.title, 14, &ThemeUtil::titleColor, QFont::Medium);
    m_title->setFixedWidth(params.titleWidth);
    row->addWidget(m_title);
    row->addSpacing(kGap);

    if (params.content) {
        m_content = params.content;
        // A content that wants the room takes all of the middle; others keep their size
        // at its left.
        if (m_content->sizePolicy().horizontalPolicy() & QSizePolicy::ExpandFlag) {
            row->addWidget(m_content, 1, Qt::AlignVCenter);
        } else {
            row->addWidget(m_content, 0, Qt::AlignLeft | Qt::AlignVCenter);
            row->addStretch(1);
        }
    } else if (!params.subtitle.isEmpty()) {
        m_subtitle = params.subtitle;
        m_subtitleLabel = themedLabel(m_subtitle, 12, &ThemeUtil::subtitleColor);
        m_subtitleLabel->setObjectName(QStringLiteral("settingsListItemSubtitle"));
        m_subtitleLabel->setMinimumWidth(0);
        // Ignored lets the row shrink below the text's width and keeps the label's width
        // independent of its text; otherwise setting the cut text would change the layout that
        // decided the cut.
        m_subtitleLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        row->addWidget(m_subtitleLabel, 1);
    } else {
        row->addStretch(1);
    }

    for (QWidget *control : params.trailing) {
        row->addSpacing(10);
        row->addWidget(control, 0, Qt::AlignVCenter);
    }

    // Either value brings the button: a label alone makes one that does nothing, an action alone
    // makes one with an empty label.
    if (params.buttonText || params.onTap) {
        // Without an action the button only shows its label.
        std::function<void()> onTap = params.onTap ? params.onTap : [] {};
        auto *button = new StandardDialogButton(params.buttonText.value_or(QString()), &ThemeUtil::titleColor,
                                                std::move(onTap));
        button->setObjectName(QStringLiteral("settingsListItemButton"));
        button->setMinimumSize(kButtonWidth, kButtonHeight);
        m_button = button;
        row->addSpacing(10);
        row->addWidget(button, 0, Qt::AlignVCenter);
    }
}

QString SettingsListItemWidget::title() const
{
    return m_title->text();
}

QLabel *SettingsListItemWidget::themedLabel(const QString &text, int pixelSize, QColor (*color)(), QFont::Weight weight,
                                            QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    PlainTextLabel::makePlain(label);
    label->setFont(ThemeUtil::uiFont(pixelSize, weight));
    auto apply = [label, color] {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, color());
        label->setPalette(palette);
    };
    apply();
    // The label is the connection's context, so the captured pointer is not used after the label
    // is deleted.
    QObject::connect(ThemeUtil::notifier(), &ThemeNotifier::themeChanged, label, apply);
    return label;
}

void SettingsListItemWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The layout has already placed the children when this handler runs, so the label's width is
    // the new one.
    elideSubtitle();
}

void SettingsListItemWidget::elideSubtitle()
{
    if (!m_subtitleLabel) return;
    const int width = m_subtitleLabel->width();
    // The cut starts from m_subtitle, not from the shown text, so a wider row brings words back.
    // Before the label has a width the full text stands.
    const QString shown = width > 0 ? m_subtitleLabel->fontMetrics().elidedText(m_subtitle, Qt::ElideRight, width)
                                    : m_subtitle;
    m_subtitleLabel->setText(shown);
    m_subtitleLabel->setToolTip(shown == m_subtitle ? QString() : PlainTextLabel::toolTip(m_subtitle));
}
