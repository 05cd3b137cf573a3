# Dashboard of a Windows PC: identity of the device, its uptime and how it is reached.

$ErrorActionPreference = 'Stop'
$ProgressPreference = 'SilentlyContinue'

function Get-OvPendingReboot {
    $reasons = New-Object 'System.Collections.Generic.List[string]'
    $checks = @(
        @('SOFTWARE\Microsoft\Windows\CurrentVersion\Component Based Servicing\RebootPending', 'Component servicing'),
        @('SOFTWARE\Microsoft\Windows\CurrentVersion\WindowsUpdate\Auto Update\RebootRequired', 'Windows Update')
    )
    foreach ($check in $checks) {
        $key = Open-OvMachineKey $check[0]
        if ($null -ne $key) {
            $reasons.Add($check[1])
            $key.Close()
        }
    }
    $session = Open-OvMachineKey 'SYSTEM\CurrentControlSet\Control\Session Manager'
    if ($null -ne $session) {
        $renames = Get-OvRegistryValue $session 'PendingFileRenameOperations'
        if ($null -ne $renames -and @($renames).Count -gt 0) { $reasons.Add('File rename operations') }
        $session.Close()
    }
    return $reasons
}

function Get-OvManagementSummary {
    param($System)
    $parts = New-Object 'System.Collections.Generic.List[string]'
    $parts.Add('WinRM HTTPS')
    if ($null -ne $System) {
        if ($System.PartOfDomain) { $parts.Add('domain joined (' + [string]$System.Domain + ')') }
        else { $parts.Add('workgroup ' + [string]$System.Workgroup) }
    }
    $agent = Get-Service -Name 'OrvaneAgent' -ErrorAction SilentlyContinue
    if ($null -ne $agent) { $parts.Add('agent service ' + [string]$agent.Status) }
    else { $parts.Add('no agent service') }
    return ($parts -join '; ')
}

function Get-OvTargetDiagnostic {
    param([int]$Hours = 1, $Parameters = $null)
    $notes = New-OvNotes
    $findings = New-Object 'System.Collections.Generic.List[object]'

    $os = Invoke-OvStep 'Operating system' $notes { (Get-OvCim -ClassName 'Win32_OperatingSystem')[0] }
    $system = Invoke-OvStep 'Computer system' $notes { (Get-OvCim -ClassName 'Win32_ComputerSystem')[0] }
    $bios = Invoke-OvStep 'BIOS' $notes { (Get-OvCim -ClassName 'Win32_BIOS')[0] }
    $user = Invoke-OvStep 'Logged-on user' $notes { Get-OvLoggedOnUser }

    $uptime = $null
    $uptimeDisplay = $null
    $lastBoot = $null
    if ($null -ne $os -and $null -ne $os.LastBootUpTime) {
        $lastBoot = $os.LastBootUpTime
        $uptime = (Get-Date) - $lastBoot
        $uptimeDisplay = Format-OvDuration $uptime
        if ($uptime.TotalDays -ge 30) {
            $findings.Add((New-OvFinding 'Warning' 'Uptime' 'The PC has not restarted for 30 days or more.' ('Last boot ' + (Format-OvDate $lastBoot))))
        }
    }

    $build = $null
    if ($null -ne $os) {
        $build = [string]$os.BuildNumber
        $version = Open-OvMachineKey 'SOFTWARE\Microsoft\Windows NT\CurrentVersion'
        if ($null -ne $version) {
            $revision = Get-OvRegistryValue $version 'UBR'
            $display = Get-OvRegistryValue $version 'DisplayVersion'
            if ($null -ne $revision) { $build = $build + '.' + [string]$revision }
            if ($null -ne $display) { $build = [string]$display + ' (' + $build + ')' }
            $version.Close()
        }
    }

    $reboot = @(Invoke-OvStep 'Pending restart' $notes { Get-OvPendingReboot } @())
    if ($reboot.Count -gt 0) {
        $findings.Add((New-OvFinding 'Warning' 'Restart' 'A restart is pending.' ($reboot -join ', ')))
    }

    $systemDrive = Invoke-OvStep 'System drive' $notes {
        (Get-OvCim -ClassName 'Win32_LogicalDisk' -Filter ("DeviceID='" + $env:SystemDrive + "'"))[0]
    }
    $systemFree = $null
    if ($null -ne $systemDrive -and $systemDrive.Size -gt 0) {
        $percent = [double]$systemDrive.FreeSpace / [double]$systemDrive.Size * 100
        $systemFree = (Format-OvSize $systemDrive.FreeSpace) + ' free (' + (Format-OvNumber $percent 0) + ' %)'
        if ($percent -lt 10) {
            $findings.Add((New-OvFinding 'Critical' 'Storage' 'The system drive has less than 10 % free space.' $systemFree))
        }
    }

    $errors = Invoke-OvStep 'Recent errors' $notes {
        $since = (Get-Date).AddHours(-1 * $Hours)
        $events = @(Get-WinEvent -FilterHashtable @{ LogName = 'System'; Level = 1, 2; StartTime = $since } -MaxEvents 500 -ErrorAction SilentlyContinue)
        $events.Count
    }

    $loggedOn = $null
    if ($null -ne $user) { $loggedOn = $user.Name }
    elseif ($null -ne $system -and -not [string]::IsNullOrEmpty([string]$system.UserName)) { $loggedOn = [string]$system.UserName }

    $memory = $null
    if ($null -ne $system) { $memory = Format-OvSize $system.TotalPhysicalMemory }

    $data = [ordered]@{
        ComputerName      = $env:COMPUTERNAME
        LoggedOnUser      = $loggedOn
        Uptime            = $uptime
        UptimeDisplay     = $uptimeDisplay
        ManagementSummary = (Get-OvManagementSummary $system)
        OSCaption         = $(if ($null -ne $os) { [string]$os.Caption } else { $null })
        OSBuild           = $build
        Manufacturer      = $(if ($null -ne $system) { [string]$system.Manufacturer } else { $null })
        Model             = $(if ($null -ne $system) { [string]$system.Model } else { $null })
        SerialNumber      = $(if ($null -ne $bios) { [string]$bios.SerialNumber } else { $null })
        Domain            = $(if ($null -ne $system) { [string]$system.Domain } else { $null })
        LastBoot          = (Format-OvDate $lastBoot)
        Memory            = $memory
        SystemDriveFree   = $systemFree
        RecentSystemErrors = $errors
        PowerShellVersion = [string]$PSVersionTable.PSVersion
        CollectionStatus  = (Get-OvCollectionStatus $notes)
        Note              = (Join-OvNotes $notes)
        Findings          = @($findings)
    }
    return (New-OvResult $data)
}

Export-ModuleMember -Function Get-OvTargetDiagnostic
