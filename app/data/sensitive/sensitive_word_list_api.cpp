/*
 * Builds the requests of the cloud word list and sends them through one helper coroutine, which
 * joins an API description, the caller's session and a JSON body. The public methods are plain
 * functions that return the helper's task.
 */
#include "data/sensitive/sensitive_word_list_api.h"

#include "data/http/http.h"

namespace {

// Parameters are taken by value because a coroutine keeps its own copies of them, while a
// reference could outlive its target once the caller returns. Requests without a body pass
// nullptr, a JSON null.
QCoro::Task<ResponseEntity> sensitiveListRequest(API api, WriterSession session, nlohmann::ordered_json body)
{
    HttpRequest request{std::move(session)};
    request.data = std::move(body);
    QCoro::Task<ResponseEntity> sending = Http::instance().request(std::move(api), std::move(request));
    ResponseEntity reply = co_await std::move(sending);
    co_return reply;
}

} // namespace

QCoro::Task<ResponseEntity> SensitiveWordListApi::getList(WriterSession session)
{
    return sensitiveListRequest(API::getEditorSensitiveWordList(), std::move(session), nullptr);
}

QCoro::Task<ResponseEntity> SensitiveWordListApi::importMerge(WriterSession session, QString content)
{
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    // toStdString gives UTF-8, the encoding the JSON library expects in its strings.
    body["content"] = content.toStdString();
    return sensitiveListRequest(API::importEditorSensitiveWord(), std::move(session), std::move(body));
}

QCoro::Task<ResponseEntity> SensitiveWordListApi::deleteWord(WriterSession session, qint64 id)
{
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    body["id"] = id;
    return sensitiveListRequest(API::deleteEditorSensitiveWord(), std::move(session), std::move(body));
}

QCoro::Task<ResponseEntity> SensitiveWordListApi::clear(WriterSession session)
{
    return sensitiveListRequest(API::clearEditorSensitiveWord(), std::move(session), nullptr);
}
