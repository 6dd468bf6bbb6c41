// The options a program of a sanitized build (-DMIREL_SANITIZE=ON) starts
// with. The sanitizers' runtimes ask for them before main; the environment's
// ASAN_OPTIONS, UBSAN_OPTIONS and LSAN_OPTIONS still override any of them.
// Compiled into each program of that build, never into the library, so that
// a test, the server it starts and a direct run of mirel-tests all stop at
// the first fault with its stack and check leaks the same way.

extern "C" {

// Any error ends the program, leaks are checked at exit, and a report ends it
// with a status of its own (the tests' server fixture looks for it: a server
// ends with nothing else).
const char* __asan_default_options() { return "halt_on_error=1:detect_leaks=1:print_summary=1:exitcode=86"; }

// Undefined behaviour is already fatal (-fno-sanitize-recover=undefined);
// the stack says where, and the status is the same as above.
const char* __ubsan_default_options() { return "halt_on_error=1:print_stacktrace=1:exitcode=86"; }

// Leaks inside the system's libraries are suppressed by name, each with its
// reason, in cmake/lsan.supp; our own code stays checked.
const char* __lsan_default_options() { return "suppressions=" MIREL_LSAN_SUPPRESSIONS ":print_suppressions=0"; }
}
