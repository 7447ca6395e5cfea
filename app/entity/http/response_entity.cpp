/*
 * Reads a reply envelope key by key without failing, and turns it back into JSON or one line of
 * text.
 */
#include "entity/http/response_entity.h"

#include "entity/http/json_text.h"

ResponseEntity ResponseEntity::fromJson(const nlohmann::ordered_json &json)
{
    ResponseEntity entity;
    // The default envelope has status -1, so isSuccess() is false although failureKind stays none.
    if (!json.is_object()) return entity;
    if (auto it = json.find("status"); it != json.end()) entity.status = jsontext::toInt(*it).value_or(-1);
    if (auto it = json.find("message"); it != json.end()) entity.message = jsontext::toText(*it).value_or(QString());
    if (auto it = json.find("data"); it != json.end()) entity.data = *it;
    return entity;
}

nlohmann::ordered_json ResponseEntity::toJson() const
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["status"] = status;
    json["message"] = jsontext::toStd(message);
    json["data"] = data;
    return json;
}

QString ResponseEntity::toString() const
{
    // One arg call fills all markers together, so a "%3" inside message is not replaced.
    return QStringLiteral("ResponseEntity{status: %1, message: %2, data: %3, failureKind: %4}")
        .arg(QString::number(status), message, jsontext::fromStd(jsontext::compact(data)),
             ::toString(failureKind));
}
