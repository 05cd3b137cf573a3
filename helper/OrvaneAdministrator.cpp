// OrvaneAdministrator: asks for administrator approval through osascript and
// prints the result of four read-only checks as a marker block. It shares no
// code with the console; only the C and C++ runtime are linked.

#include <cstdlib>
#include <cstring>

#include <unistd.h>

// Tests build a variant that execs a stand-in instead.
#ifndef ORVANE_OSASCRIPT_PATH
#define ORVANE_OSASCRIPT_PATH "/usr/bin/osascript"
#endif

namespace {

const char* const tool = ORVANE_OSASCRIPT_PATH;

// The tools run under a cleared environment, each failure reads "Unavailable",
// and a declined prompt (error -128) becomes the cancellation marker. The
// text ends without a line feed.
const char* const script = R"applescript(try
    return do shell script "/usr/bin/env -i PATH=/usr/bin:/bin:/usr/sbin:/sbin LANG=C LC_ALL=C /bin/sh -c '
        login=$(/usr/sbin/systemsetup -getremotelogin 2>/dev/null) || login=Unavailable
        events=$(/usr/sbin/systemsetup -getremoteappleevents 2>/dev/null) || events=Unavailable
        wake=$(/usr/sbin/systemsetup -getwakeonnetworkaccess 2>/dev/null) || wake=Unavailable
        vault=$(/usr/bin/fdesetup status 2>/dev/null) || vault=Unavailable
        /usr/bin/printf \"OV_ADMIN_HEALTH\\n%s\\n%s\\n%s\\n%s\\n\" \"$login\" \"$events\" \"$wake\" \"$vault\"
    '" with administrator privileges without altering line endings
on error number -128
    return "OV_ADMIN_CANCELLED"
end try)applescript";

char* arguments[4] = {};

} // namespace

int main(int argc, char**)
{
    if (argc != 1)
        return 64;

    arguments[0] = ::strdup(tool);
    arguments[1] = ::strdup("-e");
    arguments[2] = ::strdup(script);
    arguments[3] = nullptr;
    if (arguments[0] == nullptr || arguments[1] == nullptr || arguments[2] == nullptr)
        return 71;

    ::execv(tool, arguments);
    return 71;
}
