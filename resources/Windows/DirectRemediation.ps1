# Orvane remediation runner, Windows PowerShell 5.1.
# The console sets $requestBase64 (base64 of the compact JSON request) on the
# line above this text: the action id, the mode, the core and engine modules,
# and for Execute the account and scope of the approved preview. The runner
# prints exactly one result line:
#   OV_REMEDIATION {"action":...,"mode":...,"identity":...,"elevated":...,"output":...}
# with "error" when the run failed. The request is data: the action is looked
# up in the engine's own table and nothing of the request runs as code.

$global:ProgressPreference = 'SilentlyContinue'
$global:WarningPreference = 'SilentlyContinue'
$global:VerbosePreference = 'SilentlyContinue'
$global:DebugPreference = 'SilentlyContinue'
$global:InformationPreference = 'SilentlyContinue'
$global:ErrorActionPreference = 'Stop'
$ProgressPreference = 'SilentlyContinue'
$ErrorActionPreference = 'Stop'

# Before the core module is loaded, failures are written with this small writer.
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
    if ($text.Length -eq 0) { $text = 'The remediation failed without a message' }
    if (-not $text.EndsWith('.')) { $text = $text + '.' }
    return $text
}

function Read-OvRequest {
    if (-not (Test-Path -LiteralPath 'variable:requestBase64')) { throw 'The remediation request is missing.' }
    try {
        $json = [System.Text.Encoding]::UTF8.GetString([System.Convert]::FromBase64String([string]$requestBase64))
        $request = ConvertFrom-Json -InputObject $json
    } catch {
        throw 'The remediation request is not valid JSON.'
    }
    if ($null -eq $request -or $request -isnot [System.Management.Automation.PSCustomObject]) { throw 'The remediation request is not a JSON object.' }
    return $request
}

function Get-OvRequestText {
    param($Request, [string]$Name, [int]$Limit)
    $value = $Request.$Name
    if ($null -eq $value) { return '' }
    if ($value -isnot [string]) { throw ('The remediation request member ' + $Name + ' is not text.') }
    if ($value.Length -gt $Limit) { throw ('The remediation request member ' + $Name + ' is too long.') }
    return $value
}

function Import-OvSources {
    param($Sources)
    $index = 0
    foreach ($source in @($Sources)) {
        $index++
        if ($source -isnot [string]) { throw 'A module of the remediation request is not text.' }
        try {
            $text = [System.Text.Encoding]::UTF8.GetString([System.Convert]::FromBase64String($source))
        } catch {
            throw 'A module of the remediation request is not valid base64.'
        }
        if ($text.Length -gt 0 -and $text[0] -eq [char]0xFEFF) { $text = $text.Substring(1) }
        # In memory only, global so that the engine sees the helpers of the core module.
        $block = [System.Management.Automation.ScriptBlock]::Create($text)
        $module = New-Module -Name ('OrvaneRemediation' + $index) -ScriptBlock $block
        Import-Module -ModuleInfo $module -Global -DisableNameChecking -ErrorAction Stop
    }
    if ($index -ne 2) { throw 'The remediation request must carry the core and engine modules.' }
}

$ovLine = ''
$ovAction = ''
$ovMode = ''
try {
    $ovRequest = Read-OvRequest
    $ovAction = Get-OvRequestText $ovRequest 'action' 64
    $ovMode = Get-OvRequestText $ovRequest 'mode' 16
    if ($ovAction -notmatch '^[A-Za-z0-9]{1,64}$') { throw 'The remediation request names no valid action.' }
    if ($ovMode -cne 'Preview' -and $ovMode -cne 'Execute') { throw 'The remediation mode must be Preview or Execute.' }
    $ovIdentity = Get-OvRequestText $ovRequest 'identity' 512
    $ovScope = Get-OvRequestText $ovRequest 'scope' 1024
    Import-OvSources $ovRequest.sources
    $ovResult = Invoke-OvRemediation -Action $ovAction -Mode $ovMode -Identity $ovIdentity -Scope $ovScope
    $ovLine = ConvertTo-OvJson $ovResult
} catch {
    $ovLine = '{"action":' + (ConvertTo-OvRunnerJsonText $ovAction) + ',"mode":' + (ConvertTo-OvRunnerJsonText $ovMode) + ',"error":' + (ConvertTo-OvRunnerJsonText (Get-OvRunnerErrorText $_)) + ',"exitCode":1}'
}
[Console]::Out.WriteLine('OV_REMEDIATION ' + $ovLine)
[Console]::Out.Flush()
