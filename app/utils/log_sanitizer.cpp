/*
 * Masks secrets, phone numbers, e-mail addresses, paths and content in log text and structured
 * values. Plain text passes through a fixed sequence of regular-expression rules, while JSON and
 * QVariant trees are walked recursively: the key decides first, and strings under unlisted keys go
 * through the text rules. Console lines and fingerprints build on these two routes, and payload
 * descriptions give type names, sizes and key names in place of values. Compiled patterns belong
 * to one thread each; the host settings are shared under a mutex, and a generation counter tells
 * each thread when its link pattern is out of date.
 */
#include "utils/log_sanitizer.h"

#include "core/singletons.h"

#include <QAssociativeIterable>
#include <QJsonDocument>
#include <QJsonValue>
#include <QRegularExpression>
#include <QSequentialIterable>
#include <QSet>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

#include <atomic>
#include <mutex>

namespace {

using Json = LogSanitizer::Json;

// ---------------------------------------------------------------------------
// Settings: the hosts of the authorisation-link rule.

std::mutex &hostsMutex()
{
    // Built on the first call, so code that runs during static initialisation of another source
    // file already finds a usable mutex; the host slot below relies on the same.
    static std::mutex m;
    return m;
}

// Hands out a bare reference without locking: the caller must hold hostsMutex for as long as it
// reads or writes through it.
LogSanitizerHosts &hostsSlot()
{
    static LogSanitizerHosts h;
    return h;
}

// Bumped on every change so each thread rebuilds its link pattern.
std::atomic<int> g_hostsGeneration{0};

// The initialiser is there for its side effect, registering the reset at start-up; the value
// itself is not read. Going through setHosts rather than clearing the slot matters, because it
// also bumps the generation and so makes each thread drop the pattern of the old host.
[[maybe_unused]] const bool kLogSanitizerReset =
    core::registerSingletonReset([] { LogSanitizer::setHosts(LogSanitizerHosts{}); });

// ---------------------------------------------------------------------------
// Key lists.

// Secret keys as they appear in text (matched as whole words, any letter case).
const char *const kSecretTextKeys[] = {
    "authorization", "cookie", "set_cookie", "setCookie", "token", "access_token", "accessToken",
    "refresh_token", "refreshToken", "session_token", "sessionToken", "password", "pwd", "secret",
    "api_secret", "apiSecret", "app_secret", "appSecret", "client_secret", "clientSecret", "api_key",
    "apiKey", "private_key", "privateKey", "signature", "credential", "changeTicket", "uploadToken",
    "qnyToken", "qiniuToken", "smsCode", "verifyCode", "oauthCode", "authCode", "authorizationCode",
    "inviteCode", "inviteToken"};

// The same names as contentValueKeys, there in normalised form. A key added to one list belongs in
// the other too, or text and structured values are treated differently.
const char *const kContentTextKeys[] = {"content",     "text",        "body",
                                        "bookContent", "chapterContent", "memoContent",
                                        "noteContent", "requestBody", "responseBody"};

// "filePath" needs its own entry beside "path": the pattern asks for a word boundary before the
// key, and there is none in the middle of "filePath".
const char *const kPathTextKeys[] = {"path", "filePath", "fileUri", "file"};

// Matched without word boundaries, so "queryParams: [1, 2]" is caught through its ending and
// becomes "queryParams: [REDACTED]".
const char *const kArgumentListKeys[] = {"arguments", "parameters", "params"};

// Joins the keys with "|" and adds no group of its own, so a pattern must wrap the result in
// (?:...); otherwise the alternatives would split the whole expression. Taking the array by
// reference keeps its length, which the range loop needs.
template<size_t N>
QString alternation(const char *const (&keys)[N])
{
    QStringList parts;
    for (const char *k : keys) parts << QRegularExpression::escape(QString::fromLatin1(k));
    return parts.join(QLatin1Char('|'));
}

// Keys of structured values, compared after normaliseKey.
const QSet<QString> &secretValueKeys()
{
    // Entries must be lower-case ASCII letters and digits, since that is all normalizeKey leaves:
    // "X-Signature" arrives as "xsignature" and "set_cookie" as "setcookie". The whole key is
    // compared, so "tokenCount" is not taken for "token".
    static const QSet<QString> keys = {
        QStringLiteral("authorization"), QStringLiteral("cookie"),        QStringLiteral("setcookie"),
        QStringLiteral("token"),         QStringLiteral("accesstoken"),   QStringLiteral("refreshtoken"),
        QStringLiteral("sessiontoken"),  QStringLiteral("password"),      QStringLiteral("pwd"),
        QStringLiteral("secret"),        QStringLiteral("apisecret"),     QStringLiteral("appsecret"),
        QStringLiteral("clientsecret"),  QStringLiteral("apikey"),        QStringLiteral("privatekey"),
        QStringLiteral("signature"),     QStringLiteral("xsignature"),    QStringLiteral("credential"),
        QStringLiteral("changeticket"),  QStringLiteral("uploadtoken"),   QStringLiteral("qnytoken"),
        QStringLiteral("qiniutoken"),    QStringLiteral("smscode"),       QStringLiteral("verifycode"),
        QStringLiteral("oauthcode"),     QStringLiteral("authcode"),      QStringLiteral("authorizationcode"),
        QStringLiteral("invitecode"),    QStringLiteral("invitetoken")};
    return keys;
}

// A value under one of these keys goes to maskPhone whatever its type or shape, so a number with
// spaces or dashes, which the text rule for phones would not recognise, is masked too.
const QSet<QString> &phoneValueKeys()
{
    static const QSet<QString> keys = {QStringLiteral("mobile"), QStringLiteral("phone"),
                                       QStringLiteral("phonenumber")};
    return keys;
}

// Values under these keys are replaced by a size summary rather than a fixed mark, so the log
// still shows whether there was content and how much.
const QSet<QString> &contentValueKeys()
{
    static const QSet<QString> keys = {
        QStringLiteral("content"),     QStringLiteral("text"),           QStringLiteral("body"),
        QStringLiteral("bookcontent"), QStringLiteral("chaptercontent"), QStringLiteral("memocontent"),
        QStringLiteral("notecontent"), QStringLiteral("requestbody"),    QStringLiteral("responsebody")};
    return keys;
}

// ---------------------------------------------------------------------------
// Patterns. Word boundaries are ASCII ones (no Unicode property option), so a key
// written directly after Chinese text still starts a word.

QRegularExpression compile(const QString &pattern, bool caseInsensitive)
{
    QRegularExpression re(pattern, caseInsensitive ? QRegularExpression::CaseInsensitiveOption
                                                   : QRegularExpression::NoPatternOption);
    // Compiles the pattern at once instead of during its first matches. That pays off because the
    // result is kept and reused for the life of the thread.
    re.optimize();
    return re;
}

// Thread-local state that stays usable while its thread, or the whole process, winds
// down. Lines are still logged then (a reply aborted as the network manager is
// destroyed at exit), after thread-local objects with destructors are gone; reading
// one of those would be a use after free. The object is freed with its thread; a line
// logged after that gets a fresh one that is never freed (at most one per thread).
template<typename T, typename Make>
T &lasting(Make make)
{
    // A plain bool has no destructor, so it can still be read after the slot of this thread is
    // destroyed. All three thread-locals exist once per combination of T and Make; as each lambda
    // has its own type, several callers with T = QRegularExpression get separate objects. Two
    // calls passing the same callable type would share one object, and the second pattern would be
    // ignored.
    thread_local bool gone = false;
    struct Slot {
        T *value = nullptr;
        ~Slot()
        {
            // Runs at thread exit. Setting the flag here is what steers later calls to the late
            // object instead of the freed pointer.
            delete value;
            gone = true;
        }
    };
    thread_local Slot slot;
    thread_local T *late = nullptr;
    if (gone) {
        // Held by a raw pointer without an owner, so nothing destroys it while the thread
        // finishes.
        if (!late) late = new T(make());
        return *late;
    }
    // First use on this thread: make() runs here once, and later calls return the same object.
    if (!slot.value) slot.value = new T(make());
    return *slot.value;
}

// Full-width punctuation that ends a path inside a Chinese text: brackets, commas,
// stops, colons, quotes. (Paths may hold Chinese letters; these marks they do not.)
const QString kFullWidthStops = QStringLiteral("（）【】［］｛｝〔〕《》〈〉「」『』，。；：、！？“”‘’");

// One instance per thread, with the patterns compiled as it is constructed. The rule numbers are
// the steps of sanitizeText, which applies them in that order. The full-width stops are put into
// character classes unescaped, so that string must not gain characters with a meaning there, such
// as "]" or "-".
struct TextPatterns {
    // Rule 2: bearer tokens with their scheme word.
    QRegularExpression bearer = compile(QStringLiteral(R"(\bBearer\s+[A-Za-z0-9._~+/=-]+)"), true);
    // Basic credentials of an Authorization header; the value after the scheme word is
    // a base64 user:password pair and must not survive the secret-key rule, which
    // would only take the scheme word.
    QRegularExpression basicAuthorization = compile(
        QStringLiteral(R"((\bauthorization\b"?\s*[:=]\s*"?)Basic\s+[A-Za-z0-9._~+/=-]+)"), true);
    // Rule 3: JSON Web Tokens.
    QRegularExpression jwt =
        compile(QStringLiteral(R"(\beyJ[A-Za-z0-9_-]+\.[A-Za-z0-9_-]+\.[A-Za-z0-9_-]+\b)"), false);
    // Rule 4: secret-named assignments. A value that opens with a double quote runs to
    // its closing quote (spaces included) when there is one on the line, and the
    // closing quote goes with the value; other values end at a separator.
    QRegularExpression secretAssignment = compile(
        QStringLiteral(R"((\b(?:%1)\b"?\s*[:=]\s*"?)(?:(?<=")(?:[^"\\\r\n]|\\.)*"|[^,\s}\]]+))")
            .arg(alternation(kSecretTextKeys)),
        true);
    // Rule 5: text-content assignments.
    QRegularExpression contentAssignment =
        compile(QStringLiteral(R"((\b(?:%1)\b"?\s*[:=]\s*)(?:"[^"]*"|[^,}\]\n]+))")
                    .arg(alternation(kContentTextKeys)),
                true);
    // Rule 6: argument lists (the key need not stand as a whole word).
    QRegularExpression argumentList =
        compile(QStringLiteral(R"(((?:%1)\s*[:=]\s*)\[[^\]]*\])").arg(alternation(kArgumentListKeys)), true);
    // Rule 7: every query value.
    QRegularExpression queryValue = compile(QStringLiteral(R"(([?&][^?&#=\s]+)=[^&#\s]*)"), false);
    // Rule 8: path assignments. An unquoted value also ends at full-width punctuation,
    // which Chinese log texts put right after a path ("…（权限不足）").
    QRegularExpression pathAssignment =
        compile(QStringLiteral(R"re((\b(?:%1)\b"?\s*[:=]\s*)(?:"([^"]*)"|'([^']*)'|([^,}\]\n%2]+)))re")
                    .arg(alternation(kPathTextKeys), kFullWidthStops),
                true);
    // Rule 9: mainland mobile numbers not inside a longer run of digits.
    QRegularExpression phone = compile(QStringLiteral(R"((?<!\d)1[3-9]\d{9}(?!\d))"), false);
    // Rule 10: e-mail addresses.
    QRegularExpression email =
        compile(QStringLiteral(R"(\b[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,}\b)"), true);
    // Rule 11: absolute local paths, ending also at full-width punctuation.
    QRegularExpression absolutePath = compile(
        QStringLiteral(
            R"((?:[A-Za-z]:\\|/Users/|/home/|/var/|/tmp/|/private/var/|/private/tmp/|/data/user/|/storage/)[^\s,;)%1]*)")
            .arg(kFullWidthStops),
        false);
    // Fingerprint rules.
    QRegularExpression uuid = compile(
        QStringLiteral(R"(\b[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\b)"), true);
    // Covers digests from 32 digits (MD5) to 64 (SHA-256), in either letter case. The boundaries
    // on both sides mean that a run of 65 hex digits is not matched in part but left alone.
    QRegularExpression longHex = compile(QStringLiteral(R"(\b[0-9a-f]{32,64}\b)"), true);

    // Rule 1, rebuilt when the hosts change.
    int linkGeneration = -1;
    // Meaningful only while hasQqAuthorizationUrl is true; after the host is cleared it still
    // holds the pattern of the previous one.
    QRegularExpression qqAuthorizationUrl;
    bool hasQqAuthorizationUrl = false;
};

