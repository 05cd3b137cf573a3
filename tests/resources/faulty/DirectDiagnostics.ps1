# A runner with the faults the checks must refuse.
$ovCollectors = @{
    'Probe' = 'Get-OvTargetDiagnostic'
}
try {
    $request = ConvertFrom-Json 'x'
    Invoke-Expression $request.section
    [Console]::Out.WriteLine('OV_DIAGNOSTIC ' + (ConvertTo-Json $request))
} catch {
    [Console]::Out.WriteLine('OV_DIAGNOSTIC {"error": "failed"}')
}
Get-Thing && Write-Error 'x'
