// The request signature: fixed vectors worked out by hand (Python's hashlib), the
// fake service's independent check, and what is left out of the signature.

#include "http_test_support.h"

using httptest::HttpTest;
using Json = nlohmann::ordered_json;

namespace {

// The expected digests below hold only for this value. The service tests hand it to the fake
// service and, where the signature should be accepted, to the client as well.
const QString kSecret = QStringLiteral("0123456789abcdefghijABCDEFGHIJkl");

// Gives the four headers that feed the signature plus two that must stay out of it. The values are
// as much a part of the expected digests as the secret is.
HttpHeaders signingHeaders()
{
    HttpHeaders h;
    h.set(QStringLiteral("X-APP-VERSION"), QStringLiteral("1.4.0"));
    h.set(QStringLiteral("X-DEVICE-ID"), QStringLiteral("QUJDRA=="));
    h.set(QStringLiteral("X-DEVICE-NAME"), QStringLiteral("%E5%BC%A0%E4%B8%89%20Mac"));
    h.set(QStringLiteral("X-DEVICE-VERSION"), QStringLiteral("14.1"));
    // Headers outside the four never take part.
    h.set(QStringLiteral("X-DEVICE-MODEL"), QStringLiteral("MacBookPro18%2C1"));
    h.set(QStringLiteral("Authorization"), QStringLiteral("Bearer t"));
    return h;
}

} // namespace

// Headers and secret are the same for each case, so a different digest can only come from the
// body. Null, an empty map, a list and bytes all expect one and the same digest: only the entries
// of a top-level map are signed.
TEST(RequestSignature, MatchesVectorsWorkedOutByHand)
{
    struct Case {
        const char *name;
        Json body;
        const char *expected;
    };
    // ordered_json keeps the order of insertion, so the signer has to sort the keys itself. By
    // UTF-16 unit the order here is Z, a, b, é, 中.
    Json mixed = Json::object();
    mixed["中"] = "文本";
    mixed["b"] = 1.5;
    mixed["Z"] = "upper";
    mixed["é"] = false;
    mixed["a"] = Json::object();
    mixed["a"]["y"] = 1; // a map keeps its own key order
    mixed["a"]["x"] = Json::array({true, "t"});
    Json nullAndList = Json::object();
    nullAndList["b"] = Json::array({1, 2});
    nullAndList["a"] = nullptr;
    // The emoji key is the surrogate pair D83D DE00, whose first unit is below FF5A, so the key
    // inserted second is signed first.
    Json utf16Order = Json::object(); // U+FF5A sorts after U+1F600 in UTF-16, before it by code point
    utf16Order["ｚ"] = "1";
    utf16Order["😀"] = "2";
    const std::vector<Case> cases = {
        {"null then compact list, keys a before b", nullAndList, "00c57f2d39bf338ce7e83d464ae69b61"},
        {"no body", nullptr, "7572db2bfcb8d15e2db4f77120e470a4"},
        {"empty map", Json::object(), "7572db2bfcb8d15e2db4f77120e470a4"},
        {"a list body adds nothing", Json::array({1, 2}), "7572db2bfcb8d15e2db4f77120e470a4"},
        {"bytes add nothing", Json::binary({1, 2, 3}), "7572db2bfcb8d15e2db4f77120e470a4"},
        {"texts, numbers, flags and a nested map", mixed, "0318ac0632ea1b2b8b3895b11773091a"},
        {"keys in UTF-16 order", utf16Order, "95746a21875414c3827f3e38268cb4b3"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Http::requestSignature(signingHeaders(), c.body, kSecret), QString::fromLatin1(c.expected));
    }
}

// Compares signatures with each other instead of with a fixed digest. The inequality at the end is
// needed: it shows that the device name does take part, without which the equality would prove
// nothing.
TEST(RequestSignature, AnAbsentHeaderCountsAsEmptyText)
{
    HttpHeaders partial = signingHeaders();
    partial.remove(QStringLiteral("X-DEVICE-NAME"));
    HttpHeaders emptied = signingHeaders();
    emptied.set(QStringLiteral("X-DEVICE-NAME"), QString());
    EXPECT_EQ(Http::requestSignature(partial, nullptr, kSecret), Http::requestSignature(emptied, nullptr, kSecret));
    EXPECT_NE(Http::requestSignature(partial, nullptr, kSecret), Http::requestSignature(signingHeaders(), nullptr, kSecret));
}

