#pragma once
// SQL identifiers written into statements: table, column, index and
// savepoint names come only from the schema or the code, never from a
// request, and are always quoted.
#include <span>
#include <string>
#include <string_view>

namespace mirel {

// Quotes an identifier for SQL: wrapped in double quotes, embedded quotes
// doubled. Every table, column and index name written into SQL goes through it.
std::string quote_identifier(std::string_view name);

// names[from, to) each quoted (quote_identifier), joined by ", ": a
// statement's column list.
std::string quoted_names(std::span<const std::string_view> names, std::size_t from = 0,
                         std::size_t to = std::dynamic_extent);
std::string quoted_names(std::span<const std::string> names, std::size_t from = 0,
                         std::size_t to = std::dynamic_extent);

// A text of the schema or the code (a table or field name, a leaf path) as
// an SQL string literal: wrapped in single quotes, embedded ones doubled.
// Written so where a partial index's condition names that column: SQLite
// prepares a statement again on every new binding of a value it compares
// with such a condition, and only a literal matches the condition itself.
// Never for a value from a request (those are bound).
std::string quote_text_literal(std::string_view text);

}  // namespace mirel
