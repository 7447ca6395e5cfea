/*
 * Keeps the schema as string constants, some joined at compile time from a table's own part and a
 * shared macro; only the chapter table's text is built at run time, because two tables use it.
 * Editing a text changes new files only, so existing files need a matching upgrade step. Most
 * tables use a plain CREATE TABLE and must be guarded when they may exist, while the outbox,
 * visibility and replay tables, the indexes and the triggers carry IF NOT EXISTS. The replay
 * triggers work as a chain: a removed chapter takes its segments, these take their piece lists,
 * the last list takes the piece, and the counter row follows each change in bytes.
 */
#pragma once

// The DDL of the writer databases, schema version 17: every table, index script and
// trigger. The table mappers expose these texts as their createTableSQL and
// createIndexSQL; the create and upgrade steps run them.
//
// An index script holds several CREATE INDEX statements separated by semicolons and
// may carry comment lines; runIndexScript() splits and runs it.

#include <QString>

namespace writer_schema {

// Goes with the last block of WriterDB::_onUpgradeTable(), the one for files below 17. A new step
// needs a block there, a higher number here and the same change in the table texts.
inline constexpr int kVersion = 17;

// The closing columns of a table whose rows sync and go to the trash: the service's
// sequence number, the upload flag, the removal flag and the three times. Spelled once,
// joined to each table's own columns when compiled, so every such table reads alike.
#define SORV_SYNCED_ROW_COLUMNS                                                                                  \
    "  usn INTEGER,\n  dirty INTEGER,\n  expunged INTEGER,\n  createdAt INTEGER,\n  updatedAt INTEGER,\n"          \
    "  deletedAt INTEGER\n)"

// ---- tables -------------------------------------------------------------------

inline constexpr const char kGroupTableSQL[] = R"sql(CREATE TABLE book_group (
  id TEXT PRIMARY KEY,
  name TEXT,
  sort INTEGER,
  usn INTEGER,
  dirty INTEGER,
  expunged INTEGER,
  createdAt INTEGER,
  updatedAt INTEGER
))sql";

// The literal ends with a comma because the macro goes on with the column list and closes the
// parenthesis; new columns belong before it. The definitions of coverPreset and mindMapMarkerJson
// are repeated in upgrade steps 4 and 7 and must match.
inline constexpr const char kBookTableSQL[] = R"sql(CREATE TABLE book (
  id TEXT PRIMARY KEY,
  groupId TEXT,
  recentChapterId TEXT,
  cover TEXT,
  coverPreset TEXT DEFAULT '',
  mindMapMarkerJson TEXT DEFAULT '',
  name TEXT,
  author TEXT,
  tag TEXT,
  quickInput TEXT,
  sort INTEGER,
)sql" SORV_SYNCED_ROW_COLUMNS;

// usn and expunged are TEXT in this table, as they always were; readers cast them.
inline constexpr const char kVolumeTableSQL[] = R"sql(CREATE TABLE book_volume (
  id TEXT PRIMARY KEY,
  bookId TEXT,
  title TEXT,
  sort INTEGER,
  usn TEXT,
  dirty INTEGER,
  expunged TEXT,
  createdAt INTEGER,
  updatedAt INTEGER,
  deletedAt INTEGER
))sql";

// The chapter table and the conflict table have the same columns.
QString chapterTableSQL(const QString &table);

// AUTOINCREMENT never hands out an id again, even after deletions, so id also gives the order of
// insertion when two versions share a createdAt.
inline constexpr const char kChapterHistoryTableSQL[] = R"sql(CREATE TABLE book_chapter_history (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  chapterId TEXT,
  title TEXT,
  content TEXT,
  wordCount INTEGER,
  createdAt INTEGER,
  updatedAt INTEGER
))sql";

// The three timing columns and totalInputWordCount stand in the middle here but at the end of an
// upgraded file. They have no default, so a reader must tell NULL (not recorded) from 0.
inline constexpr const char kStatisticTableSQL[] = R"sql(CREATE TABLE book_statistic (
  id TEXT PRIMARY KEY,
  inputSeconds INTEGER,
  timingVersion INTEGER,
  sessionSeconds INTEGER,
  idleSeconds INTEGER,
  inputWordCount INTEGER,
  totalInputWordCount INTEGER,
  usn INTEGER,
  dirty INTEGER,
  createdAt INTEGER,
  updatedAt INTEGER
))sql";

