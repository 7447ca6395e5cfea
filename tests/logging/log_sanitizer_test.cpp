// Redaction of texts and structured values before anything is logged or reported.

#include "utils/log_sanitizer.h"

#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using Json = LogSanitizer::Json;

struct TextCase {
    const char *name;
    QString input;
    QString expected;
};

void PrintTo(const TextCase &c, std::ostream *os)
{
    *os << c.name;
}

const QString kSafeQqLink = QStringLiteral(
    "https://graph.qq.com/oauth2.0/authorize?client_id=101234567&response_type=code&scope=get_user_info"
    "&state=abcdefghijklmnop1234&redirect_uri=https%3A%2F%2Fwww.sorvantine.com%2Flt%2Fconnect.php%3Fmod%3Dlogin");

class SanitizeText : public ::testing::TestWithParam<TextCase> {};

TEST_P(SanitizeText, GivesTheExpectedText)
{
    EXPECT_EQ(LogSanitizer::sanitizeText(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, SanitizeText,
    ::testing::Values(
        // Bearer token first becomes the marker; the secret-key rule then takes the
        // scheme word as the header's value.
        TextCase{"BearerHeader", QStringLiteral("Authorization: Bearer abc.def"),
                 QStringLiteral("Authorization: [REDACTED] [REDACTED]")},
        TextCase{"BearerAnywhere", QStringLiteral("retry with bearer x.y-z_1 now"),
                 QStringLiteral("retry with Bearer [REDACTED] now")},
        // The closing quote of a quoted secret goes with the value.
        TextCase{"QuotedSecretInJson", QStringLiteral(R"({"token":"abc","x":1})"),
                 QStringLiteral(R"({"token":"[REDACTED],"x":1})")},
        TextCase{"SecretNextToChinese", QStringLiteral("用户token=abc123登录"), QStringLiteral("用户token=[REDACTED]")},
        TextCase{"SecretSeparatedKey", QStringLiteral("access_token: s3cr3t, next"),
                 QStringLiteral("access_token: [REDACTED], next")},
        TextCase{"SecretCamelCaseAnyCase", QStringLiteral("UPLOADTOKEN=q1:w2"), QStringLiteral("UPLOADTOKEN=[REDACTED]")},
        TextCase{"SecretNotInsideLongerWord", QStringLiteral("csrf_token=abc"), QStringLiteral("csrf_token=abc")},
        TextCase{"JsonWebToken", QStringLiteral("jwt eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.abc_DEF-123 end"),
                 QStringLiteral("jwt [REDACTED_TOKEN] end")},
        TextCase{"ContentPlain", QStringLiteral("content=第一章正文"), QStringLiteral("content=[CONTENT REDACTED]")},
        TextCase{"ContentQuoted", QStringLiteral(R"({"chapterContent": "正文, 还有逗号", "id": 3})"),
                 QStringLiteral(R"({"chapterContent": [CONTENT REDACTED], "id": 3})")},
        TextCase{"ContentTypeHeaderUntouched", QStringLiteral("Content-Type: application/json"),
                 QStringLiteral("Content-Type: application/json")},
        TextCase{"ArgumentList", QStringLiteral("invoke arguments: [a, b, c] done"),
                 QStringLiteral("invoke arguments: [REDACTED] done")},
        TextCase{"ArgumentListInsideWord", QStringLiteral("methodParams=[1,2]"), QStringLiteral("methodParams=[REDACTED]")},
        TextCase{"QueryValues", QStringLiteral("GET https://api.example.com/list?page=2&size=20 ok"),
                 QStringLiteral("GET https://api.example.com/list?page=[REDACTED]&size=[REDACTED] ok")},
        // The secret's value runs to the next separator, over the rest of the query.
        TextCase{"QuerySecret", QStringLiteral("/a?access_token=xyz&a=1#frag"),
                 QStringLiteral("/a?access_token=[REDACTED]")},
        TextCase{"QueryFragmentKept", QStringLiteral("/a?b=1&c=#frag"), QStringLiteral("/a?b=[REDACTED]&c=[REDACTED]#frag")},
        TextCase{"SafeQqLinkKeepsItsQuery", QStringLiteral("open ") + kSafeQqLink + QStringLiteral(" now"),
                 QStringLiteral("open ") + kSafeQqLink + QStringLiteral(" now")},
        TextCase{"QqLinkWithExtraParameter",
                 QStringLiteral("https://graph.qq.com/oauth2.0/authorize?client_id=101234567&code=zzz"),
                 QStringLiteral("https://graph.qq.com/oauth2.0/authorize?client_id=[REDACTED]&code=[REDACTED]")},
        TextCase{"PathAssignment", QStringLiteral("path: /var/folders/x"), QStringLiteral("path: [LOCAL_PATH]")},
        TextCase{"PathAssignmentNotAPath", QStringLiteral("file=abc"), QStringLiteral("file=[LOCAL_PATH]")},
        TextCase{"PathAssignmentQuoted", QStringLiteral(R"({"filePath":"/x/y/封面.png","n":1})"),
                 QStringLiteral(R"({"filePath":[LOCAL_PATH]/*.png,"n":1})")},
        TextCase{"PhoneAlone", QStringLiteral("call 13812345678 now"), QStringLiteral("call 138****5678 now")},
        TextCase{"PhoneNextToChinese", QStringLiteral("电话13812345678。"), QStringLiteral("电话138****5678。")},
        TextCase{"PhoneDigitBefore", QStringLiteral("id 913812345678"), QStringLiteral("id 913812345678")},
        TextCase{"PhoneDigitAfter", QStringLiteral("id 138123456789"), QStringLiteral("id 138123456789")},
        TextCase{"PhoneSecondDigitTooLow", QStringLiteral("n 12812345678"), QStringLiteral("n 12812345678")},
        TextCase{"Email", QStringLiteral("mail alice.smith@example.com sent"), QStringLiteral("mail a***@example.com sent")},
        TextCase{"WindowsPath", QStringLiteral(R"(C:\Users\bob\notes.txt)"), QStringLiteral("[LOCAL_PATH]/*.txt")},
        TextCase{"ProjectSourcePath", QStringLiteral("at /Users/bob/proj/lib/main.dart:12:5"),
                 QStringLiteral("at [PROJECT]/lib/main.dart:12:5")},
        TextCase{"TmpFolder", QStringLiteral("/tmp/dir"), QStringLiteral("[LOCAL_PATH]")},
        TextCase{"HomePathInSentence", QStringLiteral("open /home/ann/书稿/第1章.docx, failed"),
                 QStringLiteral("open [LOCAL_PATH]/*.docx, failed")},
        TextCase{"NothingToRedact", QStringLiteral("同步完成 count=3"), QStringLiteral("同步完成 count=3")},
        // Mend: a path ends at full-width punctuation, so what a Chinese text says after
        // it survives.
        TextCase{"PathBeforeFullWidthBracket",
                 QStringLiteral("无法创建设置目录：/home/ann/.local/share/Sorvantine/hive（权限不足）"),
                 QStringLiteral("无法创建设置目录：[LOCAL_PATH]（权限不足）")},
        TextCase{"PathBeforeFullWidthComma", QStringLiteral("已导出到 /home/ann/书稿/第1章.docx，共3章。"),
                 QStringLiteral("已导出到 [LOCAL_PATH]/*.docx，共3章。")},
        TextCase{"PathBeforeFullWidthQuote", QStringLiteral("文件“/tmp/备份/书.txt”已损坏"),
                 QStringLiteral("文件“[LOCAL_PATH]/*.txt”已损坏")},
        TextCase{"PathAssignmentBeforeFullWidth", QStringLiteral("path=/var/x/a.txt（只读）"),
                 QStringLiteral("path=[LOCAL_PATH]/*.txt（只读）")},
        // Mends: a quoted secret with spaces goes to its closing quote, and Basic
        // credentials go like bearer tokens.
        TextCase{"QuotedSecretWithSpaces", QStringLiteral(R"({"password": "my secret pass", "x": 1})"),
                 QStringLiteral(R"({"password": "[REDACTED], "x": 1})")},
        TextCase{"QuotedSecretWithEscapedQuote", QStringLiteral(R"(password="a \"b\" c" next)"),
                 QStringLiteral(R"(password="[REDACTED] next)")},
        TextCase{"UnclosedQuotedSecret", QStringLiteral(R"(token: "abc)"), QStringLiteral(R"(token: "[REDACTED])")},
        TextCase{"BasicAuthorization", QStringLiteral("Authorization: Basic dXNlcjpwYXNzd29yZA=="),
                 QStringLiteral("Authorization: [REDACTED] [REDACTED]")},
        TextCase{"BasicAuthorizationInJson", QStringLiteral(R"({"authorization":"Basic dXNlcjpwYXNz"})"),
                 QStringLiteral(R"({"authorization":"[REDACTED]})")},
        TextCase{"BasicAsOrdinaryWord", QStringLiteral("Basic settings loaded"), QStringLiteral("Basic settings loaded")}),
    [](const ::testing::TestParamInfo<TextCase> &info) { return std::string(info.param.name); });

TEST(SanitizeTextTest, QqLinkIsShieldedOnlyWhenEveryPartIsThePublicLoginPage)
{
    EXPECT_TRUE(LogSanitizer::isSafeQqAuthorizationUrl(kSafeQqLink));
    EXPECT_TRUE(LogSanitizer::isSafeQqAuthorizationUrl(
        QStringLiteral("https://graph.qq.com/oauth2.0/authorize?response_type=code&client_id=")));

    const QString base = QStringLiteral("https://graph.qq.com/oauth2.0/authorize?");
    const QStringList unsafe = {
        base + QStringLiteral("client_id=1234"),                                   // too short
        base + QStringLiteral("client_id=12345a"),                                 // not digits
        base + QStringLiteral("response_type=token"),                              // implicit grant
        base + QStringLiteral("scope=get_user_info,all"),                          // wider scope
        base + QStringLiteral("state=short"),                                      // too short
        base + QStringLiteral("state=abcdefghijklmnop&state=abcdefghijklmnop"),    // twice
        base + QStringLiteral("client_id=101234567#access_token=abc"),             // fragment
        base + QStringLiteral("redirect_uri=https%3A%2F%2Fevil.example%2Flt%2Fconnect.php%3Fmod%3Dlogin"),
        base + QStringLiteral("redirect_uri=https%3A%2F%2Fwww.sorvantine.com%2Flt%2Fconnect.php%3Fmod%3Dlogin%26x%3D1"),
        base + QStringLiteral("redirect_uri=http%3A%2F%2Fwww.sorvantine.com%2Flt%2Fconnect.php%3Fmod%3Dlogin"),
        QStringLiteral("https://graph.qq.com:8443/oauth2.0/authorize?client_id=101234567"), // port
        QStringLiteral("https://u:p@graph.qq.com/oauth2.0/authorize?client_id=101234567"),  // user info
        QStringLiteral("https://graph.qq.com/oauth2.0/token?client_id=101234567"),          // other page
    };
    for (const QString &link : unsafe) {
        EXPECT_FALSE(LogSanitizer::isSafeQqAuthorizationUrl(link)) << link.toStdString();
        EXPECT_NE(LogSanitizer::sanitizeText(link), link) << link.toStdString();
    }
}

TEST(SanitizeTextTest, HostsOfTheLinkRuleAreSettings)
{
    const QString link = QStringLiteral(
        "https://auth.example.test/oauth2.0/authorize?client_id=12345&redirect_uri="
        "https%3A%2F%2Fsite.example.test%2Flt%2Fconnect.php%3Fmod%3Dlogin");
    EXPECT_NE(LogSanitizer::sanitizeText(link), link);

    LogSanitizer::setHosts({QStringLiteral("auth.example.test"), QStringLiteral("site.example.test")});
    EXPECT_EQ(LogSanitizer::sanitizeText(link), link);
    EXPECT_NE(LogSanitizer::sanitizeText(kSafeQqLink), kSafeQqLink);

    // Other threads see the change too.
    std::atomic<bool> sameOnThread{false};
    QThread *thread = QThread::create([&] { sameOnThread = LogSanitizer::sanitizeText(link) == link; });
    thread->start();
    thread->wait();
    delete thread;
    EXPECT_TRUE(sameOnThread);
}

TEST(SanitizeTextTest, SeveralShieldedLinksComeBackInPlace)
{
    const QString text = kSafeQqLink + QStringLiteral(" and ?a=1 and ") + kSafeQqLink;
    EXPECT_EQ(LogSanitizer::sanitizeText(text), kSafeQqLink + QStringLiteral(" and ?a=[REDACTED] and ") + kSafeQqLink);
}

TEST(MaskTest, PathsPhonesAndAddresses)
{
    const QList<QPair<QString, QString>> paths = {
        {QStringLiteral("/home/u/archive.tar.gz"), QStringLiteral("[LOCAL_PATH]/*.gz")},
        {QStringLiteral("/home/u/a.txt\"}"), QStringLiteral("[LOCAL_PATH]/*.txt")},
        {QStringLiteral("/home/u/a.cpp:12"), QStringLiteral("[LOCAL_PATH]/*.cpp")},
        {QStringLiteral("/home/u/my.dir/file"), QStringLiteral("[LOCAL_PATH]")},
        {QStringLiteral("/opt/app/plugins/x/y.so"), QStringLiteral("[PROJECT]/plugins/x/y.so")},
        {QStringLiteral(R"(D:\work\lib\a.dart)"), QStringLiteral("[PROJECT]/lib/a.dart")},
    };
    for (const auto &[input, expected] : paths) EXPECT_EQ(LogSanitizer::maskPath(input), expected) << input.toStdString();

    EXPECT_EQ(LogSanitizer::maskPhone(QStringLiteral("123456")), QStringLiteral("[PHONE REDACTED]"));
    EXPECT_EQ(LogSanitizer::maskPhone(QStringLiteral("+86 138-1234-5678")), QStringLiteral("861****5678"));
    EXPECT_EQ(LogSanitizer::maskEmail(QStringLiteral("@example.com")), QStringLiteral("[EMAIL REDACTED]"));
    EXPECT_EQ(LogSanitizer::maskEmail(QStringLiteral("no-at-sign")), QStringLiteral("[EMAIL REDACTED]"));
    EXPECT_EQ(LogSanitizer::normalizeKey(QStringLiteral("Access-Token")), QStringLiteral("accesstoken"));
    EXPECT_EQ(LogSanitizer::normalizeKey(QStringLiteral("access_token")), QStringLiteral("accesstoken"));
}

TEST(SanitizeValueTest, JsonValuesAreJudgedByTheirKeys)
{
    const Json input = Json::parse(R"({
        "content": "abc",
        "text": ["a", "b"],
        "body": null,
        "Phone": 12345,
        "mobile": "13812345678",
        "x-signature": {"a": 1},
        "Access-Token": "t",
        "user": {"name": "bob@example.com", "age": 30, "ok": true},
        "list": ["13812345678", 5, null],
        "memoContent": {"k": 1, "j": 2}
    })");
    const Json out = LogSanitizer::sanitizeValue(input);

    EXPECT_EQ(out["content"], "[CONTENT length=3]");
    EXPECT_EQ(out["text"], "[CONTENT items=2]");
    EXPECT_EQ(out["body"], "[CONTENT none]");
    EXPECT_EQ(out["Phone"], "[PHONE REDACTED]");
    EXPECT_EQ(out["mobile"], "138****5678");
    EXPECT_EQ(out["x-signature"], "[REDACTED]");
    EXPECT_EQ(out["Access-Token"], "[REDACTED]");
    EXPECT_EQ(out["user"], Json::parse(R"({"name":"b***@example.com","age":30,"ok":true})"));
    EXPECT_EQ(out["list"], Json::parse(R"(["138****5678",5,null])"));
    EXPECT_EQ(out["memoContent"], "[CONTENT items=2]");

    // Key order is kept.
    std::vector<std::string> keys;
    for (auto it = out.begin(); it != out.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"content", "text", "body", "Phone", "mobile", "x-signature",
                                              "Access-Token", "user", "list", "memoContent"}));

    // A secret key hides a whole list.
    EXPECT_EQ(LogSanitizer::sanitizeValue(Json::array({1, 2}), QStringLiteral("cookie")), "[REDACTED]");
    // Code points, not UTF-16 units.
    EXPECT_EQ(LogSanitizer::sanitizeValue(Json("第一章😀"), QStringLiteral("content")), "[CONTENT length=4]");
    EXPECT_EQ(LogSanitizer::sanitizeMap(Json::array()), Json::object());
}

