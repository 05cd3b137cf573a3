# Critical, error and warning events of the last hours, grouped by log,
# provider and event id, with failed sign-ins from the security log.

$ErrorActionPreference = 'Stop'
$ProgressPreference = 'SilentlyContinue'

$script:OvEventLimit = 3000
$script:OvLevels = @{ 1 = 'Critical'; 2 = 'Error'; 3 = 'Warning'; 0 = 'Audit' }

function Read-OvEvents {
    param([hashtable]$Filter, [int]$Limit)
    try {
        return @(Get-WinEvent -FilterHashtable $Filter -MaxEvents $Limit -ErrorAction Stop)
    } catch {
        # An empty window is reported as an error by the event reader.
        if ($_.FullyQualifiedErrorId -like 'NoMatchingEventsFound*') { return @() }
        throw
    }
}

function Get-OvMessageLine {
    param($Record)
    $text = $null
    try { $text = [string]$Record.Message } catch { $text = $null }
    if ([string]::IsNullOrEmpty($text)) { return ('Event ' + [string]$Record.Id + ' (no message text)') }
    $text = ($text -replace '\s+', ' ').Trim()
    if ($text.Length -gt 300) { $text = $text.Substring(0, 300) + [char]0x2026 }
    return $text
}

function Add-OvEventGroups {
    param($Groups, $Events, [string]$Severity)
    foreach ($record in $Events) {
        $level = $Severity
        if ($null -eq $level) {
            $level = 'Information'
            if ($null -ne $record.Level -and $script:OvLevels.ContainsKey([int]$record.Level)) { $level = $script:OvLevels[[int]$record.Level] }
        }
        $key = [string]$record.LogName + '|' + [string]$record.ProviderName + '|' + [string]$record.Id + '|' + $level
        $group = $Groups[$key]
        if ($null -eq $group) {
            # Events come newest first: the first one seen is the latest.
            $group = [pscustomobject][ordered]@{
                Severity = $level
                Log      = [string]$record.LogName
                Provider = [string]$record.ProviderName
                EventID  = [int]$record.Id
                Count    = 0
                LastSeen = (Format-OvDate $record.TimeCreated)
                Message  = (Get-OvMessageLine $record)
                Latest   = $record.TimeCreated
            }
            $Groups[$key] = $group
        }
        $group.Count = $group.Count + 1
    }
}

function Get-OvEventLogDiagnostic {
    param([int]$Hours = 24, $Parameters = $null)
    $notes = New-OvNotes
    $findings = New-Object 'System.Collections.Generic.List[object]'
    if ($Hours -lt 1) { $Hours = 1 }
    if ($Hours -gt 168) { $Hours = 168 }
    $since = (Get-Date).AddHours(-1 * $Hours)
    $groups = @{}
    $truncated = New-Object 'System.Collections.Generic.List[string]'

    foreach ($log in @('System', 'Application')) {
        $events = @(Invoke-OvStep ($log + ' log') $notes { Read-OvEvents @{ LogName = $log; Level = 1, 2, 3; StartTime = $since } $script:OvEventLimit } @())
        if ($events.Count -ge $script:OvEventLimit) { $truncated.Add($log) }
        Add-OvEventGroups $groups $events $null
    }
    $securityError = $null
    try {
        # Audit failures only: failed sign-ins and refused access.
        $events = @(Read-OvEvents @{ LogName = 'Security'; Keywords = 4503599627370496; StartTime = $since } $script:OvEventLimit)
        if ($events.Count -ge $script:OvEventLimit) { $truncated.Add('Security') }
        Add-OvEventGroups $groups $events 'Audit failure'
    } catch {
        $securityError = 'The security log could not be read: ' + (Get-OvErrorText $_)
    }
    if ($truncated.Count -gt 0) { $notes.Add('Only the newest ' + $script:OvEventLimit + ' events were read from: ' + ($truncated -join ', ') + '.') }

    $severityOrder = @{ 'Critical' = 0; 'Error' = 1; 'Audit failure' = 2; 'Warning' = 3 }
    $bySeverity = @{ Expression = { $severityOrder[$_.Severity] } }
    $byCount = @{ Expression = 'Count'; Descending = $true }
    $summary = @($groups.Values | Sort-Object -Property @($bySeverity, $byCount) | Select-Object -First 600)

    foreach ($group in $summary) {
        if ($group.Provider -eq 'Microsoft-Windows-Kernel-Power' -and $group.EventID -eq 41) { $findings.Add((New-OvFinding 'Critical' 'Stability' 'The PC restarted without shutting down cleanly.' ([string]$group.Count + ' time(s), last ' + $group.LastSeen))) }
        elseif ($group.EventID -eq 1001 -and $group.Provider -match 'WER-SystemErrorReporting|BugCheck') { $findings.Add((New-OvFinding 'Critical' 'Stability' 'The PC stopped with a system error.' ([string]$group.Count + ' time(s), last ' + $group.LastSeen))) }
        elseif ($group.Provider -match '^(disk|Ntfs|volmgr|storahci|stornvme)$' -and $group.Severity -ne 'Warning') { $findings.Add((New-OvFinding 'Warning' 'Storage' 'The storage stack reported errors.' ($group.Provider + ' event ' + $group.EventID + ', ' + $group.Count + ' time(s)'))) }
        elseif ($group.Severity -eq 'Audit failure' -and $group.EventID -eq 4625 -and $group.Count -ge 10) { $findings.Add((New-OvFinding 'Warning' 'Security' 'Many sign-ins failed.' ([string]$group.Count + ' failures since ' + (Format-OvDate $since)))) }
    }
    $counts = @{ Critical = 0; Error = 0; Warning = 0 }
    foreach ($group in $summary) { if ($counts.ContainsKey($group.Severity)) { $counts[$group.Severity] += $group.Count } }

    $data = [ordered]@{
        Summary          = @($summary | Select-Object -Property @('Severity', 'Log', 'Provider', 'EventID', 'Count', 'LastSeen', 'Message'))
        Hours            = $Hours
        Since            = (Format-OvDate $since)
        CriticalEvents   = $counts['Critical']
        ErrorEvents      = $counts['Error']
        WarningEvents    = $counts['Warning']
        SecurityLogError = $securityError
        CollectionStatus = (Get-OvCollectionStatus $notes)
        Note             = (Join-OvNotes $notes)
        Findings         = @($findings)
    }
    return (New-OvResult $data)
}

Export-ModuleMember -Function Get-OvEventLogDiagnostic
