#pragma once
// The five small edits of an existing order (note, labels, employee,
// sub-status, shipping address). Each takes a body checked by its rule table
// and runs under the caller's lock and transaction; four check the order's
// status first.
#include <span>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "http/field_rules.hpp"
#include "store/db.hpp"

namespace mirel {

extern const std::span<const FieldRule> kChangeNoteRules;
extern const std::span<const FieldRule> kChangeLabelRules;
extern const std::span<const FieldRule> kChangeEmployeeRules;
extern const std::span<const FieldRule> kChangeSubStatusRules;
extern const std::span<const FieldRule> kChangeAddressRules;

Result<Json> change_order_note(DbConn& conn, const Session& session, const Json& body);
Result<Json> change_order_labels(DbConn& conn, const Session& session, const Json& body);
// The order and every one of its lines.
Result<Json> change_order_employee(DbConn& conn, const Session& session, const Json& body);
// Records the step "status-subStatus" in trackingTime (now) and in
// metaInfo.statusActors (the owner); no status check. Raises Change_Sub_Status.
Result<Json> change_order_sub_status(DbConn& conn, const Session& session, const Json& body);
// Sets enableDelivery to whether an address is given. Raises
// Change_Address_To_Ship.
Result<Json> change_order_address(DbConn& conn, const Session& session, const Json& body);

}  // namespace mirel
