# Protection and update state: antivirus, firewall, activation, pending restart,
# drive encryption, update history and installed hotfixes.

$ErrorActionPreference = 'Stop'
$ProgressPreference = 'SilentlyContinue'

$script:OvUpdateLimit = 100

function Get-OvBitLocker {
    $rows = New-Object 'System.Collections.Generic.List[object]'
    $conversion = @{ 0 = 'Fully decrypted'; 1 = 'Fully encrypted'; 2 = 'Encryption in progress'; 3 = 'Decryption in progress'; 4 = 'Encryption paused'; 5 = 'Decryption paused' }
    $protection = @{ 0 = 'Off'; 1 = 'On'; 2 = 'Unknown' }
    $methods = @{ 0 = 'None'; 1 = 'AES 128 with diffuser'; 2 = 'AES 256 with diffuser'; 3 = 'AES 128'; 4 = 'AES 256'; 5 = 'Hardware encryption'; 6 = 'XTS-AES 128'; 7 = 'XTS-AES 256' }
    foreach ($volume in @(Get-OvCim -Namespace 'root/cimv2/Security/MicrosoftVolumeEncryption' -ClassName 'Win32_EncryptableVolume')) {
        $status = Invoke-CimMethod -InputObject $volume -MethodName 'GetConversionStatus' -ErrorAction Stop
        $method = Invoke-CimMethod -InputObject $volume -MethodName 'GetEncryptionMethod' -ErrorAction Stop
        $mount = [string]$volume.DriveLetter
        if ($mount.Length -eq 0) { $mount = [string]$volume.DeviceID }
        $rows.Add([pscustomobject][ordered]@{
            MountPoint        = $mount
            VolumeStatus      = $(if ($conversion.ContainsKey([int]$status.ConversionStatus)) { $conversion[[int]$status.ConversionStatus] } else { [string]$status.ConversionStatus })
            ProtectionStatus  = $(if ($protection.ContainsKey([int]$volume.ProtectionStatus)) { $protection[[int]$volume.ProtectionStatus] } else { [string]$volume.ProtectionStatus })
            EncryptionMethod  = $(if ($methods.ContainsKey([int]$method.EncryptionMethod)) { $methods[[int]$method.EncryptionMethod] } else { [string]$method.EncryptionMethod })
            EncryptionPercent = $status.EncryptionPercentage
        })
    }
    return $rows
}

# Update history through the update agent; searching for new updates is not
# possible from a remote session, reading the history is.
function Get-OvUpdateHistory {
    $rows = New-Object 'System.Collections.Generic.List[object]'
    $session = New-Object -ComObject 'Microsoft.Update.Session'
    $searcher = $session.CreateUpdateSearcher()
    $count = $searcher.GetTotalHistoryCount()
    if ($count -le 0) { return $rows }
    if ($count -gt $script:OvUpdateLimit) { $count = $script:OvUpdateLimit }
    $results = @{ 0 = 'Not started'; 1 = 'In progress'; 2 = 'Succeeded'; 3 = 'Succeeded with errors'; 4 = 'Failed'; 5 = 'Aborted' }
    foreach ($entry in @($searcher.QueryHistory(0, $count))) {
        $title = [string]$entry.Title
        if ($title.Length -eq 0) { continue }
        $kb = $null
        if ($title -match '\b(KB\d{6,8})\b') { $kb = $Matches[1] }
        $rows.Add([pscustomobject][ordered]@{
            Date   = (Format-OvDate $entry.Date)
            Result = $(if ($results.ContainsKey([int]$entry.ResultCode)) { $results[[int]$entry.ResultCode] } else { [string]$entry.ResultCode })
            KB     = $kb
            Title  = $title
        })
    }
    return $rows
}

