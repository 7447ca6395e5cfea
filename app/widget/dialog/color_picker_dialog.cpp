/*
 * Shows a dialog in which a colour is chosen with a picker or typed as hexadecimal digits, beside
 * a live preview. Both inputs meet in changeColor, which stores the current colour and passes it
 * to the preview; each input also updates the other, and a flag stops the field's own update from
 * coming back as typing. The caller gets a colour only from the confirm button, through onConfirm,
 * while the close icon and the cancel button finish without one. show hands a copy of the
 * parameters to the dialog layer, which builds the view from it.
 */
#include "widget/dialog/color_picker_dialog.h"

#include "core/async.h"
#include "utils/color_util.h"
#include "utils/theme_util.h"
#include "widget/color_picker_control.h"
#include "widget/desktop_editable_text_context_menu.h"
#include "widget/dialog/standard_dialog_frame.h"
#include "widget/input_filter_validator.h"
#include "widget/text_block.h"
#include "widget/ui_style.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// The colour's sample text on the optional background, in a box of radius 5.
class DefaultPreview final : public QWidget {
public:
    // The background function may be empty; the text then stands on whatever lies behind this
    // translucent widget.
    DefaultPreview(std::function<void(QPainter &, const QRectF &)> background, QColor colour)
        : m_background(std::move(background)), m_colour(colour)
    {
        setAttribute(Qt::WA_TranslucentBackground);
    }
    void setColour(const QColor &c)
    {
        m_colour = c;
        update();
    }
    QColor colour() const { return m_colour; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()), 5, 5);
        // The clip comes before the background, so that whatever the caller paints is cut to the
        // rounded corners.
        p.setClipPath(box);
        if (m_background) m_background(p, QRectF(rect()));
        const QRectF inner = QRectF(rect()).adjusted(5, 5, -5, -5);
        // Whole lines only: the sample goes on with "…" rather than a half-cut line.
        const QFont font = ThemeUtil::uiFont(14);
        // The number of whole lines that fit, and at least one: an inner height of 80 with a line
        // spacing of 18 gives 4.
        const int lines = std::max(1, int(inner.height() / TextBlock(QStringLiteral("正"), 100, {.font = font}).lineSpacing()));
        const TextBlock text(ColorPickerDialog::sampleText(), inner.width(), {.font = font, .maxLines = lines});
        text.paint(p, inner, m_colour);
    }

private:
    std::function<void(QPainter &, const QRectF &)> m_background;
    QColor m_colour;
};

// Holds the preview: the caller's, rebuilt for every colour, or the default one.
class PreviewHolder final : public QWidget {
public:
    explicit PreviewHolder(const ColorPickerDialog &params) : m_params(params)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        setColour(params.initialColor);
    }
    void setColour(const QColor &c)
    {
        // The caller's builder may return null for a colour, which also selects the default
        // preview.
        QWidget *next = m_params.previewBuilder ? m_params.previewBuilder(c) : nullptr;
        if (!next) {
            // The default preview only changes its colour and is kept. At the first call m_current
            // is null, the cast fails and a new one is made.
            if (auto *d = dynamic_cast<DefaultPreview *>(m_current)) {
                d->setColour(c);
                return;
            }
            next = new DefaultPreview(m_params.previewBackground, c);
        }
        if (m_current) {
            layout()->removeWidget(m_current);
            // Deletion is deferred, so the old preview is hidden now; otherwise it would stay
            // visible until the event loop removes it.
            m_current->hide();
            m_current->deleteLater();
        }
        m_current = next;
        m_current->setObjectName(QStringLiteral("colorPreview"));
        // Adding it to the layout also makes it a child of this holder, which owns it from then
        // on.
        layout()->addWidget(m_current);
    }

private:
    ColorPickerDialog m_params;
    QWidget *m_current = nullptr;
};

