#pragma once
// The money book of a tax quarter: per money source of the shop (its
// typesOfMoney, and any source that only has a stored row), the opening
// balance, the receipts and payments of the quarter's cash-book entries
// valid for tax, and the closing balance, stored in TaxSummaryMoneys; and
// the entries behind one source. The caller holds the database lock; the
// writers run inside the caller's transaction.
#include <string_view>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "http/readers.hpp"
#include "modules/accounting/quarter_tax_settings.hpp"
#include "store/db.hpp"

namespace mirel {

// Computes and stores the quarter's rows and gives them as
// {openValue, importValue, exportValue, endValue, label, openType,
// taxTimeKey, shopId, typeOfMoneyId}, the shop's sources first. An opening
// is the stored openValue when the user fixed it (openType not 0), else the
// previous quarter's stored endValue of the source (Q1 follows the previous
// year's Q4), else 0. An existing row keeps its id, label, openType and
// createdAt. Refuses a bad key with the error of resolve_tax_period.
Result<std::vector<Json>> compute_money_summaries(DbConn& conn, std::string_view shop_id, std::string_view key);

// GET moneySource: {moneySource: the quarter's stored rows}.
Result<Json> serve_money_sources(DbConn& conn, const Session& session, const QueryParams& query);
// GET s2eStatistic: {statistic: compute_money_summaries}.
Result<Json> serve_money_statistic(DbConn& conn, const Session& session, const QueryParams& query);
// GET s2e: {transactions: the page of one source's entries, statisticInfo:
// {totalOrder} on the first page, else null}.
Result<Json> serve_money_entries(DbConn& conn, const Session& session, const QueryParams& query);
// PUT updateMoney: the body's changes on the row of the key and source
// ("typeOfMoneyId"), the recomputation, and {money: the row or null}. The
// key must pass parse_tax_time_key before anything is written.
Result<Json> update_money_summary(DbConn& conn, const Session& session, const QueryAndBody& input);

}  // namespace mirel
