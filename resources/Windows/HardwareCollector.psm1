# System, firmware and processor facts, Plug and Play devices and their drivers.

$ErrorActionPreference = 'Stop'
$ProgressPreference = 'SilentlyContinue'

$script:OvDeviceLimit = 600

function Get-OvSystemRows {
    param([System.Collections.Generic.List[string]]$Notes)
    $rows = New-Object 'System.Collections.Generic.List[object]'
    $system = Invoke-OvStep 'Computer system' $Notes { (Get-OvCim -ClassName 'Win32_ComputerSystem')[0] }
    $bios = Invoke-OvStep 'BIOS' $Notes { (Get-OvCim -ClassName 'Win32_BIOS')[0] }
    $board = Invoke-OvStep 'Baseboard' $Notes { (Get-OvCim -ClassName 'Win32_BaseBoard')[0] }
    $processors = @(Invoke-OvStep 'Processors' $Notes { Get-OvCim -ClassName 'Win32_Processor' } @())
    $memory = @(Invoke-OvStep 'Memory modules' $Notes { Get-OvCim -ClassName 'Win32_PhysicalMemory' } @())
    $drives = @(Invoke-OvStep 'Disk drives' $Notes { Get-OvCim -ClassName 'Win32_DiskDrive' } @())
    $video = @(Invoke-OvStep 'Display adapters' $Notes { Get-OvCim -ClassName 'Win32_VideoController' } @())
    if ($null -ne $system) {
        $rows.Add((New-OvPropertyRow 'Manufacturer' $system.Manufacturer))
        $rows.Add((New-OvPropertyRow 'Model' $system.Model))
        $rows.Add((New-OvPropertyRow 'System type' $system.SystemType))
        $rows.Add((New-OvPropertyRow 'Installed memory' (Format-OvSize $system.TotalPhysicalMemory)))
    }
    if ($null -ne $bios) {
        $rows.Add((New-OvPropertyRow 'Serial number' $bios.SerialNumber))
        $rows.Add((New-OvPropertyRow 'BIOS version' ((@($bios.SMBIOSBIOSVersion, $bios.Manufacturer) | Where-Object { $_ }) -join ', ')))
        $rows.Add((New-OvPropertyRow 'BIOS date' $bios.ReleaseDate))
    }
    if ($null -ne $board) { $rows.Add((New-OvPropertyRow 'Baseboard' ((@($board.Manufacturer, $board.Product) | Where-Object { $_ }) -join ' '))) }
    foreach ($processor in $processors) {
        $rows.Add((New-OvPropertyRow 'Processor' (([string]$processor.Name).Trim())))
        $rows.Add((New-OvPropertyRow 'Cores / logical processors' ([string]$processor.NumberOfCores + ' / ' + [string]$processor.NumberOfLogicalProcessors)))
    }
    $slots = 0
    foreach ($module in $memory) {
        $slots++
        $speed = ''
        if ($null -ne $module.Speed) { $speed = ', ' + [string]$module.Speed + ' MT/s' }
        $rows.Add((New-OvPropertyRow ('Memory ' + [string]$module.DeviceLocator) ((Format-OvSize $module.Capacity) + $speed + ', ' + ([string]$module.Manufacturer).Trim())))
    }
    foreach ($drive in $drives) {
        $rows.Add((New-OvPropertyRow 'Disk drive' ([string]$drive.Model + ', ' + (Format-OvSize $drive.Size) + ', ' + [string]$drive.Status)))
    }
    foreach ($adapter in $video) {
        $rows.Add((New-OvPropertyRow 'Display adapter' ([string]$adapter.Name + ', driver ' + [string]$adapter.DriverVersion)))
    }
    $tpm = Invoke-OvStep 'TPM' $Notes { @(Get-OvCim -Namespace 'root/cimv2/Security/MicrosoftTpm' -ClassName 'Win32_Tpm')[0] }
    if ($null -ne $tpm) {
        $rows.Add((New-OvPropertyRow 'TPM' ('version ' + ([string]$tpm.SpecVersion).Split(',')[0] + ', enabled ' + [string]$tpm.IsEnabled_InitialValue + ', activated ' + [string]$tpm.IsActivated_InitialValue)))
    } else {
        $rows.Add((New-OvPropertyRow 'TPM' 'Not found'))
    }
    $secure = 'Unknown'
    $state = Open-OvMachineKey 'SYSTEM\CurrentControlSet\Control\SecureBoot\State'
    if ($null -ne $state) {
        $value = Get-OvRegistryValue $state 'UEFISecureBootEnabled'
        if ($value -eq 1) { $secure = 'On' } elseif ($value -eq 0) { $secure = 'Off' }
        $state.Close()
    } else {
        $secure = 'Not supported (legacy BIOS)'
    }
    $rows.Add((New-OvPropertyRow 'Secure Boot' $secure))
    return $rows
}

