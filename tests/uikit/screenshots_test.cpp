// Renders a page with a dialog, a loading indicator and a toast in both appearances into
// PNG files (SORV_SHOTS_DIR) for a visual check, and checks that the Chinese text really
// was drawn with the simplified Chinese face.

#include "ui_fixture.h"

#include "widget/dialog_layer/app_hud.h"

#include <QDir>
#include <QFontInfo>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRawFont>
#include <QTextLayout>

namespace {

// A bookshelf-like page painted with the theme's colours.
class DemoPage final : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), ThemeUtil::pageBgColor());
        p.setPen(ThemeUtil::titleColor());
        p.setFont(ThemeUtil::uiFont(20, QFont::Medium));
        p.drawText(QRect(40, 24, 400, 40), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("我的书架"));
        const QStringList titles = {QStringLiteral("长安十二时辰"), QStringLiteral("山海经异闻录"),
                                    QStringLiteral("星河彼岸"), QStringLiteral("江湖夜雨十年灯")};
        // Cards are 230 px wide and start every 260 px, which leaves gaps of 30; the fourth starts
        // at x = 820.
        for (int i = 0; i < titles.size(); ++i) {
            const QRect card(40 + i * 260, 90, 230, 300);
            QPainterPath path;
            path.addRoundedRect(card, 8, 8);
            p.fillPath(path, ThemeUtil::containerColor());
            // Leaves a cover of 190 by 160 px and the lower part of the card for the two lines of
            // text.
            p.fillRect(card.adjusted(20, 20, -20, -120), ThemeUtil::imagePlaceholderColor());
            p.setPen(ThemeUtil::titleColor());
            p.setFont(ThemeUtil::uiFont(16, QFont::Medium));
            p.drawText(QRect(card.left() + 20, card.bottom() - 100, 190, 30), Qt::AlignLeft, titles[i]);
            p.setPen(ThemeUtil::mutedTextColor());
            p.setFont(ThemeUtil::uiFont(13));
            // The numbers vary with the index: the first card reads 40 chapters and 12.3, the
            // fourth 61 and 12.6.
            p.drawText(QRect(card.left() + 20, card.bottom() - 65, 190, 24), Qt::AlignLeft,
                       QStringLiteral("共 %1 章 · 12.%2 万字").arg(40 + i * 7).arg(i + 3));
        }
    }
};

// A confirmation card like the application's alert: title, message, two buttons.
QWidget *demoDialog()
{
    auto *card = new QWidget;
    card->setFixedWidth(350);
    // Makes the plain widget paint the background given by its style sheet.
    card->setAttribute(Qt::WA_StyledBackground);
    // The style sheet selects by this name, so the background and radius do not spread to the
    // labels and buttons inside.
    card->setObjectName(QStringLiteral("demoCard"));
    // HexArgb keeps the alpha of the theme colour, which the default name format would drop. The
    // colour is fixed in the text here, so a card built before a theme change keeps the old one.
    card->setStyleSheet(QStringLiteral("#demoCard { background: %1; border-radius: 8px; }")
                            .arg(ThemeUtil::containerColor().name(QColor::HexArgb)));
    auto *shadow = new QGraphicsDropShadowEffect(card);
    shadow->setBlurRadius(8);
    // Without an offset the shadow spreads evenly around the card.
    shadow->setOffset(0, 0);
    shadow->setColor(ThemeUtil::containerShadowColor());
    card->setGraphicsEffect(shadow);

    auto *layout = new QVBoxLayout(card);
    // The side margins leave 300 of the 350 px, enough for the message fixed at 290.
    layout->setContentsMargins(30, 30, 20, 25);
    layout->setSpacing(0);
    auto *title = new QLabel(QStringLiteral("删除书籍"));
    title->setFont(ThemeUtil::uiFont(16, QFont::Medium));
    title->setStyleSheet(QStringLiteral("color: %1;").arg(ThemeUtil::titleColor().name(QColor::HexArgb)));
    layout->addWidget(title);
    layout->addSpacing(25);
    auto *message = new QLabel(QStringLiteral("删除后，《长安十二时辰》的全部章节将移入回收站，30 天后自动清除。\n\n确定要删除吗？"));
    message->setWordWrap(true);
    message->setFixedWidth(290);
    message->setFont(ThemeUtil::uiFont(14));
    message->setStyleSheet(QStringLiteral("color: %1;").arg(ThemeUtil::mutedTextColor().name(QColor::HexArgb)));
    layout->addWidget(message);
    layout->addSpacing(25);
    auto *buttons = new QHBoxLayout;
    // Takes up the free width first, which pushes both buttons to the right edge.
    buttons->addStretch();
    // The button's background is the paired colour and its text takes the container colour, so the
    // contrast follows the theme in both appearances.
    for (auto [text, colour] : {std::pair{QStringLiteral("取消"), ThemeUtil::subtitleColor()},
                                std::pair{QStringLiteral("确定"), ThemeUtil::titleColor()}}) {
        auto *b = new QPushButton(text);
        b->setFixedSize(76, 30);
        b->setFont(ThemeUtil::uiFont(12));
        b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 5px; }")
                             .arg(colour.name(QColor::HexArgb), ThemeUtil::containerColor().name(QColor::HexArgb)));
        buttons->addSpacing(10);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    // The card still has no parent; its labels and buttons already belong to it through the
    // layout.
    return card;
}

