#pragma once

// Sanitizer settings of every test program. Compiled into the test mains, so
// they hold however a test is started (ctest, by hand, from a debugger).
// Without a sanitizer runtime these functions are simply never called.

extern "C" {

const char* __asan_default_options()
{
    return "detect_leaks=1:abort_on_error=0";
}

const char* __ubsan_default_options()
{
    return "print_stacktrace=1:halt_on_error=1";
}

// Allocations that system libraries keep for the life of the process.
const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig\n"
           "leak:libdbus-1\n"
           "leak:libglib-2.0\n";
}

} // extern "C"
