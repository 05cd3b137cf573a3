// gss-ntlmssp keeps the OpenSSL digests it fetches for every NTLM credential.
// OpenSSL has no frame pointers, so a leak report would stop inside it before
// reaching the plug-in: slow unwinding shows the whole stack, and the
// suppression names the plug-in only.
extern "C" const char* __asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:gssntlmssp.so\n";
}
