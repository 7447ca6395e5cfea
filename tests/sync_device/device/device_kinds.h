#pragma once

// The device's edits of every synced kind besides the book tree's chapters, each written
// as the application's own writers write it (the kind's mapper, the plan repository,
// the memo image store), and a dump of every synced table.
//
//   {"cmd":"create","kind":"character","bookId":"…","text":"…"}     → {"recordId":"…","token":"…"}
//   {"cmd":"change","kind":"character","recordId":"…","text":"…"}   → {"token":"…"}
//
// Kinds and what "text" goes into: book (name; a change writes its introduction),
// volume (title), characterGroup (name), character (name; a change writes its summary),
// characterRelation (its description; "a"/"b" name the characters), foreshadow (title;
// a change writes its note), memoGroup (name), memoNote (title and text; a change writes
// the text), memoAsset (a picture added to the note "noteId", referenced from its text),
// mindMap (title and its root topic; a change writes the topic), codeWordPlan (the
// daily target, a number; a change writes it into the plan in force, "recordId", in
// place), statistic (a writing batch of that many words; a change writes a batch under
// the id "recordId", so that two devices writing it meet in one row). A picture change
// with "erase": true takes the picture "recordId" out of its note's text and tidies it
// away as the editor does (its row erased); without it, another picture is added.
//
// "token" is what must stay findable somewhere (a row, a copy, a backup note, a
// history version, the service): the text itself, or for a plan `"dailyTarget":<n>`,
// for a statistic change `"inputWordCount":<n>` and for a picture its id.

#include <QCoro/QCoroTask>

#include <nlohmann/json.hpp>

namespace syncdevice {

using KindJson = nlohmann::ordered_json;

QCoro::Task<KindJson> createRecord(KindJson command);
QCoro::Task<KindJson> changeRecord(KindJson command);
// {"<table>": [rows…]} for every synced table, the chapters' conflict copies and
// history versions.
QCoro::Task<KindJson> dumpTables();

} // namespace syncdevice
