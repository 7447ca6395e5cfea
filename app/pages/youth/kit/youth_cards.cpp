/*
 * Builds the two list cards as widget trees made once from their entity, and paints the frame they
 * share. A card's constructor sets the cover, fills a text column, calls startTags(), adds the
 * tags and ends with finishColumn(), which places them and colours the texts through recolour().
 * Some rows without data are not built, so their members stay null. Covers, texts and the tag
 * strip let the mouse through, so a hover or click on them belongs to the card.
 */
#include "pages/youth/kit/youth_cards.h"

#include "pages/learning/learning_style.h"
#include "pages/youth/kit/youth_layout.h"
#include "pages/youth/kit/youth_tags.h"
#include "utils/theme_util.h"
#include "widget/cached_image.h"
#include "widget/plain_text_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// Blankness is judged on the trimmed text, but a kept part is joined untrimmed. With " · ", the
// parts "A", " " and "B" give "A · B"; when no part is kept the result is empty, which callers use
// to leave out the row.
QString youthJoinedNonBlank(const QStringList &parts, const QString &separator)
{
    QStringList kept;
    for (const QString &part : parts)
        if (!part.trimmed().isEmpty()) kept.append(part);
    return kept.join(separator);
}

QLabel *youthCardLabel(const QString &text, double px, QFont::Weight weight, QWidget *parent)
{
    QLabel *label = PlainTextLabel::create(text, youth_paint::font(px, weight), ThemeUtil::mutedTextColor(), parent);
    // The Ignored width policy and the zero minimum keep a long text from widening the card.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    label->setMinimumWidth(0);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// Paints the card's own fill over the four corners of a cover, which rounds it at a
// fraction of what a mask costs to draw.
class YouthCoverCorners : public QWidget {
public:
    // The overlay is a child of the cover, so it is painted after it. The card is borrowed for its
    // hover state; as the cover's parent it owns both.
    YouthCoverCorners(QWidget *cover, YouthDesktopAction *card) : QWidget(cover), m_card(card)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    // Subtracting the rounded rectangle from the full one leaves just the four corner pieces.
    // Their colour has to be the one paintYouthCardFrame() picks for the same hover state, or the
    // corners stand out against the card.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath corners;
        corners.addRect(QRectF(rect()));
        QPainterPath rounded;
        rounded.addRoundedRect(QRectF(rect()), 7, 7);
        p.fillPath(corners.subtracted(rounded), m_card->hovered() ? LearningStyle::hoverColor() : ThemeUtil::containerColor());
    }

private:
    YouthDesktopAction *m_card;
};

CachedImage *youthCover(const QString &url, int size, YouthDesktopAction *parent)
{
    CachedImage::Params params;
    params.url = url;
    params.width = size;
    params.height = size;
    params.fit = ImageFit::cover;
    params.emptyText = QStringLiteral("暂无封面");
    auto *image = new CachedImage(std::move(params), parent);
    image->setFixedSize(size, size);
    image->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *corners = new YouthCoverCorners(image, parent);
    corners->setGeometry(0, 0, size, size);
    // Keeps the overlay above children the image may have made for itself.
    corners->raise();
    return image;
}

// Elides a one-line label to its width whenever it is laid out.
class YouthElidedLabel : public QLabel {
public:
    YouthElidedLabel(QString text, QWidget *parent) : QLabel(parent), m_full(std::move(text))
    {
        // Entity text is shown literally, even if it looks like markup.
        setTextFormat(Qt::PlainText);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setMinimumWidth(0);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // setText() will later hold a shortened text, so the whole one is kept as the accessible
        // name.
        setAccessibleName(m_full);
        setText(m_full);
    }

protected:
    // Elides from m_full and not from the text now shown, so a label that grows again gets its
    // words back. The font in use at this moment counts: set it before the label is laid out,
    // since changing it later does not elide anew. The Ignored width policy keeps the new text
    // from feeding back into the width.
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        setText(youth_paint::elided(m_full, font(), width()));
    }

private:
    QString m_full;
};

} // namespace

void paintYouthCardFrame(QPainter &p, const QRect &rect, bool hovered)
{
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // A 1-pixel pen is centred on its path. For a card 100 wide the path runs from 0.5 to 99.5, so
    // the border fills exactly the first and last pixel columns; without the inset half of it
    // would be cut off.
    path.addRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.fillPath(path, hovered ? LearningStyle::hoverColor() : ThemeUtil::containerColor());
    p.setPen(QPen(ThemeUtil::containerSeparatorColor(), 1));
    p.drawPath(path);
}

