#pragma once
// The shop's receiving bank account (Shops.bankInfo): set whole, or cleared
// while it is not linked to the bank. Both run under the caller's database
// lock and transaction.
#include <array>
#include <string_view>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "store/db.hpp"

namespace mirel {

// The keys an account keeps, in stored order; any other key of a body is dropped.
inline constexpr std::array<std::string_view, 10> BANK_INFO_FIELDS = {
    "code", "shortName", "logo", "bin", "name", "accountName", "accountNumber", "qrCode", "vaNumber", "merchantName"};

// The account is linked while its vaNumber is truthy.
bool is_bank_account_linked(const Json& bank_info);

// DELETE /shop/deleteBankInfo: {} once the account is emptied; BANK_LINKED
// while it is linked.
Result<Json> delete_bank_info(DbConn& conn, const Session& session);
// PUT /shop/updateBankInfo: replaces the account with the ten known keys of
// the body; "validate" when a required text is missing or too long.
Result<Json> update_bank_info(DbConn& conn, const Session& session, const Json& body);

}  // namespace mirel
