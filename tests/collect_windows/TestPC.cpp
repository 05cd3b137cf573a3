/*
 * Builds the set of script files that a test bundle can be filled with, keyed by file name.
 */
#include "TestPC.h"

namespace ov::test {

QMap<QString, QByteArray> windowsPrograms()
{
    QMap<QString, QByteArray> files;
    // A script the tests need in the bundle must be named here. The map sorts by name, so the
    // order of this list has no effect.
    for (const char* name :
         {"DirectDiagnostics.ps1", "DirectRemediation.ps1", "DirectScheduledTasks.ps1", "Core.psm1",
          "RemediationEngine.psm1", "TargetCollector.psm1", "StorageCollector.psm1", "NetworkCollector.psm1",
          "IdentityCollector.psm1", "CertificateCollector.psm1", "EventLogCollector.psm1", "HardwareCollector.psm1",
          "SoftwareCollector.psm1", "NetworkResourceCollector.psm1", "UserProfileCollector.psm1",
          "PerformanceCollector.psm1", "WindowsHealthCollector.psm1"})
        files.insert(QString::fromLatin1(name),
                     "# " + QByteArray(name) + " of the tests\r\nWrite-Verbose 'Grüße – \xe2\x9c\x93'\r\n");
    return files;
}

} // namespace ov::test
