#include "WinRMHTTPSTestSupport.h"

#include "support/TestSupport.h"

namespace ov::test {

NtlmUsers::NtlmUsers()
{
    const QString file = dir_.filePath(QStringLiteral("ntlm-users"));
    writeFile(file, "CORP:alice:Winter-2024\n", 0600);
    environment_ = std::make_unique<ScopedEnvironment>("NTLM_USER_FILE", file.toUtf8());
}

} // namespace ov::test
