# Load, memory, batteries, power plans, the busiest processes and the services
# that are not in the state they should be.

$ErrorActionPreference = 'Stop'
$ProgressPreference = 'SilentlyContinue'

$script:OvProcessLimit = 25
$script:OvExpectedStates = @('Any', 'Running', 'Stopped')

function Get-OvActivePlanFromProgram {
    $plans = New-Object 'System.Collections.Generic.List[object]'
    $program = [System.IO.Path]::Combine($env:SystemRoot, 'System32\powercfg.exe')
    $result = Invoke-OvProgram $program '/list' 20
    foreach ($line in ($result.Output -split "`r?`n")) {
        if ($line -match '([0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12})\s+\((.+)\)\s*(\*)?\s*$') {
            $plans.Add([pscustomobject][ordered]@{ Name = $Matches[2]; Active = ($Matches[3] -eq '*'); Guid = $Matches[1] })
        }
    }
    return $plans
}

function Get-OvPowerPlans {
    $plans = New-Object 'System.Collections.Generic.List[object]'
    foreach ($plan in @(Get-OvCim -Namespace 'root/cimv2/power' -ClassName 'Win32_PowerPlan')) {
        $guid = [string]$plan.InstanceID
        if ($guid -match '\{([0-9a-fA-F-]{36})\}') { $guid = $Matches[1] }
        $plans.Add([pscustomobject][ordered]@{ Name = [string]$plan.ElementName; Active = [bool]$plan.IsActive; Guid = $guid })
    }
    return $plans
}

function Get-OvBatteries {
    $rows = New-Object 'System.Collections.Generic.List[object]'
    $batteries = @(Get-OvCim -ClassName 'Win32_Battery')
    if ($batteries.Count -eq 0) { return $rows }
    $design = @(); $full = @(); $cycles = @()
    try { $design = @(Get-OvCim -Namespace 'root/wmi' -ClassName 'BatteryStaticData') } catch { $design = @() }
    try { $full = @(Get-OvCim -Namespace 'root/wmi' -ClassName 'BatteryFullChargedCapacity') } catch { $full = @() }
    try { $cycles = @(Get-OvCim -Namespace 'root/wmi' -ClassName 'BatteryCycleCount') } catch { $cycles = @() }
    $statusNames = @{ 1 = 'Discharging'; 2 = 'On AC power'; 3 = 'Fully charged'; 4 = 'Low'; 5 = 'Critical'; 6 = 'Charging'; 7 = 'Charging (high)'; 8 = 'Charging (low)'; 9 = 'Charging (critical)'; 10 = 'Undefined'; 11 = 'Partially charged' }
    for ($index = 0; $index -lt $batteries.Count; $index++) {
        $battery = $batteries[$index]
        $health = $null
        if ($index -lt $design.Count -and $index -lt $full.Count -and [double]$design[$index].DesignedCapacity -gt 0) {
            $health = Format-OvNumber ([double]$full[$index].FullChargedCapacity / [double]$design[$index].DesignedCapacity * 100) 0
        }
        $runtime = $null
        $minutes = $battery.EstimatedRunTime
        if ($null -ne $minutes -and [long]$minutes -lt 71582788) { $runtime = Format-OvDuration ([timespan]::FromMinutes([double]$minutes)) }
        elseif ($null -ne $minutes) { $runtime = 'On AC power' }
        $status = [string]$battery.BatteryStatus
        if ($null -ne $battery.BatteryStatus -and $statusNames.ContainsKey([int]$battery.BatteryStatus)) { $status = $statusNames[[int]$battery.BatteryStatus] }
        $rows.Add([pscustomobject][ordered]@{
            Battery          = ([string]$battery.Name + ' ' + [string]$battery.DeviceID).Trim()
            Status           = $status
            ChargePercent    = $battery.EstimatedChargeRemaining
            HealthPercent    = $health
            CycleCount       = $(if ($index -lt $cycles.Count) { $cycles[$index].CycleCount } else { $null })
            EstimatedRuntime = $runtime
        })
    }
    return $rows
}

function Get-OvTopProcesses {
    param([int]$LogicalProcessors)
    $rows = New-Object 'System.Collections.Generic.List[object]'
    if ($LogicalProcessors -lt 1) { $LogicalProcessors = 1 }
    $samples = @(Get-OvCim -ClassName 'Win32_PerfFormattedData_PerfProc_Process' | Where-Object { $_.Name -ne '_Total' -and $_.Name -ne 'Idle' })
    $sorted = @($samples | Sort-Object -Property @{ Expression = { [double]$_.PercentProcessorTime }; Descending = $true }, @{ Expression = { [double]$_.WorkingSetPrivate }; Descending = $true } | Select-Object -First $script:OvProcessLimit)
    foreach ($sample in $sorted) {
        $rows.Add([pscustomobject][ordered]@{
            Process    = [string]$sample.Name
            PID        = [int]$sample.IDProcess
            CPUPercent = (Format-OvNumber ([double]$sample.PercentProcessorTime / $LogicalProcessors) 1)
            WorkingSet = (Format-OvSize $sample.WorkingSetPrivate)
            IOPerSec   = $sample.IODataOperationsPersec
            Threads    = $sample.ThreadCount
        })
    }
    return $rows
}

