# Installed applications from the uninstall records of the machine and of every
# loaded user hive, and the packaged apps.

$ErrorActionPreference = 'Stop'
$ProgressPreference = 'SilentlyContinue'

$script:OvApplicationLimit = 1500
$script:OvUninstall = 'SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall'

function Read-OvUninstallKey {
    param($Root, [string]$Architecture, [string]$Source, [string]$Evidence, [System.Collections.Generic.List[object]]$Rows)
    if ($null -eq $Root) { return }
    try {
        foreach ($name in $Root.GetSubKeyNames()) {
            $key = $Root.OpenSubKey($name, $false)
            if ($null -eq $key) { continue }
            try {
                $display = [string](Get-OvRegistryValue $key 'DisplayName')
                if ($display.Trim().Length -eq 0) { continue }
                # Components and updates of other products are not applications of their own.
                if ((Get-OvRegistryValue $key 'SystemComponent') -eq 1) { continue }
                if ($null -ne (Get-OvRegistryValue $key 'ParentKeyName')) { continue }
                $msi = (Get-OvRegistryValue $key 'WindowsInstaller') -eq 1
                $type = 'Installer program'
                if ($msi) { $type = 'Windows Installer' }
                $package = $null
                if ($name -match '^\{[0-9A-Fa-f-]{36}\}$') { $package = $name }
                $Rows.Add([pscustomobject][ordered]@{
                    Application     = $display.Trim()
                    Version         = [string](Get-OvRegistryValue $key 'DisplayVersion')
                    Publisher       = [string](Get-OvRegistryValue $key 'Publisher')
                    Architecture    = $Architecture
                    InstallDate     = (Format-OvInstallDate (Get-OvRegistryValue $key 'InstallDate'))
                    Source          = $Source
                    InstallType     = $type
                    PackageId       = $package
                    InstallLocation = [string](Get-OvRegistryValue $key 'InstallLocation')
                    Evidence        = ($Evidence + '\' + $name)
                })
            } finally {
                $key.Close()
            }
        }
    } finally {
        $Root.Close()
    }
}

function Get-OvRegistryApplications {
    $rows = New-Object 'System.Collections.Generic.List[object]'
    Read-OvUninstallKey (Open-OvMachineKey $script:OvUninstall 'Registry64') '64-bit' 'Machine registry' ('HKLM\' + $script:OvUninstall) $rows
    Read-OvUninstallKey (Open-OvMachineKey $script:OvUninstall 'Registry32') '32-bit' 'Machine registry' 'HKLM\SOFTWARE\WOW6432Node\Microsoft\Windows\CurrentVersion\Uninstall' $rows
    $users = [Microsoft.Win32.RegistryKey]::OpenBaseKey([Microsoft.Win32.RegistryHive]::Users, [Microsoft.Win32.RegistryView]::Default)
    foreach ($sid in $users.GetSubKeyNames()) {
        if ($sid -notmatch '^S-1-5-21-[\d-]+$') { continue }
        $name = ConvertTo-OvAccountName $sid
        if ($null -eq $name) { $name = $sid }
        Read-OvUninstallKey (Open-OvUserKey $sid $script:OvUninstall) 'Per user' ('User registry (' + $name + ')') ('HKU\' + $sid + '\' + $script:OvUninstall) $rows
    }
    return $rows
}

function Get-OvPackagedApplications {
    $rows = New-Object 'System.Collections.Generic.List[object]'
    foreach ($package in @(Get-AppxPackage -AllUsers -ErrorAction Stop)) {
        if ($package.IsFramework -or $package.SignatureKind -eq 'System') { continue }
        $rows.Add([pscustomobject][ordered]@{
            Application     = [string]$package.Name
            Version         = [string]$package.Version
            Publisher       = [string]$package.Publisher
            Architecture    = [string]$package.Architecture
            InstallDate     = $null
            Source          = 'Packaged app'
            InstallType     = $(if ($package.SignatureKind -eq 'Store') { 'Store' } else { 'Sideloaded package' })
            PackageId       = [string]$package.PackageFullName
            InstallLocation = [string]$package.InstallLocation
            Evidence        = ('Package ' + [string]$package.PackageFamilyName)
        })
    }
    return $rows
}

function Get-OvSoftwareDiagnostic {
    param([int]$Hours = 24, $Parameters = $null)
    $notes = New-OvNotes
    $findings = New-Object 'System.Collections.Generic.List[object]'
    $registry = @(Invoke-OvStep 'Uninstall records' $notes { Get-OvRegistryApplications } @())
    $packaged = @(Invoke-OvStep 'Packaged apps' $notes { Get-OvPackagedApplications } @())
    $combined = @($registry) + @($packaged)
    $all = @($combined | Sort-Object -Property @('Application', 'Version'))
    if ($all.Count -gt $script:OvApplicationLimit) {
        $notes.Add('Applications: ' + $all.Count + ' found, the first ' + $script:OvApplicationLimit + ' are listed.')
        $all = @($all | Select-Object -First $script:OvApplicationLimit)
    }

    # The same product under two versions often means a failed upgrade.
    $byName = @{}
    foreach ($application in $registry) {
        $key = $application.Application + '|' + $application.Architecture
        if ($byName.ContainsKey($key) -and $byName[$key] -ne $application.Version) {
            $findings.Add((New-OvFinding 'Info' 'Applications' 'An application is registered with more than one version.' ($application.Application + ': ' + $byName[$key] + ', ' + $application.Version)))
        }
        $byName[$key] = $application.Version
    }

    $data = [ordered]@{
        Applications     = $all
        MachineCount     = @($registry | Where-Object { $_.Source -eq 'Machine registry' }).Count
        UserCount        = @($registry | Where-Object { $_.Source -ne 'Machine registry' }).Count
        PackagedCount    = $packaged.Count
        CollectionStatus = (Get-OvCollectionStatus $notes)
        Note             = (Join-OvNotes $notes)
        Findings         = @($findings)
    }
    return (New-OvResult $data)
}

Export-ModuleMember -Function Get-OvSoftwareDiagnostic
