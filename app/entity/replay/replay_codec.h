#pragma once

// The stored forms of replay data. A baseline frame is the JSON array
// [1, title, content, caret, words, time] in UTF-8, gzip-compressed (the fastest level,
// packed in pieces as the JSON is written; a later frame reuses the packed pieces whose
// text is the same, so one stream can hold pieces packed at different times); an
// edit is the JSON text [1, start, removed, inserted, titleBefore|null,
// titleAfter|null, caretBefore, caretAfter, wordsBefore, wordsAfter] (its sequence and
// time live in their own columns). Data of another version fails with a FormatError
// "不支持的回放数据版本".

#include "entity/replay/replay_entities.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

// A baseline's stream in its packed pieces: the stream is the gzip header, the pieces
// in order, an empty final block and `trailer` (the CRC-32 and length of the JSON).
// A piece's key names its text (its length, CRC-32 and a 64-bit hash), so frames of
// one chapter taken a few keys apart share all pieces but those the keys changed.
struct ReplayPackedPiece {
    QString key;
    QByteArray bytes; // empty for a piece the caller holds already
    bool held = false;
};
struct ReplayPackedFrame {
    QList<ReplayPackedPiece> pieces;
    QByteArray trailer;
};

class ReplayCodec {
public:
    static QByteArray encodeFrame(const ReplayFrame &frame);
    // `held` tells the pieces the caller stores already: those are listed by key alone
    // and not packed again. Keeps no packed piece in memory.
    static ReplayPackedFrame packFrame(const ReplayFrame &frame,
                                       const std::function<bool(const QString &key)> &held = {});
    // The stream of packed pieces and their trailer; a trailer of another size fails
    // with the FormatError of unsupported data.
    static QByteArray joinPackedFrame(const QList<QByteArray> &pieces, const QByteArray &trailer);
    static ReplayFrame decodeFrame(const QByteArray &bytes);
    static QString encodeEdit(const ReplayEdit &edit);
    // The same JSON text in UTF-8, as the file stores it.
    static QByteArray encodeEditUtf8(const ReplayEdit &edit);
    static ReplayEdit decodeEdit(const QString &payload, qint64 sequence, qint64 time);
};
