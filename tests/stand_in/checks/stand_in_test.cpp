// The stand-in service as a client sees it: every route of the program's endpoint
// catalogue answered, the faults the control route switches on, the signature check, the
// journal, and the world changing with what the user does.

#include "stand_in/stand_in_service.h"

#include "fake_service/fake_checks.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>

namespace {

using Json = nlohmann::ordered_json;

struct Answer {
    int httpStatus = 0;      // 0: no HTTP reply (the connection closed)
    QByteArray body;
    Json json;               // discarded when the body is no JSON
    qint64 elapsedMs = 0;
};

class StandInTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        standin::Options options;
        options.secret = QStringLiteral("stand-in-secret");
        options.journalPath = m_dir.filePath(QStringLiteral("journal.log"));
        m_service = std::make_unique<standin::StandInService>(options);
        ASSERT_TRUE(m_service->listening()) << m_service->problem().toStdString();
    }

    // One request, waited for at most 10 s of real time (the stand-in runs on this loop).
    Answer send(const QByteArray &method, const QString &path, const Json &body = nullptr,
                const QList<QPair<QByteArray, QByteArray>> &headers = {})
    {
        QNetworkRequest request(QUrl(m_service->baseUrl() + path));
        request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        request.setRawHeader("Content-Type", "application/json;charset=UTF-8");
        if (!m_token.isEmpty()) request.setRawHeader("Authorization", "Bearer " + m_token.toUtf8());
        for (const auto &[name, value] : headers) request.setRawHeader(name, value);
        const QByteArray data = body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump());
        QElapsedTimer clock;
        clock.start();
        QNetworkReply *reply = m_network.sendCustomRequest(request, method, data);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        Answer answer;
        answer.elapsedMs = clock.elapsed();
        EXPECT_TRUE(reply->isFinished()) << method.toStdString() << " " << path.toStdString() << " got no answer";
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        answer.httpStatus = status.isValid() ? status.toInt() : 0;
        answer.body = reply->readAll();
        answer.json = Json::parse(answer.body.constData(), answer.body.constData() + answer.body.size(), nullptr, false);
        reply->deleteLater();
        return answer;
    }

    void logIn()
    {
        const Answer login = send("POST", QStringLiteral("/app/auth/pwdLogin"),
                                  {{"mobile", standin::kMobile}, {"password", standin::kPassword}});
        ASSERT_EQ(login.json.value("status", 0), 200) << login.body.toStdString();
        m_token = QString::fromStdString(login.json["data"].get<std::string>());
    }

    void fault(const char *area, const char *kind, int count = -1, int delayMs = 3000)
    {
        const Answer set = send("POST", QStringLiteral("/__control/fault"),
                                {{"area", area}, {"fault", kind}, {"count", count}, {"delayMs", delayMs}});
        ASSERT_EQ(set.json.value("status", 0), 200) << set.body.toStdString();
    }

    // The device headers and the X-SIGNATURE the program would send with `body`.
    static QList<QPair<QByteArray, QByteArray>> signedFor(const Json &body)
    {
        QList<QPair<QByteArray, QByteArray>> headers = {
            {"X-APP-VERSION", "1.0.0"}, {"X-DEVICE-ID", "dev-1"}, {"X-DEVICE-NAME", "desk"}, {"X-DEVICE-VERSION", "12"}};
        fake::Request request;
        request.headers = headers;
        request.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json;charset=UTF-8")));
        request.body = QByteArray::fromStdString(body.dump());
        headers.append(qMakePair(QByteArray("X-SIGNATURE"), fake::expectedSignature(request, QStringLiteral("stand-in-secret")).toLatin1()));
        return headers;
    }

    // The journal's lines without their time.
    QStringList journal() const
    {
        QFile file(m_dir.filePath(QStringLiteral("journal.log")));
        if (!file.open(QIODevice::ReadOnly)) return {};
        QStringList lines;
        for (const QByteArray &line : file.readAll().split('\n'))
            if (!line.isEmpty()) lines << QString::fromUtf8(line).section(QLatin1Char(' '), 1);
        return lines;
    }

    QTemporaryDir m_dir;
    QNetworkAccessManager m_network;
    std::unique_ptr<standin::StandInService> m_service;
    QString m_token;
};

