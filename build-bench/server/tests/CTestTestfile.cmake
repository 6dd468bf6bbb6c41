# CMake generated Testfile for 
# Source directory: /work/wt-moneylistener/server/tests
# Build directory: /work/wt-moneylistener/build-bench/server/tests
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
include("/work/wt-moneylistener/build-bench/server/tests/mirel-tests[1]_include.cmake")
