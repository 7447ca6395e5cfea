#include "http_test_support.h"

#include <QMutex>
#include <QtGlobal>

namespace httptest {

namespace {
QMutex g_mutex;
QStringList g_lines;
QtMessageHandler g_previous = nullptr;

void captureMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // The log writes JSON lines; the tests look at their messages.
    QString text = message;
    const auto json = nlohmann::ordered_json::parse(message.toStdString(), nullptr, false);
    if (json.is_object() && json.contains("message") && json["message"].is_string())
        text = QString::fromStdString(json["message"].get<std::string>());
    {
        QMutexLocker lock(&g_mutex);
        g_lines << text;
    }
    // Debug lines are many; only warnings and errors reach the console.
    if (type != QtDebugMsg && g_previous) g_previous(type, context, message);
}
} // namespace

LogCapture::LogCapture()
{
    QMutexLocker lock(&g_mutex);
    g_lines.clear();
    g_previous = qInstallMessageHandler(captureMessage);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(g_previous);
    QMutexLocker lock(&g_mutex);
    g_lines.clear();
}

QStringList LogCapture::lines() const
{
    QMutexLocker lock(&g_mutex);
    return g_lines;
}

QStringList LogCapture::matching(const QString &part) const
{
    QStringList found;
    for (const QString &line : lines())
        if (line.contains(part)) found << line;
    return found;
}

void HttpTest::SetUp()
{
    clock = testenv::VirtualTime::install();
    log = std::make_unique<LogCapture>();
    service = std::make_unique<fake::Service>();
    testenv::await(HiveUtil::init());
    setSetting(QString::fromLatin1(HttpSettings::kApiBaseUrlKey), service->baseUrl());
    NetworkStateUtil::setSourceFactory([] { return std::make_unique<TestConnectivity>(); });
    NetworkStateUtil::instance();
    reportConnectivity(ConnectivityResult::wifi);
    AccountSessionSource::install(account);
    tokenInvalidSubscription =
        eventBus.on<TokenInvalidEvent>([this](const TokenInvalidEvent &e) { tokenInvalidEvents << e.sessionGeneration; });
}

void HttpTest::TearDown()
{
    tokenInvalidSubscription.cancel();
    service.reset();
    log.reset();
    TestConnectivity::s_listener = nullptr;
    AccountSessionSource::install(nullptr);
}

ResponseEntity HttpTest::send(const API &api, HttpRequest request)
{
    return testenv::await(Http::instance().request(api, std::move(request)));
}

QCoro::Task<ResponseEntity> HttpTest::start(const API &api, HttpRequest request)
{
    return Http::instance().request(api, std::move(request));
}

void HttpTest::setSetting(const QString &key, const QString &value)
{
    testenv::await(HiveUtil().setString(key, value));
}

} // namespace httptest
