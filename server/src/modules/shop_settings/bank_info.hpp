#pragma once
// The shop's receiving bank account (Shops.bankInfo): set whole, or cleared
// while it is not linked to the bank. Both run under the caller's database
// lock and transaction.

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "store/db.hpp"

namespace mirel {

// The account is linked while its vaNumber is truthy.
bool is_bank_account_linked(const Json& bank_info);

// DELETE /shop/deleteBankInfo: {} once the account is emptied; BANK_LINKED
// while it is linked.
Result<Json> delete_bank_info(DbConn& conn, const Session& session);
// PUT /shop/updateBankInfo: replaces the account with the ten known keys of
// the body, in stored order (any other key is dropped); "validate" when a
// required text is missing or too long, or a key holds no text.
Result<Json> update_bank_info(DbConn& conn, const Session& session, const Json& body);

}  // namespace mirel
