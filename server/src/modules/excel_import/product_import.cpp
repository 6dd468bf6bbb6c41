/*
 * Carries a product upload from request to stored result. The route's callbacks record a
 * processing state, read the shop's products and categories, run the job and store the final state
 * before the accepted reply is built. The job filters the rows against the shop, builds the
 * bodies, creates categories and only then sends groups, because a group needs its category ids.
 * One ProductImportProgress collects skips, errors and counts along the way, while the SKU map
 * gains the codes of created products so that waiting groups can go in a later pass.
 */
#include "modules/excel_import/product_import.hpp"

#include <unordered_set>

#include "base/test_hook.hpp"
#include "http/handler_road.hpp"
#include "http/replies.hpp"
#include "modules/excel_import/group_order.hpp"
#include "modules/excel_import/jobs.hpp"
#include "modules/excel_import/upload_front.hpp"
#include "modules/excel_import/product_groups.hpp"
#include "modules/excel_import/product_sheet.hpp"
#include "modules/excel_import/refusal_text.hpp"
#include "modules/excel_import/workbook.hpp"
#include "modules/product/name_key.hpp"
#include "modules/shop_settings/classify_lists.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/slug.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

constexpr ImportKind kProductImport{kProductImportKind, "excelFile", 2ull * 1024 * 1024, "INVALID_DATA",
                                    "Import sản phẩm đang được xử lý. Vui lòng chờ kết quả hoàn tất.",
                                    "Đã nhận file, hệ thống đang import sản phẩm. Vui lòng chờ kết quả."};
constexpr const char* kSkuTakenReason = "Trùng mã SKU trong file hoặc SKU đã tồn tại";
constexpr const char* kNameTakenReason = "Tên sản phẩm đã tồn tại trong cửa hàng";

}  // namespace

// Only active products are read, so a SkuCode or name held by an inactive one does not hold back a
// row.
std::expected<ShopCatalogue, std::string> load_shop_catalogue(DbConn& conn, const std::string& shop_id) {
  ShopCatalogue out;
  auto products = select_rows(
      conn, "Products",
      StoreQuery{.filters = {StoreFilter::Eq("shopId", shop_id), StoreFilter::Eq("active", true)},
                 .columns = std::vector<FieldName>{"productId", "skuCode", "crcSlug"}});
  if (!products) return std::unexpected(products.error().text());
  auto shop = select_row_by_pk(conn, "Shops", shop_id);
  if (!shop) return std::unexpected(shop.error().text());
  out.products = std::move(*products);
  // A shop row that is not found, or one without a category array, is no failure: categories stays
  // an empty array.
  if (*shop)
    if (const Json* list = member_of(**shop, "productCategories"); list && list->is_array()) out.categories = *list;
  return out;
}