// An unanswered route is a screen that waits for ever: every row of the catalogue gets an
// answer of its own route, not the service's "not found".
TEST_F(StandInTest, EveryRouteOfTheCatalogueIsAnswered)
{
    logIn();
    QFile header(QStringLiteral(SORV_API_CATALOGUE_HEADER));
    ASSERT_TRUE(header.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(header.readAll());
    static const QRegularExpression row(QStringLiteral(R"re(X\((FIXED|ID|KEY),\s+\w+,\s+(\w+),\s+"([^"]+)")re"));
    int rows = 0;
    QStringList unanswered;
    for (auto it = row.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        const QString path = match.captured(3);
        QString concrete = path;
        concrete.replace(QStringLiteral("{sessionId}"), QStringLiteral("s1"));
        concrete.replace(QStringLiteral("{sectionKey}"), QStringLiteral("writing"));
        // Identifiers the world holds: a post, a youth content, the friend.
        const QString id = path.contains(QStringLiteral("youth-home")) ? QStringLiteral("7")
                           : path.contains(QStringLiteral("pet/social/visit")) ? QString::number(standin::kFriendId)
                                                                               : QStringLiteral("101");
        concrete.replace(QStringLiteral("{id}"), id);
        const QByteArray method = match.captured(2).toUpper().toLatin1();
        // The app sends these with their keys; the room builders read them as given.
        const Json body = path.endsWith(QStringLiteral("/room/random")) ? Json{{"mode", "1"}, {"includeMidJoin", true}}
                                                                        : Json::object();
        const Answer answer = send(method, concrete, method == "GET" ? Json(nullptr) : body);
        ++rows;
        if (answer.httpStatus == 404 && answer.json.is_object() && answer.json.value("message", std::string()) == "not found")
            unanswered << QString::fromLatin1(method) + QLatin1Char(' ') + path;
    }
    EXPECT_GT(rows, 200);
    EXPECT_TRUE(unanswered.isEmpty()) << unanswered.join(QStringLiteral(", ")).toStdString();
}

// Each fault of the control route, on one area only; the journal names what was answered.
TEST_F(StandInTest, FaultsAnswerForTheirAreaOnly)
{
    logIn();
    struct Case {
        const char *fault;
        int httpStatus;       // 0: the connection closed without a reply
        const char *journalled;
        std::function<void(const Answer &)> check;
    };
    const QList<Case> cases = {
        {"500", 500, "GET /app/circle/post/tops 500", [](const Answer &a) { EXPECT_EQ(a.json.value("status", 0), 500); }},
        {"malformed", 200, "GET /app/circle/post/tops 200 malformed", [](const Answer &a) { EXPECT_TRUE(a.json.is_discarded()); }},
        {"emptyData", 200, "GET /app/circle/post/tops 200 emptyData",
         [](const Answer &a) {
             EXPECT_EQ(a.json.value("status", 0), 200);
             EXPECT_TRUE(a.json["data"].is_null());
         }},
        {"close", 0, "GET /app/circle/post/tops close", [](const Answer &) {}},
        {"delay", 200, "GET /app/circle/post/tops 200 delayed",
         [](const Answer &a) {
             EXPECT_TRUE(a.json["data"].is_array());
             EXPECT_GE(a.elapsedMs, 150);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fault);
        fault("community", c.fault, -1, 200);
        const Answer answer = send("GET", QStringLiteral("/app/circle/post/tops"));
        EXPECT_EQ(answer.httpStatus, c.httpStatus);
        c.check(answer);
        const QStringList lines = journal().filter(QStringLiteral("/app/circle/post/tops"));
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_EQ(lines.last(), QString::fromLatin1(c.journalled));
        // Another area answers as always.
        const Answer other = send("GET", QStringLiteral("/app/learning/home"));
        EXPECT_EQ(other.httpStatus, 200);
        EXPECT_EQ(other.json.value("status", 0), 200);
        fault("community", "none");
    }
    const Answer healed = send("GET", QStringLiteral("/app/circle/post/tops"));
    EXPECT_EQ(healed.json.value("status", 0), 200);
}

// "count" limits a fault to that many requests; "all" reaches every area.
TEST_F(StandInTest, FaultCountRunsOut)
{
    logIn();
    fault("all", "500", 2);
    EXPECT_EQ(send("GET", QStringLiteral("/app/learning/home")).httpStatus, 500);
    EXPECT_EQ(send("GET", QStringLiteral("/app/youth-home/home")).httpStatus, 500);
    EXPECT_EQ(send("GET", QStringLiteral("/app/pet/home")).httpStatus, 200);
    const Answer faults = send("GET", QStringLiteral("/__control/faults"));
    EXPECT_TRUE(faults.json["data"].empty()) << faults.body.toStdString();
}

// appliedThenClose: the change is made, the reply never comes.
TEST_F(StandInTest, AppliedThenCloseKeepsTheChange)
{
    logIn();
    fault("user", "appliedThenClose");
    // (The client may send it again on a fresh connection: it closes again.)
    EXPECT_EQ(send("POST", QStringLiteral("/app/user/info"), {{"nick", "青山改"}}).httpStatus, 0);
    fault("user", "none");
    const Answer user = send("GET", QStringLiteral("/app/user/info"));
    EXPECT_EQ(user.json["data"].value("nick", std::string()), "青山改");
    EXPECT_TRUE(journal().contains(QStringLiteral("POST /app/user/info 200 applied, close")));
}

// A request with a wrong signature is refused before its route; a right one passes.
TEST_F(StandInTest, SignaturesAreChecked)
{
    const Json body = {{"mobile", standin::kMobile}, {"password", standin::kPassword}};
    const QList<QPair<QByteArray, QByteArray>> device = {
        {"X-APP-VERSION", "1.0.0"}, {"X-DEVICE-ID", "dev-1"}, {"X-DEVICE-NAME", "desk"}, {"X-DEVICE-VERSION", "12"}};
    fake::Request signedRequest;
    signedRequest.headers = device;
    signedRequest.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json;charset=UTF-8")));
    signedRequest.body = QByteArray::fromStdString(body.dump());
    const QString right = fake::expectedSignature(signedRequest, QStringLiteral("stand-in-secret"));

    auto headers = device;
    headers.append(qMakePair(QByteArray("X-SIGNATURE"), QByteArray("0123456789abcdef0123456789abcdef")));
    const Answer wrong = send("POST", QStringLiteral("/app/auth/pwdLogin"), body, headers);
    EXPECT_EQ(wrong.json.value("status", 0), 403);
    EXPECT_EQ(wrong.json.value("message", std::string()), "签名校验失败");
    EXPECT_TRUE(journal().contains(QStringLiteral("POST /app/auth/pwdLogin 403")));

    headers = device;
    headers.append(qMakePair(QByteArray("X-SIGNATURE"), right.toLatin1()));
    const Answer good = send("POST", QStringLiteral("/app/auth/pwdLogin"), body, headers);
    EXPECT_EQ(good.json.value("status", 0), 200) << good.body.toStdString();
}

// What the user does stays in the world: a like, and the friend's pet as the control
// route changes it; the members of a joined room carry their account's name.
TEST_F(StandInTest, TheWorldKeepsWhatHappens)
{
    logIn();
    EXPECT_FALSE(send("GET", QStringLiteral("/app/circle/post/101")).json["data"].value("liked", true));
    EXPECT_EQ(send("POST", QStringLiteral("/app/circle/post/101/like")).json.value("status", 0), 200);
    EXPECT_TRUE(send("GET", QStringLiteral("/app/circle/post/101")).json["data"].value("liked", false));

    // A purchase spends the points: the balance, the log and the orders show it.
    const Json exchange = {{"goodsCode", "F1"}, {"requestNo", "r1"}};
    const Answer bought = send("POST", QStringLiteral("/app/points-mall/exchange"), exchange, signedFor(exchange));
    ASSERT_TRUE(bought.json["data"].is_object()) << bought.body.toStdString();
    EXPECT_EQ(bought.json["data"].value("gold", 0), 400);
    EXPECT_EQ(send("GET", QStringLiteral("/app/points-mall/home?clientFamily=desktop")).json["data"].value("gold", 0), 400);
    EXPECT_EQ(send("GET", QStringLiteral("/app/user/info")).json["data"].value("gold", 0), 400);
    const Answer log = send("POST", QStringLiteral("/app/goldLog/list"), {{"page", 1}, {"pageSize", 20}});
    EXPECT_EQ(log.json["data"]["list"][0].value("reason", std::string()), "兑换星光头像框") << log.body.toStdString();
    const Json tooDear = {{"goodsCode", "P1"}, {"requestNo", "r2"}};
    const Answer refused = send("POST", QStringLiteral("/app/points-mall/exchange"), tooDear, signedFor(tooDear));
    EXPECT_EQ(refused.json.value("message", std::string()), "积分不足");

    const Answer changed = send("POST", QStringLiteral("/__control/pet/friend"), {{"petName", "小墨"}, {"mood", 95.0}});
    EXPECT_EQ(changed.json.value("status", 0), 200);
    const Answer visit = send("GET", QStringLiteral("/app/pet/social/visit/%1").arg(standin::kFriendId));
    EXPECT_EQ(visit.json["data"]["friend"].value("petName", std::string()), "小墨");
    const Answer friends = send("GET", QStringLiteral("/app/pet/social/friends"));
    EXPECT_EQ(friends.json["data"]["list"][0].value("petName", std::string()), "小墨");

    const Answer joined = send("POST", QStringLiteral("/app/room/join"), {{"roomId", 301}, {"password", ""}, {"deviceUuid", "dev-1"}, {"midJoinConfirmed", false}});
    ASSERT_EQ(joined.json.value("status", 0), 200) << joined.body.toStdString();
    QStringList nicks;
    for (const Json &member : joined.json["data"]["roomUserList"]) nicks << QString::fromStdString(member.value("userNick", std::string()));
    nicks.sort();
    QStringList expected{QStringLiteral("远山"), QStringLiteral("青山")};
    expected.sort();
    EXPECT_EQ(nicks, expected);
    // The control route's member joins and the room keeps the names for its pushes.
    EXPECT_EQ(send("POST", QStringLiteral("/__control/room/words"), {{"roomId", 301}, {"words", 120}}).json.value("status", 0), 200);
    EXPECT_EQ(m_service->world().rooms.wordCount(301, standin::kFriendId), 120);
    EXPECT_EQ(m_service->world().rooms.room(301).members[standin::kUserId].value("userNick", std::string()), "青山");
    // The round starts from the other side: the room and its members run.
    EXPECT_EQ(send("POST", QStringLiteral("/__control/room/start"), {{"roomId", 301}}).json.value("status", 0), 200);
    const Answer info = send("POST", QStringLiteral("/app/room/info"), {{"roomId", 301}});
    EXPECT_EQ(info.json["data"]["room"].value("status", std::string()), "2") << info.body.toStdString();
    EXPECT_EQ(send("POST", QStringLiteral("/__control/room/start"), {{"roomId", 999}}).httpStatus, 400);
}

// The pictures and the video are the stand-in's own.
TEST_F(StandInTest, MediaIsServed)
{
    const Answer picture = send("GET", QStringLiteral("/media/picture-1.png"));
    EXPECT_EQ(picture.httpStatus, 200);
    EXPECT_TRUE(picture.body.startsWith("\x89PNG"));
    const Answer placeholder = send("GET", QStringLiteral("/media/x/avatar/7.png"));
    EXPECT_TRUE(placeholder.body.startsWith("\x89PNG"));
    const Answer video = send("GET", QStringLiteral("/media/lesson.mkv"));
    EXPECT_TRUE(video.body.startsWith("\x1a\x45\xdf\xa3"));
    EXPECT_TRUE(video.body.contains("V_MJPEG"));
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
