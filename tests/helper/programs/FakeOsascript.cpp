// A stand-in for osascript that the test variant of the helper execs. It
// writes its whole argument vector (argc, then each entry NUL-terminated) to
// $OV_FAKE_OSASCRIPT_LOG, prints $OV_FAKE_OSASCRIPT_OUTPUT on standard output
// and "fake osascript" on standard error, and exits with
// $OV_FAKE_OSASCRIPT_STATUS (0 when unset).

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    if (const char* log = std::getenv("OV_FAKE_OSASCRIPT_LOG")) {
        if (FILE* file = std::fopen(log, "wb")) {
            std::fprintf(file, "%d", argc);
            std::fputc('\0', file);
            for (int i = 0; i < argc; ++i)
                std::fwrite(argv[i], 1, std::strlen(argv[i]) + 1, file);
            std::fclose(file);
        }
    }
    if (const char* output = std::getenv("OV_FAKE_OSASCRIPT_OUTPUT"))
        std::fputs(output, stdout);
    std::fflush(stdout);
    std::fputs("fake osascript\n", stderr);
    const char* status = std::getenv("OV_FAKE_OSASCRIPT_STATUS");
    return status ? std::atoi(status) : 0;
}
