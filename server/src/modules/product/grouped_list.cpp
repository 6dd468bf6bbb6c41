/*
 * Builds one page of a shop's product list, per group or per product, as JSON rows. A request is
 * parsed into a query, turned into one condition list and one list of sort terms, and both are
 * rendered into SQL. In grouped mode the page's group keys are found first, then the aggregates of
 * those groups, then one product per group that carries its aggregates. Plain mode finds ordered
 * product ids and loads their rows. Group objects and products are matched by group id at each
 * step, so every aggregate object has to name its `groupId`.
 */
#include "modules/product/grouped_list.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "base/json_text.hpp"
#include "modules/product/combo_stock.hpp"
#include "modules/product/list_counts.hpp"
#include "modules/product/list_filter.hpp"
#include "modules/product/list_params.hpp"
#include "modules/product/product_list_query.hpp"
#include "modules/product/product_table.hpp"
#include "store/record_query.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {
namespace {

// Property lists are read for at most this many products a statement.
constexpr std::size_t kPropertiesBatch = 500;

// Every list of a group steps over the group's rows in this one order, so
// position i of each list describes one product, and position 0 is the
// entry's own product.
constexpr std::string_view kGroupRowOrder = " ORDER BY \"productId\")";

// The closing parenthesis comes from kGroupRowOrder, so the opening one here must stay unmatched.
// For "price" the result is json_group_array("price" ORDER BY "productId").
std::string group_list(std::string_view column) {
  return "json_group_array(\"" + std::string(column) + "\"" + std::string(kGroupRowOrder);
}
// A flag column as true, false or null (not 1 and 0).
std::string group_flag_list(std::string_view column) {
  const std::string c = "\"" + std::string(column) + "\"";
  // The json() call makes SQLite embed the word as a JSON literal; without it the list would hold
  // the texts 'true' and 'false'. Stored values NULL, 1, 0 come out as [null,true,false].
  return "json_group_array(json(CASE WHEN " + c + " IS NULL THEN 'null' WHEN " + c + " THEN 'true' ELSE 'false' END)" +
         std::string(kGroupRowOrder);
}

bool asks_for(const std::vector<FieldName>& columns, std::string_view name) {
  return std::ranges::find(columns, FieldName(name)) != columns.end();
}

// The group aggregate object's base entries; with `ids_only`, only the
// group's id and its latest times.
std::vector<GroupSelectEntry> base_group_entries(bool ids_only, const std::vector<FieldName>& columns) {
  // `groupId` is in both forms because page_group_objects and entries_of_groups find a group's
  // object again by this member.
  std::vector<GroupSelectEntry> e{{"groupId", "\"groupId\""}};
  if (!ids_only) {
    // Cost, rent and stock aggregates are added only when the caller asks for the matching column,
    // so a list without `priceCost` shows no cost through its group object either.
    const bool cost = asks_for(columns, "priceCost");
    const bool rent = asks_for(columns, "priceRent");
    const bool stock = asks_for(columns, "noInventory");
    // With two arguments SQLite's min is the per-row scalar function, and it gives NULL if either
    // argument is NULL, hence the CASE. Price 100 with promotion 80 shows 80, promotion 120 shows
    // 100, and no promotion shows 100.
    const std::string shown = "CASE WHEN \"pricePromotion\" IS NOT NULL THEN min(\"pricePromotion\", \"price\") ELSE "
                              "\"price\" END";
    // The share of the price taken off: price 200.0 with promotion 150.0 gives 0.25. The test for
    // a price above 0 avoids a division by zero, which SQLite answers with NULL and MIN and MAX
    // would then skip; such a row counts as rate 0 instead.
    const std::string rate = "CASE WHEN \"pricePromotion\" IS NOT NULL AND \"price\" > 0 THEN (\"price\" - "
                             "\"pricePromotion\") / \"price\" ELSE 0 END";
    if (cost) {
      e.push_back({"minPriceCost", "MIN(\"priceCost\")"});
      e.push_back({"maxPriceCost", "MAX(\"priceCost\")"});
    }
    if (stock) {
      // Only the row in the base unit adds its stock, so the same goods are not summed once per
      // unit. A base row with 30 and a row of ratio 10 with 3 give 30, not 33. Rows that do not
      // track inventory add 0.
      e.push_back({"totalNoInventory",
                   "SUM(CASE WHEN \"ratioToBaseUnit\" = 1 AND \"enableInventory\" = 1 THEN \"noInventory\" ELSE 0 END)"});
      // MAX over 0 and 1 answers "does at least one row of the group match": here, a product that
      // does not track inventory and is not marked out of stock.
      e.push_back({"hasRemainProduct", "MAX(CASE WHEN \"outOfStock\" = 0 AND \"enableInventory\" = 0 THEN 1 ELSE 0 END)"});
      e.push_back({"hasEnableInventory", "MAX(CASE WHEN \"enableInventory\" = 1 THEN 1 ELSE 0 END)"});
    }
    e.push_back({"minShowPrice", "MIN(" + shown + ")"});
    e.push_back({"maxShowPrice", "MAX(" + shown + ")"});
    e.push_back({"maxRate", "MAX(" + rate + ")"});
    e.push_back({"minRate", "MIN(" + rate + ")"});
    // entries_of_groups depends on this list: its first id picks the group's product, and its
    // order sets the positions of `arrayProperties`.
    e.push_back({"arrayProductId", group_list("productId")});
    e.push_back({"arrayClassifyId", group_list("classifyId")});
    e.push_back({"arrayPrice", group_list("price")});
    if (cost) e.push_back({"arrayPriceCost", group_list("priceCost")});
    if (rent) e.push_back({"arrayPriceRent", group_list("priceRent")});
    e.push_back({"arrayPricePromotion", group_list("pricePromotion")});
    e.push_back({"arrayEnableInventory", group_flag_list("enableInventory")});
    e.push_back({"arrayOutOfStock", group_flag_list("outOfStock")});
    if (stock) e.push_back({"arrayNoInventory", group_list("noInventory")});
    e.push_back({"arrayUnit", group_list("unit")});
    e.push_back({"arrayRatioToBaseUnit", group_list("ratioToBaseUnit")});
  }
  e.push_back({"lastUpdatedAt", "MAX(\"lastUpdatedAt\")"});
  e.push_back({"maxUpdatedAt", "MAX(\"updatedAt\")"});
  e.push_back({"maxCreatedAt", "MAX(\"createdAt\")"});
  return e;
}

// Builds a select of one JSON object per result row, leaving FROM, WHERE and GROUP BY to the
// caller. Keys are placed between single quotes unchanged, so a key must not contain one. The
// entries {groupId, "groupId"} and {maxRate, MAX(x)} give SELECT json_object('groupId', "groupId",
// 'maxRate', MAX(x)).
std::string json_object_of(const std::vector<GroupSelectEntry>& entries) {
  std::string sql = "SELECT json_object(";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i) sql += ", ";
    sql += "'" + entries[i].key + "', " + entries[i].sql;
  }
  return sql + ")";
}

