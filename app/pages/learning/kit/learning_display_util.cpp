/*
 * Turns learning entities into what the pages show, with a fallback where a field is missing or
 * unusable: accent colours, subtitles, icon paths, and article or book summaries made from search
 * hits. In front of actions that need an account stands a login check, which opens the login
 * dialog when nobody is logged in.
 */
#include "pages/learning/kit/learning_display_util.h"

#include "data/account/account.h"
#include "pages/account/login_dialog.h"
#include "pages/learning/kit/learning_requests.h"

#include <QStringList>

#include <array>

bool ensureLearningLogin()
{
    if (Account::instance().isLogin()) return true;
    // The answer is false even though the dialog was opened, and requireLearningLogin does not
    // keep its action for later, so the user has to start it again after logging in.
    LoginDialog::show(QString::fromLatin1(LoginDialog::kAccountTag));
    return false;
}

void requireLearningLogin(const std::function<void()> &action)
{
    if (ensureLearningLogin() && action) action();
}

core::Json learningFavoriteTogglePayload(qint64 targetId, const QString &targetType)
{
    // The two arguments change places here: the body builder takes the type first.
    return learning_requests::toggleFavoriteBody(targetType, targetId);
}

std::optional<QColor> parseLearningColor(const std::optional<QString> &text)
{
    QString value = text.value_or(QString()).trimmed();
    if (value.isEmpty()) return std::nullopt;
    if (value.startsWith(QLatin1Char('#'))) value.remove(0, 1);
    // Six digits mean an opaque colour: "#3F7E6C" becomes "FF3F7E6C". Eight digits are read with
    // alpha first.
    if (value.size() == 6) value.prepend(QStringLiteral("FF"));
    if (value.size() != 8) return std::nullopt;
    // Checked digit by digit so that a sign or an "0x" prefix is refused here and not left to
    // toUInt.
    for (const QChar c : value) {
        const char16_t u = c.unicode();
        const bool hex = (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
        if (!hex) return std::nullopt;
    }
    bool ok = false;
    const uint argb = value.toUInt(&ok, 16);
    if (!ok) return std::nullopt;
    // fromRgba keeps the alpha byte, which the QColor(QRgb) constructor would ignore.
    return QColor::fromRgba(argb);
}

QColor learningSectionAccentColor(const LearningSectionEntity &section, int index)
{
    if (const auto own = parseLearningColor(section.themeColor)) return *own;
    static constexpr std::array<QRgb, 5> palette = {0xFF3F7E6C, 0xFF5F6FA8, 0xFF9A6A3A, 0xFF7C668C, 0xFF4E7892};
    // C++ keeps the sign in %, so 5 is added to stay in 0…4: index 7 gives 2, and −1 gives 4.
    const int slot = ((index % 5) + 5) % 5;
    return QColor::fromRgba(palette[size_t(slot)]);
}

QString learningSectionEntrySubtitle(const LearningSectionEntity &section)
{
    const QString description = section.description.value_or(QString()).trimmed();
    if (!description.isEmpty()) return description;
    // A missing channel list counts as none, and the subtitle then leaves the number out.
    const qsizetype channels = section.channels ? section.channels->size() : 0;
    if (channels == 0) return QStringLiteral("进入资料库");
    return QString::number(channels) + QStringLiteral(" 个栏目 · 进入资料库");
}

QString learningSectionIconAsset(const LearningSectionEntity &section)
{
    static const QStringList keys = {
        QStringLiteral("book"),    QStringLiteral("culture"),  QStringLiteral("school"),       QStringLiteral("history"),
        QStringLiteral("material"), QStringLiteral("article"), QStringLiteral("writing"),      QStringLiteral("medicine"),
        QStringLiteral("poetry"),  QStringLiteral("drama"),    QStringLiteral("architecture"), QStringLiteral("archive"),
        QStringLiteral("guide"),   QStringLiteral("science")};
    const QString key = section.iconKey.value_or(QString()).trimmed();
    // The match is exact and case-sensitive; an absent or unknown key gets the book icon, so the
    // path is always built from a name in the list.
    const QString chosen = keys.contains(key) ? key : QStringLiteral("book");
    return QStringLiteral("assets/svgs/learning_section_") + chosen + QStringLiteral(".svg");
}

bool learningSearchResultIsBook(const LearningSearchResultEntity &hit)
{
    return hit.targetType == QStringLiteral("book");
}

// What an article and a book take alike from a search hit: the target, where it is filed,
// its text and its counts.
template<typename Summary>
Summary learningSummaryOfSearchHit(const LearningSearchResultEntity &hit)
{
    Summary s;
    // The target's id comes first, as the summary stands for the target; the hit's own id is used
    // only when no target id is given.
    s.id = hit.targetId ? hit.targetId : hit.id;
    learningCopyFiling(s, hit);
    s.favorited = hit.favorited;
    s.viewCount = hit.viewCount;
    s.favoriteCount = hit.favoriteCount;
    s.publishedAt = hit.publishedAt;
    return s;
}

LearningArticleSummaryEntity learningSearchResultAsArticle(const LearningSearchResultEntity &hit)
{
    auto a = learningSummaryOfSearchHit<LearningArticleSummaryEntity>(hit);
    a.bookId = hit.bookId;
    a.bookTitle = hit.bookTitle;
    return a;
}

LearningBookSummaryEntity learningSearchResultAsBook(const LearningSearchResultEntity &hit)
{
    auto b = learningSummaryOfSearchHit<LearningBookSummaryEntity>(hit);
    b.coverUrl = hit.coverUrl;
    b.articleCount = hit.articleCount;
    return b;
}
