/*
 * Validates an image file, then uploads it through a storage client created for that one call,
 * with the options built by putOptions. A failure in either step leaves as an exception, so an
 * empty result means the put completed without naming a key.
 */
#include "data/http/qny_util.h"

#include "utils/image/image_validation_util.h"

ObjectStoragePutOptions QnyUtil::putOptions(std::optional<QString> key,
                                            std::shared_ptr<ObjectStoragePutController> putController)
{
    ObjectStoragePutOptions options;
    options.key = std::move(key);
    options.forceBySingle = false;
    options.partSizeMiB = kPartSizeMiB;
    options.maxPartsInFlight = kMaxPartsInFlight;
    options.accelerateUploading = false;
    options.controller = std::move(putController);
    return options;
}

QCoro::Task<std::optional<QString>> QnyUtil::upload(QString file, QString token, std::optional<QString> key,
                                                    std::shared_ptr<ObjectStoragePutController> putController)
{
    QCoro::Task<ImageValidationResult> validation = ImageValidationUtil::validateFile(file);
    co_await std::move(validation);

    // The client is held in the coroutine frame, so it outlives the suspended put below.
    std::unique_ptr<ObjectStorageClient> client = ObjectStorageClient::create();
    QCoro::Task<ObjectStoragePutResponse> putting =
        client->putFile(file, token, putOptions(std::move(key), std::move(putController)));
    const ObjectStoragePutResponse response = co_await std::move(putting);
    co_return response.key;
}