function Get-OvDevices {
    $rows = New-Object 'System.Collections.Generic.List[object]'
    # Devices with a problem first, so that the cap drops healthy ones.
    $problemFirst = @{ Expression = { [int]([int]$_.ConfigManagerErrorCode -eq 0) } }
    $devices = @(Get-OvCim -ClassName 'Win32_PnPEntity' | Sort-Object -Property @($problemFirst, 'PNPClass', 'Name'))
    foreach ($device in $devices) {
        if ($rows.Count -ge $script:OvDeviceLimit) { break }
        $code = [int]$device.ConfigManagerErrorCode
        $health = 'OK'
        if ($code -eq 22) { $health = 'Disabled' } elseif ($code -ne 0) { $health = 'Problem' }
        $state = 'Present'
        if ($device.Present -eq $false) { $state = 'Not present' }
        $rows.Add([pscustomobject][ordered]@{
            Health       = $health
            Device       = [string]$device.Name
            Class        = [string]$device.PNPClass
            Manufacturer = [string]$device.Manufacturer
            State        = $state
            ProblemCode  = $code
            Status       = [string]$device.Status
            InstanceId   = [string]$device.PNPDeviceID
        })
    }
    return $rows
}

function Get-OvDrivers {
    $rows = New-Object 'System.Collections.Generic.List[object]'
    foreach ($driver in @(Get-OvCim -ClassName 'Win32_PnPSignedDriver' -Property @('DeviceName', 'DriverVersion', 'DriverDate', 'Manufacturer', 'DriverProviderName', 'InfName', 'IsSigned') | Sort-Object -Property DeviceName)) {
        if ($rows.Count -ge $script:OvDeviceLimit) { break }
        if ([string]::IsNullOrEmpty([string]$driver.DeviceName) -and [string]::IsNullOrEmpty([string]$driver.InfName)) { continue }
        $date = $driver.DriverDate
        if ($date -is [datetime]) { $date = $date.ToString('yyyy-MM-dd', [System.Globalization.CultureInfo]::InvariantCulture) }
        $rows.Add([pscustomobject][ordered]@{
            Device       = [string]$driver.DeviceName
            Version      = [string]$driver.DriverVersion
            Date         = $date
            Manufacturer = [string]$driver.Manufacturer
            Provider     = [string]$driver.DriverProviderName
            Inf          = [string]$driver.InfName
            Signed       = $driver.IsSigned
        })
    }
    return $rows
}

function Get-OvHardwareDiagnostic {
    param([int]$Hours = 24, $Parameters = $null)
    $notes = New-OvNotes
    $findings = New-Object 'System.Collections.Generic.List[object]'
    $system = @(Invoke-OvStep 'System' $notes { Get-OvSystemRows $notes } @())
    $devices = @(Invoke-OvStep 'Devices' $notes { Get-OvDevices } @())
    $drivers = @(Invoke-OvStep 'Drivers' $notes { Get-OvDrivers } @())

    foreach ($device in $devices) {
        if ($device.Health -eq 'Problem' -and $device.State -eq 'Present') {
            $findings.Add((New-OvFinding 'Warning' 'Devices' 'A device reports a problem.' ($device.Device + ' (code ' + $device.ProblemCode + ')')))
        }
    }
    foreach ($driver in $drivers) {
        if ($driver.Signed -eq $false) { $findings.Add((New-OvFinding 'Warning' 'Drivers' 'A driver is not signed.' ($driver.Device + ' ' + $driver.Inf))) }
    }

    $data = [ordered]@{
        System           = $system
        Devices          = $devices
        Drivers          = $drivers
        CollectionStatus = (Get-OvCollectionStatus $notes)
        Note             = (Join-OvNotes $notes)
        Findings         = @($findings)
    }
    return (New-OvResult $data)
}

Export-ModuleMember -Function Get-OvHardwareDiagnostic
