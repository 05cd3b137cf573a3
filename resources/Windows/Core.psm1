# Shared helpers of the Orvane collectors and the remediation engine.
# Windows PowerShell 5.1. Everything here only reads the PC.

$ErrorActionPreference = 'Stop'
$ProgressPreference = 'SilentlyContinue'
$WarningPreference = 'SilentlyContinue'
$VerbosePreference = 'SilentlyContinue'
$InformationPreference = 'SilentlyContinue'

$script:OvInvariant = [System.Globalization.CultureInfo]::InvariantCulture

# One line of text from an error record or exception, for notes and error results.
function Get-OvErrorText {
    param($ErrorItem)
    $text = ''
    if ($ErrorItem -is [System.Management.Automation.ErrorRecord]) {
        $text = [string]$ErrorItem.Exception.Message
    } elseif ($ErrorItem -is [System.Exception]) {
        $text = [string]$ErrorItem.Message
    } elseif ($null -ne $ErrorItem) {
        $text = [string]$ErrorItem
    }
    $text = ($text -replace '\s+', ' ').Trim()
    if ($text.Length -gt 600) { $text = $text.Substring(0, 600) }
    if ($text.Length -eq 0) { $text = 'An unknown error occurred.' }
    return $text
}

function New-OvNotes {
    return New-Object 'System.Collections.Generic.List[string]'
}

# Runs one collection step; a failure becomes a note and the step yields its default.
function Invoke-OvStep {
    param(
        [string]$Name,
        [System.Collections.Generic.List[string]]$Notes,
        [scriptblock]$Script,
        $Default = $null
    )
    try {
        return & $Script
    } catch {
        if ($null -ne $Notes) { $Notes.Add($Name + ': ' + (Get-OvErrorText $_)) }
        return $Default
    }
}

function Join-OvNotes {
    param([System.Collections.Generic.List[string]]$Notes)
    if ($null -eq $Notes -or $Notes.Count -eq 0) { return $null }
    return ($Notes -join ' | ')
}

function Get-OvCollectionStatus {
    param([System.Collections.Generic.List[string]]$Notes)
    if ($null -eq $Notes -or $Notes.Count -eq 0) { return 'Complete' }
    return ('Partial: ' + $Notes.Count + ' step(s) could not be read')
}

function Get-OvCim {
    param(
        [string]$ClassName,
        [string]$Namespace = 'root/cimv2',
        [string]$Filter = '',
        [string[]]$Property = $null
    )
    $arguments = @{ ClassName = $ClassName; Namespace = $Namespace; OperationTimeoutSec = 45; ErrorAction = 'Stop' }
    if ($Filter.Length -gt 0) { $arguments['Filter'] = $Filter }
    if ($null -ne $Property) { $arguments['Property'] = $Property }
    return @(Get-CimInstance @arguments)
}

function Format-OvSize {
    param($Bytes)
    if ($null -eq $Bytes) { return $null }
    $value = [double]$Bytes
    $units = @('B', 'KB', 'MB', 'GB', 'TB', 'PB')
    $index = 0
    while ($value -ge 1024 -and $index -lt ($units.Count - 1)) {
        $value = $value / 1024
        $index++
    }
    if ($index -eq 0) { return ([string]::Format($script:OvInvariant, '{0:0} {1}', $value, $units[$index])) }
    return ([string]::Format($script:OvInvariant, '{0:0.0} {1}', $value, $units[$index]))
}

function Format-OvNumber {
    param($Value, [int]$Decimals = 1)
    if ($null -eq $Value) { return $null }
    $format = '{0:0.' + ('0' * $Decimals) + '}'
    if ($Decimals -le 0) { $format = '{0:0}' }
    return ([string]::Format($script:OvInvariant, $format, [double]$Value))
}

function Format-OvDate {
    param($Date)
    if ($null -eq $Date) { return $null }
    if ($Date -isnot [datetime]) {
        $parsed = [datetime]::MinValue
        if (-not [datetime]::TryParse([string]$Date, $script:OvInvariant, [System.Globalization.DateTimeStyles]::None, [ref]$parsed)) { return [string]$Date }
        $Date = $parsed
    }
    if ($Date.Year -lt 1980) { return $null }
    return $Date.ToString('yyyy-MM-dd HH:mm', $script:OvInvariant)
}