namespace {

Json skip_entry(const Json& row, const char* reason) {
  return Json{{"row", integer_field_integers_only(row, "rowNumber")},
              {"productName", field_or_null(row, "productName")},
              {"skuCode", field_or_null(row, "skuCode")},
              {"reason", reason}};
}

// Gives the checksum of the name's slug as decimal text, because drop_known_rows compares it with
// the text of the products' crcSlug.
std::string name_key_of(const Json& row) {
  return std::to_string(slug_checksum(product_name_slug(text_member(row, "productName"))));
}

// Rows whose SkuCode repeats in the file or is the shop's, then rows whose
// name key is the shop's, are left out with their skip entries.
std::vector<Json> drop_known_rows(std::vector<Json> rows, const std::vector<Json>& products,
                                  ProductImportProgress& progress) {
  // With the shop holding B and rows A, B, A, the first A stays, B is skipped as the shop's and
  // the second A as a repeat. A SkuCode skip removes that row alone, so other rows of the same
  // product can still form a group.
  std::unordered_set<std::string> shop_skus, shop_names, file_skus;
  for (const Json& p : products) {
    shop_skus.insert(json_text_numbers_exact_or_undefined_field(p, "skuCode"));
    shop_names.insert(json_text_numbers_exact_or_undefined_field(p, "crcSlug"));
  }
  std::vector<Json> kept;
  for (Json& row : rows) {
    const Json& sku = field_or_null(row, "skuCode");
    // The order of these tests matters: a missing, non-text or empty SkuCode is never inserted, so
    // rows without a code do not count as repeats of each other.
    bool repeated = sku.is_string() && !sku.get_ref<const std::string&>().empty() &&
                    !file_skus.insert(sku.get<std::string>()).second;
    if (repeated || (!shop_skus.empty() && shop_skus.contains(json_text_numbers_exact_or_undefined_field(row, "skuCode")))) {
      progress.skipped.push_back(skip_entry(row, kSkuTakenReason));
      continue;
    }
    kept.push_back(std::move(row));
  }
  // Names are checked only on rows the first pass kept, so a row is reported once and the SkuCode
  // reason wins. Remaining rows with the same name are skipped together.
  std::vector<Json> named;
  for (Json& row : kept) {
    if (!shop_names.empty() && shop_names.contains(name_key_of(row))) {
      progress.skipped.push_back(skip_entry(row, kNameTakenReason));
      continue;
    }
    named.push_back(std::move(row));
  }
  return named;
}

// Overwrites what the map holds for a slug, which is how the placeholder set by
// create_missing_categories gives way to a real id.
void enter_categories(CategorySlugMap& map, const Json& list) {
  for (const Json& category : list) {
    const Json& label = field_or_null(category, "label");
    map[make_slug(label.is_string() ? label.get<std::string>() : std::string())] = field_or_null(category, "id");
  }
}

// Creates, once each and as first written, the categories the bodies name
// and the map lacks; the refusing route's message on failure.
std::optional<std::string> create_missing_categories(const std::vector<Json>& bodies, const ImportWriter& writer,
                                                     CategorySlugMap& map) {
  std::vector<std::string> missing;
  for (const Json& body : bodies)
    if (const Json* names = member_of(body, "categories"); names && names->is_array())
      for (const Json& element : *names) {
        std::string name = element.is_string() ? element.get<std::string>() : std::string();
        // The placeholder true claims the slug at once, so a later body naming the same category
        // adds nothing and the first spelling is the one created.
        if (map.emplace(make_slug(name), true).second) missing.push_back(std::move(name));
      }
  for (const std::string& name : missing) {
    auto created = run_write_operation(writer.state, writer.session, Json{{"label", name}, {"name", "productCategories"}},
                                       body_as_sent, create_shop_classify);
    // Success requires a classifies array in the reply; anything else ends the job with an error
    // text. Categories created in earlier turns of this loop are not undone here.
    const Json* classifies = created ? member_of(*created, "classifies") : nullptr;
    if (!classifies || !classifies->is_array())
      return created ? read_reply_error_text(ok_body(*created)) : refusal_text(created.error());
    enter_categories(map, *classifies);
  }
  return std::nullopt;
}

// A group waiting for a product the map does not have yet, with what its failure message needs if
// that product does not arrive. list_name points at a string literal, so it outlives the scan that
// set it.
struct DeferredGroup {
  Json body;
  std::string reference;
  std::int64_t row;
  const char* list_name;
};

// The first reference of the body the map cannot resolve yet.
std::optional<DeferredGroup> first_unknown_reference(Json& body, const SkuProductMap& skus) {
  // The same test as in resolve_sku_reference, where a null id also counts as missing, so a body
  // that passes this scan finds its references when send_group_create resolves it against the same
  // map.
  auto known = [&](const std::string& text) {
    auto it = skus.find(text);
    return it != skus.end() && is_value_truthy(it->second);
  };
  for (Json* unit : collect_group_units(body)) {
    std::int64_t row = integer_field_integers_only(*unit, "rowNumber");
    if (row < 1) row = integer_field_integers_only(body, "rowNumber");
    for (const auto& [key, list_name] : {std::pair{"toppingIds", "topping"}, std::pair{"ingredientIds", "thành phần"}})
      if (const Json* list = member_of(*unit, key); list && list->is_array())
        for (const Json& element : *list)
          if (std::string text = json_text_numbers_exact_or_undefined(&element); !known(text))
            return DeferredGroup{Json(), text, row, list_name};
    if (const Json* q = member_of(*unit, "ingredientQuantities"); q && q->is_object())
      for (const auto& [sku, quantity] : q->items())
        if (!known(sku)) return DeferredGroup{Json(), sku, row, "thành phần"};
  }
  return std::nullopt;
}

// Sends the bodies in passes until a pass sends nothing and defers as many
// as it took; the groups still waiting then fail with their reference.
void send_groups_in_passes(std::vector<Json> bodies, const ImportWriter& writer, const CategorySlugMap& categories,
                           SkuProductMap& skus, ProductImportProgress& progress) {
  std::vector<DeferredGroup> deferred;
  while (true) {
    // If A uses a SkuCode of B and comes first, pass one defers A and creates B, and pass two
    // sends A. With B first a single pass is enough, because the map grows during the pass. If A
    // and B need each other, pass one defers 2 of 2 and the loop ends.
    const std::size_t pass_size = bodies.size();
    const std::size_t created_before = progress.created;
    deferred.clear();
    for (Json& body : bodies) {
      if (auto waiting = first_unknown_reference(body, skus)) {
        // The scan returns an empty body because it reads through pointers into the original; the
        // body is moved in only once the scan is over.
        waiting->body = std::move(body);
        deferred.push_back(std::move(*waiting));
        continue;
      }
      send_group_create(std::move(body), writer, categories, skus, progress);
    }
    if (deferred.empty()) return;
    // A pass that does not stop here has sent at least one group, so the list shrinks each time
    // and the loop ends. Leaving before the bodies are moved back keeps them in deferred, where
    // the failure entries below read the product name.
    if (deferred.size() == pass_size && progress.created == created_before) break;
    bodies.clear();
    for (DeferredGroup& d : deferred) bodies.push_back(std::move(d.body));
  }
  for (const DeferredGroup& d : deferred)
    progress.errors.push_back(make_group_failure(
        d.row != 0 ? d.row : integer_field_integers_only(d.body, "rowNumber"), field_or_null(d.body, "productName"),
        "SkuCode " + d.reference + " trong danh sách " + d.list_name +
            " chưa tồn tại hoặc sản phẩm tham chiếu chưa được import thành công"));
  // Groups that were never sent are counted here, which brings processedGroups up to totalGroups.
  progress.processedGroups += deferred.size();
}

}  // namespace

