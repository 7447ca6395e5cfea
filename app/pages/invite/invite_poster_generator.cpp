#include "pages/invite/invite_poster_generator.h"

#include "data/account/account.h"
#include "widget/poster/poster_blur.h"
#include "widget/poster/poster_kit.h"
#include "pages/invite/invite_poster_code_layout.h"
#include "pages/main/utils/app_links.h"
#include "utils/theme_util.h"
#include "widget/user/vip_nickname_state.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QTextLayout>

#include <cmath>
#include <memory>

namespace {

const QColor kDark = QColor::fromRgba(0xFF20242A);
const QColor kGrey = QColor::fromRgba(0xFF697386);
const QColor kLightGrey = QColor::fromRgba(0xFF8F96A3);
const QColor kStepGrey = QColor::fromRgba(0xFF52596C);

QFont posterFont(double size, int weight)
{
    QFont font = ThemeUtil::uiFont(12);
    font.setPixelSize(int(std::lround(size)));
    font.setWeight(QFont::Weight(weight));
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// Left-aligned text in a box `width` wide from `topLeft`, wrapped, at most `maxLines`
// lines, the last one ending in ".." when the text goes on.
void lineText(QPainter &p, const QString &text, QPointF topLeft, double width, int maxLines, double size, int weight,
              double lineHeight, const QColor &colour)
{
    const QFont font = posterFont(size, weight);
    const QFontMetricsF metrics(font);
    const double step = lineHeight > 0 ? size * lineHeight : metrics.lineSpacing();
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        lines << text.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    const bool cut = lines.size() > maxLines;
    if (cut) lines = lines.mid(0, maxLines);
    p.setFont(font);
    p.setPen(colour);
    for (int i = 0; i < lines.size(); ++i) {
        QString shown = lines[i].trimmed();
        if (cut && i == lines.size() - 1) {
            while (!shown.isEmpty() && metrics.horizontalAdvance(shown + QStringLiteral("..")) > width) shown.chop(1);
            shown += QStringLiteral("..");
        } else if (metrics.horizontalAdvance(shown) > width) {
            while (!shown.isEmpty() && metrics.horizontalAdvance(shown + QStringLiteral("..")) > width) shown.chop(1);
            shown += QStringLiteral("..");
        }
        const QRectF box(topLeft.x(), topLeft.y() + i * step, width, step);
        p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    }
}

void centredText(QPainter &p, const QString &text, const QRectF &rect, double size, int weight, const QColor &colour)
{
    const QFont font = posterFont(size, weight);
    p.setFont(font);
    p.setPen(colour);
    p.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, QFontMetricsF(font).elidedText(text, Qt::ElideRight, rect.width()));
}

void drawQr(QPainter &p, const QString &text)
{
    const QRectF square(QPointF(716, 772), QPointF(914, 970));
    QPainterPath plate;
    plate.addRoundedRect(square.adjusted(-12, -12, 12, 12), 22, 22);
    p.fillPath(plate, Qt::white);
    PosterKit::drawQr(p, square, text);
}

} // namespace

InvitePosterGenerator::Input InvitePosterGenerator::inputFor(const InviteHomeEntity &home)
{
    Input input;
    input.home = home;
    if (const std::optional<UserEntity> &user = Account::instance().user()) {
        input.nickname = user->nick.value_or(QString());
        // The logged-in user's own name: the stored record decides, as everywhere else.
        input.memberStyle =
            VipNicknameState::instance().isActive(true, user->userId, user->vipActive, user->vipEndAt, std::nullopt);
    }
    input.downloadPage = AppLinks::downloadPageUrl();
    return input;
}

QString InvitePosterGenerator::fileName(const InviteHomeEntity &home, qint64 nowMs)
{
    static const QRegularExpression other(QStringLiteral("[^A-Za-z0-9_-]"));
    const QString code = home.inviteCode ? QString(*home.inviteCode).remove(other) : QStringLiteral("invite");
    return QStringLiteral("invite-%1-%2").arg(code).arg(nowMs);
}

QString InvitePosterGenerator::qrText(const Input &input)
{
    const QString link = input.home.inviteUrl.value_or(QString()).trimmed();
    return link.isEmpty() ? input.downloadPage : link;
}

