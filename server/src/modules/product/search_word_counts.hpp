#pragma once
// The backfill of "lengthSearch", the number of words of a product's search
// text, for rows stored before the column was kept (product writes set it
// with the text), so every row carries it as a row stored today does.
#include <string_view>

#include "base/api_error.hpp"
#include "store/db.hpp"
#include "store/derived_structures.hpp"

namespace mirel {

// Fills the column of every product that has none: the spaces of the
// trimmed text plus one, at least one. Runs at every schema sync, outside
// any transaction; when a row needs it, the writes run in one transaction of
// their own.
Status fill_product_word_counts(DbConn& conn);

// The derived structure of the schema sync (lib/derived_structures.cpp); a
// backfill keeps no object of its own.
inline constexpr DerivedStructure kProductWordCounts{"product word counts", DerivedStage::AfterTables,
                                                     fill_product_word_counts, {}, {}};

}  // namespace mirel
