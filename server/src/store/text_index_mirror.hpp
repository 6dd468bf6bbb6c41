#pragma once
// The engine of a text-index mirror: a contentless FTS5 table (trigram
// tokenizer, ASCII and Unicode letters folded to lower case) keyed by the
// rowid of a source table, kept in step with one text column by triggers on
// the source in the writer's own transaction, whoever writes the rows.
// Backups copy it with the rows (VACUUM INTO keeps the rowids of a table
// with indexes). A module declares a mirror (TextIndexMirror) beside the
// statements that read it and hands its sync to the schema sync as a
// derived structure (store/derived_structures.hpp).
//
// The index only narrows: it finds every row whose text holds the sought
// text under SQLite's LIKE (ASCII case folded, every other letter and every
// accent as stored) and a few more (other letters folded too); the LIKE
// itself then decides.
#include <string>
#include <string_view>

#include "base/api_error.hpp"
#include "store/db.hpp"

namespace mirel {

struct TextIndexMirror {
  std::string_view table;     // the FTS5 table
  std::string_view source;    // the table whose rows it mirrors
  std::string_view column;    // the mirrored text column of the source
  std::string_view triggers;  // the triggers' names: <triggers>_insert, _update, _delete
};

// The declaration as SQLite keeps it in sqlite_master.
std::string text_index_declaration(const TextIndexMirror& mirror);

// Creates the table when it is missing or declared otherwise (then filled
// from every source row's text), and its triggers. Run by the schema sync
// after the model tables exist, outside any transaction (it opens its own).
Status sync_text_index_mirror(DbConn& conn, const TextIndexMirror& mirror);

// Whether the index can stand in for the LIKE: FTS5's trigrams need three
// characters, and only well-formed text without a NUL folds the same way in
// both.
bool text_index_can_match(const std::string& text);

// The FTS5 query of one phrase holding the text as it is.
std::string text_index_phrase(const std::string& text);

}  // namespace mirel
