#include "pages/book/sensitive/sensitive_word_list_panel.h"

#include "pages/book/sensitive/sensitive_word_chips_widget.h"
#include "utils/business_text_input_formatter.h"
#include "utils/theme_util.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

QPushButton *panelTextButton(const QString &text, const QString &name, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(ThemeUtil::uiFont(13));
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; color: %1; background: transparent; padding: 0 4px; }")
                              .arg(QColor(0xFF0099FF).name(QColor::HexArgb)));
    return button;
}

} // namespace

SensitiveWordListPanel::SensitiveWordListPanel(const QString &objectName, const QString &hint, Actions actions,
                                               QWidget *parent)
    : QWidget(parent), m_actions(std::move(actions))
{
    setObjectName(objectName);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(10);

    auto *header = new QHBoxLayout;
    m_title = new QLabel(this);
    m_title->setFont(ThemeUtil::uiFont(15, QFont::Medium));
    QPalette titlePalette = m_title->palette();
    titlePalette.setColor(QPalette::WindowText, ThemeUtil::titleColor());
    m_title->setPalette(titlePalette);
    header->addWidget(m_title);
    header->addStretch(1);
    auto *clear = panelTextButton(QStringLiteral("清空"), objectName + QStringLiteral("Clear"), this);
    auto *import = panelTextButton(QStringLiteral("批量导入"), objectName + QStringLiteral("Import"), this);
    QObject::connect(clear, &QPushButton::clicked, this, [this] { pressClear(); });
    QObject::connect(import, &QPushButton::clicked, this, [this] { pressImport(); });
    header->addWidget(clear);
    header->addWidget(import);
    column->addLayout(header);

    m_field = new QLineEdit(this);
    m_field->setObjectName(objectName + QStringLiteral("Field"));
    m_field->setPlaceholderText(hint);
    m_field->setFont(ThemeUtil::uiFont(14));
    m_field->setFixedHeight(36);
    m_field->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid %1; border-radius: 5px; padding: 0 10px; color: %2; background: transparent; }")
                               .arg(ThemeUtil::containerSeparatorColor().name(QColor::HexArgb),
                                    ThemeUtil::titleColor().name(QColor::HexArgb)));
    BusinessTextInputFormatter::forController(m_field, 128, QStringLiteral("tb_user_editor_sensitive_word.word"));
    QObject::connect(m_field, &QLineEdit::returnPressed, this, [this] {
        if (m_actions.submit) m_actions.submit(m_field->text());
    });
    column->addWidget(m_field);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto *holder = new QWidget;
    holder->setAutoFillBackground(false);
    auto *holderColumn = new QVBoxLayout(holder);
    holderColumn->setContentsMargins(0, 0, 0, 0);
    m_chips = new SensitiveWordChipsWidget([this](int chip) {
        if (m_actions.remove) m_actions.remove(chip);
    }, holder);
    m_chips->setObjectName(objectName + QStringLiteral("Chips"));
    holderColumn->addWidget(m_chips);
    holderColumn->addStretch(1);
    m_scroll->setWidget(holder);
    // setWidget turns the background on: the panel shows through instead.
    holder->setAutoFillBackground(false);
    column->addWidget(m_scroll, 1);

    m_empty = new QLabel(QStringLiteral("暂无敏感词"), this);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setFont(ThemeUtil::uiFont(13));
    QPalette emptyPalette = m_empty->palette();
    emptyPalette.setColor(QPalette::WindowText, ThemeUtil::mutedTextColor());
    m_empty->setPalette(emptyPalette);
    column->addWidget(m_empty, 1);
}

void SensitiveWordListPanel::setTitle(const QString &title)
{
    m_title->setText(title);
}

void SensitiveWordListPanel::setWords(const QStringList &words)
{
    m_chips->setWords(words);
    m_scroll->setVisible(!words.isEmpty());
    m_empty->setVisible(words.isEmpty());
}

void SensitiveWordListPanel::pressClear()
{
    if (m_actions.clear) m_actions.clear();
}

void SensitiveWordListPanel::pressImport()
{
    if (m_actions.import) m_actions.import();
}
