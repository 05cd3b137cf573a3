# Orvane scheduled-task runner, Windows PowerShell 5.1.
# The console sets $requestBase64 (base64 of the compact JSON request) on the
# line above this text: {"operation": ..., "hour": ..., "minute": ...}. The
# runner lists the PC's tasks or changes the one managed task, and prints one
# result line: OV_TASKS {"tasks":[...],"message":...,"reserved":...} or
# OV_TASKS {"error":"<one sentence>"}. Only the managed task is ever changed.

$global:ProgressPreference = 'SilentlyContinue'
$global:WarningPreference = 'SilentlyContinue'
$global:VerbosePreference = 'SilentlyContinue'
$global:InformationPreference = 'SilentlyContinue'
$global:ErrorActionPreference = 'Stop'
$ProgressPreference = 'SilentlyContinue'
$ErrorActionPreference = 'Stop'

$ovTaskName = 'Orvane - Check Startup Disk Space'
$ovTaskPath = '\Orvane\'
$ovOperations = @('list', 'install', 'run', 'enable', 'disable', 'schedule')
$ovTaskLimit = 400

# What the managed task runs, as SYSTEM, once a day: a warning in the
# Application log when the startup disk has less than 10 % free space.
$ovCheckScript = @'
$ErrorActionPreference = 'Stop'
$disk = Get-CimInstance -ClassName Win32_LogicalDisk -Filter ("DeviceID='" + $env:SystemDrive + "'")
if ($disk.Size -gt 0 -and ($disk.FreeSpace / $disk.Size) -lt 0.1) {
    $free = [math]::Round($disk.FreeSpace / 1073741824, 1)
    & "$env:SystemRoot\System32\eventcreate.exe" /T WARNING /ID 100 /L APPLICATION /SO Orvane /D ("The startup disk has only $free GB free.") | Out-Null
}
'@