// Step 14 runs this without a check, hence IF NOT EXISTS. The primary key admits each eventId
// once, so adding the same event again is a conflict and not a second row.
inline constexpr const char kPetWritingOutboxTableSQL[] = R"sql(CREATE TABLE IF NOT EXISTS pet_writing_outbox (
  eventId TEXT PRIMARY KEY,
  ownerId INTEGER NOT NULL,
  payload TEXT NOT NULL,
  capturedAt INTEGER NOT NULL,
  undated INTEGER NOT NULL DEFAULT 0
))sql";

// The revisions of one plan are separate rows with the same seriesId, and nothing here forces
// seriesId and revision to be unique together. The two dates are TEXT and compare as strings, so
// they sort by time only in a form such as 2024-05-01.
inline constexpr const char kCodeWordPlanTableSQL[] = R"sql(CREATE TABLE code_word_plan (
  id TEXT PRIMARY KEY,
  userId INTEGER,
  seriesId TEXT,
  revision INTEGER,
  cycleType INTEGER,
  dailyTarget INTEGER,
  cycleTargetMode INTEGER,
  cycleTarget INTEGER,
  effectiveDate TEXT,
  endDate TEXT,
  status INTEGER,
  usn INTEGER,
  dirty INTEGER,
  createdAt INTEGER,
  updatedAt INTEGER
))sql";

// The table does not limit itself to one row, so a reader has to choose which row's lastSyncUsn
// counts.
inline constexpr const char kSyncTableSQL[] = R"sql(CREATE TABLE book_sync (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  lastSyncUsn INTEGER,
  createdAt INTEGER,
  updatedAt INTEGER
))sql";

// Takes the shared closing columns and so has deletedAt, which book_group, spelled out in full,
// does not.
inline constexpr const char kMemoGroupTableSQL[] = R"sql(CREATE TABLE memo_group (
  id TEXT PRIMARY KEY,
  name TEXT,
  sort INTEGER,
)sql" SORV_SYNCED_ROW_COLUMNS;

// groupId is plain text without a foreign key, and no trigger watches memo_group. Removing a group
// leaves its notes pointing at it until code changes them.
inline constexpr const char kMemoNoteTableSQL[] = R"sql(CREATE TABLE memo_note (
  id TEXT PRIMARY KEY,
  groupId TEXT,
  title TEXT,
  contentDelta TEXT,
  plainText TEXT,
  pinnedAt INTEGER,
)sql" SORV_SYNCED_ROW_COLUMNS;

// Both qiniuKey and localPath may be NULL, so a row can exist with either one alone. No column
// besides id is unique: two assets may share a sha256 or a key.
inline constexpr const char kMemoAssetTableSQL[] = R"sql(CREATE TABLE memo_asset (
  id TEXT PRIMARY KEY,
  noteId TEXT,
  qiniuKey TEXT,
  localPath TEXT,
  mimeType TEXT,
  sizeBytes INTEGER,
  sha256 TEXT,
  width INTEGER,
  height INTEGER,
  status INTEGER,
)sql" SORV_SYNCED_ROW_COLUMNS;

// The JSON columns are plain TEXT to SQLite, which neither checks nor indexes their contents here;
// a malformed value shows up only when it is parsed.
inline constexpr const char kBookCharacterTableSQL[] = R"sql(CREATE TABLE book_character (
  id TEXT PRIMARY KEY,
  bookId TEXT,
  groupId TEXT,
  name TEXT,
  aliasesJson TEXT,
  summary TEXT,
  tagsJson TEXT,
  attributesJson TEXT,
  outlineChapterId TEXT,
  highlightColor TEXT,
  sort INTEGER,
)sql" SORV_SYNCED_ROW_COLUMNS;

inline constexpr const char kBookCharacterGroupTableSQL[] = R"sql(CREATE TABLE book_character_group (
  id TEXT PRIMARY KEY,
  bookId TEXT,
  name TEXT,
  sort INTEGER,
)sql" SORV_SYNCED_ROW_COLUMNS;

// One row holds both directions of a pair, each with its own label. A character can stand on
// either side, so finding its relations means testing characterAId and characterBId. The table
// itself does not stop a second row with the two sides swapped.
inline constexpr const char kBookCharacterRelationTableSQL[] = R"sql(CREATE TABLE book_character_relation (
  id TEXT PRIMARY KEY,
  bookId TEXT,
  characterAId TEXT,
  characterBId TEXT,
  aToBLabel TEXT,
  bToALabel TEXT,
  description TEXT,
  color TEXT,
)sql" SORV_SYNCED_ROW_COLUMNS;

