/*
 * Builds one fake service for the API and one for storage, then stores their addresses as the
 * settings the client reads, so uploads reach local servers. SetUp has to finish before a test
 * uploads, because the addresses, the signing secret and the login are put in place there. The
 * picture helpers encode repeatable pixels in memory and pass the bytes to writeBytes, and
 * readBytes fetches them back for comparison. A helper that fails records a test failure but still
 * returns a path.
 */
#include "qny_test_support.h"

#include "test_env.h"

#include "data/http/http_settings.h"
#include "utils/hive_util.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>

namespace qnytest {

void QnyTest::SetUp()
{
    clock = testenv::VirtualTime::install();
    log = std::make_unique<testenv::LogCapture>();
    api = std::make_unique<fake::Service>();
    storageService = std::make_unique<fake::Service>();
    storage = std::make_unique<fake::StorageHost>(*storageService);
    qny = std::make_unique<fake::QnyService>(*api, *storage);
    // Settings live in Hive, so it is initialised before the first setSetting call.
    testenv::await(HiveUtil::init());
    setSetting(QString::fromLatin1(HttpSettings::kApiBaseUrlKey), api->baseUrl());
    setSetting(QString::fromLatin1(HttpObjectStorageClient::kUploadUrlKey), storageService->baseUrl());
    api->verifySignaturesWith(HttpSettings::signingSecret());
    AccountSessionSource::install(account);
    account->login(7, loginToken);
}

void QnyTest::TearDown()
{
    // Reverse order of construction: qny and storage were built on the two services, so they go
    // before them.
    qny.reset();
    storage.reset();
    storageService.reset();
    api.reset();
    log.reset();
    AccountSessionSource::install(nullptr);
}

void QnyTest::setSetting(const QString &key, const QString &value)
{
    testenv::await(HiveUtil().setString(key, value));
}

QString QnyTest::writeBytes(const QString &name, const QByteArray &bytes)
{
    const QString path = QDir(testenv::testRoot()).filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) ADD_FAILURE() << "cannot write " << path.toStdString();
    return path;
}

QByteArray QnyTest::readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString QnyTest::writePicture(const QString &name, const char *format, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgb(x * 9 % 256, y * 13 % 256, (x + y) * 5 % 256));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, format)) ADD_FAILURE() << "cannot encode " << format;
    return writeBytes(name, bytes);
}

QString QnyTest::writePictureOfSize(const QString &name, qint64 bytes)
{
    // 1024 pixels of 3 bytes make rows without padding; the rows fill all but the
    // header and a short tail, which is padding after the picture's data.
    constexpr int kWidth = 1024;
    // For 4 MiB this is (4194304 - 4096) / 3072 = 1364 rows. Sizes under 7168 give no rows, and
    // the save below then fails.
    const int height = int((bytes - 4096) / (kWidth * 3));
    QImage image(kWidth, height, QImage::Format_RGB888);
    // The fixed seed gives the same picture on every run.
    QRandomGenerator noise(20260105);
    for (int y = 0; y < height; ++y)
        noise.fillRange(reinterpret_cast<quint32 *>(image.scanLine(y)), kWidth * 3 / 4);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "bmp") || data.size() > bytes) ADD_FAILURE() << "cannot make a picture of " << bytes;
    for (qsizetype i = data.size(); i < bytes; ++i) data.append(char(i * 7));
    return writeBytes(name, data);
}

bool QnyTest::waitFor(const std::function<bool()> &predicate)
{
    return testenv::waitUntil(predicate, 20000);
}

} // namespace qnytest
