#include "modules/accounting/tax_data_gate.hpp"

namespace mirel {

// One column of a plain TEXT field, read directly: every tax-line writer asks
// the gate, and the whole record (with its JSON fields) is not needed.
Result<bool> is_tax_data_enabled(DbConn& conn, std::string_view shop_id) {
  auto st = conn.prepare(R"(SELECT "taxDataStatus" FROM "SettingShops" WHERE "shopId" = ?)");
  if (!st) return fail(st.error());
  st->bind(1, shop_id);
  auto row = st->step();
  if (!row) return fail(row.error());
  if (!*row || st->is_null(0)) return false;
  // TEXT storage: any non-empty value opens the gate.
  return !st->text_view(0).empty();
}

}  // namespace mirel