// generation is part of the key, so the results of two scans can lie side by side: (b1, c1, x, 3)
// and (b1, c1, x, 4) are both allowed, while a second (b1, c1, x, 4) conflicts. Queries must
// therefore name the generation, or they count a character twice.
inline constexpr const char kBookCharacterMentionTableSQL[] = R"sql(CREATE TABLE book_character_mention (
  bookId TEXT,
  chapterId TEXT,
  characterId TEXT,
  mentionCount INTEGER,
  positionsJson TEXT,
  contentHash TEXT,
  generation INTEGER,
  updatedAt INTEGER,
  PRIMARY KEY(bookId, chapterId, characterId, generation)
))sql";

// The plant and payoff sides have the same five columns each, so a change to one side normally
// needs its twin on the other. All of them may be NULL, which lets a row exist with only one side
// filled in.
inline constexpr const char kBookForeshadowTableSQL[] = R"sql(CREATE TABLE book_foreshadow (
  id TEXT PRIMARY KEY,
  bookId TEXT,
  title TEXT,
  note TEXT,
  status INTEGER,
  plantChapterId TEXT,
  plantText TEXT,
  plantOffsetHint INTEGER,
  plantPrefix TEXT,
  plantSuffix TEXT,
  payoffChapterId TEXT,
  payoffText TEXT,
  payoffOffsetHint INTEGER,
  payoffPrefix TEXT,
  payoffSuffix TEXT,
  completedAt INTEGER,
)sql" SORV_SYNCED_ROW_COLUMNS;

// The whole document is one text value, so saving any change to it writes the complete JSON again.
inline constexpr const char kBookMindMapTableSQL[] = R"sql(CREATE TABLE book_mind_map (
  id TEXT PRIMARY KEY,
  bookId TEXT,
  title TEXT,
  documentJson TEXT,
  sort INTEGER,
)sql" SORV_SYNCED_ROW_COLUMNS;

// bookId is the key, so a book has at most one row. It keeps two generation numbers, an active and
// a target one, beside the scan's progress; book_character_mention has the matching generation
// column.
inline constexpr const char kCharacterScanMetaTableSQL[] = R"sql(CREATE TABLE character_scan_meta (
  bookId TEXT PRIMARY KEY,
  activeGeneration INTEGER,
  targetGeneration INTEGER,
  matcherHash TEXT,
  scanStatus INTEGER,
  totalChapters INTEGER,
  scannedChapters INTEGER,
  lastScanAt INTEGER
))sql";

// lastUsn stands last, where ADD COLUMN also puts it, so created and upgraded files agree in
// column order. Step 9 repeats its definition, and the default is what allows NOT NULL to be added
// to a table with rows.
inline constexpr const char kFeatureSyncStateTableSQL[] = R"sql(CREATE TABLE feature_sync_state (
  feature TEXT PRIMARY KEY,
  initialized INTEGER,
  initializedAt INTEGER,
  lastUsn INTEGER NOT NULL DEFAULT 0
))sql";

// The key is the pair, so the same targetId may occur once under each targetType. Every other
// column has a default: an insert that names only the pair yields a row with zeros and an empty
// syncError.
inline constexpr const char kContentVisibilityTableSQL[] = R"sql(CREATE TABLE IF NOT EXISTS content_visibility (
  targetType TEXT NOT NULL,
  targetId TEXT NOT NULL,
  hidden INTEGER NOT NULL DEFAULT 0,
  usn INTEGER NOT NULL DEFAULT 0,
  updatedAt INTEGER NOT NULL DEFAULT 0,
  expunged INTEGER NOT NULL DEFAULT 0,
  dirty INTEGER NOT NULL DEFAULT 0,
  localRevision INTEGER NOT NULL DEFAULT 0,
  syncError TEXT NOT NULL DEFAULT '',
  PRIMARY KEY(targetType, targetId)
))sql";

// A single statement, handed to execute() as it is and not through runIndexScript().
inline constexpr const char kContentVisibilityIndexSQL[] =
    "CREATE INDEX IF NOT EXISTS idx_content_visibility_dirty ON content_visibility(dirty)";

// ---- index scripts ------------------------------------------------------------

