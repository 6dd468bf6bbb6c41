/*
 * Keeps a running goods balance for each chain of entries and derives the contact's and the
 * product's figures from it. write_debt_goods inserts an entry with a provisional balance;
 * recompute_goods_debt then finds the live entry before it, rewrites what follows, sums the marked
 * rows into totals and refreshes the contact's summary. The order matters, because the totals read
 * only rows marked isLatest and the balances the walk has just written. process_debt_goods_amount
 * wraps the recomputation for callers that go on after an error.
 */
#include "modules/money/debt_goods.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <string>

#include "modules/money/chain_order.hpp"
#include "modules/money/contact_lookup.hpp"
#include "modules/money/book_kinds.hpp"
#include "modules/money/money_step.hpp"
#include "modules/product/row_links.hpp"
#include "text/json_fields.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

// These three values name one chain. Each query over a chain starts from them, so entries of
// another shop, contact or product are neither read nor renumbered.
std::vector<StoreFilter> key_filters_of(const Json& entry) {
  return goods_debt_key_filters(field_or_null(entry, "shopId"), field_or_null(entry, "contactId"),
                                field_or_null(entry, "productId"));
}

// Where a chain walk begins. The defaults stand for "no earlier live entry": balance 0 at the
// epoch, so the walk takes in the whole chain. The null id also tells rewrite_goods_chain that
// there is no start row to mark.
struct GoodsChainStart {
  double balance = 0;
  Json time = std::string(kEpochTime);
  Json created_at = std::string(kEpochTime);
  Json id = nullptr;
};

// The newest live entry strictly before E in (time, createdAt, debtGoodsId):
// an entry written in the same millisecond as E is ordered by its id, so it
// is either the start or walked, never skipped.
Result<GoodsChainStart> find_goods_chain_start(DbConn& conn, const Json& entry) {
  auto filters = key_filters_of(entry);
  const Json& id = field_or_null(entry, "debtGoodsId");
  // Only a live entry can be the start. A deleted one lying between the start and E comes after
  // the start, so the walk rewrites it as well.
  filters.push_back(StoreFilter::Eq("aliveStatus", kAlive));
  filters.push_back(StoreFilter::Ne("debtGoodsId", id));
  filters.push_back(chain_before("debtGoodsId", normalize_time_or_keep(field_or_null(entry, "time")),
                                 normalize_time_or_keep(field_or_null(entry, "createdAt")), id));
  auto rows =
      select_rows(conn, "DebtGoods",
                  StoreQuery{.limit = 1,
                             .filters = std::move(filters),
                             .order = chain_order("debtGoodsId", true),
                             .columns = std::vector<FieldName>{"debtGoodsId", "time", "createdAt", "debtAmount"}});
  if (!rows) return fail(rows.error());
  if (rows->empty()) return GoodsChainStart{};
  const Json& s = rows->front();
  // The stored debtAmount is trusted as the base, so a recomputation corrects balances from this
  // point onward and never those before it. After a change to an old entry, pass that entry, not a
  // newer one.
  return GoodsChainStart{number_field(s, "debtAmount"), s["time"], s["createdAt"], s["debtGoodsId"]};
}

// Walks the entries after the start, writing each balance and the marker.
// Gives the final balance.
Result<double> rewrite_goods_chain(DbConn& conn, const Json& entry, const GoodsChainStart& start) {
  // No aliveStatus filter here: a deleted entry is walked too, receives the carried balance
  // unchanged, and may hold the marker when it is last. The totals stay right because its balance
  // equals that of the last live entry.
  auto filters = key_filters_of(entry);
  filters.push_back(StoreFilter::Ne("debtGoodsId", start.id));
  filters.push_back(chain_after("debtGoodsId", start.time, start.created_at, start.id));
  auto walk =
      select_rows(conn, "DebtGoods",
                  StoreQuery{.filters = std::move(filters),
                             .order = chain_order("debtGoodsId", false),
                             .columns = std::vector<FieldName>{"debtGoodsId", "type", "amount", "aliveStatus"}});
  if (!walk) return fail(walk.error());
  // Clears the marker on the whole chain before the loop sets it again, so a single row ends up
  // marked. With A marked and a newer B inserted, the walk holds only B; without this step A would
  // stay marked and its balance would be summed along with B's.
  if (!walk->empty()) {
    auto filters_latest = key_filters_of(entry);
    filters_latest.push_back(StoreFilter::Eq("isLatest", true));
    auto cleared = update_rows(conn, "DebtGoods", Json{{"isLatest", false}}, std::move(filters_latest));
    if (!cleared) return fail(cleared.error());
  } else if (!start.id.is_null()) {
    // Nothing is left after the start, for instance because the entry's row is gone, so the start
    // becomes the end of the chain and takes the marker.
    auto marked = update_rows(conn, "DebtGoods", Json{{"isLatest", true}}, {StoreFilter::Eq("debtGoodsId", start.id)});
    if (!marked) return fail(marked.error());
  }
  double balance = start.balance;
  // From a start of 5, a live type 2 of 3 gives 8, a live type 1 of 10 gives -2, and a deleted
  // type 2 of 4 leaves -2. Those three balances are stored in turn and the third row gets
  // isLatest.
  for (std::size_t i = 0; i < walk->size(); ++i) {
    const Json& row = (*walk)[i];
    balance = apply_debt_goods_to_balance(row, balance);
    Json changes = Json::object();
    // The loop carries the plain double; only the stored copy passes through make_json_total.
    changes["debtAmount"] = make_json_total(balance);
    changes["isLatest"] = i + 1 == walk->size();
    auto written = update_rows(conn, "DebtGoods", changes, {StoreFilter::Eq("debtGoodsId", row["debtGoodsId"])});
    if (!written) return fail(written.error());
  }
  return balance;
}

