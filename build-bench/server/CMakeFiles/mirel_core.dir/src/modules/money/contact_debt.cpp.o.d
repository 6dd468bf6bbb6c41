server/CMakeFiles/mirel_core.dir/src/modules/money/contact_debt.cpp.o: \
 ../server/src/modules/money/contact_debt.cpp /usr/include/stdc-predef.h \
 ../server/src/modules/money/contact_debt.hpp /usr/include/c++/12/array \
 /usr/include/c++/12/cstdint /usr/include/c++/12/optional \
 ../server/src/base/api_error.hpp /usr/include/c++/12/expected \
 /usr/include/c++/12/string /usr/include/c++/12/string_view \
 ../server/src/base/json.hpp /usr/include/nlohmann/json.hpp \
 ../server/src/store/db.hpp /usr/include/sqlcipher/sqlite3.h \
 /usr/lib/gcc/x86_64-linux-gnu/12/include/stdarg.h \
 /usr/include/c++/12/filesystem /usr/include/c++/12/list \
 /usr/include/c++/12/bits/stl_algobase.h \
 /usr/include/c++/12/bits/allocator.h \
 /usr/include/c++/12/bits/range_access.h \
 /usr/include/c++/12/bits/stl_list.h \
 /usr/include/c++/12/bits/concept_check.h \
 /usr/include/c++/12/ext/alloc_traits.h \
 /usr/include/c++/12/initializer_list \
 /usr/include/c++/12/bits/allocated_ptr.h \
 /usr/include/c++/12/ext/aligned_buffer.h \
 /usr/include/c++/12/bits/list.tcc /usr/include/c++/12/variant \
 /usr/include/c++/12/type_traits \
 /usr/include/c++/12/bits/enable_special_members.h \
 /usr/include/c++/12/bits/exception_defines.h \
 /usr/include/c++/12/bits/functional_hash.h \
 /usr/include/c++/12/bits/invoke.h \
 /usr/include/c++/12/bits/parse_numbers.h \
 /usr/include/c++/12/bits/stl_iterator_base_types.h \
 /usr/include/c++/12/bits/stl_iterator_base_funcs.h \
 /usr/include/c++/12/bits/stl_construct.h \
 /usr/include/c++/12/bits/utility.h /usr/include/c++/12/compare \
 /usr/include/c++/12/vector /usr/include/fmt/format.h \
 /usr/include/c++/12/cmath \
 /usr/include/x86_64-linux-gnu/c++/12/bits/c++config.h \
 /usr/include/c++/12/bits/cpp_type_traits.h \
 /usr/include/c++/12/ext/type_traits.h /usr/include/math.h \
 /usr/include/c++/12/bits/std_abs.h \
 ../server/src/modules/money/chain_order.hpp \
 ../server/src/store/records.hpp /usr/include/c++/12/utility \
 ../server/src/schema/model.hpp /usr/include/c++/12/cstddef \
 /usr/include/c++/12/functional /usr/include/c++/12/unordered_map \
 ../server/src/store/record_query.hpp \
 ../server/src/store/side_storage.hpp \
 ../server/src/modules/money/events.hpp \
 ../server/src/modules/money/money_step.hpp /usr/include/c++/12/span \
 ../server/src/base/session.hpp ../server/src/modules/money/paybook.hpp \
 ../server/src/modules/money/payload_fields.hpp \
 ../server/src/text/values.hpp