// The hexadecimal field: 38 high, a 0.5 line in the container shadow colour, radius 5,
// outlined in blue while focused.
class HexEdit final : public QLineEdit {
public:
    HexEdit()
    {
        setFrame(false);
        // Drawn by this class; a sheet of its own keeps the base colour from filling it.
        setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
        setFixedHeight(38);
        setFont(ThemeUtil::uiFont(14));
        setPlaceholderText(QStringLiteral("自定义颜色"));
        setTextMargins(6, 0, 4, 0);
        setAttribute(Qt::WA_MacShowFocusRect, false);
        applyColours();
        // The palette holds fixed colours, so it is filled again when the theme changes; the
        // outline asks for its colour at each paint instead.
        connect(ThemeUtil::notifier(), &ThemeNotifier::themeChanged, this, [this] { applyColours(); });
    }
    void applyColours()
    {
        QPalette pal = palette();
        for (auto g : {QPalette::Active, QPalette::Inactive}) {
            pal.setColor(g, QPalette::Text, ThemeUtil::titleColor());
            pal.setColor(g, QPalette::Base, Qt::transparent);
            pal.setColor(g, QPalette::Window, Qt::transparent);
            pal.setColor(g, QPalette::PlaceholderText, ThemeUtil::placeholderColor());
        }
        setPalette(pal);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        // The base class draws text and cursor first, then the outline goes on top.
        QLineEdit::paintEvent(event);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        const bool focused = hasFocus();
        const double w = focused ? 1.0 : 0.5;
        // Inset by half the pen width, so the whole line lies inside the widget at either
        // thickness.
        path.addRoundedRect(QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2), 5, 5);
        p.setPen(QPen(focused ? UiStyle::accentColor() : ThemeUtil::containerShadowColor(), w));
        p.drawPath(path);
    }
    void focusInEvent(QFocusEvent *e) override
    {
        QLineEdit::focusInEvent(e);
        // The outline depends on the focus and covers the whole edge, so the entire field is
        // repainted.
        update();
    }
    void focusOutEvent(QFocusEvent *e) override
    {
        QLineEdit::focusOutEvent(e);
        update();
    }
};

// The dialog's content. m_current is the one colour that counts: the picker and the field write it
// through changeColor, and the confirm button reads it.
class ColorPickerView final : public DialogCard {
public:
    ColorPickerView(const ColorPickerDialog &params) : DialogCard(ColorPickerDialog::kMaxWidth), m_params(params), m_close(closeOnceThen(params.tag, QStringLiteral("ColorPickerDialog")))
    {
        setObjectName(QStringLiteral("colorPickerDialog"));
        m_current = std::make_shared<QColor>(params.initialColor);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);

        // Top bar: 40 of blank, the centred title, the close icon in a 40 × 40 area.
        auto *top = new QHBoxLayout;
        top->setContentsMargins(0, 0, 0, 0);
        // Balances the 40 wide close button on the other side, so the title is centred on the card
        // and not just in the space left over.
        top->addSpacing(40);
        auto *title = new QWidget;
        title->setFixedHeight(40);
        m_titleText = params.title;
        // Title and "#" sign are plain widgets without a paint method of their own; eventFilter
        // draws them.
        title->installEventFilter(this);
        m_title = title;
        top->addWidget(title, 1);
        auto close = [this] { finish(nullptr); };
        top->addWidget(new DialogCloseButton(40, close, kRadius));
        layout->addLayout(top);

        // The picker, reporting every change.
        auto *pickerRow = new QHBoxLayout;
        pickerRow->setContentsMargins(0, 0, 0, 0);
        m_picker = new ColorPickerControl({.color = params.initialColor,
                                           .width = ColorPickerDialog::kPickerWidth,
                                           .onColorChanged = [this](const QColor &c) { pickerChanged(c); }});
        m_picker->setObjectName(QStringLiteral("colorPicker"));
        pickerRow->addStretch();
        pickerRow->addWidget(m_picker);
        pickerRow->addStretch();
        layout->addLayout(pickerRow);

        // The hexadecimal field and the preview, in a row 120 high.
        auto *hexRow = new QHBoxLayout;
        // The picker is centred in a card of kMaxWidth, so this margin lines the "#" sign up with
        // the picker's left edge.
        const int side = (ColorPickerDialog::kMaxWidth - ColorPickerDialog::kPickerWidth) / 2;
        hexRow->setContentsMargins(side, 0, 15, 0);
        hexRow->setSpacing(0);
        auto *sign = new QWidget;
        const QFont signFont = ThemeUtil::uiFont(20, QFont::DemiBold);
        const int signWidth = int(std::ceil(TextBlock::advance(signFont, QStringLiteral("#"))));
        sign->setFixedSize(signWidth, 38);
        sign->installEventFilter(this);
        m_sign = sign;
        hexRow->addWidget(sign);
        hexRow->addSpacing(5);
        m_hex = new HexEdit;
        m_hex->setObjectName(QStringLiteral("hexField"));
        // Sign, gap and field share a width of 110: with a sign 13 wide the field gets 92.
        m_hex->setFixedWidth(110 - signWidth - 5);
        // The pattern describes an optional "#" followed by one to eight hexadecimal digits.
        InputFilterValidator::install(m_hex, {InputFilterValidator::upperCase(),
                                              InputFilterValidator::leadingMatch(QStringLiteral("#?[0-9a-fA-F]{1,8}"))});
        DesktopEditableTextContextMenu::install(m_hex);
        // textChanged also fires for text set by code, not just for typing, which is why
        // hexChanged checks m_syncing.
        connect(m_hex, &QLineEdit::textChanged, this, [this](const QString &t) { hexChanged(t); });
        hexRow->addWidget(m_hex);
        hexRow->addSpacing(15);
        m_preview = new PreviewHolder(params);
        m_preview->setFixedHeight(ColorPickerDialog::kHexRowHeight - 30);
        hexRow->addWidget(m_preview, 1);
        auto *hexBox = new QWidget;
        hexBox->setFixedHeight(ColorPickerDialog::kHexRowHeight);
        hexBox->setLayout(hexRow);
        layout->addWidget(hexBox);