// The statement's text after its select list, and its values: WHERE values
// first, then ORDER BY values.
SqlText list_tail(const SqlConditionList& conditions, const std::vector<SortTerm>& terms, bool grouped,
                  std::optional<std::int64_t> limit, std::optional<std::int64_t> offset) {
  SqlText where = render_where_clause(conditions);
  SqlText order = render_order_by(terms);
  SqlText tail{" FROM \"Products\"" + where.sql + (grouped ? " GROUP BY \"groupId\"" : "") + order.sql +
                   render_limit_offset(limit, offset),
               std::move(where.params)};
  // Placeholders bind by position and the ORDER BY text follows the WHERE text, so its values must
  // be appended after the WHERE values.
  tail.params.insert(tail.params.end(), std::make_move_iterator(order.params.begin()),
                     std::make_move_iterator(order.params.end()));
  return tail;
}

// An empty result means no bound at all, which differs from a bound of 0. Only the PageDefault
// kind looks at `page_default`, and only the Value kind looks at `bound.value`.
std::optional<std::int64_t> resolve_bound(const ListBound& bound, std::int64_t page_default) {
  switch (bound.kind) {
    case ListBound::Kind::PageDefault: return page_default;
    case ListBound::Kind::None: return std::nullopt;
    case ListBound::Kind::Value: return bound.value;
  }
  return std::nullopt;
}