function Get-OvHotFixes {
    $rows = New-Object 'System.Collections.Generic.List[object]'
    foreach ($fix in @(Get-OvCim -ClassName 'Win32_QuickFixEngineering')) {
        # Kept as text such as 3/14/2024 by the class.
        $installed = $fix.InstalledOn
        $rows.Add([pscustomobject][ordered]@{
            HotFixID    = [string]$fix.HotFixID
            Description = [string]$fix.Description
            InstalledOn = (Format-OvDate $installed)
            InstalledBy = [string]$fix.InstalledBy
        })
    }
    return @($rows | Sort-Object -Property InstalledOn -Descending)
}

function Get-OvPendingRestartReasons {
    $reasons = New-Object 'System.Collections.Generic.List[string]'
    foreach ($check in @(
            @('SOFTWARE\Microsoft\Windows\CurrentVersion\Component Based Servicing\RebootPending', 'component servicing'),
            @('SOFTWARE\Microsoft\Windows\CurrentVersion\WindowsUpdate\Auto Update\RebootRequired', 'Windows Update'))) {
        $key = Open-OvMachineKey $check[0]
        if ($null -ne $key) { $reasons.Add($check[1]); $key.Close() }
    }
    $session = Open-OvMachineKey 'SYSTEM\CurrentControlSet\Control\Session Manager'
    if ($null -ne $session) {
        $renames = Get-OvRegistryValue $session 'PendingFileRenameOperations'
        if ($null -ne $renames -and @($renames).Count -gt 0) { $reasons.Add('file renames') }
        $session.Close()
    }
    return $reasons
}