TEST(SanitizeValueTest, VariantValuesAreJudgedByTheirKeys)
{
    QVariantMap map;
    map.insert(QStringLiteral("Phone"), 12345);
    map.insert(QStringLiteral("text"), QStringList{QStringLiteral("a"), QStringLiteral("b")});
    map.insert(QStringLiteral("content"), QStringLiteral("abc"));
    map.insert(QStringLiteral("apiKey"), QVariantMap{{QStringLiteral("x"), 1}});
    map.insert(QStringLiteral("note"), QStringLiteral("see token=abc"));
    map.insert(QStringLiteral("items"), QVariantList{QStringLiteral("13812345678"), 7});
    map.insert(QStringLiteral("count"), 3);

    const QVariantMap out = LogSanitizer::sanitizeMap(map);
    EXPECT_EQ(out.value(QStringLiteral("Phone")).toString(), QStringLiteral("[PHONE REDACTED]"));
    EXPECT_EQ(out.value(QStringLiteral("text")).toString(), QStringLiteral("[CONTENT items=2]"));
    EXPECT_EQ(out.value(QStringLiteral("content")).toString(), QStringLiteral("[CONTENT length=3]"));
    EXPECT_EQ(out.value(QStringLiteral("apiKey")).toString(), QStringLiteral("[REDACTED]"));
    EXPECT_EQ(out.value(QStringLiteral("note")).toString(), QStringLiteral("see token=[REDACTED]"));
    EXPECT_EQ(out.value(QStringLiteral("items")).toList(),
              (QVariantList{QStringLiteral("138****5678"), 7}));
    EXPECT_EQ(out.value(QStringLiteral("count")).toInt(), 3);
    EXPECT_EQ(LogSanitizer::sanitizeValue(QVariant(), QStringLiteral("body")).toString(),
              QStringLiteral("[CONTENT none]"));
    EXPECT_EQ(LogSanitizer::sanitizeValue(QVariant(), QStringLiteral("phone")).toString(),
              QStringLiteral("[PHONE REDACTED]"));
}