// The first `width` columns of each row the statement gives as JSON values
// (NULL null, integers, reals and texts as themselves), in row order.
Result<std::vector<std::vector<Json>>> query_json_columns(DbConn& conn, const SqlText& statement, int width) {
  auto st = conn.prepare(statement.sql);
  if (!st) return fail(st.error());
  st->bind_all_static(statement.params);
  std::vector<std::vector<Json>> rows;
  for (;;) {
    auto row = st->step();
    if (!row) return fail(row.error());
    // A successful step without a row is the end of the result; a failed step has already
    // returned, and the rows read up to then are dropped with it.
    if (!*row) break;
    std::vector<Json>& values = rows.emplace_back();
    values.reserve(static_cast<std::size_t>(width));
    for (int c = 0; c < width; ++c) {
      switch (st->column_type(c)) {
        case SQLITE_NULL: values.emplace_back(); break;
        case SQLITE_INTEGER: values.emplace_back(st->int64(c)); break;
        case SQLITE_FLOAT: values.emplace_back(st->real(c)); break;
        // SQLite has five storage classes, so text and blob values both arrive here and are read
        // as text.
        default: values.emplace_back(st->text(c)); break;
      }
    }
  }
  return rows;
}

// The identity objects of a grouped page: each entry read as a column of
// its own and set under its key, with no JSON text between.
Result<std::vector<Json>> group_identity_objects(DbConn& conn, const std::vector<GroupSelectEntry>& entries,
                                                 SqlText tail) {
  std::string sql = "SELECT ";
  // Columns are selected in the order of `entries`, and the loop below pairs them with their keys
  // by that same index. Both loops have to walk the entries alike.
  for (std::size_t i = 0; i < entries.size(); ++i) sql += (i ? ", " : "") + entries[i].sql;
  auto rows = query_json_columns(conn, {sql + tail.sql, std::move(tail.params)}, static_cast<int>(entries.size()));
  if (!rows) return fail(rows.error());
  std::vector<Json> groups;
  groups.reserve(rows->size());
  for (auto& row : *rows) {
    Json group = Json::object();
    auto& members = group.get_ref<Json::object_t&>();
    members.reserve(entries.size());
    // Members are appended straight to the object's storage with no lookup for an existing key, so
    // the keys in `entries` must be distinct. The output keeps the order of the entries.
    for (std::size_t i = 0; i < entries.size(); ++i) members.emplace_back(entries[i].key, std::move(row[i]));
    groups.push_back(std::move(group));
  }
  return groups;
}

