#pragma once

// Shared set-up of the upload tests: virtual time, a logged-in account, the API host
// with the service's upload routes, the storage host on a second loopback server (both
// real sockets), a capture of the log lines, and pictures written to the test's folder.

#include "await.h"
#include "log_capture.h"
#include "virtual_time.h"

#include "fake_service/fake_qny.h"
#include "fake_service/fake_service.h"
#include "fake_service/fake_storage_host.h"

#include "data/http/object_storage_client.h"
#include "data/http/qny_resource.h"
#include "data/http/qny_util.h"
#include "data/local/account_session_source.h"

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

#include <memory>

namespace qnytest {

constexpr qint64 kMiB = 1024 * 1024;

class QnyTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A small picture in `format` ("png", "jpg", "gif", "webp", "bmp").
    QString writePicture(const QString &name, const char *format, int width = 24, int height = 16);
    // A decodable picture of exactly `bytes` bytes (a noisy BMP, padded at its end).
    QString writePictureOfSize(const QString &name, qint64 bytes);
    QString writeBytes(const QString &name, const QByteArray &bytes);
    static QByteArray readBytes(const QString &path);

    // Requests that reached each host.
    qsizetype apiRequestCount() const { return api->requests().size(); }
    qsizetype storageRequestCount() const { return storageService->requests().size(); }

    // Waits (on the event loop, for sockets) until `predicate` holds.
    static bool waitFor(const std::function<bool()> &predicate);

    void setSetting(const QString &key, const QString &value);

    std::shared_ptr<testenv::VirtualTime> clock;
    std::unique_ptr<testenv::LogCapture> log;
    std::unique_ptr<fake::Service> api;
    std::unique_ptr<fake::Service> storageService;
    std::unique_ptr<fake::StorageHost> storage;
    std::unique_ptr<fake::QnyService> qny;
    std::shared_ptr<SimpleAccountSessionSource> account = std::make_shared<SimpleAccountSessionSource>();
    // The bearer token of the logged-in account.
    const QString loginToken = QStringLiteral("sv1_7_1_loginTok3Nq8Wd5Hs");
};

} // namespace qnytest
