/*
 * Maps the speech service's records to and from JSON. Each record has a field table, and a shared
 * macro supplies the reader and writer that run over it. The records nest, a catalogue holding
 * packages and a package holding voices, so reading a catalogue goes through all three tables.
 * List errors are not caught here and reach the caller of fromJson.
 */
#include "entity/speech/speech_entities.h"

// Defines fromJson and toJson for one record. Both bodies are members of Type, so the plain
// jsonFields() call finds that record's own table. Reading starts from a fresh record, which is
// why a key that is absent leaves the initializer from the struct. The expansion ends with a
// function body, so its uses take no semicolon.
#define SORV_SPEECH_RECORD_IO(Type)                                                                                   \
    Type Type::fromJson(const core::Json &map)                                                                        \
    {                                                                                                                 \
        Type e;                                                                                                       \
        jsonFields().read(e, map);                                                                                    \
        return e;                                                                                                     \
    }                                                                                                                 \
    core::Json Type::toJson() const { return jsonFields().write(*this); }

// The table is built on the first call and shared by all later ones; initialization of a local
// static is thread-safe.
const core::JsonFields<SpeechVoiceEntity> &SpeechVoiceEntity::jsonFields()
{
    // A voice without an "enabled" key reads as enabled, because the member starts as true.
    static const auto fields = core::JsonFields<SpeechVoiceEntity>()
                                   .field("id", &SpeechVoiceEntity::id)
                                   .field("packageId", &SpeechVoiceEntity::packageId)
                                   .field("code", &SpeechVoiceEntity::code)
                                   .field("speakerId", &SpeechVoiceEntity::speakerId)
                                   .field("name", &SpeechVoiceEntity::name)
                                   .field("description", &SpeechVoiceEntity::description)
                                   .field("previewUrl", &SpeechVoiceEntity::previewUrl)
                                   .field("enabled", &SpeechVoiceEntity::enabled)
                                   .field("sort", &SpeechVoiceEntity::sort);
    return fields;
}
SORV_SPEECH_RECORD_IO(SpeechVoiceEntity)

const core::JsonFields<SpeechPackageEntity> &SpeechPackageEntity::jsonFields()
{
    // Unlike a voice's "enabled", a missing "compatible" reads as false, so a package counts as
    // compatible only when its JSON says so. "voices" is the strict member: one element that does
    // not convert, such as the 7 in "voices":[7], makes the read throw and no package is returned.
    static const auto fields = core::JsonFields<SpeechPackageEntity>()
                                   .field("id", &SpeechPackageEntity::id)
                                   .field("code", &SpeechPackageEntity::code)
                                   .field("name", &SpeechPackageEntity::name)
                                   .field("version", &SpeechPackageEntity::version)
                                   .field("engine", &SpeechPackageEntity::engine)
                                   .field("minimumVersion", &SpeechPackageEntity::minimumVersion)
                                   .field("platforms", &SpeechPackageEntity::platforms)
                                   .field("sha256", &SpeechPackageEntity::sha256)
                                   .field("description", &SpeechPackageEntity::description)
                                   .field("formatVersion", &SpeechPackageEntity::formatVersion)
                                   .field("sampleRate", &SpeechPackageEntity::sampleRate)
                                   .field("sizeBytes", &SpeechPackageEntity::sizeBytes)
                                   .field("unpackedBytes", &SpeechPackageEntity::unpackedBytes)
                                   .field("compatible", &SpeechPackageEntity::compatible)
                                   .field("voices", &SpeechPackageEntity::voices);
    return fields;
}
SORV_SPEECH_RECORD_IO(SpeechPackageEntity)

const core::JsonFields<SpeechDownloadEntity> &SpeechDownloadEntity::jsonFields()
{
    // This table has no list, so a bad value here costs only its own field. The order and its link
    // have separate expiry keys, "expiresAt" and "urlExpiresAt"; keep each bound to its own
    // member, since both are qint64 and a swap would still compile.
    static const auto fields = core::JsonFields<SpeechDownloadEntity>()
                                   .field("orderNo", &SpeechDownloadEntity::orderNo)
                                   .field("status", &SpeechDownloadEntity::status)
                                   .field("sha256", &SpeechDownloadEntity::sha256)
                                   .field("downloadUrl", &SpeechDownloadEntity::downloadUrl)
                                   .field("packageId", &SpeechDownloadEntity::packageId)
                                   .field("expiresAt", &SpeechDownloadEntity::expiresAt)
                                   .field("sizeBytes", &SpeechDownloadEntity::sizeBytes)
                                   .field("urlExpiresAt", &SpeechDownloadEntity::urlExpiresAt);
    return fields;
}
SORV_SPEECH_RECORD_IO(SpeechDownloadEntity)

const core::JsonFields<SpeechCatalogEntity> &SpeechCatalogEntity::jsonFields()
{
    // Strictness carries upwards: a package that fails on its voices is an element that does not
    // convert, so a single damaged voice fails the whole catalogue rather than dropping one
    // package.
    static const auto fields = core::JsonFields<SpeechCatalogEntity>()
                                   .field("userId", &SpeechCatalogEntity::userId)
                                   .field("serverTime", &SpeechCatalogEntity::serverTime)
                                   .field("packages", &SpeechCatalogEntity::packages);
    return fields;
}
SORV_SPEECH_RECORD_IO(SpeechCatalogEntity)

SORV_REGISTER_JSON_RECORD(SpeechVoiceEntity)
SORV_REGISTER_JSON_RECORD(SpeechPackageEntity)
SORV_REGISTER_JSON_RECORD(SpeechDownloadEntity)
SORV_REGISTER_JSON_RECORD(SpeechCatalogEntity)
