#pragma once
// The shop's two tax settings objects in its SettingShops row: configTaxFee
// (a list of texts per cost category) and configTaxBase (the shop's tax
// facts). A save checks the JSON kind of each key it knows (others are kept
// unchecked) and merges the sent keys over the stored object. The caller
// holds the database lock; the save is one write of the row.
#include <string_view>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "store/db.hpp"

namespace mirel {

// The stored object and the key of the answer.
struct ShopTaxConfig {
  std::string_view column;     // "configTaxFee" or "configTaxBase"
  std::string_view reply_key;  // "configFee" or "configTax"
};
inline constexpr ShopTaxConfig kTaxFeeConfig{"configTaxFee", "configFee"};
inline constexpr ShopTaxConfig kTaxBaseConfig{"configTaxBase", "configTax"};

// PUT: the body read as an object (anything else: no keys); a known key of
// the wrong kind is "validate" before anything is read or written; `id` is
// dropped; each key is set over the stored object (a stored value that is
// no object counts as {}), a present key keeping its place, and the row
// written (created with the schema's defaults when the shop has none).
// Answers {reply_key: the merged object}.
Result<Json> save_tax_config(DbConn& conn, const Session& session, std::string_view body, const ShopTaxConfig& config);

// GET: {reply_key: the stored value}, null when the shop has no row or the
// row no value.
Result<Json> serve_tax_config(DbConn& conn, const Session& session, const ShopTaxConfig& config);

}  // namespace mirel
