#pragma once
// The hand-written side of the product lists benchmark: each list as one
// statement over "Products" (one a batch for the sync walk) that gives the
// answer the list's operation gives, its rows read back as answer objects.
#include <optional>
#include <string>
#include <vector>

#include "bench_common.hpp"
#include "schema/model.hpp"
#include "store/records.hpp"
#include "text/sql_identifier.hpp"
#include "text/values.hpp"

namespace mirel::bench {

// One column of the hand-written select list over the table as p (rows
// keyed by `key`): a plain column as it is; a list or rows field as the JSON
// array SQLite builds of its side rows (only the first element of images and
// variantImages with `first_images`, as the sales lists answer them); a cols
// field as the JSON object of its key columns; a tree field as the JSON
// object of its leaves (one level deep, as these records have them).
inline std::string hand_column(const Field& f, bool first_images, std::string_view table = "Products",
                               std::string_view key = "productId") {
  if (!f.is_json_like()) return "p." + quote_identifier(f.name);
  const std::string n = "p." + quote_identifier(f.columns.front().name);
  const std::string owner = "p." + quote_identifier(key);
  if (f.storage() == StoreAs::Cols) {
    std::string members;
    for (std::size_t k = 1; k < f.columns.size(); ++k)
      members += (members.empty() ? "'" : ", '") + f.keys[k - 1].name + "', p." + quote_identifier(f.columns[k].name);
    return "CASE WHEN " + n + " IS NULL THEN NULL ELSE json_object(" + members + ") END";
  }
  if (f.storage() != StoreAs::List && f.storage() != StoreAs::Rows)
    return "CASE WHEN " + n + " IS NULL THEN NULL ELSE (SELECT json_group_object(\"path\", \"value\") FROM " +
           "\"Attrs\" WHERE \"tbl\" = '" + std::string(table) + "' AND \"id\" = " + owner + " AND \"col\" = '" +
           f.name + "' AND \"path\" <> '') END";
  const std::string from = " FROM " + quote_identifier(f.side_table) + " WHERE \"_id\" = " + owner;
  std::string elements;
  if (f.storage() == StoreAs::Rows) {
    std::string members;
    for (const Key& k : f.keys) members += (members.empty() ? "'" : ", '") + k.name + "', " + quote_identifier(k.name);
    elements = "(SELECT json_group_array(json_object(" + members + "))" + from + ")";
  } else if (first_images && (f.name == "images" || f.name == "variantImages")) {
    elements = "(SELECT json_array(\"value\")" + from + " AND \"_pos\" = 0)";
  } else {
    elements = "(SELECT json_group_array(\"value\")" + from + ")";
  }
  return "CASE WHEN " + n + " > 0 THEN " + elements + " WHEN " + n + " IS NULL THEN NULL ELSE '[]' END";
}

// A route's columns as one hand-written select list, and its rows read back
// as answer objects (plain columns converted by field type, the JSON texts
// parsed).
struct HandColumns {
  std::vector<const Field*> fields;
  std::string sql;

  HandColumns(const std::vector<FieldName>& names, bool first_images, std::string_view table = "Products",
              std::string_view key = "productId") {
    const Model& m = lookup_model(table);
    for (FieldName name : names) {
      fields.push_back(m.find_field(name.view()));
      sql += (sql.empty() ? "" : ", ") + hand_column(*fields.back(), first_images, table, key);
    }
  }

