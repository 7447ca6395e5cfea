#pragma once

// The one upload step of every image the service keeps in the cloud object storage:
// proves the file is a whole picture, then puts it with the server-issued token and
// gives the key the storage stored it under. It reports nothing itself.
//
// The step is also kept as a value (the comment composer holds its upload step):
//     QnyUploadFunction step = &QnyUtil::upload;

#include "data/http/object_storage_client.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

using QnyUploadFunction = std::function<QCoro::Task<std::optional<QString>>(
    QString file, QString token, std::optional<QString> key, std::shared_ptr<ObjectStoragePutController> putController)>;

class QnyUtil {
public:
    static constexpr int kPartSizeMiB = 4;
    static constexpr int kMaxPartsInFlight = 3;

    // Validates the picture (ImageValidationException when it does not decode, has no
    // frame, or a side below 1 pixel; nothing is sent then), puts it with a new storage
    // client and completes with the key the storage's reply names, or none when it names
    // none. Storage failures are ObjectStorageException.
    static QCoro::Task<std::optional<QString>> upload(QString file, QString token,
                                                      std::optional<QString> key = std::nullopt,
                                                      std::shared_ptr<ObjectStoragePutController> putController = nullptr);

    // The fixed options of every put: the given key, single request not forced, 4 MiB
    // parts, at most 3 part requests in flight, no accelerated upload.
    static ObjectStoragePutOptions putOptions(std::optional<QString> key,
                                              std::shared_ptr<ObjectStoragePutController> putController);
};