TEST_F(HttpTest, TheFakeServiceAcceptsTheSignatureAndRefusesAnAlteredBody)
{
    // Without this the client signs with its default secret and gets a 403, as the next test
    // shows.
    setSetting(QString::fromLatin1(HttpSettings::kSigningSecretKey), kSecret);
    service->verifySignaturesWith(kSecret);
    service->route("POST", "/app/user/info", fake::Reply::envelope(200));

    HttpRequest request{WriterSession::unscoped()};
    request.data = Json::object();
    // Quotes, a newline, Chinese text, nesting, nulls, a negative number and a fraction are the
    // values for which the signed text and the sent text could most easily drift apart.
    request.data["nickname"] = "写手 \"小明\"\n";
    request.data["profile"] = Json{{"tags", Json::array({"玄幻", 3, nullptr})}, {"age", 30}};
    request.data["avatar"] = nullptr;
    request.data["count"] = -12;
    request.data["ratio"] = 0.25;
    request.queryParameters = Json{{"ignored", "by the signature"}};
    const ResponseEntity reply = send(API::updateUserInfo(), request);
    EXPECT_EQ(reply.status, 200) << reply.toString().toStdString();

    const fake::Request sent = service->lastRequest();
    ASSERT_TRUE(sent.hasHeader("X-SIGNATURE"));
    EXPECT_TRUE(fake::signatureMatches(sent, kSecret));

    // The same signature does not fit another body, nor another secret.
    fake::Request altered = sent;
    // The count is a top-level entry, so -13 in place of -12 changes a signed value while the
    // signature header stays as it was sent.
    altered.body.replace("-12", "-13");
    EXPECT_FALSE(fake::signatureMatches(altered, kSecret));
    EXPECT_FALSE(fake::signatureMatches(sent, QStringLiteral("another-secret-of-32-characters!")));
}

// The refusal comes back as an ordinary envelope with status 403 and the service's own message,
// not as an exception out of send.
TEST_F(HttpTest, AClientWithTheWrongSecretIsRefusedByTheService)
{
    service->verifySignaturesWith(kSecret); // the client keeps the build's default secret
    service->route("POST", "/app/sms/send", fake::Reply::envelope(200));
    const ResponseEntity reply = send(API::smsSend(), [] {
        HttpRequest r{WriterSession::unscoped()};
        r.data = Json{{"mobile", "13800000000"}};
        return r;
    }());
    EXPECT_EQ(reply.status, 403);
    EXPECT_EQ(reply.message, QStringLiteral("签名校验失败"));
}

// The two routes share a path and differ in method and signing. Each header check follows its own
// send, because lastRequest answers for the latest request only.
TEST_F(HttpTest, OnlySignedEndpointsCarryASignature)
{
    service->route("GET", "/app/user/info", fake::Reply::envelope(200));
    service->route("POST", "/app/user/info", fake::Reply::envelope(200));
    send(API::getUserInfo());
    EXPECT_FALSE(service->lastRequest().hasHeader("X-SIGNATURE"));
    send(API::updateUserInfo());
    EXPECT_TRUE(service->lastRequest().hasHeader("X-SIGNATURE"));
    // The signature is the last of the standard headers.
    const auto names = service->lastRequest().headerNames();
    EXPECT_GT(names.indexOf("X-SIGNATURE"), names.indexOf("X-DEVICE-NET"));
}

// The request encoded while sending is the reference for the one encoded ahead. Body and signature
// must be identical, so encoding early may change neither key order nor escaping nor what is
// signed.
TEST_F(HttpTest, ABodyEncodedAheadGoesOutAndIsSignedAsTheSameBodyWould)
{
    setSetting(QString::fromLatin1(HttpSettings::kSigningSecretKey), kSecret);
    service->verifySignaturesWith(kSecret);
    service->route("POST", "/app/user/info", fake::Reply::envelope(200));
    Json body = Json::object();
    body["nickname"] = "写手 \"小明\"\n";
    body["events"] = Json::array({Json{{"id", "e1"}, {"words", 3}}, Json{{"id", "e2"}, {"ratio", 0.5}}});
    body["avatar"] = nullptr;

    HttpRequest plain{WriterSession::unscoped()};
    plain.data = body;
    EXPECT_EQ(send(API::updateUserInfo(), plain).status, 200);
    const fake::Request sentPlain = service->lastRequest();

    // The data field stays unset here: bytes and signature both have to come from the shared
    // encoded body.
    HttpRequest ahead{WriterSession::unscoped()};
    ahead.encoded = std::make_shared<const HttpEncodedBody>(Http::encodeAhead(API::updateUserInfo(), body));
    const ResponseEntity reply = send(API::updateUserInfo(), ahead);
    EXPECT_EQ(reply.status, 200) << reply.toString().toStdString();
    const fake::Request sentAhead = service->lastRequest();
    EXPECT_EQ(sentAhead.body, sentPlain.body);
    EXPECT_EQ(sentAhead.header("X-SIGNATURE"), sentPlain.header("X-SIGNATURE"));
    EXPECT_TRUE(fake::signatureMatches(sentAhead, kSecret));
}
