#pragma once
// The sample products a new shop may start with: the built-in document
// sample_products.json (product group bodies by trade, the café toppings
// and the gas recall pairs) and its pictures (sample_images/), both
// compiled into the program. Each group goes through the product
// catalogue's own check and creation, as if the owner had entered it.
#include <filesystem>
#include <string_view>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "store/db.hpp"

namespace mirel {

// Creates the sample groups of the trade of the first business type id
// (the list "khac" for an id the document does not know, or none): for a
// café the toppings first, their ids then set on every unit of each drink;
// for a gas dealer each full cylinder's Products row gets recallId = its
// empty cylinder. The pictures a group names are written once per call
// into `images_dir` under new 32-hex-digit names and replaced by
// "http://{host}/media/{name}". Refuses: a picture that cannot be written
// (INVALID_DATA "Không lưu được ảnh mẫu: " and the file system's text), a
// group the catalogue refuses (its error as it is), a database failure.
// The caller holds the database lock and the transaction and rolls back on
// any error; picture files already written stay.
Status create_sample_products(DbConn& conn, const Session& session, const Json& business_type_ids,
                              const std::filesystem::path& images_dir, std::string_view host);

}  // namespace mirel
