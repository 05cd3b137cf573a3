$ProgressPreference = 'SilentlyContinue'

function New-OvResult {
    param($Data)
    return [pscustomobject]$Data
}
