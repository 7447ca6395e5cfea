#pragma once

// One device process (the program in device/) as the test drives it: started in data
// folders of its own below the test's root, logged in as the fake service's user with
// its own device id, one JSON command per line in, one JSON answer per line out.
// Waiting for an answer runs the test's event loop (so the fake service answers the
// device meanwhile) until the answer arrives or the device dies.

#include <QByteArray>
#include <QMap>
#include <QProcess>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace syncdevice {

class SyncDeviceProcess {
public:
    using Json = nlohmann::ordered_json;

    struct Options {
        // The device carries out conflict decisions the wrong way round (see device/).
        bool swapDecisions = false;
        // The seed of the record ids the device makes (the same seed, the same ids), so
        // that a run can be repeated; 0 for random ids.
        quint64 idSeed = 0;
        // The object storage the memo pictures go to (none: not set).
        QString storageUrl = {};
    };
    SyncDeviceProcess(QString name, QString baseUrl, qint64 userId, Options options);
    ~SyncDeviceProcess();
    SyncDeviceProcess(const SyncDeviceProcess &) = delete;
    SyncDeviceProcess &operator=(const SyncDeviceProcess &) = delete;

    const QString &name() const { return m_name; }
    // Starts the process and waits for its ready line; false (with `failure()`) when
    // it did not come.
    bool start();

    // Sends a command (its "id" is set here) and gives that id.
    int send(Json command);
    // The answer to `id` once it came; none while it has not, or when the device died
    // or `timeoutMs` of real time passed.
    std::optional<Json> wait(int id, int timeoutMs = 120000);
    bool hasAnswer(int id) const { return m_answers.contains(id); }
    // send + wait; an answer with "ok": false (or none at all) is given as
    // {"ok": false, "error": …}.
    Json call(Json command, int timeoutMs = 120000);

    bool isRunning() const;
    // What went wrong (no start, no answer), with the end of the device's stderr.
    QString failure() const;

private:
    void readAnswers();

    QString m_name;
    QString m_baseUrl;
    qint64 m_userId;
    Options m_options;
    QString m_root;
    QProcess m_process;
    QByteArray m_buffer;
    QByteArray m_stderr;
    QMap<int, Json> m_answers;
    bool m_ready = false;
    int m_nextId = 0;
    QString m_failure;
};

} // namespace syncdevice