// ---- YouthContentCard -------------------------------------------------------

QString YouthContentCard::accessibleLabelFor(const YouthContentSummaryEntity &content)
{
    const QString type = content.contentTypeText.isEmpty() ? QStringLiteral("青年之家内容") : content.contentTypeText;
    return QStringLiteral("查看") + type + QStringLiteral("：") + content.title;
}

// Either sign is enough: a content that can't be acquired gets a tag even with status "available",
// and one that can gets a tag when a different status is given. An acquirable content with an
// empty status gets none. The text falls back from the status text to the reason to a fixed
// wording, while the tone always follows the raw status.
std::optional<std::pair<QString, YouthTagTone>> YouthContentCard::availabilityTag(const YouthContentSummaryEntity &content)
{
    const bool shown = !content.canAcquire
                       || (!content.effectiveStatus.isEmpty() && content.effectiveStatus != QLatin1String("available"));
    if (!shown) return std::nullopt;
    QString text = content.effectiveStatusText;
    if (text.isEmpty()) text = content.unavailableReason;
    if (text.isEmpty()) text = QStringLiteral("暂不可用");
    return std::make_pair(text, youthAvailabilityTone(content.effectiveStatus));
}

QString YouthContentCard::metaLine(const YouthContentSummaryEntity &content)
{
    return youthJoinedNonBlank({content.venueName, content.districtName}, QStringLiteral(" · "));
}

QList<YouthTag *> YouthCard::tags() const
{
    return m_tags->tags();
}

void YouthCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintYouthCardFrame(p, rect(), hovered());
}