# Registry install dates are written as yyyyMMdd.
function Format-OvInstallDate {
    param($Text)
    $value = [string]$Text
    if ($value -match '^(\d{4})(\d{2})(\d{2})$') { return ($Matches[1] + '-' + $Matches[2] + '-' + $Matches[3]) }
    if ($value.Length -eq 0) { return $null }
    return $value
}

function Format-OvDuration {
    param([timespan]$Span)
    $parts = New-Object 'System.Collections.Generic.List[string]'
    if ($Span.Days -gt 0) { $parts.Add([string]$Span.Days + 'd') }
    if ($Span.Hours -gt 0 -or $Span.Days -gt 0) { $parts.Add([string]$Span.Hours + 'h') }
    $parts.Add([string]$Span.Minutes + 'm')
    return ($parts -join ' ')
}

function New-OvFinding {
    param([string]$Severity, [string]$Category, [string]$Finding, [string]$Evidence)
    return [pscustomobject][ordered]@{ Severity = $Severity; Category = $Category; Finding = $Finding; Evidence = $Evidence }
}

# The one object a collector emits: its members are what the console lays out.
function New-OvResult {
    param([System.Collections.IDictionary]$Data)
    return [pscustomobject]$Data
}

function New-OvPropertyRow {
    param([string]$Property, $Value)
    $text = $Value
    if ($Value -is [datetime]) { $text = Format-OvDate $Value }
    elseif ($Value -is [array]) { $text = (@($Value) | ForEach-Object { [string]$_ }) -join ', ' }
    elseif ($null -ne $Value) { $text = [string]$Value }
    return [pscustomobject][ordered]@{ Property = $Property; Value = $text }
}

# The members of the request's parameter object, whatever JSON shape it had.
function Get-OvParameter {
    param($Parameters, [string]$Name)
    if ($null -eq $Parameters) { return $null }
    if ($Parameters -is [System.Collections.IDictionary]) {
        if ($Parameters.Contains($Name)) { return $Parameters[$Name] }
        return $null
    }
    $property = $Parameters.PSObject.Properties[$Name]
    if ($null -eq $property) { return $null }
    return $property.Value
}

function Open-OvMachineKey {
    param([string]$SubKey, [string]$View = 'Registry64')
    $base = [Microsoft.Win32.RegistryKey]::OpenBaseKey([Microsoft.Win32.RegistryHive]::LocalMachine, [Microsoft.Win32.RegistryView]$View)
    return $base.OpenSubKey($SubKey, $false)
}