TEST(SanitizeConsoleLineTest, JsonLinesAreRedactedValueByValueInTheirOrder)
{
    EXPECT_EQ(LogSanitizer::sanitizeConsoleLine(QStringLiteral(R"({"b":1,"token":"x","a":"13812345678"})")),
              QStringLiteral(R"({"b":1,"token":"[REDACTED]","a":"138****5678"})"));
    EXPECT_EQ(LogSanitizer::sanitizeConsoleLine(QStringLiteral(R"(["call 13812345678",2.5])")),
              QStringLiteral(R"(["call 138****5678",2.5])"));
    EXPECT_EQ(LogSanitizer::sanitizeConsoleLine(QStringLiteral("plain token=abc")), QStringLiteral("plain token=[REDACTED]"));
    // Looks like JSON but is not: the text rules apply.
    EXPECT_EQ(LogSanitizer::sanitizeConsoleLine(QStringLiteral(R"({"token":"abc")")),
              QStringLiteral(R"({"token":"[REDACTED])"));
    EXPECT_EQ(LogSanitizer::sanitizeConsoleLine(QString()), QStringLiteral("null"));
    EXPECT_EQ(LogSanitizer::sanitizeConsoleLine(QStringLiteral("")), QStringLiteral(""));
}

TEST(FingerprintTest, VariablePartsAreReplaced)
{
    const QList<QPair<QString, QString>> cases = {
        {QStringLiteral("HTTP 404 at 2025"), QStringLiteral("HTTP <number> at <number>")},
        {QStringLiteral("retry 3 times"), QStringLiteral("retry 3 times")},
        {QStringLiteral("book 123e4567-E89B-12d3-a456-426614174000 failed"), QStringLiteral("book <id> failed")},
        {QStringLiteral("md5 9e107d9d372bb6826bd81d3542a419d6 bad"), QStringLiteral("md5 <hash> bad")},
        {QStringLiteral("GET HTTPS://api.example.com/a?b=1 failed"), QStringLiteral("GET <url> failed")},
        {QStringLiteral("user 13812345678 blocked"), QStringLiteral("user <number>****<number> blocked")},
    };
    for (const auto &[input, expected] : cases)
        EXPECT_EQ(LogSanitizer::normalizeForFingerprint(input), expected) << input.toStdString();
}

TEST(DescribePayloadTest, DescribesTheKindAndSizeOnly)
{
    Json twenty = Json::object();
    QStringList firstTwelve;
    for (int i = 0; i < 20; ++i) {
        twenty[QStringLiteral("k%1").arg(i).toStdString()] = "secret value";
        if (i < 12) firstTwelve << QStringLiteral("k%1").arg(i);
    }
    EXPECT_EQ(LogSanitizer::describePayload(twenty),
              QStringLiteral("map(count=20, keys=[%1])").arg(firstTwelve.join(QStringLiteral(", "))));
    EXPECT_EQ(LogSanitizer::describePayload(Json()), QStringLiteral("none"));
    EXPECT_EQ(LogSanitizer::describePayload(Json::array({1, 2, 3})), QStringLiteral("list(count=3)"));
    EXPECT_EQ(LogSanitizer::describePayload(Json::binary({1, 2})), QStringLiteral("bytes(length=2)"));
    EXPECT_EQ(LogSanitizer::describePayload(Json("token=abc")), QStringLiteral("string"));

    EXPECT_EQ(LogSanitizer::describePayload(QByteArray("abcd")), QStringLiteral("bytes(length=4)"));
    EXPECT_EQ(LogSanitizer::describePayload(QVariant::fromValue(QList<int>{1, 2})), QStringLiteral("bytes(length=2)"));
    EXPECT_EQ(LogSanitizer::describePayload(QVariant(QVariantList{1, QStringLiteral("x")})), QStringLiteral("list(count=2)"));
    EXPECT_EQ(LogSanitizer::describePayload(QVariant(QVariantMap{{QStringLiteral("b"), 1}, {QStringLiteral("a"), 2}})),
              QStringLiteral("map(count=2, keys=[a, b])"));
    EXPECT_EQ(LogSanitizer::describePayload(QVariant()), QStringLiteral("none"));
    EXPECT_EQ(LogSanitizer::describePayload(QVariant(QStringLiteral("13812345678"))), QStringLiteral("QString"));
}

TEST(SafeRouteTest, KeepsOnlyThePath)
{
    const QList<QPair<QString, QString>> cases = {
        {QStringLiteral("https://api.example.com/app/user/info?token=abc#top"), QStringLiteral("/app/user/info")},
        {QStringLiteral("https://api.example.com"), QStringLiteral("/")},
        {QStringLiteral("/app/book/list?page=1"), QStringLiteral("/app/book/list")},
        {QStringLiteral("http://[::1"), QStringLiteral("[INVALID_ROUTE]")},
        {QStringLiteral("/bad%zzpath"), QStringLiteral("[INVALID_ROUTE]")},
    };
    for (const auto &[input, expected] : cases) EXPECT_EQ(LogSanitizer::safeRoute(input), expected) << input.toStdString();
}

} // namespace