inline constexpr const char kBookIndexSQL[] = R"sql(
CREATE INDEX IF NOT EXISTS idx_book_groupId ON book(groupId);
CREATE INDEX IF NOT EXISTS idx_book_dirty ON book(dirty);
CREATE INDEX IF NOT EXISTS idx_book_deletedAt ON book(deletedAt);
CREATE INDEX IF NOT EXISTS idx_book_expunged ON book(expunged);
CREATE INDEX IF NOT EXISTS idx_book_sort ON book(sort);
-- the bookshelf's filters of one group
CREATE INDEX IF NOT EXISTS idx_book_groupId_dirty_deletedAt ON book(groupId, dirty, deletedAt);
CREATE INDEX IF NOT EXISTS idx_book_groupId_expunged_sort ON book(groupId, expunged, sort);
)sql";

// Always names book_chapter: the conflict table has no index of its own.
inline constexpr const char kChapterIndexSQL[] = R"sql(
CREATE INDEX IF NOT EXISTS idx_book_chapter_bookId ON book_chapter(bookId);
CREATE INDEX IF NOT EXISTS idx_book_chapter_bookId_deletedAt_type ON book_chapter(bookId, deletedAt, type);
CREATE INDEX IF NOT EXISTS idx_book_chapter_deletedAt_expunged ON book_chapter(deletedAt, expunged);
CREATE INDEX IF NOT EXISTS idx_book_chapter_sort ON book_chapter(sort);
CREATE INDEX IF NOT EXISTS idx_book_chapter_volumeId_type ON book_chapter(volumeId, type);
CREATE INDEX IF NOT EXISTS idx_book_chapter_wordCount ON book_chapter(wordCount);
)sql";

// The last statement is repeated in kChapterHistoryRecentIndexSQL under the same name. Change both
// together: whichever runs second is skipped by IF NOT EXISTS, so differing texts would leave
// files with different indexes. The comment line inside must stay free of semicolons, at which the
// script is split.
inline constexpr const char kChapterHistoryIndexSQL[] = R"sql(
CREATE INDEX IF NOT EXISTS idx_book_chapter_history_chapterId ON book_chapter_history(chapterId);
CREATE INDEX IF NOT EXISTS idx_book_chapter_history_createdAt ON book_chapter_history(createdAt);
-- one chapter's versions, newest first
CREATE INDEX IF NOT EXISTS idx_book_chapter_history_chapterId_createdAt ON book_chapter_history(chapterId, createdAt DESC, id DESC);
)sql";

// The pet's outbox in the order its drain reads it: waiting rows of one owner, oldest
// capture first (version 16).
inline constexpr const char kPetWritingOutboxIndexSQL[] =
    "CREATE INDEX IF NOT EXISTS idx_pet_writing_outbox_pending ON pet_writing_outbox(ownerId, undated, capturedAt, eventId)";

// Step 15's copy of the history script's last index. With id as the final column, versions saved
// at the same createdAt still come out in a fixed order, the newest insertion first.
inline constexpr const char kChapterHistoryRecentIndexSQL[] =
    "CREATE INDEX IF NOT EXISTS idx_book_chapter_history_chapterId_createdAt ON book_chapter_history(chapterId, createdAt DESC, id DESC)";

inline constexpr const char kGroupIndexSQL[] = R"sql(
CREATE INDEX IF NOT EXISTS idx_book_group_sort ON book_group(sort);
CREATE INDEX IF NOT EXISTS idx_book_group_dirty ON book_group(dirty);
CREATE INDEX IF NOT EXISTS idx_book_group_expunged ON book_group(expunged);
)sql";

// None of these name the columns added in steps 10 and 11, so the script does not depend on those
// steps.
inline constexpr const char kStatisticIndexSQL[] = R"sql(
CREATE INDEX IF NOT EXISTS idx_book_statistic_createdAt ON book_statistic(createdAt);
CREATE INDEX IF NOT EXISTS idx_book_statistic_dirty ON book_statistic(dirty);
CREATE INDEX IF NOT EXISTS idx_book_statistic_wordCount_inputSeconds ON book_statistic(inputWordCount, inputSeconds);
CREATE INDEX IF NOT EXISTS idx_book_statistic_range ON book_statistic(createdAt, updatedAt);
)sql";

