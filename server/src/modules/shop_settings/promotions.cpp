#include "modules/shop_settings/promotions.hpp"

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "http/field_rules.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"

namespace mirel {

namespace {

constexpr std::string_view kDiscountTypeTexts[] = {"$", "%"};
constexpr std::size_t kPromotionNameMaxChars = 250;
constexpr std::size_t kPromotionCodeMaxChars = 10;

// The promotion body in the order its keys are checked, led by promotionId
// on update. Create requires the name, code, type and value; update only the
// id. A key present with null breaks its row.
constexpr std::array<FieldRule, 14> promotion_rules(bool create) {
  return {{
      {"promotionId", FieldKind::Text, !create, false},
      {.name = "promotionName",
       .kind = FieldKind::NonEmptyText,
       .required = create,
       .max_chars = kPromotionNameMaxChars},
      {.name = "promotionCode",
       .kind = FieldKind::NonEmptyText,
       .required = create,
       .max_chars = kPromotionCodeMaxChars},
      {.name = "promotionType", .kind = FieldKind::TextOneOf, .required = create, .allowed_texts = kDiscountTypeTexts},
      {"promotionValue", FieldKind::NonNegativeNumber, create, false},
      {"minValue", FieldKind::NonNegativeNumber, false, false},
      {"limitPerCustomer", FieldKind::NonNegativeNumber, false, false},
      {"limitNumberOfUse", FieldKind::NonNegativeNumber, false, false},
      {"isPublic", FieldKind::BoolLike, false, false},
      {"applyFor", FieldKind::List, false, false},
      {"allowCustomers", FieldKind::List, false, false},
      {"message", FieldKind::Text, false, false},
      {"validFrom", FieldKind::Time, false, false},
      {"validTo", FieldKind::Time, false, false},
  }};
}
constexpr auto kPromotionUpdateRules = promotion_rules(false);
// A new promotion takes no id of the body: the store makes one.
constexpr auto kPromotionCreateRulesWithId = promotion_rules(true);
constexpr std::span<const FieldRule> kPromotionCreateRules = std::span(kPromotionCreateRulesWithId).subspan(1);
constexpr FieldRule kPromotionIdRules[] = {{"promotionId", FieldKind::Text, true, false}};

Result<Json> find_shop_promotion(DbConn& conn, const Session& session, const Json& body, std::string_view missing) {
  return require_shop_row_by_key(conn, "Promotions", "promotionId", text_member(body, "promotionId"), session.shopId,
                                 missing);
}

}  // namespace

Result<std::optional<Json>> find_shop_row_by_key(DbConn& conn, std::string_view table, std::string_view key_column,
                                                 std::string_view key, std::string_view shop_id) {
  return select_first_row(
      conn, table, {StoreFilter::Eq(key_column, std::string(key)), StoreFilter::Eq("shopId", std::string(shop_id))});
}

Result<Json> require_shop_row_by_key(DbConn& conn, std::string_view table, std::string_view key_column,
                                     std::string_view key, std::string_view shop_id, std::string_view missing) {
  auto row = find_shop_row_by_key(conn, table, key_column, key, shop_id);
  if (!row) return fail(row.error());
  if (!*row) return fail_code(missing);
  return std::move(**row);
}

bool cuts_more_than_the_price(const Json& changes, const Json& stored, std::string_view type_key,
                              std::string_view value_key) {
  auto after = [&](std::string_view key) -> const Json& {
    const Json* changed = member_of(changes, key);
    return changed ? *changed : field_or_null(stored, key);
  };
  const Json& type = after(type_key);
  const Json& value = after(value_key);
  if (!type.is_string() || type.get_ref<const std::string&>() != "%") return false;
  std::optional<double> number = read_rule_number(value);
  return number && *number > 100;
}

Result<Json> check_promotion_create_body(Json& body) {
  auto promotion = pick_checked_fields_for_storing(body, kPromotionCreateRules);
  if (!promotion) return fail(promotion.error());
  if (cuts_more_than_the_price(*promotion, Json::object(), "promotionType", "promotionValue"))
    return fail_code("INVALID_DATA");
  return promotion;
}

Result<Json> create_promotion(DbConn& conn, const Session& session, const Json& promotion) {
  Json record = promotion;
  record["shopId"] = session.shopId;
  record["employeeId"] = session.ownerId;
  auto row = insert_row(conn, "Promotions", record);
  if (!row) return fail(row.error());
  return Json{{"promotion", std::move(*row)}};
}

Result<Json> check_promotion_update_body(Json& body) {
  return pick_checked_fields_for_storing(body, kPromotionUpdateRules);
}

Result<Json> update_promotion(DbConn& conn, const Session& session, const Json& changes) {
  auto row = find_shop_promotion(conn, session, changes, "NOT_EXIST_PROMOTION");
  if (!row) return fail(row.error());
  if (cuts_more_than_the_price(changes, *row, "promotionType", "promotionValue")) return fail_code("INVALID_DATA");
  auto updated = update_rows(conn, "Promotions", changes, {StoreFilter::Eq("promotionId", changes.at("promotionId"))});
  if (!updated) return fail(updated.error());
  return Json::object();
}

Result<Json> check_promotion_id_body(Json& body) { return pick_checked_fields(body, kPromotionIdRules); }

Result<Json> delete_promotion(DbConn& conn, const Session& session, const Json& body) {
  auto row = find_shop_promotion(conn, session, body, "NOT_EXIST_PROMOTION");
  if (!row) return fail(row.error());
  auto deleted = delete_rows(conn, "Promotions", {StoreFilter::Eq("promotionId", body.at("promotionId"))});
  if (!deleted) return fail(deleted.error());
  return Json::object();
}

Result<Json> read_promotion(DbConn& conn, const Session& session, const std::string& promotion_id) {
  auto row = find_shop_promotion(conn, session, Json{{"promotionId", promotion_id}}, "Error from Server");
  if (!row) return fail(row.error());
  return Json{{"promotion", std::move(*row)}};
}

}  // namespace mirel