namespace {

// Logs one line from its destructor, as an object does that a thread (or the process)
// destroys while winding down, after the redaction's own per-thread state.
struct LogsWhenDestroyed {
    QString *out = nullptr;
    ~LogsWhenDestroyed()
    {
        if (out)
            *out = LogSanitizer::sanitizeText(QStringLiteral("Authorization: Bearer abc.def token=12345")) + QLatin1Char('|')
                   + LogSanitizer::normalizeForFingerprint(QStringLiteral("第 12345 章"));
    }
};

} // namespace

TEST(SanitizeTextWindingDown, ALineLoggedAfterTheThreadsOwnStateIsGoneIsStillRedacted)
{
    QString late;
    // A std::thread: joining it waits for its thread-local objects to be destroyed too.
    std::thread thread([&late] {
        thread_local LogsWhenDestroyed logger;  // constructed first, so destroyed last
        logger.out = &late;
        LogSanitizer::sanitizeText(QStringLiteral("token=first"));
        LogSanitizer::normalizeForFingerprint(QStringLiteral("/home/a/b.txt 12345"));
    });
    thread.join();
    EXPECT_EQ(late, LogSanitizer::sanitizeText(QStringLiteral("Authorization: Bearer abc.def token=12345")) + QLatin1Char('|')
                        + LogSanitizer::normalizeForFingerprint(QStringLiteral("第 12345 章")));
    EXPECT_FALSE(late.contains(QStringLiteral("abc.def")));
    EXPECT_FALSE(late.contains(QStringLiteral("12345")));
}