// Returns the pattern set of the calling thread, so no lock is needed to match with it; the
// reference must not be passed to another thread.
TextPatterns &patterns()
{
    TextPatterns &p = lasting<TextPatterns>([] { return TextPatterns(); });
    // Read before the hosts on purpose. If setHosts runs in between, this thread stores an old
    // number beside the new host and merely rebuilds once more on the next call. In the opposite
    // order it could store the new number beside the old host and keep that stale pattern.
    const int generation = g_hostsGeneration.load(std::memory_order_acquire);
    if (p.linkGeneration != generation) {
        // An empty or blank host switches the link rule off, so authorisation links are then
        // treated like other addresses and lose their query values.
        const QString host = LogSanitizer::hosts().qqAuthorizationHost.trimmed();
        p.hasQqAuthorizationUrl = !host.isEmpty();
        if (p.hasQqAuthorizationUrl) {
            // The host is escaped so that its dots match only dots. The pattern merely finds
            // candidates; isSafeQqAuthorizationUrl decides which of them are kept.
            p.qqAuthorizationUrl = compile(QStringLiteral(R"(https://%1/oauth2\.0/authorize\?[^\s"\\]+)")
                                               .arg(QRegularExpression::escape(host)),
                                           false);
        }
        p.linkGeneration = generation;
    }
    return p;
}

