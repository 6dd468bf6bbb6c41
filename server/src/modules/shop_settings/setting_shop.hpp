#pragma once
// The tax settings of the shop's SettingShops row (shop/setting_shop_record):
// the tax base and tax cost objects, merged key by key from the client's
// object, and the state of the one-time tax data build. Each operation runs
// under the caller's database lock (the writes in the caller's transaction)
// and refuses nothing of its own: any JSON body is taken, and a database
// failure is the only error.
#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "store/db.hpp"

namespace mirel {

// PUT /settingShop/configTaxFee: the top-level keys of body.configTaxFee
// (when an object) set into the stored object (a key already there keeps
// its place, a new one is appended; a stored value that is no object starts
// from {}), written back also when nothing changed. Gives {configFee: the
// sent value, null when missing}.
Result<Json> update_config_tax_fee(DbConn& conn, const Session& session, const Json& body);
// PUT /settingShop/configTaxBase: the same for configTaxBase; gives
// {configTax: the sent value}.
Result<Json> update_config_tax_base(DbConn& conn, const Session& session, const Json& body);
// GET /settingShop/taxConfig: {configTax, configFee}, each the stored value
// when truthy, else null.
Result<Json> get_tax_config(DbConn& conn, const Session& session);
// GET /settingShop/taxDataStatus: {taxDataStatus: the stored value when
// truthy, else null}.
Result<Json> get_tax_data_status(DbConn& conn, const Session& session);

}  // namespace mirel
