/*
 * Checks and carries out two writes that start from one named product and reach several rows. A
 * reader turns the body into a SharedProductValue, and the matching writer looks the product up in
 * the session's shop, then writes the value over the variant's units or over the group. The
 * writers do not check the value again, so the reader has to run first.
 */
#include "modules/product/expiry_and_feedback_images.hpp"

#include <span>
#include <vector>

#include "http/field_rules.hpp"
#include "modules/product/classify_stock.hpp"
#include "modules/product/product_table.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"

namespace mirel {
namespace {

// In both tables the first rule names the product and the second the value to write;
// read_shared_product_value picks them by position, so their order matters.
constexpr FieldRule kExpiryDateRules[] = {{"productId", FieldKind::NonEmptyText, true, false},
                                          {"expiryDate", FieldKind::Time, true, true}};
constexpr FieldRule kFeedbackImagesRules[] = {
    {"productId", FieldKind::NonEmptyText, true, false},
    {.name = "feedbackImages", .kind = FieldKind::TextList, .required = true, .max_count = 10}};

// Reads the fields only after check_fields has accepted them, so a SharedProductValue from here
// holds a non-empty product id.
Result<SharedProductValue> read_shared_product_value(Json& body, std::span<const FieldRule> rules) {
  if (auto ok = check_fields(body, rules); !ok) return fail(ok.error());
  return SharedProductValue{text_member(body, rules[0].name), field_or_null(body, rules[1].name)};
}

}  // namespace

Result<SharedProductValue> read_expiry_date_change(Json& body) {
  return read_shared_product_value(body, kExpiryDateRules);
}

Result<SharedProductValue> read_feedback_images_update(Json& body) {
  return read_shared_product_value(body, kFeedbackImagesRules);
}

Result<Json> change_expiry_date(DbConn& conn, const Session& session, const SharedProductValue& change) {
  // The row is handed on as it is, so these columns are all that write_classify_unit_values gets
  // to see of the product.
  auto product = get_product_or_not_exist(conn, session.shopId, change.product_id,
                                          std::vector<FieldName>{"shopId", "classifyId", "units"});
  if (!product) return fail(product.error());
  // Only a fixed column is set; base stock and cost are left unset, as this change is not about
  // them.
  const ClassifyUnitValues values{.fixed = {{"expiryDate", change.value}}};
  if (auto ok = write_classify_unit_values(conn, *product, text_member(*product, "classifyId"), values); !ok)
    return fail(ok.error());
  return Json::object();
}

Result<Json> update_feedback_images(DbConn& conn, const Session& session, const SharedProductValue& change) {
  auto product = get_product_or_not_exist(conn, session.shopId, change.product_id,
                                          std::vector<FieldName>{"productId", "groupId"});
  if (!product) return fail(product.error());
  const Json& group = field_or_null(*product, "groupId");
  // A group id that is no text names no group: only the product's own row.
  StoreFilter rows = group.is_string() ? StoreFilter::Eq("groupId", group)
                                       : StoreFilter::Eq("productId", change.product_id);
  // One statement covers the group: three variants in two units are six rows that all get the same
  // list. The shop filter applies whichever way the rows were chosen.
  auto changed = update_rows(conn, kProductsTable, Json{{"feedbackImages", change.value}},
                             {StoreFilter::Eq("shopId", session.shopId), std::move(rows)});
  if (!changed) return fail(changed.error());
  return Json::object();
}

}  // namespace mirel