// The index on seriesId and revision is not UNIQUE; it makes the highest revision of a series
// quick to find but does not reject a duplicate.
inline constexpr const char kCodeWordPlanIndexSQL[] = R"sql(
CREATE INDEX IF NOT EXISTS idx_code_word_plan_status ON code_word_plan(status);
CREATE INDEX IF NOT EXISTS idx_code_word_plan_dirty ON code_word_plan(dirty);
CREATE INDEX IF NOT EXISTS idx_code_word_plan_series_revision ON code_word_plan(seriesId, revision);
CREATE INDEX IF NOT EXISTS idx_code_word_plan_effective_date ON code_word_plan(effectiveDate);
)sql";

inline constexpr const char kSyncIndexSQL[] = R"sql(
CREATE INDEX IF NOT EXISTS idx_book_sync_lastSyncUsn ON book_sync(lastSyncUsn);
)sql";

// expunged is indexed as the text it is stored as. A condition that compares the bare column can
// use these indexes, whereas one that wraps it in a CAST cannot.
inline constexpr const char kVolumeIndexSQL[] = R"sql(
CREATE INDEX IF NOT EXISTS idx_book_volume_bookId ON book_volume(bookId);
CREATE INDEX IF NOT EXISTS idx_book_volume_sort ON book_volume(sort);
CREATE INDEX IF NOT EXISTS idx_book_volume_deletedAt ON book_volume(deletedAt);
CREATE INDEX IF NOT EXISTS idx_book_volume_expunged ON book_volume(expunged);
CREATE INDEX IF NOT EXISTS idx_book_volume_dirty ON book_volume(dirty);
CREATE INDEX IF NOT EXISTS idx_book_volume_bookId_sort ON book_volume(bookId, sort);
CREATE INDEX IF NOT EXISTS idx_book_volume_bookId_deletedAt_expunged ON book_volume(bookId, deletedAt, expunged);
)sql";

inline constexpr const char kMemoGroupIndexSQL[] = R"sql(
CREATE INDEX IF NOT EXISTS idx_memo_group_sort ON memo_group(sort);
CREATE INDEX IF NOT EXISTS idx_memo_group_dirty ON memo_group(dirty);
CREATE INDEX IF NOT EXISTS idx_memo_group_expunged ON memo_group(expunged);
)sql";

// Apart from the trash filter, each index has one column and serves one filter or sort order of
// the note list.
inline constexpr const char kMemoNoteIndexSQL[] = R"sql(
CREATE INDEX IF NOT EXISTS idx_memo_note_groupId ON memo_note(groupId);
CREATE INDEX IF NOT EXISTS idx_memo_note_dirty ON memo_note(dirty);
CREATE INDEX IF NOT EXISTS idx_memo_note_deletedAt_expunged ON memo_note(deletedAt, expunged);
CREATE INDEX IF NOT EXISTS idx_memo_note_updatedAt ON memo_note(updatedAt);
CREATE INDEX IF NOT EXISTS idx_memo_note_createdAt ON memo_note(createdAt);
CREATE INDEX IF NOT EXISTS idx_memo_note_title ON memo_note(title);
CREATE INDEX IF NOT EXISTS idx_memo_note_pinnedAt ON memo_note(pinnedAt);
)sql";

// The index on qiniuKey is a plain one, so several rows may name the same key; check for other
// rows before treating a key as no longer needed.
inline constexpr const char kMemoAssetIndexSQL[] = R"sql(
CREATE INDEX IF NOT EXISTS idx_memo_asset_noteId ON memo_asset(noteId);
CREATE INDEX IF NOT EXISTS idx_memo_asset_dirty ON memo_asset(dirty);
CREATE INDEX IF NOT EXISTS idx_memo_asset_status ON memo_asset(status);
CREATE INDEX IF NOT EXISTS idx_memo_asset_expunged ON memo_asset(expunged);
CREATE INDEX IF NOT EXISTS idx_memo_asset_qiniuKey ON memo_asset(qiniuKey);
)sql";

// The first two indexes start with bookId, so a query that gives only groupId cannot seek in them;
// pass the book as well.
inline constexpr const char kBookCharacterIndexSQL[] = R"sql(
CREATE INDEX IF NOT EXISTS idx_book_character_book_sort ON book_character(bookId, sort);
CREATE INDEX IF NOT EXISTS idx_book_character_group_sort ON book_character(bookId, groupId, sort);
CREATE INDEX IF NOT EXISTS idx_book_character_dirty ON book_character(dirty);
CREATE INDEX IF NOT EXISTS idx_book_character_deleted_expunged ON book_character(deletedAt, expunged);
CREATE INDEX IF NOT EXISTS idx_book_character_outline ON book_character(outlineChapterId);
)sql";

