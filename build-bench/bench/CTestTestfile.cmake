# CMake generated Testfile for 
# Source directory: /work/wt-moneylistener/bench
# Build directory: /work/wt-moneylistener/build-bench/bench
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
