#pragma once
// SQL identifiers written into statements: table, column, index and
// savepoint names come only from the schema or the code, never from a
// request, and are always quoted.
#include <string>
#include <string_view>

namespace mirel {

// Quotes an identifier for SQL: wrapped in double quotes, embedded quotes
// doubled. Every table, column and index name written into SQL goes through it.
std::string quote_identifier(std::string_view name);

}  // namespace mirel
