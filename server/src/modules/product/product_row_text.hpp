#pragma once
// Products rows written straight into their JSON text, for the answers of
// thousands of products (the sales screen's whole list): the very bytes
// that reading the rows through the record store (load_products_by_ids_in_order)
// and writing the objects with the answer writer give, without building an
// object per row and a value per member.
//
// The reads go in batches of the ids (kStoreBatchSize, the store's own): a
// statement for the rows of the batch's ids, then, per list or rows field,
// the store's side lists of those rows as text (append_side_lists_text,
// store/row_text.hpp), each field's count read as the store reads it
// (stored_value_of). A batch's texts are kept in buffers used again by the
// next batch, so the rows of a long list are written once more only where
// the caller puts them (the answer's body), never gathered first in
// buffers as large as the whole. A row whose stored value
// of some JSON-like field has leaves in Attrs (a tree value such as a set
// `metaInfo`, or list elements that are themselves objects or lists), and
// every row for a field stored as "cols", takes those fields from the
// record store itself (one select_rows for all such rows), and writes them
// with the answer writer.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"
#include "store/record_query.hpp"

namespace mirel {

struct ProductTextOptions {
  // Plain columns whose values are also kept per row (ProductTextRows::kept),
  // as the record store reads them.
  std::vector<FieldName> kept = {};
  // List fields of which only the first element is written (a list of two
  // or more cut to its first, as keep_first_images cuts it).
  std::vector<std::string_view> first_element_only = {};
};

class ProductRowTextReader;

// The texts of the rows of one batch, in the order they were read.
class ProductTextRows {
 public:
  std::size_t size() const { return rows_.size(); }
  // The value of the k-th kept column of row i.
  const Json& kept(std::size_t i, std::size_t k) const { return kept_[i * kept_width_ + k]; }
  // The bytes of all the batch's texts together.
  std::size_t text_bytes() const;
  // Appends row i's object text to `out`.
  void append_row(std::string& out, std::size_t i) const;

 private:
  friend class ProductRowTextReader;
  struct Span {
    std::uint32_t begin = 0, end = 0;
  };
  struct Row {
    Span plain;                 // in plain_: the members, with a hole at each JSON-like field
    std::uint32_t holes = 0;    // in holes_: the first of this row's hole offsets (relative to plain.begin)
    std::uint32_t read_at = 0;  // the row's place in the order of the main statement
  };
  std::string plain_;
  std::vector<std::uint32_t> holes_;
  std::vector<std::string> field_text_;        // per JSON-like field, the values one after another
  std::vector<std::vector<Span>> field_span_;  // per JSON-like field, per row read: its value in field_text_
  std::vector<Row> rows_;
  std::vector<Json> kept_;  // rows read x kept width, in the order read
  std::size_t kept_width_ = 0;
  std::size_t field_count_ = 0;
};

// Hands each row of the products `ids` (repeats and ids without a row give
// no row) to `take(rows, i)`, in the order of the ids, as row i of a batch:
// its object with the `columns`, members in the columns' order (a column
// asked twice once, at its first place), as load_products_by_ids_in_order
// gives them. The batch lives only during the call. Caller's connection
// and lock (or snapshot); the database error unchanged (rows of earlier
// batches may have been handed over by then).
Status product_rows_text(DbConn& conn, const std::vector<std::string>& ids, const std::vector<FieldName>& columns,
                         const ProductTextOptions& options,
                         const std::function<void(const ProductTextRows&, std::size_t)>& take);

}  // namespace mirel
