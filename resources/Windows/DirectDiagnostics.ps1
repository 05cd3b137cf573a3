# Orvane diagnostic runner, Windows PowerShell 5.1.
# The console sets $requestBase64 (base64 of the compact JSON request) on the
# line above this text. The runner loads the modules of the request in memory,
# runs the collector of the section, and prints exactly one result line:
#   OV_DIAGNOSTIC {"payload":"<base64 of gzip of serialised objects>"}
# or OV_DIAGNOSTIC {"error":"<one sentence>"}.
# Nothing is written to the error stream: the remote shell would hand it to
# the console as serialised markup.

$global:ProgressPreference = 'SilentlyContinue'
$global:WarningPreference = 'SilentlyContinue'
$global:VerbosePreference = 'SilentlyContinue'
$global:DebugPreference = 'SilentlyContinue'
$global:InformationPreference = 'SilentlyContinue'
$global:ErrorActionPreference = 'Stop'
$ProgressPreference = 'SilentlyContinue'
$ErrorActionPreference = 'Stop'

# The one table from section to collector function; request text never names a command.
$ovCollectors = @{
    'Probe'            = 'Get-OvTargetDiagnostic'
    'Storage'          = 'Get-OvStorageDiagnostic'
    'Network'          = 'Get-OvNetworkDiagnostic'
    'Identity'         = 'Get-OvIdentityDiagnostic'
    'Certificates'     = 'Get-OvCertificateDiagnostic'
    'EventLogs'        = 'Get-OvEventLogDiagnostic'
    'Hardware'         = 'Get-OvHardwareDiagnostic'
    'Software'         = 'Get-OvSoftwareDiagnostic'
    'NetworkResources' = 'Get-OvNetworkResourceDiagnostic'
    'Profiles'         = 'Get-OvUserProfileDiagnostic'
    'Performance'      = 'Get-OvPerformanceDiagnostic'
    'WindowsHealth'    = 'Get-OvWindowsHealthDiagnostic'
}
# The base64 length of 8 MiB, the most the console accepts.
$ovPayloadLimit = 11184812

function ConvertTo-OvRunnerJsonText {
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

function Get-OvRunnerErrorText {
    param($ErrorItem)
    $text = ''
    if ($ErrorItem -is [System.Management.Automation.ErrorRecord]) { $text = [string]$ErrorItem.Exception.Message }
    else { $text = [string]$ErrorItem }
    $text = ($text -replace '\s+', ' ').Trim()
    if ($text.Length -gt 1000) { $text = $text.Substring(0, 1000) }
    if ($text.Length -eq 0) { $text = 'The Windows collector failed without a message' }
    if (-not $text.EndsWith('.')) { $text = $text + '.' }
    return $text
}

function Read-OvRequest {
    if (-not (Test-Path -LiteralPath 'variable:requestBase64')) { throw 'The diagnostic request is missing.' }
    try {
        $json = [System.Text.Encoding]::UTF8.GetString([System.Convert]::FromBase64String([string]$requestBase64))
        $request = ConvertFrom-Json -InputObject $json
    } catch {
        throw 'The diagnostic request is not valid JSON.'
    }
    if ($null -eq $request -or $request -isnot [System.Management.Automation.PSCustomObject]) { throw 'The diagnostic request is not a JSON object.' }
    return $request
}

function Import-OvSources {
    param($Sources)
    $index = 0
    foreach ($source in @($Sources)) {
        $index++
        if ($source -isnot [string]) { throw 'A module of the diagnostic request is not text.' }
        try {
            $text = [System.Text.Encoding]::UTF8.GetString([System.Convert]::FromBase64String($source))
        } catch {
            throw 'A module of the diagnostic request is not valid base64.'
        }
        if ($text.Length -gt 0 -and $text[0] -eq [char]0xFEFF) { $text = $text.Substring(1) }
        # Loaded in memory only; global so that the collectors see the helpers of the core module.
        $block = [System.Management.Automation.ScriptBlock]::Create($text)
        $module = New-Module -Name ('OrvaneModule' + $index) -ScriptBlock $block
        Import-Module -ModuleInfo $module -Global -DisableNameChecking -ErrorAction Stop
    }
    if ($index -eq 0) { throw 'The diagnostic request carries no collector modules.' }
}

function Get-OvHours {
    param($Value)
    $hours = 24
    if ($null -ne $Value) {
        $parsed = 0
        if (-not [int]::TryParse([string]$Value, [ref]$parsed)) { throw 'The diagnostic request has invalid event hours.' }
        $hours = $parsed
    }
    if ($hours -lt 1) { $hours = 1 }
    if ($hours -gt 168) { $hours = 168 }
    return $hours
}

function ConvertTo-OvPayload {
    param($Root)
    $xml = [System.Management.Automation.PSSerializer]::Serialize($Root, 6)
    $bytes = (New-Object System.Text.UTF8Encoding($false)).GetBytes($xml)
    $memory = New-Object System.IO.MemoryStream
    $gzip = New-Object System.IO.Compression.GZipStream($memory, [System.IO.Compression.CompressionMode]::Compress)
    try {
        $gzip.Write($bytes, 0, $bytes.Length)
    } finally {
        $gzip.Dispose()
    }
    return [System.Convert]::ToBase64String($memory.ToArray())
}

$ovLine = ''
try {
    $ovRequest = Read-OvRequest
    $ovSection = [string]$ovRequest.section
    if (-not $ovCollectors.ContainsKey($ovSection)) { throw 'The diagnostic request names an unknown section.' }
    $ovHours = Get-OvHours $ovRequest.hours
    $ovParameters = $ovRequest.profile
    if ($null -ne $ovParameters -and $ovParameters -isnot [System.Management.Automation.PSCustomObject]) { throw 'The diagnostic request profile is not a JSON object.' }
    if ($null -eq $ovParameters) { $ovParameters = New-Object PSObject }
    Import-OvSources $ovRequest.sources
    $ovCommand = Get-Command -Name $ovCollectors[$ovSection] -CommandType Function -ErrorAction SilentlyContinue
    if ($null -eq $ovCommand) { throw ('The collector module for the ' + $ovSection + ' section was not sent.') }
    $ovOutput = @(& $ovCommand -Hours $ovHours -Parameters $ovParameters)
    $ovRoot = $null
    foreach ($ovItem in $ovOutput) {
        if ($ovItem -is [System.Management.Automation.PSCustomObject]) { $ovRoot = $ovItem }
    }
    if ($null -eq $ovRoot) { throw 'The collector returned no result object.' }
    $ovPayload = ConvertTo-OvPayload $ovRoot
    if ($ovPayload.Length -gt $ovPayloadLimit) { throw 'The collected result is larger than the console accepts.' }
    $ovLine = '{"payload":"' + $ovPayload + '"}'
} catch {
    $ovLine = '{"error":' + (ConvertTo-OvRunnerJsonText (Get-OvRunnerErrorText $_)) + '}'
}
[Console]::Out.WriteLine('OV_DIAGNOSTIC ' + $ovLine)
[Console]::Out.Flush()