// Writes the totals of the isLatest entries of the contact, then of the
// product (on the product's row through its owner).
Status write_goods_totals(DbConn& conn, const Json& shop_id, const Json& contact_id, const Json& product_id) {
  auto sums = sum_latest_debt_goods(conn, shop_id, "contactId", contact_id);
  if (!sums) return fail(sums.error());
  Json changes = Json::object();
  // The second sum is zero or negative and is stored with its sign turned. Marked balances of 8,
  // -2 and -3 give sums 8 and -5, so debtGoodsFromBuyer becomes 8 and debtGoodsFromSeller 5; the
  // two directions are not netted.
  changes["debtGoodsFromSeller"] = make_json_number(-sums->second);
  changes["debtGoodsFromBuyer"] = make_json_number(sums->first);
  auto written = update_rows(conn, "Contacts", changes, {StoreFilter::Eq("contactId", contact_id)});
  if (!written) return fail(written.error());
  sums = sum_latest_debt_goods(conn, shop_id, "productId", product_id);
  if (!sums) return fail(sums.error());
  return write_product_goods_debt(conn, product_id, make_json_number(-sums->second), make_json_number(sums->first));
}

// The object without `key`: the last entry takes the removed entry's place.
Json swap_remove_key(const Json& object, const std::string& key) {
  std::vector<std::pair<std::string, Json>> items;
  for (const auto& [k, v] : object.items()) items.emplace_back(k, v);
  auto it = std::find_if(items.begin(), items.end(), [&](const auto& item) { return item.first == key; });
  if (it == items.end()) return object;
  // Removing b from a, b, c, d leaves a, d, c. The check keeps the last item from being moved onto
  // itself when it is the one to remove.
  if (std::next(it) != items.end()) *it = std::move(items.back());
  items.pop_back();
  Json out = Json::object();
  for (auto& [k, v] : items) out[k] = std::move(v);
  return out;
}

// Updates one product's key in the contact's infoDebtGoods. The whole object is read, changed and
// written back, so the other products' keys survive only if nobody else writes it in between. When
// the product or the contact has no row, nothing is written and the result is still success.
Status write_goods_summary(DbConn& conn, const Json& entry, double balance) {
  const Json& product_id = field_or_null(entry, "productId");
  if (!product_id.is_string()) return {};
  auto product = select_row_by_pk(conn, "Products", product_id.get_ref<const std::string&>());
  if (!product) return fail(product.error());
  const Json& contact_id = field_or_null(entry, "contactId");
  auto contact = find_contact_by_id_any_shop(conn, contact_id);
  if (!contact) return fail(contact.error());
  if (!*product || !*contact) return {};
  Json info = field_or_null(**contact, "infoDebtGoods");
  if (!info.is_object()) info = Json::object();
  const std::string& key = product_id.get_ref<const std::string&>();
  // An exact comparison: a balance of either sign keeps the key, with the product's present name,
  // properties and skuCode copied in.
  if (balance != 0) {
    const Json& p = **product;
    info[key] = Json{{"debtAmount", make_json_number(balance)},
                     {"productName", field_or_null(p, "productName")},
                     {"properties", field_or_null(p, "properties")},
                     {"skuCode", field_or_null(p, "skuCode")}};
  } else {
    info = swap_remove_key(info, key);
  }
  auto written =
      update_rows(conn, "Contacts", Json{{"infoDebtGoods", info}}, {StoreFilter::Eq("contactId", contact_id)});
  if (!written) return fail(written.error());
  return {};
}

}  // namespace