  Json row(const Stmt& st, int first) const {
    Json row = Json::object();
    auto& members = row.get_ref<Json::object_t&>();
    members.reserve(fields.size() + 1);
    for (std::size_t k = 0; k < fields.size(); ++k) {
      const Field& f = *fields[k];
      const int c = first + static_cast<int>(k);
      if (!f.is_json_like()) {
        members.emplace_back(f.name, column_json(st, c, f.type));
      } else if (st.is_null(c)) {
        members.emplace_back(f.name, nullptr);
      } else {
        const std::string_view text = st.text_view(c);
        members.emplace_back(f.name, text == "[]"   ? Json::array()
                                     : text == "{}" ? Json::object()
                                                    : Json::parse(text));
      }
    }
    return row;
  }
};

// Runs one hand-written statement (from the connection's statement cache)
// and gives each row to `take`.
template <class Take>
void each_row(DbConn& conn, const std::string& sql, const std::vector<SqlValue>& params, Take&& take) {
  auto st = check(conn.prepare(sql), "hand statement");
  st.bind_all(params);
  while (check(st.step(), "hand step")) take(st);
  sqlite3_reset(st.raw());
}

// The group-level order of a product list tab: the aggregate and its
// direction with the nulls part.
struct GroupOrder {
  std::string aggregate, direction;
};

// One page of the product list in one statement: the page's pairs of group
// and unit (grouped, ordered and paged as the list does), joined to every
// active row of those pairs; the rows of a pair become its entry (the first
// row, with every row of the pair in arrayInfoClassifies when it has more
// than one classify).
inline Json hand_product_page(DbConn& conn, const HandColumns& cols, const std::string& shop,
                              const std::string& search,
                       const std::optional<GroupOrder>& order, std::int64_t offset) {
  const std::string key = order ? ", " + order->aggregate + " AS k" : "";
  const std::string sql =
      "WITH page AS (SELECT \"groupId\" AS g, \"unitId\" AS u" + key +
      " FROM \"Products\" WHERE \"shopId\" = ? AND \"active\" = 1 AND \"isTopping\" = 0 AND \"isIngredient\" = 0" +
      (search.empty() ? "" : " AND instr(\"textSearch\", ?) > 0") + " GROUP BY \"groupId\", \"unitId\"" +
      (order ? " ORDER BY k " + order->direction : "") + " LIMIT 20 OFFSET ?) SELECT page.g || '|' || " +
      "COALESCE(page.u, ''), " + cols.sql + " FROM page JOIN \"Products\" p ON p.\"shopId\" = ? AND " +
      "p.\"groupId\" = page.g AND p.\"unitId\" IS page.u AND p.\"active\" = 1 ORDER BY " +
      (order ? "page.k " + order->direction + ", " : "") + "page.g, page.u, p.rowid";
  std::vector<SqlValue> params = {shop};
  if (!search.empty()) params.emplace_back(search);
  params.emplace_back(offset);
  params.emplace_back(shop);
  Json entries = Json::array();
  std::string pair;
  Json rows = Json::array();
  auto close_pair = [&] {
    if (rows.empty()) return;
    Json entry = rows.front();
    const Json& classifies = entry["classifies"];
    entry["arrayInfoClassifies"] = classifies.is_array() && classifies.size() > 1 ? std::move(rows) : Json::array();
    entries.push_back(std::move(entry));
    rows = Json::array();
  };
  each_row(conn, sql, params, [&](const Stmt& st) {
    if (st.text_view(0) != pair) {
      close_pair();
      pair = st.text(0);
    }
    rows.push_back(cols.row(st, 1));
  });
  close_pair();
  return {{"products", std::move(entries)}};
}

// The sales list in one statement: the ids of the page in the list's order
// (available products first when `available_first`), then their rows in
// that order.
inline Json hand_sales_list(DbConn& conn, const HandColumns& cols, const std::string& shop, const std::string& order,
                            bool available_first) {
  const std::string ids =
      "SELECT rowid AS r" + std::string(available_first ? ", " : "") +
      (available_first ? "coalesce(CASE WHEN \"enableInventory\" THEN \"noInventory\" > 0 ELSE NOT "
                         "coalesce(\"outOfStock\", 0) END, 0) AS a, " + order.substr(0, order.find(' ')) + " AS t"
                       : "") +
      " FROM \"Products\" WHERE \"shopId\" = ? AND \"active\" = 1 ORDER BY " + order + " LIMIT 10000";
  const std::string sql =
      available_first
          ? "WITH ids AS (" + ids + ") SELECT " + cols.sql +
                " FROM ids CROSS JOIN \"Products\" p ON p.rowid = ids.r ORDER BY ids.a DESC, ids.t" +
                order.substr(order.find(' '))
          : "WITH ids AS (" + ids + ") SELECT " + cols.sql + " FROM ids CROSS JOIN \"Products\" p ON p.rowid = ids.r";
  Json products = Json::array();
  each_row(conn, sql, {shop}, [&](const Stmt& st) { products.push_back(cols.row(st, 0)); });
  return {{"products", std::move(products)}};
}

// The whole sync walk: one statement a batch of 1000 in (updatedAt,
// productId) order, each starting after the last row of the one before,
// with `unavailable` computed by the statement; the batches' products in
// one list.
inline Json hand_sync_walk(DbConn& conn, const HandColumns& cols, const std::string& shop) {
  const std::string head = "SELECT " + cols.sql +
                           ", CASE WHEN \"isTopping\" THEN 0 WHEN \"enableInventory\" THEN \"noStoreNotSale\" >= "
                           "\"noInventory\" ELSE coalesce(\"outOfStock\", 0) <> 0 END FROM \"Products\" p WHERE "
                           "\"shopId\" = ? AND \"active\" = 1";
  const std::string tail = " ORDER BY \"updatedAt\", \"productId\" LIMIT 1000";
  const std::string first = head + tail;
  const std::string next = head + " AND \"updatedAt\" >= ? AND (\"updatedAt\" > ? OR \"productId\" > ?)" + tail;
  const int unavailable = static_cast<int>(cols.fields.size());
  Json products = Json::array();
  std::vector<SqlValue> params = {shop};
  for (;;) {
    std::size_t batch = 0;
    std::string time, id;
    each_row(conn, params.size() == 1 ? first : next, params, [&](const Stmt& st) {
      Json row = cols.row(st, 0);
      row["unavailable"] = st.int64(unavailable) != 0;
      time = row["updatedAt"];
      id = row["productId"];
      products.push_back(std::move(row));
      ++batch;
    });
    if (batch < 1000) break;
    params = {shop, time, time, id};
  }
  return {{"products", std::move(products)}};
}

// The warehouse counters as one aggregate statement (`where` and its values
// after the shop's).
inline Json hand_counters(DbConn& conn, const std::string& shop, const std::string& where,
                          std::vector<SqlValue> params) {
  const std::string kept = "coalesce(\"enableInventory\", 0) <> 0";
  const std::string base_unit = kept + " AND \"unitId\" = 0";
  const std::string stock = "coalesce(\"noInventory\", 0)";
  const std::string sql =
      "SELECT count(*), total(CASE WHEN " + base_unit + " THEN coalesce(\"priceCost\", 0) * " + stock +
      " END), total(CASE WHEN " + base_unit + " THEN " + stock + " END), sum(CASE WHEN " + kept + " THEN " + stock +
      " > coalesce(\"noStoreNotSale\", 0) ELSE coalesce(\"outOfStock\", 0) = 0 END), sum(" + kept +
      " AND coalesce(\"noArriving\", 0) <> 0), total(CASE WHEN " + kept +
      " THEN \"noArriving\" END), sum(coalesce(\"pricePromotion\", 0) <> 0), sum(coalesce(\"priceCost\", 0) = 0), "
      "sum(coalesce(\"publicOnWeb\", 0) <> 0 AND \"orderInGroup\" = 1), sum(" + kept +
      "), total(\"noReservation\"), total(CASE WHEN " + base_unit +
      " THEN (CASE WHEN coalesce(\"pricePromotion\", 0) <> 0 THEN \"pricePromotion\" ELSE coalesce(\"price\", 0) END) "
      "* " + stock + " END) FROM \"Products\" WHERE \"shopId\" = ? AND \"active\" = 1" + where;
  params.insert(params.begin(), shop);
  Json data;
  each_row(conn, sql, params, [&](const Stmt& st) {
    const std::int64_t rows = st.int64(0), stocking = st.int64(3), kept_rows = st.int64(9);
    data = {{"noUnitProduct", rows},
            {"costWareHouse", make_json_number(st.real(1))},
            {"noQuantityWareHouse", make_json_number(st.real(2))},
            {"noProductStocking", stocking},
            {"noProductOutOfStock", rows - stocking},
            {"noProductArriving", st.int64(4)},
            {"noQuantityArriving", make_json_number(st.real(5))},
            {"noProductPromotion", st.int64(6)},
            {"noProductNoPriceCost", st.int64(7)},
            {"noProductPublicOnWeb", st.int64(8)},
            {"noProductEnableInventory", kept_rows},
            {"noProductDisableInventory", rows - kept_rows},
            {"noReservation", make_json_number(st.real(10))},
            {"netAmount", make_json_number(st.real(11))}};
  });
  return {{"warehouseData", std::move(data)}};
}

}  // namespace mirel::bench
