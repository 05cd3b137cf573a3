// gss-ntlmssp keeps the OpenSSL digests it fetches for every NTLM credential.
// OpenSSL has no frame pointers, so a leak report would stop inside it before
// reaching the plug-in: slow unwinding shows the whole stack, and the
// suppression names the plug-in only. These replace the defaults of the test
// mains for this program, so they repeat them.
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=1:abort_on_error=0:fast_unwind_on_malloc=0";
}

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig\n"
           "leak:libdbus-1\n"
           "leak:libglib-2.0\n"
           "leak:gssntlmssp.so\n";
}