double apply_debt_goods_to_balance(const Json& entry, double balance) {
  // A missing aliveStatus counts as not live. Callers must therefore supply the field: the chain
  // walk lists it among its columns, and write_debt_goods fills it in on a copy.
  if (!truthy_field(entry, "aliveStatus")) return balance;
  const double quantity = number_field(entry, "amount");
  // A debt in one direction and the return that settles the opposite debt move the balance the
  // same way. Lending the contact 5 (type 2) gives 5, and the contact returning 5 (type 22) brings
  // it back to 0.
  switch (integer_field(entry, "type")) {
    case kContactOwesGoods:
    case kShopReturnsGoods:
      return balance + quantity;
    case kShopOwesGoods:
    case kContactReturnsGoods:
      return balance - quantity;
    default:
      return balance;
  }
}

std::vector<StoreFilter> goods_debt_key_filters(const Json& shop_id, const Json& contact_id, const Json& product_id) {
  return {StoreFilter::Eq("shopId", shop_id), StoreFilter::Eq("contactId", contact_id),
          StoreFilter::Eq("productId", product_id)};
}

Result<Json> write_debt_goods(DbConn& conn, Json entry, const Json& contact, std::string_view shop_id,
                              std::string_view employee_id) {
  // Must come before key_filters_of, which reads the shopId set here.
  stamp_entry_party(entry, contact, shop_id, employee_id);
  entry["time"] = normalize_time_or_keep(field_or_null(entry, "time"));
  auto filters = key_filters_of(entry);
  filters.push_back(StoreFilter::Eq("aliveStatus", kAlive));
  // Entries of the very same time are included, even ones that the chain order places after the
  // new entry. The balance is therefore provisional, and the recomputation settles the exact
  // order.
  filters.push_back(StoreFilter::Le("time", entry["time"]));
  auto previous = select_rows(conn, "DebtGoods",
                              StoreQuery{.limit = 1,
                                         .filters = std::move(filters),
                                         .order = chain_order("debtGoodsId", true),
                                         .columns = std::vector<FieldName>{"debtAmount"}});
  if (!previous) return fail(previous.error());
  const double base = previous->empty() ? 0.0 : number_field(previous->front(), "debtAmount");
  // The default aliveStatus goes on a copy used for the sum alone; the inserted entry is left
  // without the field if the caller gave none. With a base of 4, a type 1 entry of 6 is stored
  // with -2.
  Json counted = entry;
  if (!counted.contains("aliveStatus")) counted["aliveStatus"] = kAlive;
  entry["debtAmount"] = make_json_total(apply_debt_goods_to_balance(counted, base));
  return insert_row(conn, "DebtGoods", entry);
}

Status recompute_goods_debt(DbConn& conn, const Json& entry) {
  auto start = find_goods_chain_start(conn, entry);
  if (!start) return fail(start.error());
  auto balance = rewrite_goods_chain(conn, entry, *start);
  if (!balance) return fail(balance.error());
  const Json& shop_id = field_or_null(entry, "shopId");
  // Runs after the chain rewrite, since it sums whichever rows carry the marker at this moment.
  if (auto st = write_goods_totals(conn, shop_id, field_or_null(entry, "contactId"), field_or_null(entry, "productId"));
      !st)
    return st;
  return write_goods_summary(conn, entry, *balance);
}

void process_debt_goods_amount(DbConn& conn, const Json& entry) {
  if (auto st = recompute_goods_debt(conn, entry); !st)
    write_money_log_line(fmt::format("processDebtAmount (debtGoods): {}", st.error().text()));
}

Result<std::pair<double, double>> sum_latest_debt_goods(DbConn& conn, const Json& shop_id, std::string_view column,
                                                        const Json& id) {
  // A column name cannot be bound as a parameter and goes into the SQL text, so only these two
  // names are accepted.
  if (column != "contactId" && column != "productId") fatal("sum_latest_debt_goods: cột không hợp lệ");
  // SUM over no rows is NULL in SQL; COALESCE turns that into 0 for a contact or product without
  // marked entries.
  const std::string sql =
      "SELECT COALESCE(SUM(CASE WHEN debtAmount > 0 THEN debtAmount ELSE 0 END),0), "
      "COALESCE(SUM(CASE WHEN debtAmount < 0 THEN debtAmount ELSE 0 END),0) FROM DebtGoods WHERE shopId = ?1 AND " +
      quote_identifier(column) + " = ?2 AND isLatest = 1";
  auto stmt = conn.prepare(sql);
  if (!stmt) return fail(stmt.error());
  stmt->bind(1, shop_id.is_string() ? shop_id.get<std::string>() : std::string());
  stmt->bind(2, id.is_string() ? id.get<std::string>() : std::string());
  auto row = stmt->step();
  if (!row) return fail(row.error());
  if (!*row) return std::pair<double, double>{0, 0};
  return std::pair<double, double>{stmt->real(0), stmt->real(1)};
}

}  // namespace mirel
