#pragma once
// A treatment product of two services for the treatment tests, and the
// listener table that hands events to the contact listener alone.
#include <string>

#include "base/json.hpp"
#include "base/session.hpp"
#include "modules/contact/listener.hpp"
#include "modules/mod/event_bus.hpp"
#include "store/records.hpp"

namespace mirel::test {

inline Status contact_listener_only(DbConn& conn, const Session& session, std::string_view event, const Json& payload) {
  return on_contact_event(conn, session, event, payload);
}
inline const EventListener kContactListener[] = {{"contact", contact_listener_only}};

// Services S1 (price 100) and S2 (price 200); the course T holds 5 of S1 and
// 2 of S2. One package sold at 720 values S1 at 80 and S2 at 160 a use.
struct TreatmentProducts {
  std::string s1 = "svc-1", s2 = "svc-2", course = "course-t";
};

inline Status insert_treatment_products(DbConn& conn, const std::string& shop_id, const TreatmentProducts& p) {
  const Json rows[] = {
      {{"productId", p.s1}, {"shopId", shop_id}, {"productName", "Gội đầu"}, {"price", 100}},
      {{"productId", p.s2}, {"shopId", shop_id}, {"productName", "Massage"}, {"price", 200}},
      {{"productId", p.course},
       {"shopId", shop_id},
       {"productName", "Liệu trình"},
       {"price", 900},
       {"metaInfo", {{"isTreatment", true}}},
       {"ingredientIds", {p.s1, p.s2}},
       {"ingredientQuantities", {{p.s1, 5}, {p.s2, 2}}}},
  };
  for (const Json& row : rows)
    if (auto inserted = insert_row(conn, "Products", row); !inserted) return fail(inserted.error());
  return {};
}

}  // namespace mirel::test
