// A writer in a process of its own, for the kill test: logged in as the fake service's
// user, it saves one statistics batch with its pet events (the editor's save path) and
// says so on stdout; with --drain yes it then sends them, and waits there for the reply
// the test holds back. The test ends it with SIGKILL, at either point.
//
//   pet_writer --base-url http://127.0.0.1:<port> --user 7 --token <token> --drain yes|no
//
//   stdout: {"saved":["<eventId>",…]}   once the batch is committed

#include "restored_account.h"

#include "data/account/account.h"

#include "core/async.h"
#include "core/json/json.h"
#include "data/http/cancel_token.h"
#include "data/http/http_settings.h"
#include "data/local/mapper/tb_statistic.h"
#include "data/local/writer_session.h"
#include "data/pet/pet_clock.h"
#include "data/pet/pet_writing_transport.h"
#include "utils/hive_util.h"
#include "utils/package_util.h"

#include <QApplication>

#include <cstdio>

namespace {

QCoro::Task<> writeAndMaybeDrain(QString baseUrl, qint64 userId, QString token, bool drain)
{
    QCoro::Task<> opening = HiveUtil::init();
    co_await opening;
    QCoro::Task<> package = PackageUtil::instance().init();
    co_await package;
    QCoro::Task<> pointing = HiveUtil().setString(QString::fromLatin1(HttpSettings::kApiBaseUrlKey), baseUrl);
    co_await pointing;
    const QString user = QStringLiteral(R"({"id":%1,"nick":"作者%1"})").arg(userId);
    QCoro::Task<> storingUser = HiveUtil().setString(QString::fromLatin1(Account::kUserKey), user);
    co_await storingUser;
    const std::shared_ptr<Account> account = Account::instancePtr();
    account->setTokenStore(std::make_shared<testenv::MemoryTokenStore>(token));
    QCoro::Task<> loading = account->loadCache();
    co_await loading;

    StatisticEntity batch;
    batch.id = QStringLiteral("batch-1");
    batch.inputWordCount = 9;
    batch.totalInputWordCount = 9;
    batch.inputSeconds = 20;
    QList<PetWritingEventEntity> events;
    core::Json saved = core::Json::array();
    for (int i = 0; i < 3; ++i) {
        PetWritingEventEntity e;
        e.eventId = QStringLiteral("kill-%1").arg(i);
        e.sourceId = batch.id.value();
        e.ownerId = userId;
        e.deviceId = QStringLiteral("writer-device");
        e.clockId = QStringLiteral("writer-run");
        e.anchorId = QStringLiteral("anchor-w");
        e.anchorTime = 1767574000000;
        e.offsetMillis = 1000 + i * 5000;
        e.words = 3;
        events.append(e);
        saved.push_back(e.eventId.toStdString());
    }
    QCoro::Task<> saving = TBStatistic(WriterSession::capture())
                               .saveWritingStatistic(batch, events, QDateTime::fromMSecsSinceEpoch(1767574800000));
    co_await saving;
    const std::string line = core::Json{{"saved", saved}}.dump() + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
    if (!drain) co_return;
    QCoro::Task<bool> draining = PetWritingTransport::drain(CancelToken::create(), std::make_shared<PetClock>(),
                                                            [] { return true; }, QStringLiteral("writer-device"), userId,
                                                            [](QString) {});
    co_await draining;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Sorvantine"));
    QString baseUrl;
    QString token;
    qint64 userId = 7;
    bool drain = false;
    const QStringList args = QCoreApplication::arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--base-url")) baseUrl = args[i + 1];
        else if (args[i] == QLatin1String("--user")) userId = args[i + 1].toLongLong();
        else if (args[i] == QLatin1String("--token")) token = args[i + 1];
        else if (args[i] == QLatin1String("--drain")) drain = args[i + 1] == QLatin1String("yes");
    }
    if (baseUrl.isEmpty() || token.isEmpty()) {
        std::fprintf(stderr, "usage: pet_writer --base-url <url> --user <id> --token <token> --drain yes|no\n");
        return 2;
    }
    core::spawnDetached(writeAndMaybeDrain(baseUrl, userId, token, drain), QStringLiteral("pet_writer"));
    const int rc = app.exec();
    std::_Exit(rc);
}
