#pragma once
// The message templates of the shop's SettingShops row: remindShare
// (reminders to a customer), shopShare (posts sharing the shop) and
// productShare (posts sharing a product). A template is {name?, content?},
// both texts with placeholders in braces that the client fills. A list that
// was never saved (or is not truthy) reads as the built-in defaults, which
// are never stored. Reads and writes run under the caller's database lock.
#include <string_view>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "store/db.hpp"

namespace mirel {

// The built-in lists, made anew for each call; in each entry name comes
// before content, whose lines are joined by single line feeds.
Json default_remind_share_templates();
Json default_shop_share_templates();
Json default_product_share_templates();

// The list of a PUT body under the field's name (null when missing or the
// body is no object), checked before the lock: null, or a list of objects
// whose keys are only name and content, each a text. Anything else is
// "validate".
Result<Json> read_remind_share_body(Json& body);
Result<Json> read_shop_share_body(Json& body);
Result<Json> read_product_share_body(Json& body);

// GET /settingShop/{remindShare,shopShare,productShare}: {<field>: the
// stored list when truthy, else the defaults}.
Result<Json> get_remind_share(DbConn& conn, const Session& session);
Result<Json> get_shop_share(DbConn& conn, const Session& session);
Result<Json> get_product_share(DbConn& conn, const Session& session);

// PUT of the same: stores the checked list (or null) whole; gives {}.
Result<Json> save_remind_share(DbConn& conn, const Session& session, const Json& templates);
Result<Json> save_shop_share(DbConn& conn, const Session& session, const Json& templates);
Result<Json> save_product_share(DbConn& conn, const Session& session, const Json& templates);

}  // namespace mirel
