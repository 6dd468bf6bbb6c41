/*
 * Checks, stores and reads back three lists of message templates, each kept in its own field of
 * the shop's settings row. Thin public functions bind a field name, and for reads a builder of
 * defaults, to shared helpers that do the work. A save takes the list that the matching body check
 * gave and replaces the stored one whole. A read falls back to the built-in texts without writing
 * them, so a change to those texts reaches the shops that have no list of their own.
 */
#include "modules/shop_settings/share_templates.hpp"

#include <initializer_list>
#include <string>
#include <utility>

#include "shop/setting_shop_record.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

// Holds views and an initializer list, which own nothing: the list's backing array may be gone
// once the full expression that made it ends, so values of this type are for passing straight to
// templates_of, not for keeping.
struct TemplateText {
  std::string_view name;
  std::initializer_list<std::string_view> lines;
};

Json templates_of(std::initializer_list<TemplateText> texts) {
  Json list = Json::array();
  for (const TemplateText& t : texts) {
    std::string content;
    bool first = true;
    for (std::string_view line : t.lines) {
      // The flag, not an empty content, tells the first line, so an empty first line still gets
      // its line feed. The lines "a", "", "b" give "a", a blank line, then "b".
      if (!first) content += '\n';
      content += line;
      first = false;
    }
    list.push_back(Json{{"name", t.name}, {"content", std::move(content)}});
  }
  return list;
}

// Both keys may be absent, so {} passes, but a key that is there must hold a text: {"name": null}
// is refused, as is an object with a third key.
bool is_share_template(const Json& entry) {
  if (!entry.is_object()) return false;
  for (auto it = entry.begin(); it != entry.end(); ++it)
    if ((it.key() != "name" && it.key() != "content") || !it.value().is_string()) return false;
  return true;
}

Result<Json> read_share_templates(const Json& body, std::string_view field) {
  Json templates = clone_field_value(body, field);
  // Null is accepted as a value to save; once stored it is not truthy, so the next read gives the
  // defaults again. Saving null is thus the way back to the built-in texts.
  if (templates.is_null()) return templates;
  if (!templates.is_array()) return fail_validate();
  for (const Json& entry : templates)
    if (!is_share_template(entry)) return fail_validate();
  return templates;
}

Result<Json> load_share_templates(DbConn& conn, const Session& session, std::string_view field, Json (*defaults)()) {
  auto stored = read_setting_shop_field(conn, session.shopId, field);
  if (!stored) return fail(stored.error());
  Json answer = Json::object();
  // The defaults are built only when this branch needs them, which is why the builder is passed as
  // a function and not as a finished list.
  answer[std::string(field)] = is_value_truthy(*stored) ? std::move(*stored) : defaults();
  return answer;
}

// Checks nothing itself: templates must already have passed the body check for the same field.
Result<Json> save_share_templates(DbConn& conn, const Session& session, std::string_view field,
                                  const Json& templates) {
  if (auto written = write_setting_shop_field(conn, session.shopId, field, templates); !written)
    return fail(written.error());
  return Json::object();
}

}  // namespace

// Neighbouring literals with no comma between them join into one line of the message, while a
// comma starts a new line. This template therefore has two lines, not three; a comma added or lost
// changes the text that is sent.
Json default_remind_share_templates() {
  return templates_of({{"Tiêu chuẩn",
                        {"Alo {ten-khach-hang}, đừng quên lịch mua hàng của anh/chị vào {thoi-gian} tại "
                         "{ten-cua-hang} có địa chỉ {dia-chi-cua-hang}.",
                         "Hãy liên hệ hotline {sdt-cua-hang} nếu có bất kỳ điều gì cần giải đáp ạ!"}}});
}

// The empty texts in these lists are blank lines between paragraphs.
Json default_shop_share_templates() {
  return templates_of(
      {{"Tiêu chuẩn",
        {"Cửa hàng của em - {ten-cua-hang} xin chào cả nhà. Anh chị xem thêm các sản phẩm khác và đặt hàng tại: "
         "{link-website}",
         "", "{san-pham-noi-bat}", "", "Đặc biệt:", "{khuyen-mai}", "", "#banhangonline {hashtag-cua-hang} #mirel"}},
       {"Hàng mới về",
        {"Hàng mới về nhà em lại có thêm khuyến mãi khủng ạ. Anh chị vào xem và đặt hàng tại: {link-website}", "",
         "Đặc biệt:", "{khuyen-mai}", "", "Một số sản phẩm nổi bật của nhà em: ", "{san-pham-noi-bat}", "",
         "#banhangonline {hashtag-cua-hang} #Hàng_Mới  #mirel"}}});
}

Json default_product_share_templates() {
  return templates_of(
      {{"Bán chạy",
        {"Em không nghĩ {ten-san-pham}  nhà em HOT dữ vậy luôn cả nhà ơi! ", "",
         "Không thể đếm được số lượng sản phẩm đã bán ra, bên em nhập hàng liên tục mà vẫn không đủ để giao cho "
         "khách!",
         "",
         "Với giá chỉ {gia-san-pham}, anh chị xem chi tiết sản phẩm và nhanh tay bỏ vào giỏ hàng ngay tại: "
         "{link-san-pham}",
         "", "Anh chị có thể mua về dùng thử, em tin chắc rằng cả nhà sẽ quay lại mua thêm nhiều lần nữa!", "", "",
         "{hashtag-san-pham} #banhangonline #Bán_chạy #mirel"}},
       {"Tiêu chuẩn",
        {"{ten-san-pham}  đã có tại cửa hàng {ten-cua-hang} rồi nha cả nhà.", "",
         "Với giá chỉ {gia-san-pham}, anh chị xem chi tiết sản phẩm và đặt hàng ngay tại: {link-san-pham}", "", "",
         "{hashtag-san-pham} #banhangonline #mirel"}},
       {"Hàng mới về",
        {"Xin lỗi đã để cả nhà đợi lâu. Cuối cùng thì {ten-san-pham}  nhà em lại về hàng rồi ạ! ", "",
         "{ten-san-pham} cháy hàng liên tục, với giá chỉ {gia-san-pham}, anh chị xem chi tiết sản phẩm và đặt hàng "
         "ngay tại: {link-san-pham}",
         "", "", "{hashtag-san-pham} #banhangonline #mirel  #Hàng_Mới"}}});
}

Result<Json> read_remind_share_body(Json& body) { return read_share_templates(body, "remindShare"); }
Result<Json> read_shop_share_body(Json& body) { return read_share_templates(body, "shopShare"); }
Result<Json> read_product_share_body(Json& body) { return read_share_templates(body, "productShare"); }

// The field name here must match the one in the save function, or a saved list would not be found
// and the defaults would show instead.
Result<Json> get_remind_share(DbConn& conn, const Session& session) {
  return load_share_templates(conn, session, "remindShare", default_remind_share_templates);
}
Result<Json> get_shop_share(DbConn& conn, const Session& session) {
  return load_share_templates(conn, session, "shopShare", default_shop_share_templates);
}
Result<Json> get_product_share(DbConn& conn, const Session& session) {
  return load_share_templates(conn, session, "productShare", default_product_share_templates);
}

Result<Json> save_remind_share(DbConn& conn, const Session& session, const Json& templates) {
  return save_share_templates(conn, session, "remindShare", templates);
}
Result<Json> save_shop_share(DbConn& conn, const Session& session, const Json& templates) {
  return save_share_templates(conn, session, "shopShare", templates);
}
Result<Json> save_product_share(DbConn& conn, const Session& session, const Json& templates) {
  return save_share_templates(conn, session, "productShare", templates);
}

}  // namespace mirel