QImage InvitePosterGenerator::render(const Input &input)
{
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    QLinearGradient background(0, 0, kWidth, kHeight);
    background.setColorAt(0, QColor::fromRgba(0xFFF8FBFF));
    background.setColorAt(0.5, QColor::fromRgba(0xFFFFF7E8));
    background.setColorAt(1, QColor::fromRgba(0xFFF2FBF7));
    p.fillRect(image.rect(), background);
    const auto circle = [&](QPointF centre, double radius, QRgb colour, double opacity) {
        QColor c = QColor::fromRgba(colour);
        c.setAlphaF(float(opacity));
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(centre, radius, radius);
    };
    circle({928, 172}, 248, 0xFF0099FF, 0.10);
    circle({126, 420}, 198, 0xFFFFA33A, 0.12);
    circle({930, 1120}, 170, 0xFF18A67A, 0.10);

    const QString nickname = input.nickname.trimmed().isEmpty() ? QStringLiteral("Sorvantine用户") : input.nickname.trimmed();
    lineText(p, QStringLiteral("Sorvantine"), {78, 126}, 520, 1, 54, 900, 1.08, kDark);
    QPainterPath pill;
    pill.addRoundedRect(QRectF(QPointF(78, 206), QPointF(292, 258)), 26, 26);
    p.fillPath(pill, kDark);
    centredText(p, QStringLiteral("邀请有礼"), QRectF(QPointF(78, 206), QPointF(292, 258)), 26, 800, Qt::white);
    lineText(p, QStringLiteral("一起把故事写下去"), {78, 312}, 780, 1, 72, 900, 1.12, kDark);
    lineText(p, QStringLiteral("登录后填写我的邀请码，成为我的邀请用户"), {82, 420}, 780, 2, 34, 600, 1.35, kGrey);
    lineText(p, nickname, {78, 562}, 620, 1, 38, 800, 1.2, input.memberStyle ? QColor::fromRgba(0xFFD02E3D) : kDark);
    lineText(p, QStringLiteral("邀请你体验作家专属创作软件"), {78, 618}, 650, 1, 27, 500, 1.25, kLightGrey);

    // The card's shadow: the card moved down by 14, black at 7 %, blurred (sigma 20).
    const QRectF card(QPointF(78, 724), QPointF(1002, 1144));
    const int reach = 60;
    QImage shadow(int(card.width()) + 2 * reach, int(card.height()) + 2 * reach, QImage::Format_ARGB32_Premultiplied);
    shadow.fill(Qt::transparent);
    {
        QPainter s(&shadow);
        s.setRenderHint(QPainter::Antialiasing);
        s.setPen(Qt::NoPen);
        s.setBrush(QColor(0, 0, 0, 18));
        s.drawRoundedRect(QRectF(reach, reach, card.width(), card.height()), 34, 34);
    }
    PosterBlur::gaussian(shadow, 20);
    p.drawImage(QPointF(card.left() - reach, card.top() + 14 - reach), shadow);
    QPainterPath cardPath;
    cardPath.addRoundedRect(card, 34, 34);
    p.fillPath(cardPath, QColor(255, 255, 255, 242));
    p.setPen(QPen(QColor::fromRgba(0xFFE8EDF3), 2));
    p.setBrush(Qt::NoBrush);
    p.drawPath(cardPath);

    lineText(p, QStringLiteral("我的邀请码"), {132, 776}, 360, 1, 28, 700, 1.2, kGrey);
    const QRectF square(QPointF(716, 772), QPointF(914, 970));
    const QRectF codeBox = InvitePosterCodeLayout::resolveBounds(square);
    const QString code = input.home.inviteCode.value_or(QString());
    const InvitePosterCodeLayout codeLayout =
        InvitePosterCodeLayout::resolve(code.isEmpty() ? QStringLiteral("-") : code, codeBox.width());
    codeLayout.paint(p, codeBox);
    p.setPen(QPen(QColor::fromRgba(0xFFE1E6EE), 3, Qt::SolidLine, Qt::RoundCap));
    for (double x = 130; x < 950; x += 28) p.drawLine(QPointF(x, 974), QPointF(std::min(x + 16, 950.0), 974));
    lineText(p, QStringLiteral("扫码下载并填写邀请码"), {674, 1018}, 270, 1, 24, 600, 0, kLightGrey);
    drawQr(p, qrText(input));

    lineText(p, QStringLiteral("怎么参与"), {78, 1234}, 924, 1, 38, 900, 1.2, kDark);
    const QStringList steps{QStringLiteral("下载并登录 Sorvantine"), QStringLiteral("进入「我的-邀请有礼」填写邀请码"),
                            QStringLiteral("邀请人数达标后，我可领取积分奖励")};
    const int ys[] = {1308, 1378, 1448};
    for (int i = 0; i < 3; ++i) {
        const QRectF dot(78, ys[i], 40, 40);
        p.setPen(Qt::NoPen);
        p.setBrush(kDark);
        p.drawEllipse(dot);
        centredText(p, QString::number(i + 1), dot, 24, 900, Qt::white);
        lineText(p, steps[i], {136, double(ys[i] + 2)}, 760, 1, 30, 600, 1.25, kStepGrey);
    }
    lineText(p, QStringLiteral("邀请码 ") + (code.isEmpty() ? QStringLiteral("-") : code), {78, 1582}, 924, 1, 26, 700, 0, kGrey);
    p.end();
    return image;
}

QString InvitePosterGenerator::generate(const Input &input, qint64 nowMs)
{
    return PosterKit::writeTemporaryPng(render(input),
                                        QString::fromLatin1(kFolder) + fileName(input.home, nowMs) + QStringLiteral(".png"),
                                        -1, "empty invite poster bytes");
}