// The group objects of the page's groups (`keys`, in page order, a null
// key the group of rows without one): the page's order is found first over
// light aggregates, so the lists are built for these groups only.
Result<std::vector<Json>> page_group_objects(DbConn& conn, SqlConditionList conditions,
                                                    const std::vector<GroupSelectEntry>& entries,
                                                    const std::vector<Json>& keys) {
  // `keys` must not be empty, since the condition built from it would then have no text;
  // query_grouped_product_list skips the call for an empty page. Keys that are not null must be
  // texts, as get<std::string>() throws on other types.
  std::vector<SqlValue> ids;
  bool null_group = false;
  for (const Json& key : keys) {
    if (key.is_null()) null_group = true;
    else ids.emplace_back(key.get<std::string>());
  }
  std::string in = ids.empty() ? "" : "\"groupId\" IN (" + make_sql_placeholders(ids.size()) + ")";
  // IN never matches NULL in SQL, so the group of rows without an id needs its own test. Keys "a",
  // null, "b" give an IN with two placeholders, followed by OR "groupId" IS NULL.
  if (null_group) in += ids.empty() ? "\"groupId\" IS NULL" : " OR \"groupId\" IS NULL";
  // `conditions` is this function's own copy, so the narrowing to the page's groups does not reach
  // the caller's list.
  append_condition(conditions, std::move(in), std::move(ids));
  SqlText where = render_where_clause(conditions);
  auto texts = query_string_column(conn, json_object_of(entries) + " FROM \"Products\"" + where.sql +
                                             " GROUP BY \"groupId\"", where.params);
  if (!texts) return fail(texts.error());
  // Back into the page's order, by the group id each object names.
  // A text that does not parse is a null group, found under no key.
  std::unordered_map<std::string, Json> by_key;
  for (const std::string& text : *texts) {
    auto parsed = parse_json_text(text);
    if (!parsed) continue;
    const Json* id = member_of(*parsed, "groupId");
    // The "=" prefix keeps real ids apart from the marker for the null group: a group whose id is
    // the text "null" is stored under "=null", the rows without an id under "null".
    std::string key = id && id->is_string() ? "=" + id->get<std::string>() : "null";
    by_key[std::move(key)] = std::move(*parsed);
  }
  std::vector<Json> ordered;
  for (const Json& key : keys) {
    // The key is spelled exactly as when the map was filled, and the two spellings must change
    // together. A key with no object is skipped, so the result can be shorter than `keys`.
    auto found = by_key.find(key.is_null() ? "null" : "=" + key.get<std::string>());
    if (found != by_key.end()) ordered.push_back(std::move(found->second));
  }
  return ordered;
}

// `properties` of every product of the groups' `arrayProductId`, read in
// batches; a product without a row maps to nothing.
Result<std::unordered_map<std::string, Json>> properties_of_groups(DbConn& conn, const std::vector<Json>& groups) {
  std::vector<Json> ids;
  for (const Json& group : groups)
    if (const Json* list = member_of(group, "arrayProductId"); list && list->is_array())
      ids.insert(ids.end(), list->begin(), list->end());
  std::unordered_map<std::string, Json> properties;
  // 1,200 ids are read in three statements of 500, 500 and 200. With no ids the loop does not run
  // and no statement is sent.
  for (std::size_t from = 0; from < ids.size(); from += kPropertiesBatch) {
    std::vector<Json> batch(ids.begin() + static_cast<std::ptrdiff_t>(from),
                            ids.begin() + static_cast<std::ptrdiff_t>(std::min(ids.size(), from + kPropertiesBatch)));
    auto rows = select_rows(conn, kProductsTable,
                            StoreQuery{.filters = {StoreFilter::In("productId", std::move(batch))},
                                       .columns = std::vector<FieldName>{"productId", "properties"}});
    if (!rows) return fail(rows.error());
    for (Json& row : *rows) {
      std::string id = text_member(row, "productId");
      properties[std::move(id)] = std::move(row["properties"]);
    }
  }
  return properties;
}