// Replaces every match of `re` in `text` by fn(match).
template<typename Fn>
QString replaceEach(const QString &text, const QRegularExpression &re, Fn &&fn)
{
    // Unlike QString::replace with a pattern, this inserts the result of fn literally, so a
    // backslash and digit in it are not read as a group reference.
    auto it = re.globalMatch(text);
    if (!it.hasNext()) return text;
    QString out;
    out.reserve(text.size());
    // Marks the end of the previous match; the text between matches is copied unchanged. In "tel
    // 13812345678 ok" the match spans 4 to 15: positions 0 to 4 are copied, "138****5678" is
    // added, and the final append copies from 15 on.
    qsizetype last = 0;
    const QStringView view(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out.append(view.mid(last, m.capturedStart() - last));
        out.append(fn(m));
        last = m.capturedEnd();
    }
    out.append(view.mid(last));
    return out;
}

// Counts a surrogate pair as one, so a letter followed by an emoji has size 3 but count 2. An
// unpaired surrogate counts as one by itself.
qsizetype codePointCount(const QString &text)
{
    qsizetype n = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        if (text.at(i).isHighSurrogate() && i + 1 < size && text.at(i + 1).isLowSurrogate()) ++i;
        ++n;
    }
    return n;
}

QString fromStd(const std::string &s)
{
    return QString::fromStdString(s);
}

