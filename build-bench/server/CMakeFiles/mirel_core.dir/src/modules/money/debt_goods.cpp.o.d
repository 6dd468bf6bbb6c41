server/CMakeFiles/mirel_core.dir/src/modules/money/debt_goods.cpp.o: \
 ../server/src/modules/money/debt_goods.cpp /usr/include/stdc-predef.h \
 ../server/src/modules/money/debt_goods.hpp \
 /usr/include/c++/12/string_view /usr/include/c++/12/utility \
 /usr/include/c++/12/vector ../server/src/base/api_error.hpp \
 /usr/include/c++/12/expected /usr/include/c++/12/string \
 ../server/src/base/json.hpp /usr/include/nlohmann/json.hpp \
 ../server/src/store/db.hpp /usr/include/sqlcipher/sqlite3.h \
 /usr/lib/gcc/x86_64-linux-gnu/12/include/stdarg.h \
 /usr/include/c++/12/cstdint /usr/include/c++/12/filesystem \
 /usr/include/c++/12/list /usr/include/c++/12/bits/stl_algobase.h \
 /usr/include/c++/12/bits/allocator.h \
 /usr/include/c++/12/bits/range_access.h \
 /usr/include/c++/12/bits/stl_list.h \
 /usr/include/c++/12/bits/concept_check.h \
 /usr/include/c++/12/ext/alloc_traits.h \
 /usr/include/c++/12/initializer_list \
 /usr/include/c++/12/bits/allocated_ptr.h \
 /usr/include/c++/12/ext/aligned_buffer.h \
 /usr/include/c++/12/bits/list.tcc /usr/include/c++/12/optional \
 /usr/include/c++/12/variant /usr/include/c++/12/type_traits \
 /usr/include/c++/12/bits/enable_special_members.h \
 /usr/include/c++/12/bits/exception_defines.h \
 /usr/include/c++/12/bits/functional_hash.h \
 /usr/include/c++/12/bits/invoke.h \
 /usr/include/c++/12/bits/parse_numbers.h \
 /usr/include/c++/12/bits/stl_iterator_base_types.h \
 /usr/include/c++/12/bits/stl_iterator_base_funcs.h \
 /usr/include/c++/12/bits/stl_construct.h \
 /usr/include/c++/12/bits/utility.h /usr/include/c++/12/compare \
 ../server/src/store/records.hpp ../server/src/schema/model.hpp \
 /usr/include/c++/12/cstddef /usr/include/c++/12/functional \
 /usr/include/c++/12/unordered_map ../server/src/store/record_query.hpp \
 ../server/src/store/side_storage.hpp /usr/include/fmt/format.h \
 /usr/include/c++/12/algorithm \
 ../server/src/modules/money/chain_order.hpp \
 ../server/src/modules/money/contact_lookup.hpp \
 ../server/src/modules/money/events.hpp \
 ../server/src/modules/money/money_step.hpp /usr/include/c++/12/span \
 ../server/src/base/session.hpp \
 ../server/src/modules/money/payload_fields.hpp \
 ../server/src/text/values.hpp