function Get-OvWindowsHealthDiagnostic {
    param([int]$Hours = 24, $Parameters = $null)
    $notes = New-OvNotes
    $findings = New-Object 'System.Collections.Generic.List[object]'
    $summary = New-Object 'System.Collections.Generic.List[object]'

    $os = Invoke-OvStep 'Operating system' $notes { (Get-OvCim -ClassName 'Win32_OperatingSystem')[0] }
    if ($null -ne $os) {
        $summary.Add((New-OvPropertyRow 'Operating system' ([string]$os.Caption + ' ' + [string]$os.Version)))
        $summary.Add((New-OvPropertyRow 'Installed' (Format-OvDate $os.InstallDate)))
    }

    $defender = Invoke-OvStep 'Antivirus' $notes { @(Get-OvCim -Namespace 'root/Microsoft/Windows/Defender' -ClassName 'MSFT_MpComputerStatus')[0] }
    if ($null -ne $defender) {
        $summary.Add((New-OvPropertyRow 'Antivirus service' $(if ($defender.AMServiceEnabled) { 'Running' } else { 'Off' })))
        $summary.Add((New-OvPropertyRow 'Real-time protection' $(if ($defender.RealTimeProtectionEnabled) { 'On' } else { 'Off' })))
        $summary.Add((New-OvPropertyRow 'Signatures updated' (Format-OvDate $defender.AntivirusSignatureLastUpdated)))
        if ($defender.AMServiceEnabled -and -not $defender.RealTimeProtectionEnabled) { $findings.Add((New-OvFinding 'Critical' 'Antivirus' 'Real-time protection is off.' 'Built-in antivirus')) }
        if ($null -ne $defender.AntivirusSignatureAge -and [int]$defender.AntivirusSignatureAge -gt 7 -and $defender.AMServiceEnabled) { $findings.Add((New-OvFinding 'Warning' 'Antivirus' 'Antivirus signatures are more than a week old.' ([string]$defender.AntivirusSignatureAge + ' days'))) }
    }
    $products = @(Invoke-OvStep 'Security products' $null { Get-OvCim -Namespace 'root/SecurityCenter2' -ClassName 'AntiVirusProduct' } @())
    if ($products.Count -gt 0) { $summary.Add((New-OvPropertyRow 'Registered antivirus' (($products | ForEach-Object { [string]$_.displayName }) -join ', '))) }

    $firewall = @(Invoke-OvStep 'Firewall' $notes { Get-OvCim -Namespace 'root/StandardCimv2' -ClassName 'MSFT_NetFirewallProfile' } @())
    foreach ($firewallProfile in $firewall) {
        $enabled = [int]$firewallProfile.Enabled -eq 1
        $summary.Add((New-OvPropertyRow ('Firewall (' + [string]$firewallProfile.Name + ')') $(if ($enabled) { 'On' } else { 'Off' })))
        if (-not $enabled) { $findings.Add((New-OvFinding 'Warning' 'Firewall' 'A firewall profile is off.' ([string]$firewallProfile.Name))) }
    }

    $license = Invoke-OvStep 'Activation' $notes {
        @(Get-OvCim -ClassName 'SoftwareLicensingProduct' -Filter "ApplicationID='55c92734-d682-4d71-983e-d6ec3f16059f' AND PartialProductKey IS NOT NULL" -Property @('Name', 'LicenseStatus'))[0]
    }
    if ($null -ne $license) {
        $states = @{ 0 = 'Unlicensed'; 1 = 'Licensed'; 2 = 'Initial grace period'; 3 = 'Additional grace period'; 4 = 'Non-genuine grace period'; 5 = 'Notification'; 6 = 'Extended grace period' }
        $state = [string]$license.LicenseStatus
        if ($states.ContainsKey([int]$license.LicenseStatus)) { $state = $states[[int]$license.LicenseStatus] }
        $summary.Add((New-OvPropertyRow 'Activation' $state))
        if ([int]$license.LicenseStatus -ne 1) { $findings.Add((New-OvFinding 'Warning' 'Activation' 'Windows is not activated.' $state)) }
    }

    $restart = @(Invoke-OvStep 'Pending restart' $notes { Get-OvPendingRestartReasons } @())
    $summary.Add((New-OvPropertyRow 'Restart pending' $(if ($restart.Count -gt 0) { 'Yes (' + ($restart -join ', ') + ')' } else { 'No' })))
    if ($restart.Count -gt 0) { $findings.Add((New-OvFinding 'Warning' 'Updates' 'A restart is pending to finish installing changes.' ($restart -join ', '))) }

    $updateService = Get-Service -Name 'wuauserv' -ErrorAction SilentlyContinue
    if ($null -ne $updateService) { $summary.Add((New-OvPropertyRow 'Update service' ([string]$updateService.Status + ', ' + [string]$updateService.StartType))) }

    $bitLocker = @(Invoke-OvStep 'Drive encryption' $notes { Get-OvBitLocker } @())
    foreach ($volume in $bitLocker) {
        if ($volume.MountPoint -eq $env:SystemDrive -and $volume.ProtectionStatus -ne 'On') { $findings.Add((New-OvFinding 'Warning' 'Encryption' 'The system drive is not protected by drive encryption.' ($volume.MountPoint + ' ' + $volume.VolumeStatus))) }
    }
    $updates = @(Invoke-OvStep 'Update history' $notes { Get-OvUpdateHistory } @())
    $failed = @($updates | Where-Object { $_.Result -eq 'Failed' })
    if ($failed.Count -gt 0) { $findings.Add((New-OvFinding 'Warning' 'Updates' 'Updates failed to install.' (($failed | Select-Object -First 5 | ForEach-Object { $_.Title }) -join '; '))) }
    $hotFixes = @(Invoke-OvStep 'Hotfixes' $notes { Get-OvHotFixes } @())
    if ($hotFixes.Count -gt 0) { $summary.Add((New-OvPropertyRow 'Latest hotfix' ($hotFixes[0].HotFixID + ' ' + $hotFixes[0].InstalledOn))) }

    $data = [ordered]@{
        Summary          = @($summary)
        BitLocker        = $bitLocker
        Updates          = $updates
        HotFixes         = $hotFixes
        CollectionStatus = (Get-OvCollectionStatus $notes)
        Note             = (Join-OvNotes $notes)
        Findings         = @($findings)
    }
    return (New-OvResult $data)
}

Export-ModuleMember -Function Get-OvWindowsHealthDiagnostic