inline constexpr const char kBookCharacterGroupIndexSQL[] = R"sql(
CREATE INDEX IF NOT EXISTS idx_book_character_group_book_sort ON book_character_group(bookId, sort);
CREATE INDEX IF NOT EXISTS idx_book_character_group_dirty ON book_character_group(dirty);
CREATE INDEX IF NOT EXISTS idx_book_character_group_expunged ON book_character_group(expunged);
)sql";

// One index per side, because a search for one character has to look in both columns and a
// combined index would only help with its first.
inline constexpr const char kBookCharacterRelationIndexSQL[] = R"sql(
CREATE INDEX IF NOT EXISTS idx_book_character_relation_book ON book_character_relation(bookId);
CREATE INDEX IF NOT EXISTS idx_book_character_relation_a ON book_character_relation(characterAId);
CREATE INDEX IF NOT EXISTS idx_book_character_relation_b ON book_character_relation(characterBId);
CREATE INDEX IF NOT EXISTS idx_book_character_relation_dirty ON book_character_relation(dirty);
)sql";

// The primary key's own index starts with bookId and chapterId. The last index here lets one
// generation of a book be read or removed without going through the rows of its other generations.
inline constexpr const char kBookCharacterMentionIndexSQL[] = R"sql(
CREATE INDEX IF NOT EXISTS idx_book_character_mention_character ON book_character_mention(characterId, mentionCount);
CREATE INDEX IF NOT EXISTS idx_book_character_mention_chapter ON book_character_mention(chapterId);
CREATE INDEX IF NOT EXISTS idx_book_character_mention_book_generation ON book_character_mention(bookId, generation);
)sql";

// Each side has its own chapter index, so the rows touching a chapter can be looked up from either
// end.
inline constexpr const char kBookForeshadowIndexSQL[] = R"sql(
CREATE INDEX IF NOT EXISTS idx_book_foreshadow_book_status ON book_foreshadow(bookId, status);
CREATE INDEX IF NOT EXISTS idx_book_foreshadow_dirty ON book_foreshadow(dirty);
CREATE INDEX IF NOT EXISTS idx_book_foreshadow_deleted_expunged ON book_foreshadow(deletedAt, expunged);
CREATE INDEX IF NOT EXISTS idx_book_foreshadow_plant_chapter ON book_foreshadow(plantChapterId);
CREATE INDEX IF NOT EXISTS idx_book_foreshadow_payoff_chapter ON book_foreshadow(payoffChapterId);
)sql";

inline constexpr const char kBookMindMapIndexSQL[] = R"sql(
CREATE INDEX IF NOT EXISTS idx_book_mind_map_book_sort ON book_mind_map(bookId, sort);
CREATE INDEX IF NOT EXISTS idx_book_mind_map_dirty ON book_mind_map(dirty);
CREATE INDEX IF NOT EXISTS idx_book_mind_map_deleted_expunged ON book_mind_map(deletedAt, expunged);
)sql";

inline constexpr const char kCharacterScanMetaIndexSQL[] = R"sql(
CREATE INDEX IF NOT EXISTS idx_character_scan_meta_status ON character_scan_meta(scanStatus);
)sql";

inline constexpr const char kFeatureSyncStateIndexSQL[] = R"sql(
CREATE INDEX IF NOT EXISTS idx_feature_sync_state_initialized ON feature_sync_state(initialized);
)sql";

// ---- chapter replay -----------------------------------------------------------

// A chapter that goes (deleted, or removed by a sync) takes its replay segments and their
// steps along; `row` is the trigger's OLD or NEW.
#define SORV_REPLAY_PURGE_OF_CHAPTER(row)                                                                        \
    "  DELETE FROM book_chapter_replay_step\n"                                                                \
    "    WHERE segmentId IN (SELECT id FROM book_chapter_replay WHERE chapterId = " row ".id);\n"               \
    "  DELETE FROM book_chapter_replay WHERE chapterId = " row ".id;\n"

// sortId grows with every insert and is never reused, so it orders segments even when their
// createdAt is equal or the clock was set back. Other tables refer to the text id instead.
// byteCount is what the usage triggers add and subtract, so it must be kept up to date when steps
// are added.
inline constexpr const char kReplayTableSQL[] = R"sql(CREATE TABLE IF NOT EXISTS book_chapter_replay (
  sortId INTEGER PRIMARY KEY AUTOINCREMENT,
  id TEXT NOT NULL UNIQUE,
  chapterId TEXT NOT NULL,
  createdAt INTEGER NOT NULL,
  updatedAt INTEGER NOT NULL,
  baseline BLOB NOT NULL,
  reason TEXT NOT NULL,
  stepCount INTEGER NOT NULL DEFAULT 0,
  wordCount INTEGER NOT NULL,
  byteCount INTEGER NOT NULL
))sql";