// The entries of the grouped page: each group's first product with the
// group object (and its `arrayProperties`) as `metaQuery`; a group whose
// product is gone is left out.
Result<std::vector<Json>> entries_of_groups(DbConn& conn, std::vector<Json> groups,
                                            const std::vector<FieldName>& columns) {
  auto properties = properties_of_groups(conn, groups);
  if (!properties) return fail(properties.error());
  std::vector<std::string> representatives;
  for (Json& group : groups) {
    // A group that is no object has no product ids to give; it stays in the vector and gets no
    // `arrayProperties`.
    if (!group.is_object()) continue;
    Json list = Json::array();
    const Json* ids = member_of(group, "arrayProductId");
    if (ids && ids->is_array()) {
      for (const Json& id : *ids) {
        auto found = id.is_string() ? properties->find(id.get<std::string>()) : properties->end();
        // An id without properties still adds a null, because position i here must describe the
        // same product as position i of the group's other lists.
        list.push_back(found == properties->end() ? Json() : found->second);
      }
      // At most one product is loaded per group, the first of its ordered list. A group with an
      // empty list names none.
      if (!ids->empty()) representatives.push_back(ids->front().is_string() ? ids->front().get<std::string>() : "");
    }
    append_json_member(group, "arrayProperties", std::move(list));
  }
  const bool group_asked = asks_for(columns, "groupId");
  std::vector<FieldName> read_columns = columns;
  // `groupId` is needed to bring the loaded products back to their groups, even if the caller did
  // not ask for it. It is taken off again below, so the entry shows only the asked columns.
  if (!group_asked) read_columns.emplace_back("groupId");
  auto products = load_products_by_ids_in_order(conn, representatives, read_columns);
  if (!products) return fail(products.error());
  std::unordered_map<std::string, Json> by_group;
  for (Json& product : *products) {
    std::string key = text_member(product, "groupId");
    by_group[std::move(key)] = std::move(product);
  }

  std::vector<Json> entries;
  for (Json& group : groups) {
    // Both the product's key and the group's key go through text_member, so a null `groupId` turns
    // into the same text on both sides and that group still meets its product. Walking `groups`
    // rather than `products` keeps the page's order.
    auto found = by_group.find(text_member(group, "groupId"));
    if (found == by_group.end()) continue;
    Json product = std::move(found->second);
    // The product has been moved out, so its slot is erased; a later lookup of the same key then
    // finds nothing instead of an emptied value.
    by_group.erase(found);
    if (!group_asked) erase_key_moving_last(product, "groupId");
    append_json_member(product, "metaQuery", std::move(group));
    entries.push_back(std::move(product));
  }
  return entries;
}

// The page's group keys when the list is in group id order alone (no sort,
// no search ranking): the groups with an id in the (shopId, groupId) index's
// own order, so the read stops after the page's groups instead of grouping
// and sorting the whole catalogue, then the group of the rows without one,
// which that order puts last. Its place is the number of groups with an id:
// known from the page itself unless the page starts at or past that end.
Result<std::vector<Json>> group_keys_in_id_order(DbConn& conn, const SqlConditionList& conditions,
                                                 std::optional<std::int64_t> limit, std::optional<std::int64_t> offset) {
  SqlConditionList with_id = conditions;
  append_condition(with_id, "\"groupId\" IS NOT NULL");
  SqlText where = render_where_clause(with_id);
  auto ids = query_json_columns(conn,
                                {"SELECT \"groupId\" FROM \"Products\"" + where.sql +
                                     " GROUP BY \"groupId\" ORDER BY \"groupId\"" + render_limit_offset(limit, offset),
                                 where.params},
                                1);
  if (!ids) return fail(ids.error());
  std::vector<Json> keys;
  keys.reserve(ids->size() + 1);
  for (auto& row : *ids) keys.push_back(std::move(row[0]));
  // A full page leaves no place for the group without an id. With limit 20 and 20 keys the
  // function ends here and spares the further statements.
  if (limit && static_cast<std::int64_t>(keys.size()) >= *limit) return keys;
  const std::int64_t start = offset.value_or(0);
  // A short page with some keys contains the end of the groups with an id, so the null group comes
  // next. An empty page past the start does not tell where that end is, so the groups are counted.
  // At offset 40, a count of 40 puts the null group first on this page, while a count of 30 means
  // it belonged to an earlier one.
  if (keys.empty() && start > 0) {
    auto with_ids = query_products_scalar(conn, with_id, "COUNT(DISTINCT \"groupId\")");
    if (!with_ids) return fail(with_ids.error());
    if (*with_ids != start) return keys;
  }
  SqlConditionList without_id = conditions;
  append_condition(without_id, "\"groupId\" IS NULL");
  // The null group exists only if at least one row matching the list's conditions has no
  // `groupId`.
  auto rows = query_products_scalar(conn, without_id, "COUNT(*) > 0");
  if (!rows) return fail(rows.error());
  if (*rows) keys.emplace_back(nullptr);
  return keys;
}

