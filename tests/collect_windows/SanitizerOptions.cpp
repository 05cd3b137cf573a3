// gss-ntlmssp keeps OpenSSL digests it fetches (see tests/lsan.supp). OpenSSL
// has no frame pointers, so the leak reports would stop inside it and the
// suppression could not see the plug-in; slow unwinding shows whole stacks.
extern "C" const char* __asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}