// The key allows each sequence number once per segment and keeps the steps in order. No trigger
// counts this table's byteCount; step bytes reach the usage total only through the segment's own
// byteCount. Deleting a segment does not fire anything that removes its steps: the chapter
// triggers delete them explicitly.
inline constexpr const char kReplayStepTableSQL[] = R"sql(CREATE TABLE IF NOT EXISTS book_chapter_replay_step (
  segmentId TEXT NOT NULL,
  sequence INTEGER NOT NULL,
  createdAt INTEGER NOT NULL,
  payload TEXT NOT NULL,
  byteCount INTEGER NOT NULL,
  PRIMARY KEY(segmentId, sequence)
))sql";

// A segment's starting text, kept apart from the segment's row and shared between
// segments: the text is stored in packed pieces, each once whatever the number of
// segments that start with it (a piece is known by its text's length, CRC-32 and
// 64-bit hash), and a segment lists its pieces in order; its row's `baseline` holds
// the stream's trailer. A chapter's segments a few keys apart share all pieces but the
// one or two the keys changed, so each segment adds kilobytes instead of the chapter.
// The row's totals, refreshed by every batch of steps, no longer rewrite the text. A
// row of a file written before these tables holds its whole stream and lists nothing.
inline constexpr const char kReplayPieceTableSQL[] = R"sql(CREATE TABLE IF NOT EXISTS book_chapter_replay_piece (
  pieceKey TEXT PRIMARY KEY NOT NULL,
  bytes BLOB NOT NULL
))sql";

// The key is the position, not the piece, so one segment may list the same piece twice, say at
// ordinals 0 and 3. The text comes back right only when read in order of ordinal.
inline constexpr const char kReplayBaselineTableSQL[] = R"sql(CREATE TABLE IF NOT EXISTS book_chapter_replay_baseline (
  segmentId TEXT NOT NULL,
  ordinal INTEGER NOT NULL,
  pieceKey TEXT NOT NULL,
  PRIMARY KEY(segmentId, ordinal)
))sql";

// The release trigger searches by pieceKey for each deleted list row. The primary key starts with
// segmentId and cannot serve that search, so without this index each would scan the table.
inline constexpr const char kReplayBaselineIndexSQL[] =
    "CREATE INDEX IF NOT EXISTS idx_replay_baseline_piece ON book_chapter_replay_baseline(pieceKey)";

// A segment's list goes with it, however the segment goes (the budget, a clear, its
// chapter erased, an identity repair), and a piece goes with the last list naming it.
inline constexpr const char kReplayBaselineDeleteTriggerSQL[] = R"sql(CREATE TRIGGER IF NOT EXISTS replay_baseline_delete
AFTER DELETE ON book_chapter_replay
BEGIN
  DELETE FROM book_chapter_replay_baseline WHERE segmentId = OLD.id;
END)sql";

// Runs after the row is gone, so the condition sees only the remaining uses. With a piece listed
// by segments A and B, removing A's row keeps it and removing B's row deletes it. Code that moves
// a piece to a new list should insert the new row before deleting the old one, or the piece is
// lost in between.
inline constexpr const char kReplayPieceReleaseTriggerSQL[] = R"sql(CREATE TRIGGER IF NOT EXISTS replay_piece_release
AFTER DELETE ON book_chapter_replay_baseline
WHEN NOT EXISTS (SELECT 1 FROM book_chapter_replay_baseline WHERE pieceKey = OLD.pieceKey)
BEGIN
  DELETE FROM book_chapter_replay_piece WHERE pieceKey = OLD.pieceKey;
END)sql";

// A stored piece counts once in the database's replay bytes: its length + 48.
inline constexpr const char kReplayPieceUsageInsertTriggerSQL[] = R"sql(CREATE TRIGGER IF NOT EXISTS replay_piece_usage_insert
AFTER INSERT ON book_chapter_replay_piece
BEGIN
  UPDATE book_chapter_replay_usage SET bytes = bytes + length(NEW.bytes) + 48 WHERE id = 1;
END)sql";

