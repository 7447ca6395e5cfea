#pragma once

// Downloads, verifies and installs the voice packages of one user and keeps the record of
// unfinished downloads on disk, so that a download survives pauses, lost connections and
// restarts and resumes where it stopped. One run at a time; everything on the UI thread
// except the archive's verification and extraction.

#include "core/async.h"
#include "core/json/json.h"
#include "data/speech/speech_download_status.h"
#include "entity/speech/speech_entities.h"

#include <QMap>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class CancelToken;
class HttpClient;
class SpeechApi;

class SpeechDownload : public std::enable_shared_from_this<SpeechDownload> {
public:
    static constexpr qint64 kHeadroomBytes = 16 * 1024 * 1024;

    using ClientFactory = std::function<std::unique_ptr<HttpClient>(qint64 connectMs, qint64 receiveMs)>;
    using FreeSpace = std::function<qint64(const QString &path)>;

    SpeechDownload(std::shared_ptr<SpeechApi> api, qint64 userId, std::function<bool()> stillAuthorized,
                   ClientFactory clientFactory = {}, FreeSpace freeSpace = {});

    // Prepares the folders, reads the installation identifier, the installed packages
    // and the unfinished tasks (restored as paused).
    QCoro::Task<> init();
    // Installs `package`: creates or resumes its task and order, transfers, verifies,
    // installs. Returns at once while another run is busy or when it is installed; ends
    // normally when paused; fails with the run's error.
    QCoro::Task<> download(SpeechPackageEntity package);
    void pause();
    void remove(const QString &sha256);
    void forgetTask(qint64 packageId);
    QString directory(const QString &sha256) const;
    void dispose();

    bool canPause() const;
    std::optional<SpeechDownloadStatus> activeStatus() const;

    quint64 addListener(std::function<void()> listener);
    void removeListener(quint64 id);

    // Readers.
    QString root;
    QString installation;
    QMap<QString, SpeechPackageEntity> installed;
    std::map<qint64, core::Json> tasks;
    std::map<qint64, SpeechDownloadStatus> statuses;
    SpeechDownloadPhase phase = SpeechDownloadPhase::confirming;
    qint64 receivedBytes = 0;
    qint64 totalBytes = 0;
    double progress = 0.0;
    QString message;
    bool busy = false;
    std::optional<qint64> activePackageId;
    bool tasksUnreadable = false;
    bool disposed = false;
    // Made when a run starts, completed when it ends.
    std::optional<core::Completer<void>> running;

    static QString loginChangedMessage();
    static QString completedTaskMessage();

private:
    void notifyListeners();
    void rememberStatus();
    void ensureAuthorized() const;
    void saveTasks();
    // The same on a worker thread (the list is fsynced before it takes the name).
    QCoro::Task<> saveTasksAway();
    QCoro::Task<> transfer(QString url, QString part, qint64 size);
    void endRun();

    std::shared_ptr<SpeechApi> m_api;
    qint64 m_userId;
    std::function<bool()> m_stillAuthorized;
    ClientFactory m_clientFactory;
    FreeSpace m_freeSpace;
    std::shared_ptr<CancelToken> m_cancelToken;
    std::map<quint64, std::function<void()>> m_listeners;
    quint64 m_nextListener = 1;
};