# The program runs without the core module, so it writes its JSON itself:
# compact, and ASCII only so that any console code page carries it.
function ConvertTo-OvTaskJsonText {
    param([string]$Text)
    $builder = New-Object System.Text.StringBuilder
    [void]$builder.Append('"')
    foreach ($character in $Text.ToCharArray()) {
        $code = [int]$character
        if ($character -eq '"') { [void]$builder.Append('\"') }
        elseif ($character -eq '\') { [void]$builder.Append('\\') }
        elseif ($code -lt 0x20 -or $code -gt 0x7e) { [void]$builder.Append('\u').Append($code.ToString('x4')) }
        else { [void]$builder.Append($character) }
    }
    [void]$builder.Append('"')
    return $builder.ToString()
}

function ConvertTo-OvTaskJson {
    param($Value)
    if ($null -eq $Value) { return 'null' }
    if ($Value -is [bool]) { if ($Value) { return 'true' } else { return 'false' } }
    if ($Value -is [int] -or $Value -is [long]) { return [string]$Value }
    if ($Value -is [string]) { return (ConvertTo-OvTaskJsonText $Value) }
    $parts = New-Object 'System.Collections.Generic.List[string]'
    if ($Value -is [System.Collections.IDictionary]) {
        foreach ($key in $Value.Keys) {
            if ($null -eq $Value[$key]) { continue }
            $parts.Add((ConvertTo-OvTaskJsonText ([string]$key)) + ':' + (ConvertTo-OvTaskJson $Value[$key]))
        }
        return ('{' + ($parts -join ',') + '}')
    }
    foreach ($item in $Value) { $parts.Add((ConvertTo-OvTaskJson $item)) }
    return ('[' + ($parts -join ',') + ']')
}

function Get-OvTaskErrorText {
    param($ErrorItem)
    $text = ''
    if ($ErrorItem -is [System.Management.Automation.ErrorRecord]) { $text = [string]$ErrorItem.Exception.Message }
    else { $text = [string]$ErrorItem }
    $text = ($text -replace '\s+', ' ').Trim()
    if ($text.Length -gt 1000) { $text = $text.Substring(0, 1000) }
    if ($text.Length -eq 0) { $text = 'The scheduled-task operation failed without a message' }
    if (-not $text.EndsWith('.')) { $text = $text + '.' }
    return $text
}

function Read-OvTaskRequest {
    if (-not (Test-Path -LiteralPath 'variable:requestBase64')) { throw 'The scheduled-task request is missing.' }
    try {
        $json = [System.Text.Encoding]::UTF8.GetString([System.Convert]::FromBase64String([string]$requestBase64))
        $request = ConvertFrom-Json -InputObject $json
    } catch {
        throw 'The scheduled-task request is not valid JSON.'
    }
    if ($null -eq $request -or $request -isnot [System.Management.Automation.PSCustomObject]) { throw 'The scheduled-task request is not a JSON object.' }
    return $request
}

# A whole number of the request within its range, or $null when absent.
function Get-OvTaskNumber {
    param($Request, [string]$Name, [int]$Maximum)
    $property = $Request.PSObject.Properties[$Name]
    if ($null -eq $property) { return $null }
    $value = $property.Value
    if (-not ($value -is [int] -or $value -is [long])) { throw ('The ' + $Name + ' of the scheduled-task request is not a whole number.') }
    if ($value -lt 0 -or $value -gt $Maximum) { throw ('The ' + $Name + ' of the scheduled-task request is out of range.') }
    return [int]$value
}

function Format-OvTaskTime {
    param($Time)
    if ($null -eq $Time -or $Time -isnot [datetime] -or $Time.Year -lt 2000) { return $null }
    return $Time.ToString('yyyy-MM-dd HH:mm', [System.Globalization.CultureInfo]::InvariantCulture)
}

function Get-OvManagedTask {
    return (Get-ScheduledTask -TaskPath $ovTaskPath -TaskName $ovTaskName -ErrorAction SilentlyContinue)
}

function New-OvDailyTrigger {
    param([int]$Hour, [int]$Minute)
    $at = [datetime]::Today.AddHours($Hour).AddMinutes($Minute)
    return (New-ScheduledTaskTrigger -Daily -At $at)
}

function New-OvTaskEntry {
    param($Task, [bool]$Approved)
    $entry = [ordered]@{
        id       = ([string]$Task.TaskPath + [string]$Task.TaskName)
        name     = [string]$Task.TaskName
        state    = [string]$Task.State
        lastRun  = $null
        nextRun  = $null
        result   = $null
        approved = $Approved
    }
    try {
        $info = Get-ScheduledTaskInfo -InputObject $Task -ErrorAction Stop
        $entry.lastRun = Format-OvTaskTime $info.LastRunTime
        $entry.nextRun = Format-OvTaskTime $info.NextRunTime
        if ($null -ne $entry.lastRun) { $entry.result = '0x' + ([uint32]$info.LastTaskResult).ToString('X') }
    } catch {
        $entry.result = $null
    }
    if ($Approved) {
        foreach ($trigger in @($Task.Triggers)) {
            $start = [string]$trigger.StartBoundary
            $parsed = [datetime]::MinValue
            if ($start.Length -gt 0 -and [datetime]::TryParse($start, [System.Globalization.CultureInfo]::InvariantCulture, [System.Globalization.DateTimeStyles]::None, [ref]$parsed)) {
                $entry['hour'] = $parsed.Hour
                $entry['minute'] = $parsed.Minute
                break
            }
        }
    }
    return $entry
}

# The managed task first, then the tasks outside the system's own folder.
function Get-OvTaskSnapshot {
    param([string]$Message)
    $tasks = New-Object 'System.Collections.Generic.List[object]'
    $managed = Get-OvManagedTask
    if ($null -ne $managed) { $tasks.Add((New-OvTaskEntry $managed $true)) }
    foreach ($task in @(Get-ScheduledTask -ErrorAction Stop | Sort-Object -Property @('TaskPath', 'TaskName'))) {
        if ($tasks.Count -ge $ovTaskLimit) { break }
        if ([string]$task.TaskPath -like '\Microsoft\*') { continue }
        if ([string]$task.TaskPath -eq $ovTaskPath -and [string]$task.TaskName -eq $ovTaskName) { continue }
        $tasks.Add((New-OvTaskEntry $task $false))
    }
    return [ordered]@{ tasks = @($tasks); message = $Message; reserved = ($null -ne $managed) }
}

function Install-OvManagedTask {
    param([int]$Hour, [int]$Minute)
    $encoded = [System.Convert]::ToBase64String([System.Text.Encoding]::Unicode.GetBytes($ovCheckScript))
    $action = New-ScheduledTaskAction -Execute 'powershell.exe' -Argument ('-NoLogo -NoProfile -NonInteractive -WindowStyle Hidden -EncodedCommand ' + $encoded)
    $principal = New-ScheduledTaskPrincipal -UserId 'SYSTEM' -LogonType ServiceAccount -RunLevel Highest
    $settings = New-ScheduledTaskSettingsSet -StartWhenAvailable -ExecutionTimeLimit (New-TimeSpan -Minutes 10)
    $null = Register-ScheduledTask -TaskPath $ovTaskPath -TaskName $ovTaskName -Action $action -Trigger (New-OvDailyTrigger $Hour $Minute) -Principal $principal -Settings $settings -Description 'Daily check of the free space of the startup disk, installed by Orvane.'
}

function Invoke-OvTaskOperation {
    param([string]$Operation, $Hour, $Minute)
    $time = $null
    if ($null -ne $Hour -and $null -ne $Minute) { $time = ('{0:00}:{1:00}' -f $Hour, $Minute) }
    if ($Operation -eq 'list') { return (Get-OvTaskSnapshot $null) }
    if ($Operation -eq 'install' -or $Operation -eq 'schedule') {
        if ($null -eq $time) { throw ('The ' + $Operation + ' operation needs an hour and a minute.') }
    }
    $managed = Get-OvManagedTask
    if ($Operation -eq 'install') {
        if ($null -ne $managed) { throw 'The managed task is already installed; change its schedule instead.' }
        Install-OvManagedTask $Hour $Minute
        return (Get-OvTaskSnapshot ('Installed "' + $ovTaskName + '" to run daily at ' + $time + '.'))
    }
    if ($null -eq $managed) { throw ('"' + $ovTaskName + '" is not installed on this PC.') }
    $message = $null
    if ($Operation -eq 'run') {
        Start-ScheduledTask -TaskPath $ovTaskPath -TaskName $ovTaskName
        $message = 'Started "' + $ovTaskName + '".'
    } elseif ($Operation -eq 'enable') {
        $null = Enable-ScheduledTask -TaskPath $ovTaskPath -TaskName $ovTaskName
        $message = 'Enabled "' + $ovTaskName + '".'
    } elseif ($Operation -eq 'disable') {
        $null = Disable-ScheduledTask -TaskPath $ovTaskPath -TaskName $ovTaskName
        $message = 'Disabled "' + $ovTaskName + '".'
    } elseif ($Operation -eq 'schedule') {
        $null = Set-ScheduledTask -TaskPath $ovTaskPath -TaskName $ovTaskName -Trigger (New-OvDailyTrigger $Hour $Minute)
        $message = '"' + $ovTaskName + '" now runs daily at ' + $time + '.'
    }
    return (Get-OvTaskSnapshot $message)
}

$ovLine = ''
try {
    $ovRequest = Read-OvTaskRequest
    $ovOperation = $ovRequest.operation
    if ($ovOperation -isnot [string] -or $ovOperations -cnotcontains $ovOperation) { throw 'The scheduled-task request names no known operation.' }
    $ovHour = Get-OvTaskNumber $ovRequest 'hour' 23
    $ovMinute = Get-OvTaskNumber $ovRequest 'minute' 59
    if (($null -eq $ovHour) -ne ($null -eq $ovMinute)) { throw 'The scheduled-task request gives an hour without a minute, or a minute without an hour.' }
    $ovLine = ConvertTo-OvTaskJson (Invoke-OvTaskOperation $ovOperation $ovHour $ovMinute)
} catch {
    $ovLine = '{"error":' + (ConvertTo-OvTaskJsonText (Get-OvTaskErrorText $_)) + '}'
}
[Console]::Out.WriteLine('OV_TASKS ' + $ovLine)
[Console]::Out.Flush()