std::optional<std::string> import_products_job(std::vector<Json> rows, const ImportWriter& writer,
                                               const ShopCatalogue& shop, ProductImportProgress& progress) {
  run_test_hook(TestHook::ProductImportStart);  // a test holds the job here, without the database lock
  std::vector<Json> bodies = build_group_bodies(drop_known_rows(std::move(rows), shop.products, progress), progress.errors);
  // Groups that build_group_bodies refused are not part of this total; they are already in errors.
  progress.totalGroups = bodies.size();
  CategorySlugMap categories;
  enter_categories(categories, shop.categories);
  // Has to finish before the first group is sent, since resolve_group_body looks up category ids
  // in this map and would otherwise meet placeholders or gaps.
  if (auto failed = create_missing_categories(bodies, writer, categories)) return failed;
  // Starts with the shop's active products, so a group can refer to them as well as to products
  // created during this run.
  SkuProductMap skus;
  for (const Json& p : shop.products) skus[json_text_numbers_exact_or_undefined_field(p, "skuCode")] = field_or_null(p, "productId");
  send_groups_in_passes(std::move(bodies), writer, categories, skus, progress);
  return std::nullopt;
}

Response upload_product_import(const AppStatePtr& state, Request& req) {
  const ImportKind& kind = kProductImport;
  // Stores a first state in which only total is set and the other counts are still zero.
  auto started = [&](const Session& session, auto& upload) {
    ProductImportProgress progress;
    progress.total = upload.rows.size();
    store_import_job_state(kind.name, session.shopId, upload.job_id,
                           make_import_processing_state(product_progress_json(progress)));
  };
  auto finish = [&](const Session& session, auto& upload, std::expected<ShopCatalogue, std::string> shop) {
    ProductImportProgress progress;
    // Taken before the next line moves the rows into the job.
    progress.total = upload.rows.size();
    auto failure = shop ? import_products_job(std::move(upload.rows), ImportWriter{*state, session}, *shop, progress)
                        : std::optional<std::string>(std::move(shop.error()));
    // Stored for a failed job too, with the counts and lists gathered up to the failure.
    store_import_job_state(kind.name, session.shopId, upload.job_id,
                           make_import_final_state(product_progress_json(progress), product_result_json(progress), failure));
    return make_import_accepted_reply(upload.job_id, kind.accepted_message);
  };
  return finish_route(
      state, req, workbook_upload(kind, read_product_rows, started),
      [](DbConn& conn, const Session& session, const auto&) {
        // A failed shop read is passed on as the value of a successful Result, so finish receives
        // it and stores a final state carrying the store's text.
        return Result<std::expected<ShopCatalogue, std::string>>(std::in_place, load_shop_catalogue(conn, session.shopId));
      },
      finish);
}

}  // namespace mirel
