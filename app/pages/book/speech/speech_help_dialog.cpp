/*
 * Builds the help card and opens or dismisses it through the dialog layer under the tag kTag.
 * show() hands the layer a builder that creates a HelpCard and fits it to the host's size; the
 * close button, the confirm button and Enter all end in SpeechHelpDialog::close(), so the card
 * never deletes itself. No pointer to an open card is kept: the tag alone links show(), close()
 * and the check against a second card. Text colours are read once, when the card is built, while
 * the card's background is read at each paint.
 */
#include "pages/book/speech/speech_help_dialog.h"

#include "core/async.h"
#include "utils/theme_util.h"
#include "widget/desktop_dialog_action_button.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/svg_asset_widget.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The hover look needs WA_Hover: it makes Qt repaint the button when the pointer enters or leaves,
// and paintEvent then decides by underMouse().
class CloseButton final : public QAbstractButton {
public:
    explicit CloseButton(QWidget *parent) : QAbstractButton(parent)
    {
        setFixedSize(35, 40);
        setAccessibleName(QStringLiteral("关闭朗读说明"));
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        connect(this, &QAbstractButton::clicked, this, [] { SpeechHelpDialog::close(); });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse()) {
            QPainterPath path;
            // The inset makes the hover background 31 × 32 px inside the 35 × 40 px click area.
            path.addRoundedRect(QRectF(rect()).adjusted(2, 4, -2, -4), 4, 4);
            p.fillPath(path, ThemeUtil::pageBgColor());
        }
        SvgAssetWidget::paint(p, QRectF((width() - 12) / 2.0, (height() - 12) / 2.0, 12, 12),
                              QStringLiteral("assets/svgs/close.svg"), 12, ThemeUtil::titleColor());
    }
};

// The appearance setting ("isDarkMode"); a setting that cannot be read counts as light.
bool darkMode()
{
    // This runs in the card's constructor, so an exception let through here would keep the card
    // from being built at all.
    try {
        return ThemeUtil::isDarkMode();
    } catch (...) {
        return false;
    }
}

// One column holds the title row, a separator, the scrolling text and the button row. The scroll
// area alone has a stretch factor, so on a low window the text scrolls while title and buttons
// keep their height.
class HelpCard final : public QWidget {
public:
    explicit HelpCard(QWidget *parent = nullptr) : QWidget(parent)
    {
        setObjectName(QStringLiteral("SpeechHelpDialog"));
        const bool dark = darkMode();
        const QColor heading = dark ? QColor(0xE8, 0xE8, 0xE8) : QColor(0x22, 0x22, 0x22);
        const QColor body = dark ? QColor(0xA0, 0xA0, 0xA0) : QColor(0x66, 0x66, 0x66);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 16);
        column->setSpacing(0);
        auto *titleRow = new QHBoxLayout;
        titleRow->setContentsMargins(20, 6, 8, 6);
        auto *title = new QLabel(QStringLiteral("朗读说明"), this);
        title->setFont(ThemeUtil::uiFont(16, QFont::Medium));
        QPalette titlePalette = title->palette();
        titlePalette.setColor(QPalette::WindowText, ThemeUtil::titleColor());
        title->setPalette(titlePalette);
        titleRow->addWidget(title);
        titleRow->addStretch(1);
        titleRow->addWidget(new CloseButton(this));
        column->addLayout(titleRow);
        auto *line = new QWidget(this);
        line->setFixedHeight(1);
        line->setAutoFillBackground(true);
        QPalette linePalette = line->palette();
        linePalette.setColor(QPalette::Window, ThemeUtil::containerSeparatorColor());
        line->setPalette(linePalette);
        column->addWidget(line);

