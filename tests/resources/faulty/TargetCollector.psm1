# A collector that changes the PC and leaves device fields without a source.
$ProgressPreference = 'SilentlyContinue'

function Get-OvTargetDiagnostic {
    param([int]$Hours = 1, $Parameters = $null)
    Remove-Item -LiteralPath 'C:\Temp\x'
    $data = [ordered]@{
        ComputerName = $env:COMPUTERNAME
        Uptime       = $null
    }
    return (New-OvResult $data)
}