// Has to run before the first addTag(), and before tags() or finishColumn(), which use m_tags
// unchecked.
void YouthCard::startTags()
{
    m_tags = new YouthTagWrap(this);
    m_tags->setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Call it last, from the derived constructor's body: the virtual recolour() then reaches that
// class and finds its labels made.
void YouthCard::finishColumn(QHBoxLayout *row, QVBoxLayout *column, QWidget *afterTags)
{
    if (!m_tags->tags().isEmpty()) column->addWidget(m_tags);
    else m_tags->hide();
    if (afterTags) column->addWidget(afterTags);
    // Takes up the spare height, so the texts stay at the top beside a taller cover.
    column->addStretch(1);
    row->addLayout(column, 1);
    recolour();
    connect(ThemeUtil::notifier(), &ThemeNotifier::themeChanged, this, [this] { recolour(); });
}

YouthContentCard::YouthContentCard(Params params, QWidget *parent)
    : YouthCard(YouthDesktopAction::Params{accessibleLabelFor(params.content), params.onTap}, parent),
      m_params(std::move(params))
{
    // Refers to the member, because params has been moved from by now.
    const YouthContentSummaryEntity &content = m_params.content;
    const int coverSize = m_params.compact ? 78 : 92;
    auto *row = youthRow(this, {12, 12, 12, 12}, 13);
    m_cover = youthCover(content.coverResourceKey, coverSize, this);
    row->addWidget(m_cover, 0, Qt::AlignTop);

    auto *column = new QVBoxLayout;
    column->setSpacing(13);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(12);
    m_title = new YouthClampedText(content.title, youth_paint::font(15, QFont::DemiBold), m_params.compact ? 2 : 4, 1.35,
                                   this);
    m_title->setAttribute(Qt::WA_TransparentForMouseEvents);
    titleRow->addWidget(m_title, 1, Qt::AlignTop);
    // Without a cost text m_points stays null and the title has the row to itself.
    if (const auto points = youthPointsCostText(content.acquisitionType, content.pointsValue)) {
        m_points = PlainTextLabel::create(*points, youth_paint::font(13, QFont::DemiBold), youth_paint::accent(), this);
        m_points->setAttribute(Qt::WA_TransparentForMouseEvents);
        titleRow->addWidget(m_points, 0, Qt::AlignTop);
    }
    column->addLayout(titleRow);
    const QString meta = metaLine(content);
    if (!meta.isEmpty()) {
        m_meta = new YouthElidedLabel(meta, this);
        m_meta->setFont(youth_paint::font(12.5));
        column->addWidget(m_meta);
    }
    startTags();
    if (const auto availability = availabilityTag(content))
        m_tags->addTag(new YouthTag(availability->first, availability->second));
    if (content.recommended) m_tags->addTag(new YouthTag(QStringLiteral("推荐"), YouthTagTone::featured));
    if (content.official) m_tags->addTag(new YouthTag(QStringLiteral("官方发布"), YouthTagTone::brand));
    if (!m_params.compact && !content.venueTypeName.isEmpty())
        m_tags->addTag(new YouthTag(content.venueTypeName, YouthTagTone::neutral));
    finishColumn(row, column);
}

// The points label is left alone, as its accent colour is the same in both themes.
void YouthContentCard::recolour()
{
    youthSetTextColour(m_title, ThemeUtil::titleColor());
    youthSetTextColour(m_meta, ThemeUtil::mutedTextColor());
    update();
}

// ---- YouthVenueCard ---------------------------------------------------------

QString YouthVenueCard::locationLine(const YouthVenueSummaryEntity &venue)
{
    return youthJoinedNonBlank({venue.cityName, venue.districtName, venue.address}, QStringLiteral(" · "));
}

// Names at most three facilities: five tags give the first three, and an empty list gives an empty
// text, for which no tag is made.
QString YouthVenueCard::facilityText(const YouthVenueSummaryEntity &venue)
{
    return venue.facilityTags.mid(0, 3).join(QStringLiteral(" · "));
}

// Zero counts are written out too: 2, 0 and 5 give "服务 2  ·  兑换券 0  ·  活动 5".
QString YouthVenueCard::countLine(const YouthVenueSummaryEntity &venue)
{
    return QStringLiteral("服务 %1  ·  兑换券 %2  ·  活动 %3")
        .arg(venue.serviceCount)
        .arg(venue.voucherCount)
        .arg(venue.activityCount);
}

QString YouthVenueCard::accessibleLabelFor(const YouthVenueSummaryEntity &venue)
{
    return QStringLiteral("查看场所") + venue.venueName + QStringLiteral("，") + venue.businessStatusText
           + QStringLiteral("，") + locationLine(venue);
}

YouthVenueCard::YouthVenueCard(Params params, QWidget *parent)
    : YouthCard(YouthDesktopAction::Params{accessibleLabelFor(params.venue), params.onTap}, parent),
      m_params(std::move(params))
{
    const YouthVenueSummaryEntity &venue = m_params.venue;
    auto *row = youthRow(this, {12, 12, 12, 12}, 13);
    row->addWidget(youthCover(venue.coverResourceKey, 96, this), 0, Qt::AlignTop);

    auto *column = new QVBoxLayout;
    column->setSpacing(14);
    auto *nameRow = new QHBoxLayout;
    nameRow->setSpacing(8);
    m_name = new YouthElidedLabel(venue.venueName, this);
    m_name->setFont(youth_paint::font(15, QFont::DemiBold));
    nameRow->addWidget(m_name, 1);
    if (!venue.businessStatusText.isEmpty()) {
        m_status = new YouthTag(venue.businessStatusText, youthAvailabilityTone(venue.businessStatus), this);
        nameRow->addWidget(m_status);
    }
    column->addLayout(nameRow);
    // The operator's row is made even for an empty name, unlike the location below.
    m_operator = new YouthElidedLabel(venue.operatorName, this);
    m_operator->setFont(youth_paint::font(12.5));
    column->addWidget(m_operator);
    const QString location = locationLine(venue);
    if (!location.isEmpty()) {
        m_location = new YouthElidedLabel(location, this);
        m_location->setFont(youth_paint::font(12.5));
        column->addWidget(m_location);
    }
    startTags();
    if (!venue.venueTypeName.isEmpty()) m_tags->addTag(new YouthTag(venue.venueTypeName, YouthTagTone::neutral));
    if (venue.official) m_tags->addTag(new YouthTag(QStringLiteral("官方认证"), YouthTagTone::brand));
    const QString facilities = facilityText(venue);
    if (!facilities.isEmpty()) m_tags->addTag(new YouthTag(facilities, YouthTagTone::neutral));
    // Passed as the widget after the tags, so the counts stand below them or, when there are none,
    // take their place.
    m_count = youthCardLabel(countLine(venue), 11.5, QFont::Normal, this);
    finishColumn(row, column, m_count);
}

void YouthVenueCard::recolour()
{
    youthSetTextColour(m_name, ThemeUtil::titleColor());
    youthSetTextColour(m_operator, ThemeUtil::mutedTextColor());
    youthSetTextColour(m_location, ThemeUtil::mutedTextColor());
    youthSetTextColour(m_count, ThemeUtil::mutedTextColor());
    update();
}
