#pragma once

// Literal keyword search over UTF-16 text: case-sensitive, code unit by code unit, and
// non-overlapping from left to right (after a hit at p the scan resumes at p + key
// length, so "aa" occurs twice in "aaaa"). An empty key never matches.
//
// Every search of the editor and the word lists goes through here: candidates are found
// by comparing the key's first and last code units against 8 (SSE2) or 16 (AVX2, picked
// at run time) positions at once, and only those are compared in full.

#include <QList>
#include <QStringView>

namespace text_search {

// Start offsets of every hit, ascending.
QList<qsizetype> findAll(QStringView text, QStringView key);
// The first hit at or after `from`, or -1.
qsizetype firstIndex(QStringView text, QStringView key, qsizetype from = 0);
// The number of hits.
qsizetype count(QStringView text, QStringView key);

} // namespace text_search
