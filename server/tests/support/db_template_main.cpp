// mirel-db-template FOLDER: writes the tests' database template (see
// db_template.hpp). Run by the build whenever the server's code changes.
#include <cstdio>

#include "db_template.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mirel-db-template FOLDER\n");
    return 2;
  }
  auto made = mirel::test::make_db_template(argv[1]);
  if (!made) {
    std::fprintf(stderr, "mirel-db-template: %s\n", made.error().c_str());
    return 1;
  }
  return 0;
}