// Must mirror the insert trigger exactly: a piece of 1000 bytes adds 1048 and later takes 1048
// away. length() counts bytes for a BLOB but characters for text, so bytes has to be bound as a
// BLOB. No trigger follows an UPDATE of a piece, so pieces are to be inserted and deleted, not
// changed in place.
inline constexpr const char kReplayPieceUsageDeleteTriggerSQL[] = R"sql(CREATE TRIGGER IF NOT EXISTS replay_piece_usage_delete
AFTER DELETE ON book_chapter_replay_piece
BEGIN
  UPDATE book_chapter_replay_usage SET bytes = bytes - length(OLD.bytes) - 48 WHERE id = 1;
END)sql";

// Gives one chapter's segments newest first without a sort.
inline constexpr const char kReplayIndexSQL[] =
    "CREATE INDEX IF NOT EXISTS idx_replay_chapter_sort ON book_chapter_replay(chapterId, sortId DESC)";

// Holds the running total in the single row with id 1, so the size is known without summing the
// segments and pieces. The triggers only UPDATE that row; if it were missing they would change
// nothing and report no error.
inline constexpr const char kReplayUsageTableSQL[] = R"sql(CREATE TABLE IF NOT EXISTS book_chapter_replay_usage (
  id INTEGER PRIMARY KEY,
  bytes INTEGER NOT NULL
))sql";

// Segments of 300 and 500 bytes give 800. With no segments SUM is NULL, which the NOT NULL column
// refuses and OR IGNORE would pass over silently, leaving no row; COALESCE makes it 0. Run again,
// the statement keeps the existing total.
inline constexpr const char kReplayUsageSeedSQL[] =
    "INSERT OR IGNORE INTO book_chapter_replay_usage(id, bytes) "
    "SELECT 1, COALESCE(SUM(byteCount), 0) FROM book_chapter_replay";

inline constexpr const char kReplayUsageInsertTriggerSQL[] = R"sql(CREATE TRIGGER IF NOT EXISTS replay_usage_insert
AFTER INSERT ON book_chapter_replay
BEGIN
  UPDATE book_chapter_replay_usage SET bytes = bytes + NEW.byteCount WHERE id = 1;
END)sql";

// Fires only for updates that set byteCount and applies the difference: going from 1000 to 1600
// adds 600.
inline constexpr const char kReplayUsageUpdateTriggerSQL[] = R"sql(CREATE TRIGGER IF NOT EXISTS replay_usage_update
AFTER UPDATE OF byteCount ON book_chapter_replay
BEGIN
  UPDATE book_chapter_replay_usage SET bytes = bytes + NEW.byteCount - OLD.byteCount WHERE id = 1;
END)sql";

// Also fires when a chapter trigger deletes the segments. It shares its event with
// replay_baseline_delete, and their order does not matter, since this one subtracts the segment's
// own bytes and the other leads to those of the pieces. A REPLACE that pushes out a row fires
// delete triggers only with recursive_triggers on, so it can leave the total too high.
inline constexpr const char kReplayUsageDeleteTriggerSQL[] = R"sql(CREATE TRIGGER IF NOT EXISTS replay_usage_delete
AFTER DELETE ON book_chapter_replay
BEGIN
  UPDATE book_chapter_replay_usage SET bytes = bytes - OLD.byteCount WHERE id = 1;
END)sql";

// The macro deletes the steps first, because it finds them through the segments' ids; with the
// segments gone the subquery would be empty and the steps would stay behind.
inline constexpr const char kReplayChapterDeleteTriggerSQL[] = R"sql(CREATE TRIGGER IF NOT EXISTS replay_chapter_delete
AFTER DELETE ON book_chapter
BEGIN
)sql" SORV_REPLAY_PURGE_OF_CHAPTER("OLD") "END";

// Reacts to expunged alone: a chapter moved to the trash by setting only deletedAt keeps its
// replay. A NULL in expunged does not satisfy the condition. Setting the flag a second time fires
// again but finds nothing left to delete.
inline constexpr const char kReplayChapterExpungeTriggerSQL[] = R"sql(CREATE TRIGGER IF NOT EXISTS replay_chapter_expunge
AFTER UPDATE OF expunged ON book_chapter
WHEN NEW.expunged != 0
BEGIN
)sql" SORV_REPLAY_PURGE_OF_CHAPTER("NEW") "END";

} // namespace writer_schema

#undef SORV_SYNCED_ROW_COLUMNS
#undef SORV_REPLAY_PURGE_OF_CHAPTER