class Screenshots : public uitest::UiFixture {
protected:
    void SetUp() override
    {
        // Must run first, since the host used below comes from the base fixture.
        UiFixture::SetUp();
        auto *demo = new DemoPage;
        host->setPage(demo);
        // Keeps the inherited pointer on the page that is now in the host.
        page = demo;
    }
};

// True when every glyph of `text` exists in `font` (no tofu boxes).
bool drawable(const QFont &font, const QString &text)
{
    // A raw font is one physical face without fallback. A QFont would quietly borrow a missing
    // glyph from another family and hide the gap.
    const QRawFont raw = QRawFont::fromFont(font);
    // Looks at one UTF-16 unit at a time, so the text must not contain surrogate pairs; spaces are
    // skipped because they draw nothing.
    for (const QChar c : text)
        if (!c.isSpace() && !raw.supportsCharacter(c)) return false;
    return true;
}

} // namespace

TEST_F(Screenshots, PageWithDialogLoadingAndToastInBothAppearances)
{
    // The macro has to expand to a string literal, as QStringLiteral accepts nothing else.
    const QString dir = QStringLiteral(SORV_SHOTS_DIR);
    ASSERT_TRUE(QDir().mkpath(dir));
    const QFont ui = ThemeUtil::uiFont(14);
    // QFontInfo names the family that was matched, so a substitute for an absent font fails here.
    EXPECT_EQ(QFontInfo(ui).family(), QStringLiteral("Noto Sans CJK SC"));
    EXPECT_TRUE(drawable(ui, QStringLiteral("删除书籍加载中已保存到本地确定取消《长安十二时辰》")));

    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // The call toggles the mode, so it is made only when the current mode differs from the
        // wanted one.
        if (ThemeUtil::isDarkMode() != dark) uitest::UiFixture::settle(ThemeUtil::switchThemeMode());
        // Comes before the dialog is built, because the card copies the theme colours when it is
        // created.
        ThemeUtil::applyTheme();
        const QString suffix = dark ? QStringLiteral("dark") : QStringLiteral("light");

        auto dialog = DialogLayer::show({.builder = [](const DialogHandle &) { return demoDialog(); }});
        core::spawnDetached(HUDUtil::showToast(QStringLiteral("已保存到本地")), QStringLiteral("shot"));
        // Past the 200 ms fade-in, so the toast is captured at full opacity.
        advance(300);
        const QImage withDialog = window->grab().toImage();
        EXPECT_TRUE(withDialog.save(dir + QStringLiteral("/uikit_dialog_toast_%1.png").arg(suffix)));

        // The loading indicator covers the dialog; the toast stays on top of everything.
        DialogLayer::showLoading(QStringLiteral("加载中"));
        // The toast is now 600 ms old and stays fully shown until 2200, so it is still in the
        // second picture.
        advance(300);
        const QImage all = window->grab().toImage();
        EXPECT_TRUE(all.save(dir + QStringLiteral("/uikit_overlays_%1.png").arg(suffix)));

        // The toast box is drawn with the HUD colour, 50 px above the bottom edge.
        auto *toast = dynamic_cast<AppHudToast *>(DialogLayer::currentToast().content());
        ASSERT_NE(toast, nullptr);
        // 8 px from the left edge lies within the 10 px padding, so no glyph covers the sampled
        // pixel, and half the height keeps it away from the corners.
        const QPoint inBox = toast->mapTo(window.get(), toast->boxRect().topLeft() + QPoint(8, toast->boxRect().height() / 2));
        EXPECT_EQ(all.pixelColor(inBox), ThemeUtil::hudBackgroundColor());

        // Both overlays are closed before the next round, which would otherwise start with the old
        // appearance still on screen.
        settle(DialogLayer::dismissLoading());
        settle(dialog.dismiss());
        // Longer than the 2400 ms of a toast plus the 500 ms pause, so the next round's toast does
        // not have to queue.
        advance(3000);
    }
}