        auto *scroll = new QScrollArea(this);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Created without a parent; setWidget() below passes its ownership to the scroll area.
        auto *content = new QWidget;
        content->setObjectName(QStringLiteral("SpeechHelpBody"));
        // The body is matched by its object name, so the transparent background does not spread to
        // the labels inside it.
        scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"
                                             "QWidget#SpeechHelpBody { background: transparent; }"));
        scroll->viewport()->setAutoFillBackground(false);
        auto *sections = new QVBoxLayout(content);
        sections->setContentsMargins(20, 16, 20, 8);
        sections->setSpacing(6);
        const QList<QPair<QString, QString>> parts = {
            {QStringLiteral("选择音色"),
             QStringLiteral("系统音色可直接使用；Sorvantine音色下载后在本机朗读。可以先试听，再选择喜欢的声音。")},
            {QStringLiteral("朗读正文"), QStringLiteral("支持从头或光标位置朗读，可随时调整语速。收起面板后，朗读和下载都会继续。")},
        };
        for (const auto &[head, text] : parts) {
            auto *h = new QLabel(head, content);
            h->setFont(ThemeUtil::uiFont(14, QFont::Medium));
            QPalette hp = h->palette();
            hp.setColor(QPalette::WindowText, heading);
            h->setPalette(hp);
            sections->addWidget(h);
            // The div is there for the line height, which a plain text label cannot set. The label
            // therefore reads its text as markup, and the text has to be escaped first or a "<" or
            // "&" in it would be taken as HTML.
            auto *t = new QLabel(QStringLiteral("<div style=\"line-height:160%\">") + text.toHtmlEscaped() +
                                     QStringLiteral("</div>"),
                                 content);
            t->setTextFormat(Qt::RichText);
            t->setWordWrap(true);
            t->setFont(ThemeUtil::uiFont(13));
            QPalette tp = t->palette();
            tp.setColor(QPalette::WindowText, body);
            t->setPalette(tp);
            sections->addWidget(t);
            sections->addSpacing(10);
        }
        sections->addStretch(1);
        scroll->setWidget(content);
        column->addWidget(scroll, 1);
        auto *actions = new QHBoxLayout;
        actions->setContentsMargins(20, 8, 20, 0);
        actions->addStretch(1);
        DesktopDialogActionButton::Params ok;
        ok.label = QStringLiteral("知道了");
        ok.onPressed = [] { SpeechHelpDialog::close(); };
        ok.minWidth = 76;
        ok.height = 30;
        actions->addWidget(new DesktopDialogActionButton(ok, this));
        column->addLayout(actions);
    }

    void fitTo(QSize window)
    {
        // Leaves 24 px free on each side where the window is small: 800 × 700 gives a width of 440
        // and at most 560 in height, 400 × 400 gives 352 for both. The height follows the size
        // hint but is at least 300, unless the maximum is lower still. A window under 48 px yields
        // 0 and not a negative size.
        const int width = std::min(440, std::max(0, window.width() - 48));
        const int maxHeight = std::min(560, std::max(0, window.height() - 48));
        setFixedWidth(width);
        setMaximumHeight(maxHeight);
        resize(width, std::min(maxHeight, std::max(300, sizeHint().height())));
    }

protected:
    // Enter is "知道了"; Escape goes through the dialog layer.
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            SpeechHelpDialog::close();
            return;
        }
        // The base class ignores the event, which lets Qt pass other keys on to the parent widget.
        QWidget::keyPressEvent(event);
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 8, 8);
        p.fillPath(path, ThemeUtil::containerColor());
    }
};

} // namespace

void SpeechHelpDialog::show()
{
    const QString tag = QString::fromLatin1(kTag);
    // A second call while the card is up changes nothing.
    if (DialogLayer::isShowing(tag)) return;
    DialogOptions options;
    options.tag = tag;
    options.maskColor = ThemeUtil::nestedDialogMaskColor();
    options.clickMaskDismiss = true;
    options.backDismiss = true;
    options.builder = [](const DialogHandle &) -> QWidget * {
        auto *card = new HelpCard;
        // Without a focus policy the card could not take the keyboard focus, and Enter would not
        // reach its keyPressEvent.
        card->setFocusPolicy(Qt::StrongFocus);
        // Stands in for the window size when the layer has no host; the card then gets its full
        // 440 px width.
        QSize window(800, 700);
        if (auto *host = DialogLayer::host()) window = host->size();
        card->fitTo(window);
        return card;
    };
    DialogLayer::show(options);
}

void SpeechHelpDialog::close()
{
    // Returns without waiting for the dismissal, so the card may still exist when the caller goes
    // on.
    core::spawnDetached(DialogLayer::dismiss(QString::fromLatin1(kTag)), QStringLiteral("SpeechHelpDialog.close"));
}