        // Bottom bar: 20 from the right, 25 from the bottom.
        auto *bottom = new QHBoxLayout;
        bottom->setContentsMargins(0, 0, 20, 25);
        bottom->setSpacing(0);
        bottom->addStretch();
        auto *cancel = StandardDialogButton::cancel(close);
        cancel->setObjectName(QStringLiteral("colorCancel"));
        bottom->addWidget(cancel);
        bottom->addSpacing(10);
        auto *confirm = StandardDialogButton::confirm([this] {
            // Callback and colour are copied at the click, so the callback needs nothing of this
            // view, which may be gone by the time it runs.
            finish([cb = m_params.onConfirm, colour = *m_current] {
                if (cb) cb(colour);
            });
        });
        confirm->setObjectName(QStringLiteral("colorConfirm"));
        bottom->addWidget(confirm);
        layout->addLayout(bottom);

        // The picker opens with an empty field: the field takes the initial colour.
        if (m_hex->text().isEmpty()) setHexFromPicker(params.initialColor);
    }

    QColor currentColor() const { return *m_current; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The filter is installed on these two widgets, and their painting is done here in full.
        // Returning true ends the event, so QWidget's own handler doesn't follow.
        if (event->type() == QEvent::Paint && (watched == m_title || watched == m_sign)) {
            auto *w = static_cast<QWidget *>(watched);
            QPainter p(w);
            p.setRenderHint(QPainter::TextAntialiasing);
            if (watched == m_title) {
                const TextBlock t(m_titleText, w->width(), {.font = ThemeUtil::uiFont(14, QFont::Medium), .maxLines = 1,
                                                            .wrap = false, .alignment = Qt::AlignHCenter});
                t.paint(p, QRectF(0, (w->height() - t.height()) / 2.0, w->width(), t.height()), ThemeUtil::titleColor());
            } else {
                p.setFont(ThemeUtil::uiFont(20, QFont::DemiBold));
                p.setPen(ThemeUtil::titleColor());
                p.drawText(w->rect(), Qt::AlignCenter, QStringLiteral("#"));
            }
            return true;
        }
        return DialogCard::eventFilter(watched, event);
    }

private:
    void pickerChanged(const QColor &c)
    {
        setHexFromPicker(c);
        changeColor(c);
    }

    void setHexFromPicker(const QColor &c)
    {
        // setText emits textChanged before it returns. Without the flag, hexChanged would parse
        // the digits back and set the picker in the middle of its own change.
        m_syncing = true;
        m_hex->setText(ColorUtil::toArgbDigits(c));
        m_syncing = false;
    }

    void hexChanged(const QString &text)
    {
        if (m_syncing) return;
        const auto colour = ColorUtil::parseArgbDigits(text);
        // Text that is no colour yet, such as a half-typed one, changes nothing: picker, preview
        // and m_current keep the last colour that could be read, and confirming returns that one.
        if (!colour) return;
        m_picker->setColor(*colour);
        changeColor(*colour);
    }

    void changeColor(const QColor &c)
    {
        *m_current = c;
        m_preview->setColour(c);
    }

    // The way out for every button: the confirm button passes what is to follow the closing, the
    // others pass nullptr.
    void finish(std::function<void()> then) { m_close(std::move(then)); }

    ColorPickerDialog m_params;
    std::shared_ptr<QColor> m_current;
    QString m_titleText;
    QWidget *m_title = nullptr;
    QWidget *m_sign = nullptr;
    ColorPickerControl *m_picker = nullptr;
    QLineEdit *m_hex = nullptr;
    PreviewHolder *m_preview = nullptr;
    bool m_syncing = false;
    DialogCloser m_close;
};

} // namespace

QString ColorPickerDialog::sampleText()
{
    QStringList parts;
    // Two full-width spaces as indent, then 15 phrases of 6 characters joined by 14 commas: 106
    // characters, cut by the preview to the lines that fit.
    for (int i = 0; i < 15; ++i) parts << QStringLiteral("正文内容示例");
    return QString(2, QChar(0x3000)) + parts.join(QStringLiteral("，"));
}

DialogHandle ColorPickerDialog::show() const
{
    // The builder captures this copy, so the object show was called on need not outlive the call.
    const ColorPickerDialog params = *this;
    return DialogLayer::show({
        .builder = [params](const DialogHandle &) -> QWidget * { return new ColorPickerView(params); },
        .maskColor = ThemeUtil::dialogMaskColor(),
        .tag = tag,
        .clickMaskDismiss = false,
        .backDismiss = true,
    });
}