function Get-OvStoppedAutomaticServices {
    $rows = New-Object 'System.Collections.Generic.List[object]'
    foreach ($service in @(Get-OvCim -ClassName 'Win32_Service' -Filter "StartMode='Auto' AND State<>'Running'" | Sort-Object -Property Name)) {
        $rows.Add([pscustomobject][ordered]@{
            Service     = [string]$service.Name
            DisplayName = [string]$service.DisplayName
            State       = [string]$service.State
            StartMode   = [string]$service.StartMode
            ExitCode    = $service.ExitCode
        })
    }
    return $rows
}

# A monitor names a service or a wildcard pattern of names; brackets and
# control characters are refused so the pattern stays a plain wildcard.
function Test-OvServicePattern {
    param([string]$Pattern)
    return ($Pattern.Length -ge 1 -and $Pattern.Length -le 256 -and $Pattern -notmatch '[\[\]\x00-\x1f`]')
}

function Get-OvMonitoredServices {
    param($Parameters, [System.Collections.Generic.List[string]]$Notes)
    $rows = New-Object 'System.Collections.Generic.List[object]'
    $monitors = @(Get-OvParameter $Parameters 'ServiceMonitors')
    if ($monitors.Count -eq 0 -or $null -eq $monitors[0]) { return $rows }
    $services = @(Get-OvCim -ClassName 'Win32_Service')
    $count = 0
    foreach ($monitor in $monitors) {
        $count++
        if ($count -gt 16) { break }
        $pattern = [string](Get-OvParameter $monitor 'Service')
        $expected = [string](Get-OvParameter $monitor 'ExpectedState')
        if ($script:OvExpectedStates -notcontains $expected) { $expected = 'Any' }
        $expectedStart = 'Any'
        if ($expected -eq 'Running') { $expectedStart = 'Auto' }
        elseif ($expected -eq 'Stopped') { $expectedStart = 'Manual or Disabled' }
        if (-not (Test-OvServicePattern $pattern)) {
            $rows.Add([pscustomobject][ordered]@{ Pattern = $pattern; Service = $null; DisplayName = $null; State = $null; StartMode = $null; ExpectedState = $expected; ExpectedStartMode = $expectedStart; Status = 'Not a usable service name' })
            continue
        }
        $matched = @($services | Where-Object { $_.Name -like $pattern -or $_.DisplayName -like $pattern } | Select-Object -First 50)
        if ($matched.Count -eq 0) {
            $rows.Add([pscustomobject][ordered]@{ Pattern = $pattern; Service = $null; DisplayName = $null; State = 'Not installed'; StartMode = $null; ExpectedState = $expected; ExpectedStartMode = $expectedStart; Status = 'Not found' })
            continue
        }
        foreach ($service in $matched) {
            $state = [string]$service.State
            $ok = $true
            if ($expected -eq 'Running') { $ok = $state -eq 'Running' }
            elseif ($expected -eq 'Stopped') { $ok = $state -eq 'Stopped' }
            $rows.Add([pscustomobject][ordered]@{
                Pattern           = $pattern
                Service           = [string]$service.Name
                DisplayName       = [string]$service.DisplayName
                State             = $state
                StartMode         = [string]$service.StartMode
                ExpectedState     = $expected
                ExpectedStartMode = $expectedStart
                Status            = $(if ($ok) { 'OK' } else { 'Not as expected' })
            })
        }
    }
    return $rows
}