// The distinct groups and the products of the list, as integers: the kept
// counts for the list with no filter, else counted.
Status count_list_totals(DbConn& conn, const SqlConditionList& conditions, GroupedListResult& result) {
  auto kept = kept_product_list_counts(conn, conditions);
  if (!kept) return fail(kept.error());
  // An empty optional is no error: it means there are no kept counts for these conditions, and the
  // statements below do the counting.
  if (*kept) {
    result.total_groups = (*kept)->groups;
    result.total_individuals = (*kept)->products;
    return {};
  }
  // COUNT(DISTINCT) passes over NULL, so rows without a `groupId` count as products but not as a
  // group. Rows with ids a, a and NULL give 1 group and 3 products.
  auto groups = query_products_scalar(conn, conditions, "COUNT(DISTINCT \"groupId\")");
  if (!groups) return fail(groups.error());
  auto individuals = query_products_scalar(conn, conditions, "COUNT(*)");
  if (!individuals) return fail(individuals.error());
  result.total_groups = *groups;
  result.total_individuals = *individuals;
  return {};
}

}  // namespace

// The names given are the ones left out. `priceCost`, `priceRent` and `noInventory` are not among
// them, and base_group_entries looks for these three in the column list to decide on its optional
// aggregates.
std::vector<FieldName> grouped_list_columns() {
  return product_list_columns_except({"description", "location", "internalNote", "taxGroup", "vatRate", "tncnRate",
                                      "videos", "vat", "textSearch", "slug", "categories", "toppingIds",
                                      "ingredientIds", "ingredientQuantities", "valueWarningInventory", "priceImport",
                                      "priceWholesale", "arrayPriceWholesales", "barCode", "noDelivering",
                                      "noStoreNotSale", "orderInGroup", "labelId", "weight", "expiryDate", "isForRent",
                                      "hasReducedValue"});
}

// The condition list has to be complete before the totals are counted and the tail is rendered,
// since both read it. The aggregates of the page's groups are selected with the same conditions,
// so they cover just the rows that passed the filter.
Result<GroupedListResult> query_grouped_product_list(DbConn& conn, std::string_view shop_id,
                                                     const ProductListRequest& request, std::int64_t page_index,
                                                     const std::vector<FieldName>& columns,
                                                     const GroupedListOptions& options) {
  SqlConditionList conditions = product_base_conditions(shop_id);
  if (request.category_id && !request.category_id->empty())
    add_equals_condition(conditions, "categoryId", Json(*request.category_id));
  const bool grouped = truthy_field(request.filter, "viewGroup");
  if (options.restrict_ids) {
    std::vector<Json> ids(options.restrict_ids->begin(), options.restrict_ids->end());
    add_in_condition(conditions, grouped ? "groupId" : "productId", ids);
  }
  const std::optional<std::int64_t> limit = resolve_bound(options.limit, kProductPageSize);
  const std::optional<std::int64_t> offset =
      resolve_bound(options.offset, saturating_page_offset(page_index, kProductPageSize));

  std::vector<GroupSelectEntry> entries;
  if (grouped) entries = base_group_entries(options.ids_only, columns);
  std::vector<SortTerm> terms;
  SortPlan plan = apply_list_sort_plan(grouped, request.sort_by, request.sort_type, terms);
  std::ranges::move(plan.aggregates, std::back_inserter(entries));
  apply_product_filter_conditions(request.filter, request.text_search, conditions, terms, grouped, request.sort_by);
  // This last term makes the order total. Without it, rows with equal sort values could change
  // places between two requests, and a product could appear on two pages or on none.
  terms.push_back(SortTerm{grouped ? "\"groupId\" ASC NULLS LAST" : "\"productId\" ASC NULLS LAST", {}});

  // The totals start as null and stay so unless the next step counts them.
  GroupedListResult result{Json(), Json(), {}};
  if (page_index == 0 && !options.skip_totals)
    if (auto counted = count_list_totals(conn, conditions, result); !counted) return fail(counted.error());

  SqlText tail = list_tail(conditions, terms, grouped, limit, offset);
  // Identity rows need no product, so the aggregates are read directly with the page's order and
  // bounds, and the function returns before the computed entries are set.
  if (grouped && options.ids_only) {
    auto groups = group_identity_objects(conn, entries, std::move(tail));
    if (!groups) return fail(groups.error());
    result.rows = std::move(*groups);
    return result;
  }
  if (grouped) {
    std::vector<Json> page_keys;
    if (terms.size() == 1) {  // the group id's own order alone
      auto keys = group_keys_in_id_order(conn, conditions, limit, offset);
      if (!keys) return fail(keys.error());
      page_keys = std::move(*keys);
    } else {
      // Only the group ids are selected under the full sort; the costly lists are then built for
      // the page's groups alone.
      auto keys = query_json_columns(conn, {"SELECT \"groupId\"" + tail.sql, std::move(tail.params)}, 1);
      if (!keys) return fail(keys.error());
      for (auto& row : *keys) page_keys.push_back(std::move(row[0]));
    }
    Result<std::vector<Json>> groups = std::vector<Json>{};
    if (!page_keys.empty()) groups = page_group_objects(conn, conditions, entries, page_keys);
    if (!groups) return fail(groups.error());
    auto rows = entries_of_groups(conn, std::move(*groups), columns);
    if (!rows) return fail(rows.error());
    result.rows = std::move(*rows);
  } else if (options.ids_only) {
    auto rows = query_json_columns(conn, {"SELECT \"productId\", \"groupId\"" + tail.sql, std::move(tail.params)}, 2);
    if (!rows) return fail(rows.error());
    for (auto& row : *rows)
      result.rows.push_back(Json{{"productId", std::move(row[0])}, {"groupId", std::move(row[1])}});
    return result;
  } else {
    auto ids = query_string_column(conn, "SELECT \"productId\"" + tail.sql, tail.params);
    if (!ids) return fail(ids.error());
    auto rows = load_products_by_ids_in_order(conn, *ids, columns);
    if (!rows) return fail(rows.error());
    result.rows = std::move(*rows);
  }

  // Each computed entry is set on all rows before the next one starts, so the row handed to
  // computed_entry_value already holds the entries that come earlier in the plan.
  for (ComputedEntry entry : plan.computed)
    for (Json& row : result.rows) append_json_member(row, std::string(computed_entry_key(entry)), computed_entry_value(entry, row));
  return result;
}

