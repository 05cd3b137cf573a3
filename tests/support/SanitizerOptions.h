#pragma once

// Sanitizer settings of every test program. Compiled into the test mains, so
// they hold however a test is started (ctest, by hand, from a debugger).
// Without a sanitizer runtime these functions are simply never called. They
// are weak: a test program that needs more defines its own strong versions
// (which should keep these settings too).

extern "C" {

__attribute__((weak)) const char* __asan_default_options()
{
    return "detect_leaks=1:abort_on_error=0";
}

__attribute__((weak)) const char* __ubsan_default_options()
{
    return "print_stacktrace=1:halt_on_error=1";
}

// Allocations that system libraries keep for the life of the process.
__attribute__((weak)) const char* __lsan_default_suppressions()
{
    // OpenSSL's per-thread error and handshake state of a transfer thread that
    // is still ending when the test program exits shows up as leaked under load.
    return "leak:libcrypto.so\n"
           "leak:libfontconfig\n"
           "leak:libdbus-1\n"
           "leak:libglib-2.0\n";
}

} // extern "C"