function Get-OvPerformanceDiagnostic {
    param([int]$Hours = 24, $Parameters = $null)
    $notes = New-OvNotes
    $findings = New-Object 'System.Collections.Generic.List[object]'
    $os = Invoke-OvStep 'Operating system' $notes { (Get-OvCim -ClassName 'Win32_OperatingSystem')[0] }
    $system = Invoke-OvStep 'Computer system' $notes { (Get-OvCim -ClassName 'Win32_ComputerSystem')[0] }
    $load = Invoke-OvStep 'Processor load' $notes {
        $total = @(Get-OvCim -ClassName 'Win32_PerfFormattedData_PerfOS_Processor' -Filter "Name='_Total'")
        if ($total.Count -gt 0) { [double]$total[0].PercentProcessorTime } else { $null }
    }

    $powerNote = $null
    $plans = @(Invoke-OvStep 'Power plans' $null { Get-OvPowerPlans } @())
    if ($plans.Count -eq 0) {
        $plans = @(Invoke-OvStep 'Power plans' $notes { Get-OvActivePlanFromProgram } @())
        if ($plans.Count -gt 0) { $powerNote = 'Power plans were read from the power configuration tool.' }
        else { $powerNote = 'No power plan could be read; the PC may use a platform power mode only.' }
    }
    $activePlan = $null
    foreach ($plan in $plans) { if ($plan.Active) { $activePlan = $plan.Name } }

    $summary = New-Object 'System.Collections.Generic.List[object]'
    $uptime = $null
    if ($null -ne $os -and $null -ne $os.LastBootUpTime) { $uptime = (Get-Date) - $os.LastBootUpTime }
    $summary.Add((New-OvPropertyRow 'Uptime' $(if ($null -ne $uptime) { Format-OvDuration $uptime } else { $null })))
    $summary.Add((New-OvPropertyRow 'CPU Load' $(if ($null -ne $load) { (Format-OvNumber $load 0) + ' %' } else { $null })))
    $usedPercent = $null
    if ($null -ne $os -and [double]$os.TotalVisibleMemorySize -gt 0) {
        $totalBytes = [double]$os.TotalVisibleMemorySize * 1024
        $freeBytes = [double]$os.FreePhysicalMemory * 1024
        $usedPercent = ($totalBytes - $freeBytes) / $totalBytes * 100
        $summary.Add((New-OvPropertyRow 'Memory Used' ((Format-OvSize ($totalBytes - $freeBytes)) + ' of ' + (Format-OvSize $totalBytes) + ' (' + (Format-OvNumber $usedPercent 0) + ' %)')))
        $summary.Add((New-OvPropertyRow 'Available Memory' (Format-OvSize $freeBytes)))
    } else {
        $summary.Add((New-OvPropertyRow 'Memory Used' $null))
        $summary.Add((New-OvPropertyRow 'Available Memory' $null))
    }
    $summary.Add((New-OvPropertyRow 'Active Power Plan' $activePlan))
    if ($null -ne $os) {
        $summary.Add((New-OvPropertyRow 'Processes' $os.NumberOfProcesses))
        $summary.Add((New-OvPropertyRow 'Committed memory' ((Format-OvSize (([double]$os.TotalVirtualMemorySize - [double]$os.FreeVirtualMemory) * 1024)) + ' of ' + (Format-OvSize ([double]$os.TotalVirtualMemorySize * 1024)))))
    }

    $logical = 1
    if ($null -ne $system -and $null -ne $system.NumberOfLogicalProcessors) { $logical = [int]$system.NumberOfLogicalProcessors }
    $batteries = @(Invoke-OvStep 'Batteries' $notes { Get-OvBatteries } @())
    $processes = @(Invoke-OvStep 'Processes' $notes { Get-OvTopProcesses $logical } @())
    $services = @(Invoke-OvStep 'Services' $notes { Get-OvStoppedAutomaticServices } @())
    $monitored = @(Invoke-OvStep 'Monitored services' $notes { Get-OvMonitoredServices $Parameters $notes } @())

    $serviceNote = 'Automatic services with a delayed or trigger start may be stopped by design.'
    $profileName = [string](Get-OvParameter $Parameters 'ServiceProfileName')
    if ($profileName.Length -gt 256) { $profileName = $profileName.Substring(0, 256) }
    if ($profileName.Length -gt 0 -and $monitored.Count -gt 0) { $serviceNote = 'Monitored services of the profile "' + [string]$profileName + '". ' + $serviceNote }

    if ($null -ne $load -and $load -ge 90) { $findings.Add((New-OvFinding 'Warning' 'Processor' 'The processor is almost fully loaded.' ((Format-OvNumber $load 0) + ' %'))) }
    if ($null -ne $usedPercent -and $usedPercent -ge 90) { $findings.Add((New-OvFinding 'Warning' 'Memory' 'Memory is almost exhausted.' ((Format-OvNumber $usedPercent 0) + ' % used'))) }
    foreach ($battery in $batteries) {
        if ($null -ne $battery.HealthPercent -and [double]$battery.HealthPercent -lt 60) { $findings.Add((New-OvFinding 'Warning' 'Battery' 'The battery holds less than 60 % of its design capacity.' ($battery.Battery + ': ' + $battery.HealthPercent + ' %'))) }
    }
    foreach ($row in $monitored) {
        if ($row.Status -ne 'OK') { $findings.Add((New-OvFinding 'Warning' 'Services' 'A monitored service is not as expected.' ($row.Pattern + ': ' + $row.Status))) }
    }

    $data = [ordered]@{
        Summary           = @($summary)
        Batteries         = $batteries
        Power             = [pscustomobject][ordered]@{ Plans = $plans; ActivePlan = $activePlan }
        Processes         = $processes
        Services          = $services
        MonitoredServices = $monitored
        ServiceNote       = $serviceNote
        PowerNote         = $powerNote
        CollectionStatus  = (Get-OvCollectionStatus $notes)
        Note              = (Join-OvNotes $notes)
        Findings          = @($findings)
    }
    return (New-OvResult $data)
}

Export-ModuleMember -Function Get-OvPerformanceDiagnostic
