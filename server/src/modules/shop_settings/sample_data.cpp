/*
 * Fills a shop with the built-in sample products of its trade. The entry point parses the embedded
 * document, picks a list by business type and sends each entry through create_sample_group, which
 * stores the pictures, then validates and creates the group. One image context is shared by all
 * groups of a call, so a repeated picture reuses its URL. The ids of created groups are collected
 * by product name, which is why toppings come before drinks and the gas links come last.
 */
#include "modules/shop_settings/sample_data.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "base/embedded.hpp"
#include "base/json_text.hpp"
#include "modules/product/group_writes.hpp"
#include "modules/product/group_body.hpp"
#include "modules/product/row_links.hpp"
#include "store/open.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"

namespace mirel {

namespace {

// These keys must match the names used in the document: the chosen key selects the list under
// "lists", and "cafe" and "gas" also switch on the topping and recall steps.
constexpr std::string_view kCafeList = "cafe";
constexpr std::string_view kGasList = "gas";
constexpr std::string_view kFallbackList = "khac";

// What one call shares between its groups: where pictures go, the host of
// their URLs, and the URL each picture got in this call.
struct SampleImageContext {
  // The directory and host are borrowed from the caller, so a context must not outlive the call
  // that made it.
  const std::filesystem::path& images_dir;
  std::string_view host;
  std::map<std::string, std::string, std::less<>> urls;
};

using NameToId = std::map<std::string, std::string, std::less<>>;

// Mode "x" makes the open fail when the path exists, so a name collision gives an error and does
// not overwrite another picture.
Status write_new_file(const std::filesystem::path& path, std::string_view bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wbx");
  bool written = file != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // Taken before fclose, which may itself change errno.
  const int error = errno;
  // Closing flushes buffered bytes, so a write that looked complete can still fail here, for
  // example on a full disk.
  if (file != nullptr && std::fclose(file) != 0) written = false;
  if (!written) return fail_invalid_data("Không lưu được ảnh mẫu: " + std::string(std::strerror(error)));
  return {};
}

// The URLs of the picture names of a list, in order; names that are no text
// or no built-in picture are skipped. Each picture is written once a call.
Result<Json> save_sample_images(SampleImageContext& context, const Json* names) {
  Json urls = Json::array();
  if (names == nullptr || !names->is_array()) return urls;
  for (const Json& name : *names) {
    if (!name.is_string()) continue;
    const std::string& text = name.get_ref<const std::string&>();
    // A name met earlier in this call adds the same URL again without a second file; the list
    // keeps its repeats and its order.
    if (auto known = context.urls.find(text); known != context.urls.end()) {
      urls.push_back(known->second);
      continue;
    }
    std::optional<std::string_view> bytes = embedded_document("sample_images/" + text);
    if (!bytes) continue;
    const std::string file_name = random_hex(16) + ".jpg";
    if (auto written = write_new_file(context.images_dir / file_name, *bytes); !written) return fail(written.error());
    std::string url = "http://" + std::string(context.host) + "/media/" + file_name;
    urls.push_back(url);
    // Remembered only once the file is written, so a later group cannot pick up the URL of a
    // picture that failed. The URL was copied into the list first, so it can be moved here.
    context.urls.emplace(text, std::move(url));
  }
  return urls;
}

// The group's images and every unit's variantImages become stored URLs.
Status store_sample_product_images(SampleImageContext& context, Json& entry) {
  auto images = save_sample_images(context, member_of(entry, "images"));
  if (!images) return fail(images.error());
  // Set even when the entry named no pictures, in which case the group gets an empty list.
  entry["images"] = std::move(*images);
  // The contains test comes first because operator[] on a mutable object would insert a null
  // "productClassifies" into the body.
  Json* classifies = entry.contains("productClassifies") ? &entry["productClassifies"] : nullptr;
  if (classifies == nullptr || !classifies->is_array()) return {};
  for (Json& classify : *classifies) {
    if (!classify.is_object() || !classify.contains("productUnits") || !classify["productUnits"].is_array()) continue;
    for (Json& unit : classify["productUnits"]) {
      if (!unit.is_object()) continue;
      auto variants = save_sample_images(context, member_of(unit, "variantImages"));
      if (!variants) return fail(variants.error());
      unit["variantImages"] = std::move(*variants);
    }
  }
  return {};
}

// toppingIds of every unit of every classify.
void set_topping_ids(Json& entry, const Json& topping_ids) {
  // Any toppingIds a unit already carries are replaced, not merged.
  Json* classifies = entry.contains("productClassifies") ? &entry["productClassifies"] : nullptr;
  if (classifies == nullptr || !classifies->is_array()) return;
  for (Json& classify : *classifies)
    if (classify.is_object() && classify.contains("productUnits") && classify["productUnits"].is_array())
      for (Json& unit : classify["productUnits"])
        if (unit.is_object()) unit["toppingIds"] = topping_ids;
}

// The ids of the toppings named for a drink, in the document's order.
Json topping_ids_of(const Json& document, std::string_view product_name, const NameToId& toppings) {
  // Names without a created topping are left out: with three names of which the second is not in
  // the map, the result holds the first and third ids. A product the document lists no toppings
  // for gets an empty array.
  Json ids = Json::array();
  const Json& names = field_or_null(object_field_or_null(document, "cafeToppingNames"), product_name);
  if (!names.is_array()) return ids;
  for (const Json& name : names)
    if (name.is_string())
      if (auto found = toppings.find(name.get_ref<const std::string&>()); found != toppings.end())
        ids.push_back(found->second);
  return ids;
}

// One entry: its pictures stored, checked and created; gives the new
// group's root product id (empty when the answer has none).
Result<std::string> create_sample_group(DbConn& conn, const Session& session, SampleImageContext& context,
                                        const Json& entry, const Json* topping_ids) {
  // Works on a copy, since the pictures and topping ids are written into the body while the entry
  // belongs to the parsed document.
  Json body = entry;
  // Pictures and toppings go in before the check, so what is validated is exactly what is created,
  // with URLs in place of picture names.
  if (auto stored = store_sample_product_images(context, body); !stored) return fail(stored.error());
  if (topping_ids != nullptr) set_topping_ids(body, *topping_ids);
  if (auto checked = validate_product_group_body(body, false); !checked) return fail(checked.error());
  auto created = create_product_group(conn, session, body);
  if (!created) return fail(created.error());
  return read_string_field(object_field_or_null(*created, "rootProduct"), "productId");
}

// The list key of the first business type id, else the fallback list.
std::string industry_of(const Json& document, const Json& business_type_ids) {
  // Only the first id decides the trade; a second one is ignored. The emptiness test must precede
  // the [0] access.
  if (business_type_ids.is_array() && !business_type_ids.empty() && business_type_ids[0].is_string()) {
    const Json& key = field_or_null(object_field_or_null(document, "industries"),
                                    business_type_ids[0].get_ref<const std::string&>());
    if (key.is_string()) return key.get<std::string>();
  }
  return std::string(kFallbackList);
}

Status link_gas_recalls(DbConn& conn, const Json& document, const NameToId& products) {
  for (const Json& pair : array_field_or_empty(document, "gasRecall")) {
    // A pair is [full name, empty name]; malformed pairs are skipped without an error.
    if (!pair.is_array() || pair.size() < 2 || !pair[0].is_string() || !pair[1].is_string()) continue;
    auto full = products.find(pair[0].get_ref<const std::string&>());
    auto empty = products.find(pair[1].get_ref<const std::string&>());
    // Both ends must have been created in this call, otherwise the pair is passed over.
    if (full == products.end() || empty == products.end()) continue;
    if (auto linked = link_recall_product(conn, full->second, empty->second); !linked) return linked;
  }
  return {};
}

}  // namespace

Status create_sample_products(DbConn& conn, const Session& session, const Json& business_type_ids,
                              const std::filesystem::path& images_dir, std::string_view host) {
  auto document = parse_json_text(embedded_document("sample_products.json").value_or(""));
  if (!document) return fail_invalid_data(document.error());
  const std::string industry = industry_of(*document, business_type_ids);
  // A reference into the parsed document, which therefore has to stay alive and unchanged through
  // both loops.
  const Json& lists = object_field_or_null(*document, "lists");
  SampleImageContext context{images_dir, host, {}};

  NameToId toppings;
  if (industry == kCafeList) {
    for (const Json& entry : array_field_or_empty(lists, "cafeToppings")) {
      auto id = create_sample_group(conn, session, context, entry, nullptr);
      if (!id) return fail(id.error());
      // Keyed by name, so of two toppings with the same name the later id wins; both groups are
      // still created.
      toppings[text_member(entry, "productName")] = std::move(*id);
    }
  }
  NameToId products;
  for (const Json& entry : array_field_or_empty(lists, industry)) {
    const std::string name = text_member(entry, "productName");
    const Json topping_ids = topping_ids_of(*document, name, toppings);
    // A café drink gets its list even when that is empty, which sets toppingIds to []. Other
    // trades pass null, and their units keep whatever the document gives them.
    auto id = create_sample_group(conn, session, context, entry, industry == kCafeList ? &topping_ids : nullptr);
    if (!id) return fail(id.error());
    products[name] = std::move(*id);
  }
  // Runs after the loop because a pair may name products in either order and needs both ids.
  if (industry == kGasList) return link_gas_recalls(conn, *document, products);
  return {};
}

}  // namespace mirel