Result<GroupedListQuery> read_grouped_list_query(const QueryParams& query) {
  // Keeps a parameter sent with an empty value apart from one not sent, so the sort checks below
  // get to see the empty text.
  auto present = [&](const char* key) -> std::optional<std::string> {
    const std::string* value = query.get(key);
    return value ? std::optional<std::string>(*value) : std::nullopt;
  };
  GroupedListQuery out{.page_index = read_page_index(query),
                       .request = {.sort_by = present("sortBy"),
                                   .sort_type = present("sortType"),
                                   .text_search = read_text_param(query, "textSearch"),
                                   .filter = read_product_list_filter(present("filter")),
                                   .category_id = read_text_param(query, "categoryId")}};
  // `sortBy` is checked before `sortType`, so with both refused the caller gets the error for
  // `sortBy`.
  if (auto ok = check_product_list_sort_by(out.request.sort_by); !ok) return fail(ok.error());
  if (auto ok = check_product_list_sort_type(out.request.sort_type); !ok) return fail(ok.error());
  return out;
}

Result<Json> serve_grouped_product_list(DbConn& conn, const Session& session, const GroupedListQuery& query) {
  auto list = query_grouped_product_list(conn, session.shopId, query.request, query.page_index, grouped_list_columns(),
                                         GroupedListOptions{});
  if (!list) return fail(list.error());
  // Runs while the rows are still in `list`, because they are moved into the answer right after. A
  // failure here fails the whole request.
  if (auto filled = fill_composite_product_stock(conn, session.shopId, list->rows); !filled) return fail(filled.error());
  Json out = Json::object();
  out["products"] = Json(std::move(list->rows));
  // On pages after the first this is null, as the totals are counted for page index 0 only.
  out["totalGroups"] = std::move(list->total_groups);
  out["totalIndividuals"] = std::move(list->total_individuals);
  return out;
}

}  // namespace mirel