function Open-OvUserKey {
    param([string]$Sid, [string]$SubKey)
    if ([string]::IsNullOrEmpty($Sid)) { return $null }
    $base = [Microsoft.Win32.RegistryKey]::OpenBaseKey([Microsoft.Win32.RegistryHive]::Users, [Microsoft.Win32.RegistryView]::Default)
    $path = $Sid
    if ($SubKey.Length -gt 0) { $path = $Sid + '\' + $SubKey }
    return $base.OpenSubKey($path, $false)
}

# A value as stored, environment references left unexpanded.
function Get-OvRegistryValue {
    param($Key, [string]$Name)
    if ($null -eq $Key) { return $null }
    return $Key.GetValue($Name, $null, [Microsoft.Win32.RegistryValueOptions]::DoNotExpandEnvironmentNames)
}

function ConvertTo-OvAccountName {
    param([string]$Sid)
    try {
        $identifier = New-Object System.Security.Principal.SecurityIdentifier($Sid)
        return $identifier.Translate([System.Security.Principal.NTAccount]).Value
    } catch {
        return $null
    }
}

function Get-OvProfilePath {
    param([string]$Sid)
    $key = Open-OvMachineKey ('SOFTWARE\Microsoft\Windows NT\CurrentVersion\ProfileList\' + $Sid)
    if ($null -eq $key) { return $null }
    try { return [Environment]::ExpandEnvironmentVariables([string](Get-OvRegistryValue $key 'ProfileImagePath')) } finally { $key.Close() }
}

# The user signed in at the PC's console (or running the desktop shell), which
# is not the account of this remote session.
function Get-OvLoggedOnUser {
    $name = $null
    $sid = $null
    try {
        $system = Get-OvCim -ClassName 'Win32_ComputerSystem' -Property @('UserName')
        if ($system.Count -gt 0) { $name = [string]$system[0].UserName }
    } catch {
        $name = $null
    }
    if (-not [string]::IsNullOrEmpty($name)) {
        try {
            $account = New-Object System.Security.Principal.NTAccount($name)
            $sid = $account.Translate([System.Security.Principal.SecurityIdentifier]).Value
        } catch {
            $sid = $null
        }
    }
    if ($null -eq $sid) {
        try {
            foreach ($process in (Get-OvCim -ClassName 'Win32_Process' -Filter "Name='explorer.exe'")) {
                $owner = Invoke-CimMethod -InputObject $process -MethodName 'GetOwnerSid' -ErrorAction Stop
                if ($null -ne $owner -and -not [string]::IsNullOrEmpty([string]$owner.Sid)) {
                    $sid = [string]$owner.Sid
                    break
                }
            }
        } catch {
            $sid = $null
        }
        if ($null -ne $sid) { $name = ConvertTo-OvAccountName $sid }
    }
    if ($null -eq $sid) { return $null }
    $hive = Open-OvUserKey $sid ''
    $loaded = $null -ne $hive
    if ($loaded) { $hive.Close() }
    return [pscustomobject][ordered]@{
        Name        = $name
        Sid         = $sid
        ProfilePath = (Get-OvProfilePath $sid)
        HiveLoaded  = $loaded
    }
}

# Runs one system program with fixed arguments and returns its standard output.
# A process keeps the program's error output out of the PowerShell error stream.
function Invoke-OvProgram {
    param([string]$FilePath, [string]$Arguments = '', [int]$Seconds = 30)
    $start = New-Object System.Diagnostics.ProcessStartInfo
    $start.FileName = $FilePath
    $start.Arguments = $Arguments
    $start.UseShellExecute = $false
    $start.RedirectStandardOutput = $true
    $start.RedirectStandardError = $true
    $start.RedirectStandardInput = $true
    $start.CreateNoWindow = $true
    $process = [System.Diagnostics.Process]::Start($start)
    try {
        $process.StandardInput.Close()
        $errorText = $process.StandardError.ReadToEndAsync()
        $output = $process.StandardOutput.ReadToEndAsync()
        if (-not $process.WaitForExit($Seconds * 1000)) {
            try { $process.Kill() } catch { $null = $_ }
            throw ([System.IO.Path]::GetFileName($FilePath) + ' did not finish within ' + $Seconds + ' seconds.')
        }
        $null = $errorText.Wait(5000)
        $null = $output.Wait(5000)
        return [pscustomobject]@{ ExitCode = $process.ExitCode; Output = [string]$output.Result }
    } finally {
        $process.Dispose()
    }
}

function Test-OvOnlineOnly {
    param([System.IO.FileSystemInfo]$Item)
    # Offline, RecallOnOpen, RecallOnDataAccess: the bytes live in the cloud.
    return ((([int]$Item.Attributes) -band 0x441000) -ne 0)
}

# Sizes of a folder tree, bounded in time and entries; links are not followed.
function Measure-OvFolder {
    param([string]$Path, [int]$Seconds = 20, [long]$MaxEntries = 400000)
    $result = [ordered]@{
        Path            = $Path
        Exists          = $false
        Bytes           = [long]0
        LocalBytes      = [long]0
        OnlineOnlyBytes = [long]0
        Files           = [long]0
        Complete        = $true
        Denied          = 0
    }
    if ([string]::IsNullOrEmpty($Path)) { return [pscustomobject]$result }
    if ([System.IO.File]::Exists($Path)) {
        $file = New-Object System.IO.FileInfo($Path)
        $result.Exists = $true
        $result.Bytes = $file.Length
        $result.Files = 1
        if (Test-OvOnlineOnly $file) { $result.OnlineOnlyBytes = $file.Length } else { $result.LocalBytes = $file.Length }
        return [pscustomobject]$result
    }
    if (-not [System.IO.Directory]::Exists($Path)) { return [pscustomobject]$result }
    $result.Exists = $true
    $clock = [System.Diagnostics.Stopwatch]::StartNew()
    $stack = New-Object 'System.Collections.Generic.Stack[System.IO.DirectoryInfo]'
    $stack.Push((New-Object System.IO.DirectoryInfo($Path)))
    $entries = [long]0
    while ($stack.Count -gt 0) {
        if ($clock.Elapsed.TotalSeconds -gt $Seconds -or $entries -gt $MaxEntries) {
            $result.Complete = $false
            break
        }
        $directory = $stack.Pop()
        try {
            foreach ($item in $directory.EnumerateFileSystemInfos()) {
                $entries++
                if ($item -is [System.IO.DirectoryInfo]) {
                    if ((([int]$item.Attributes) -band 0x400) -eq 0) { $stack.Push($item) }
                    continue
                }
                $length = $item.Length
                $result.Bytes += $length
                $result.Files++
                if (Test-OvOnlineOnly $item) { $result.OnlineOnlyBytes += $length } else { $result.LocalBytes += $length }
            }
        } catch {
            $result.Denied++
        }
    }
    return [pscustomobject]$result
}

# Display text of a measured size, marked when the walk stopped early.
function Format-OvMeasuredSize {
    param($Measure, [string]$Member = 'LocalBytes')
    if ($null -eq $Measure -or -not $Measure.Exists) { return 'Not found' }
    $text = Format-OvSize $Measure.$Member
    if (-not $Measure.Complete) { $text = 'at least ' + $text }
    return $text
}

function Get-OvUserProfiles {
    $profiles = New-Object 'System.Collections.Generic.List[object]'
    foreach ($item in (Get-OvCim -ClassName 'Win32_UserProfile')) {
        if ($item.Special) { continue }
        $path = [string]$item.LocalPath
        if ($path.Length -eq 0) { continue }
        $profiles.Add([pscustomobject][ordered]@{
            Sid         = [string]$item.SID
            ProfilePath = $path
            Loaded      = [bool]$item.Loaded
            LastUseTime = $item.LastUseTime
            Status      = $item.Status
        })
    }
    return $profiles
}

function Get-OvServiceStateText {
    param($State)
    if ($null -eq $State) { return $null }
    return [string]$State
}

# Compact JSON with every character outside printable ASCII escaped, so the
# result line survives any console code page.
function ConvertTo-OvJsonText {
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

function ConvertTo-OvJson {
    param($Value, [int]$Depth = 0)
    if ($Depth -gt 12) { return 'null' }
    if ($null -eq $Value) { return 'null' }
    if ($Value -is [bool]) { if ($Value) { return 'true' } else { return 'false' } }
    if ($Value -is [int] -or $Value -is [long] -or $Value -is [int16] -or $Value -is [byte] -or $Value -is [uint32] -or $Value -is [uint64]) {
        return ([string]::Format($script:OvInvariant, '{0}', $Value))
    }
    if ($Value -is [double] -or $Value -is [single] -or $Value -is [decimal]) {
        return ([double]$Value).ToString('R', $script:OvInvariant)
    }
    if ($Value -is [string] -or $Value -is [char] -or $Value -is [guid] -or $Value -is [enum]) { return (ConvertTo-OvJsonText ([string]$Value)) }
    if ($Value -is [datetime]) { return (ConvertTo-OvJsonText ($Value.ToUniversalTime().ToString('yyyy-MM-ddTHH:mm:ssZ', $script:OvInvariant))) }
    $parts = New-Object 'System.Collections.Generic.List[string]'
    if ($Value -is [System.Collections.IDictionary]) {
        foreach ($key in $Value.Keys) {
            $parts.Add((ConvertTo-OvJsonText ([string]$key)) + ':' + (ConvertTo-OvJson $Value[$key] ($Depth + 1)))
        }
        return ('{' + ($parts -join ',') + '}')
    }
    if ($Value -is [System.Collections.IEnumerable]) {
        foreach ($item in $Value) { $parts.Add((ConvertTo-OvJson $item ($Depth + 1))) }
        return ('[' + ($parts -join ',') + ']')
    }
    if ($Value -is [System.Management.Automation.PSCustomObject]) {
        foreach ($property in $Value.PSObject.Properties) {
            $parts.Add((ConvertTo-OvJsonText $property.Name) + ':' + (ConvertTo-OvJson $property.Value ($Depth + 1)))
        }
        return ('{' + ($parts -join ',') + '}')
    }
    return (ConvertTo-OvJsonText ([string]$Value))
}

Export-ModuleMember -Function *-Ov*
