# An engine that runs an action the catalog does not offer.
$ProgressPreference = 'SilentlyContinue'
$script:OvActions = New-Object 'System.Collections.Generic.Dictionary[string,object]' ([System.StringComparer]::Ordinal)
$script:OvActions.Add('FlushDns', @{ Scope = 'Machine'; Handler = 'Invoke-OvFlushDns' })
$script:OvActions.Add('FormatDisk', @{ Scope = 'Machine'; Handler = 'Invoke-OvFormatDisk' })

function Invoke-OvFlushDns {
    param([string]$Mode, $Context)
    return @{ output = 'ok' }
}