std::string toStd(const QString &s)
{
    return s.toStdString();
}

// The text form of a structured value: texts as they are, nothing as empty text,
// everything else in its JSON form.
QString textForm(const Json &value)
{
    if (value.is_null()) return {};
    if (value.is_string()) return fromStd(value.get_ref<const std::string &>());
    // The replace handler turns invalid UTF-8 into the replacement character; the default one
    // would throw in the middle of logging.
    return fromStd(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

bool isAbsent(const QVariant &value)
{
    return !value.isValid() || value.isNull();
}

// The two usual map types are recognised by id; other containers qualify when Qt can view them as
// key and value pairs.
bool isVariantMap(const QVariant &value)
{
    const int id = value.metaType().id();
    if (id == QMetaType::QVariantMap || id == QMetaType::QVariantHash) return true;
    return QMetaType::canView(value.metaType(), QMetaType::fromType<QAssociativeIterable>());
}

// Never true together with isVariantMap. A string is ruled out first because it must reach the
// text rules whole, while a byte array counts as a list of its bytes.
bool isVariantList(const QVariant &value)
{
    const int id = value.metaType().id();
    if (id == QMetaType::QString) return false;
    if (id == QMetaType::QByteArray) return true;
    if (isVariantMap(value)) return false;
    return QMetaType::canView(value.metaType(), QMetaType::fromType<QSequentialIterable>());
}

// Expects a value for which isVariantList is true.
QVariantList variantElements(const QVariant &value)
{
    QVariantList out;
    if (value.metaType().id() == QMetaType::QByteArray) {
        const QByteArray bytes = value.toByteArray();
        out.reserve(bytes.size());
        // Going through unsigned char keeps bytes in 0 to 255; with a signed char, 0xFF would come
        // out as -1.
        for (char c : bytes) out << int(static_cast<unsigned char>(c));
        return out;
    }
    const QSequentialIterable it = value.value<QSequentialIterable>();
    for (const QVariant &v : it) out << v;
    return out;
}

// Keys and values of a map-like variant, in the map's own order.
QList<QPair<QString, QVariant>> variantEntries(const QVariant &value)
{
    QList<QPair<QString, QVariant>> out;
    const QAssociativeIterable it = value.value<QAssociativeIterable>();
    for (auto i = it.begin(); i != it.end(); ++i) out.append({i.key().toString(), i.value()});
    return out;
}

QString textForm(const QVariant &value)
{
    if (isAbsent(value)) return {};
    // Byte arrays count as lists but are left out here, so they are read as text rather than
    // written as JSON. For phone keys that means the digits come from the text itself.
    if (isVariantMap(value) || (isVariantList(value) && value.metaType().id() != QMetaType::QByteArray)) {
        return QString::fromUtf8(QJsonDocument::fromVariant(value).toJson(QJsonDocument::Compact));
    }
    return value.toString();
}

// Containers report their number of items and the rest the length of their text form in code
// points: the number 1234 gives "length=4", an array of three gives "items=3".
QString contentSummary(const Json &value)
{
    if (value.is_null()) return QStringLiteral("[CONTENT none]");
    if (value.is_array() || value.is_object()) return QStringLiteral("[CONTENT items=%1]").arg(value.size());
    if (value.is_binary()) return QStringLiteral("[CONTENT items=%1]").arg(value.get_binary().size());
    return QStringLiteral("[CONTENT length=%1]").arg(codePointCount(textForm(value)));
}

QString contentSummary(const QVariant &value)
{
    if (isAbsent(value)) return QStringLiteral("[CONTENT none]");
    if (isVariantMap(value)) return QStringLiteral("[CONTENT items=%1]").arg(variantEntries(value).size());
    // Byte arrays take this branch, so five bytes give "items=5", as a binary JSON value does.
    if (isVariantList(value)) return QStringLiteral("[CONTENT items=%1]").arg(variantElements(value).size());
    return QStringLiteral("[CONTENT length=%1]").arg(codePointCount(textForm(value)));
}

// Compares the exact type: QList<int> counts, but a QVariantList that happens to hold integers
// does not and is described as a list.
bool isIntegerList(const QVariant &value)
{
    const QMetaType t = value.metaType();
    return t == QMetaType::fromType<QList<int>>() || t == QMetaType::fromType<QList<uint>>()
        || t == QMetaType::fromType<QList<qint64>>() || t == QMetaType::fromType<QList<quint64>>()
        || t == QMetaType::fromType<QList<short>>() || t == QMetaType::fromType<QList<ushort>>()
        || t == QMetaType::fromType<QList<qint8>>() || t == QMetaType::fromType<QList<quint8>>();
}

// The count is that of the whole map, while at most 12 names are shown: a map of 15 entries gives
// "count=15" and 12 keys.
QString describeMap(qsizetype count, const QStringList &keys)
{
    return QStringLiteral("map(count=%1, keys=[%2])").arg(count).arg(keys.mid(0, 12).join(QStringLiteral(", ")));
}

// The authorisation link must be exactly the public login page, with nothing in it
// that could carry a secret.
bool isSafeRedirect(const QString &value, const LogSanitizerHosts &hosts)
{
    const QUrl url(value, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https")) return false;
    // With no site host configured, no redirect passes, so a link that carries a redirect_uri is
    // not kept whole.
    if (url.host().compare(hosts.siteHost.trimmed(), Qt::CaseInsensitive) != 0 || hosts.siteHost.trimmed().isEmpty())
        return false;
    if (url.path() != QLatin1String("/lt/connect.php")) return false;
    // QUrl reports -1 when no port is written, so even an explicit 443 is refused.
    if (url.hasFragment() || url.port() != -1 || !url.userInfo().isEmpty()) return false;
    // Exactly one item is accepted, which also refuses a second "mod". Names and values are
    // decoded before the comparison, so percent-encoding does not change the outcome.
    const auto items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
    return items.size() == 1 && items.first().first == QLatin1String("mod")
        && items.first().second == QLatin1String("login");
}

} // namespace

// ---------------------------------------------------------------------------

LogSanitizerHosts LogSanitizer::hosts()
{
    // Returns a copy made under the lock, so the caller can go on using it while another thread
    // changes the settings.
    std::lock_guard lock(hostsMutex());
    return hostsSlot();
}

void LogSanitizer::setHosts(const LogSanitizerHosts &hosts)
{
    {
        std::lock_guard lock(hostsMutex());
        hostsSlot() = hosts;
    }
    // Must follow the assignment. The release here pairs with the acquire load in patterns(): a
    // thread that sees the new number also sees these hosts, or later ones.
    g_hostsGeneration.fetch_add(1, std::memory_order_release);
}

// Each rule works on the output of the one before, so the order is part of the result. Bearer
// tokens go before the secret keys: "Authorization: Bearer abc" first becomes "Authorization:
// Bearer [REDACTED]", then "Authorization: [REDACTED] [REDACTED]". With the secret rule first,
// only the word "Bearer" would be taken, and "abc" would stay without the scheme word that
// identifies it.
QString LogSanitizer::sanitizeText(const QString &value)
{
    TextPatterns &p = patterns();
    QString text = value;

    // 1. Shield public authorisation links so the query rule leaves them whole.
    QStringList shielded;
    // Accepted links are swapped for numbered placeholders starting at 0, which hold no "?" or "="
    // for the query rule to act on. A placeholder that a later rule removes along with its
    // surroundings, as in a "content=" value, is not found at the end, so that link stays hidden.
    if (p.hasQqAuthorizationUrl) {
        text = replaceEach(text, p.qqAuthorizationUrl, [&](const QRegularExpressionMatch &m) {
            const QString link = m.captured(0);
            // Returned unchanged but not shielded, so the link stays in the text and the query
            // rule then redacts its values.
            if (!isSafeQqAuthorizationUrl(link)) return link;
            shielded << link;
            return QStringLiteral("__VREK_PUBLIC_QQ_AUTH_URL_%1__").arg(shielded.size() - 1);
        });
    }

    // 2. Bearer tokens, and Basic credentials of an Authorization header.
    text.replace(p.bearer, QStringLiteral("Bearer [REDACTED]"));
    // Group 1 keeps the header name and separator, so the key is still there for the secret rule,
    // which next replaces the word "Basic" as well.
    text.replace(p.basicAuthorization, QStringLiteral("\\1Basic [REDACTED]"));
    // 3. JSON Web Tokens.
    text.replace(p.jwt, QStringLiteral("[REDACTED_TOKEN]"));
    // 4. Secret-named assignments.
    text.replace(p.secretAssignment, QStringLiteral("\\1[REDACTED]"));
    // 5. Text-content assignments.
    text.replace(p.contentAssignment, QStringLiteral("\\1[CONTENT REDACTED]"));
    // 6. Argument lists.
    text.replace(p.argumentList, QStringLiteral("\\1[REDACTED]"));
    // 7. Query values.
    text.replace(p.queryValue, QStringLiteral("\\1=[REDACTED]"));
    // 8. Path assignments.
    text = replaceEach(text, p.pathAssignment, [](const QRegularExpressionMatch &m) {
        // The value is in group 2 (double quotes), 3 (single quotes) or 4 (bare). A group that
        // took no part has start -1, which tells it from an empty quoted value: path="" uses group
        // 2 and yields "path=[LOCAL_PATH]". The quotes lie outside these groups and are dropped.
        QString value;
        if (m.capturedStart(2) >= 0) value = m.captured(2);
        else if (m.capturedStart(3) >= 0) value = m.captured(3);
        else value = m.captured(4);
        // Trimming matters for bare values, which can end in spaces: maskPath looks for the
        // extension at the very end and would miss it behind a blank.
        return m.captured(1) + maskPath(value.trimmed());
    });
    // 9. Mobile numbers.
    text = replaceEach(text, p.phone, [](const QRegularExpressionMatch &m) { return maskPhone(m.captured(0)); });
    // 10. E-mail addresses.
    text = replaceEach(text, p.email, [](const QRegularExpressionMatch &m) { return maskEmail(m.captured(0)); });
    // 11. Absolute local paths.
    text = replaceEach(text, p.absolutePath, [](const QRegularExpressionMatch &m) { return maskPath(m.captured(0)); });

    // 12. Put the shielded links back.
    for (qsizetype i = 0; i < shielded.size(); ++i)
        text.replace(QStringLiteral("__VREK_PUBLIC_QQ_AUTH_URL_%1__").arg(i), shielded.at(i));
    return text;
}

// Accepts a link only if each part is on a known list; a false result means that it is redacted
// like other links. Parameters are checked when present, so a missing one does not refuse the
// link.
bool LogSanitizer::isSafeQqAuthorizationUrl(const QString &text)
{
    // One copy serves both the link and its redirect, so the two checks use the same settings even
    // if setHosts runs meanwhile.
    const LogSanitizerHosts h = hosts();
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https")) return false;
    if (h.qqAuthorizationHost.trimmed().isEmpty()
        || url.host().compare(h.qqAuthorizationHost.trimmed(), Qt::CaseInsensitive) != 0)
        return false;
    if (url.path() != QLatin1String("/oauth2.0/authorize")) return false;
    if (url.hasFragment() || url.port() != -1 || !url.userInfo().isEmpty()) return false;

    static const QSet<QString> allowed = {QStringLiteral("client_id"), QStringLiteral("redirect_uri"),
                                          QStringLiteral("response_type"), QStringLiteral("scope"),
                                          QStringLiteral("state")};
    QHash<QString, QString> params;
    for (const auto &item : QUrlQuery(url).queryItems(QUrl::FullyDecoded)) {
        // A single unknown or repeated parameter refuses the whole link. Repeats matter because
        // the map holds one value per name, and the checks below would see just that one.
        if (!allowed.contains(item.first) || params.contains(item.first)) return false;
        params.insert(item.first, item.second);
    }

    // Anchored with \A and \z because "$" would also match before a final newline. The same holds
    // for the state pattern.
    const QRegularExpression &clientId =
        lasting<QRegularExpression>([] { return QRegularExpression(QStringLiteral(R"(\A\d{5,20}\z)")); });
    const QRegularExpression &state = lasting<QRegularExpression>(
        [] { return QRegularExpression(QStringLiteral(R"(\A[A-Za-z0-9._~-]{16,128}\z)")); });
    // An empty client_id passes, a filled one must be 5 to 20 digits. State follows the same
    // scheme with 16 to 128 characters, whereas response_type and scope are refused when empty, as
    // they must equal a fixed word.
    if (params.contains(QStringLiteral("client_id"))) {
        const QString v = params.value(QStringLiteral("client_id"));
        if (!v.isEmpty() && !clientId.match(v).hasMatch()) return false;
    }
    if (params.contains(QStringLiteral("response_type"))
        && params.value(QStringLiteral("response_type")) != QLatin1String("code"))
        return false;
    if (params.contains(QStringLiteral("scope")) && params.value(QStringLiteral("scope")) != QLatin1String("get_user_info"))
        return false;
    if (params.contains(QStringLiteral("state"))) {
        const QString v = params.value(QStringLiteral("state"));
        if (!v.isEmpty() && !state.match(v).hasMatch()) return false;
    }
    if (params.contains(QStringLiteral("redirect_uri"))
        && !isSafeRedirect(params.value(QStringLiteral("redirect_uri")), h))
        return false;
    return true;
}

QString LogSanitizer::maskPath(const QString &path)
{
    QString text = path;
    // Done first so that the markers below, written with forward slashes, also match Windows
    // paths.
    text.replace(QLatin1Char('\\'), QLatin1Char('/'));
    for (const QLatin1String marker : {QLatin1String("/lib/"), QLatin1String("/plugins/")}) {
        const qsizetype at = text.indexOf(marker);
        if (at >= 0) return QStringLiteral("[PROJECT]") + text.mid(at);
    }
    // The last extension, optionally followed by a line and a column and by closing
    // quotes or brackets up to the end.
    const QRegularExpression &extension = lasting<QRegularExpression>(
        [] { return QRegularExpression(QStringLiteral(R"(\.([A-Za-z0-9]{1,10})(?::\d+){0,2}["'\]}]*\z)")); });
    const QRegularExpressionMatch m = extension.match(text);
    if (m.hasMatch()) return QStringLiteral("[LOCAL_PATH]/*.") + m.captured(1);
    return QStringLiteral("[LOCAL_PATH]");
}

QString LogSanitizer::maskPhone(const QString &text)
{
    QString digits;
    for (QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) digits.append(c);
    // Below seven digits the first three and the last four would overlap, so nothing is shown.
    // Separators are already gone here: "138-1234-5678" gives "138****5678".
    if (digits.size() < 7) return QStringLiteral("[PHONE REDACTED]");
    return digits.left(3) + QStringLiteral("****") + digits.right(4);
}

QString LogSanitizer::maskEmail(const QString &text)
{
    const qsizetype at = text.indexOf(QLatin1Char('@'));
    // Covers both a text without "@" (-1) and one with nothing before it (0).
    if (at <= 0) return QStringLiteral("[EMAIL REDACTED]");
    const qsizetype firstLength = text.at(0).isHighSurrogate() && text.size() > 1 ? 2 : 1;
    return text.left(firstLength) + QStringLiteral("***") + text.mid(at);
}

// Drops whatever is not an ASCII letter or digit, so spelling variants such as "api_key", "apiKey"
// and "API-Key" all become "apikey". A key written wholly in Chinese becomes empty and matches no
// list.
QString LogSanitizer::normalizeKey(const QString &key)
{
    QString out;
    out.reserve(key.size());
    for (QChar c : key.toLower())
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            out.append(c);
    return out;
}

Json LogSanitizer::sanitizeValue(const Json &value, const QString &key)
{
    const QString k = normalizeKey(key);
    // The key is tested before the type, so an object or array under a secret key is replaced
    // whole, and a null is redacted as well.
    if (secretValueKeys().contains(k)) return "[REDACTED]";
    if (phoneValueKeys().contains(k)) return toStd(maskPhone(textForm(value)));
    if (contentValueKeys().contains(k)) return toStd(contentSummary(value));
    if (value.is_object()) {
        Json out = Json::object();
        for (auto it = value.begin(); it != value.end(); ++it)
            out[it.key()] = sanitizeValue(it.value(), fromStd(it.key()));
        return out;
    }
    // An array under a listed key was already replaced above. Elsewhere the strings inside go
    // through the text rules: under "phones", which is not listed, "13812345678" still becomes
    // "138****5678".
    if (value.is_array()) {
        Json out = Json::array();
        for (const auto &element : value) out.push_back(sanitizeValue(element, key));
        return out;
    }
    // Bytes come out as an array of numbers, the same shape that the QVariant overload gives a
    // byte array.
    if (value.is_binary()) {
        Json out = Json::array();
        for (auto byte : value.get_binary()) out.push_back(int(byte));
        return out;
    }
    if (value.is_string()) return toStd(sanitizeText(fromStd(value.get_ref<const std::string &>())));
    return value;
}

QVariant LogSanitizer::sanitizeValue(const QVariant &value, const QString &key)
{
    const QString k = normalizeKey(key);
    if (secretValueKeys().contains(k)) return QStringLiteral("[REDACTED]");
    if (phoneValueKeys().contains(k)) return maskPhone(textForm(value));
    if (contentValueKeys().contains(k)) return contentSummary(value);
    // Placed after the key rules, so an absent value under a listed key still yields its mark,
    // such as "[CONTENT none]".
    if (isAbsent(value)) return value;
    if (isVariantMap(value)) {
        // The result is a QVariantMap whatever map type came in, so the entries of a hash come out
        // sorted by key.
        QVariantMap out;
        for (const auto &[entryKey, entryValue] : variantEntries(value))
            out.insert(entryKey, sanitizeValue(entryValue, entryKey));
        return out;
    }
    if (isVariantList(value)) {
        QVariantList out;
        for (const QVariant &element : variantElements(value)) out << sanitizeValue(element, key);
        return out;
    }
    if (value.metaType().id() == QMetaType::QString) return sanitizeText(value.toString());
    return value;
}

Json LogSanitizer::sanitizeMap(const Json &map)
{
    // Anything but an object gives an empty object, so the caller can rely on getting a map.
    if (!map.is_object()) return Json::object();
    return sanitizeValue(map);
}

QVariantMap LogSanitizer::sanitizeMap(const QVariantMap &map)
{
    return sanitizeValue(QVariant(map)).toMap();
}

QString LogSanitizer::sanitizeConsoleLine(const QString &line)
{
    // A null string becomes the word "null", which parses as JSON below and comes back as "null".
    const QString text = line.isNull() ? QStringLiteral("null") : line;
    // Most console lines are not JSON; only try to parse what can start a JSON value.
    const QString trimmed = text.trimmed();
    static const QString jsonStarts = QStringLiteral("{[\"-0123456789tfn");
    if (!trimmed.isEmpty() && jsonStarts.contains(trimmed.at(0))) {
        try {
            // With exceptions switched off, a failed parse returns a discarded value. "12 files"
            // passes the first-character test but is discarded here and goes to the text rules.
            const Json parsed = Json::parse(text.toStdString(), nullptr, false);
            if (!parsed.is_discarded()) {
                // The strict handler throws on invalid UTF-8, and the catch below then sends the
                // line to the text rules. On success the line is written anew in compact form, so
                // spacing outside strings is lost.
                return fromStd(sanitizeValue(parsed).dump(-1, ' ', false, Json::error_handler_t::strict));
            }
        } catch (...) {
            // Fall back to the text rules below.
        }
    }
    return sanitizeText(text);
}

// Replaces the parts that vary between occurrences of the same message, so that such messages end
// up with equal text.
QString LogSanitizer::normalizeForFingerprint(const QString &text)
{
    TextPatterns &p = patterns();
    QString out = text;
    // Must come before the text rules: an id ending in "a13812345678" holds what looks like a
    // mobile number, and once that is masked the id no longer matches.
    out.replace(p.uuid, QStringLiteral("<id>"));
    out.replace(p.longHex, QStringLiteral("<hash>"));
    out = sanitizeText(out);
    // Works on the sanitised text, so "138****5678" turns into "<number>****<number>". Single
    // digits stay: "step 3" and "step 4" remain different.
    const QRegularExpression &number =
        lasting<QRegularExpression>([] { return QRegularExpression(QStringLiteral(R"(\b\d{2,}\b)")); });
    out.replace(number, QStringLiteral("<number>"));
    const QRegularExpression &url = lasting<QRegularExpression>([] {
        return QRegularExpression(QStringLiteral(R"(https?://\S+)"), QRegularExpression::CaseInsensitiveOption);
    });
    // Last, so it swallows a whole address up to the next space, including marks that earlier
    // rules put into it.
    out.replace(url, QStringLiteral("<url>"));
    return out;
}

QString LogSanitizer::describePayload(const Json &value)
{
    if (value.is_null()) return QStringLiteral("none");
    if (value.is_binary()) return QStringLiteral("bytes(length=%1)").arg(value.get_binary().size());
    if (value.is_object()) {
        QStringList keys;
        // Stops at 12 names, so a large object is not walked to its end; the count comes from
        // size().
        for (auto it = value.begin(); it != value.end() && keys.size() < 12; ++it) keys << fromStd(it.key());
        return describeMap(qsizetype(value.size()), keys);
    }
    if (value.is_array()) return QStringLiteral("list(count=%1)").arg(value.size());
    return QString::fromLatin1(value.type_name());
}

QString LogSanitizer::describePayload(const QVariant &value)
{
    if (isAbsent(value)) return QStringLiteral("none");
    // This test and the next must stay ahead of the general list test, which is also true for both
    // and would describe bytes as "list(count=...)".
    if (value.metaType().id() == QMetaType::QByteArray) return describePayload(value.toByteArray());
    if (isIntegerList(value)) return QStringLiteral("bytes(length=%1)").arg(variantElements(value).size());
    if (isVariantMap(value)) {
        const auto entries = variantEntries(value);
        QStringList keys;
        for (const auto &entry : entries) {
            if (keys.size() == 12) break;
            keys << entry.first;
        }
        return describeMap(entries.size(), keys);
    }
    if (isVariantList(value)) return QStringLiteral("list(count=%1)").arg(variantElements(value).size());
    return QString::fromLatin1(value.typeName());
}

QString LogSanitizer::describePayload(const QByteArray &value)
{
    return QStringLiteral("bytes(length=%1)").arg(value.size());
}

// Only the path survives: "/book/12?token=abc#top" gives "/book/12". An empty route is not a valid
// QUrl and gives "[INVALID_ROUTE]", while "?a=1" is valid with an empty path and gives "/".
QString LogSanitizer::safeRoute(const QString &route)
{
    const QUrl url(route, QUrl::StrictMode);
    if (!url.isValid()) return QStringLiteral("[INVALID_ROUTE]");
    const QString path = url.path(QUrl::FullyEncoded);
    return path.isEmpty() ? QStringLiteral("/") : path;
}
