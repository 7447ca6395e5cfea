#pragma once

// The service calls of the account's cloud sensitive-word list. None throws to its caller
// but for the session-changed error of the request's session: every other outcome is the
// reply envelope, whose status 200 alone means success.

#include "entity/http/response_entity.h"
#include "data/local/writer_session.h"

#include <QCoro/QCoroTask>
#include <QString>

class SensitiveWordListApi {
public:
    // GET the list; its data is an EditorSensitiveWordListEntity.
    static QCoro::Task<ResponseEntity> getList(WriterSession session);
    // Signed POST {"content": text as entered}; its data is an
    // EditorSensitiveWordImportResultEntity.
    static QCoro::Task<ResponseEntity> importMerge(WriterSession session, QString content);
    // Signed POST {"id": id}.
    static QCoro::Task<ResponseEntity> deleteWord(WriterSession session, qint64 id);
    // Signed POST without a body.
    static QCoro::Task<ResponseEntity> clear(WriterSession session);
};
