# Remediation actions of the catalog, Windows PowerShell 5.1.
# Preview reports what an action would change and changes nothing; Execute acts
# only when the account and the scope are still those of the approved preview.
# Actions are found by id in this engine's own table only.

$ErrorActionPreference = 'Stop'
$ProgressPreference = 'SilentlyContinue'
$WarningPreference = 'SilentlyContinue'

# Ordinal: an id that differs in letter case is not an action.
$script:OvActions = New-Object 'System.Collections.Generic.Dictionary[string,object]' ([System.StringComparer]::Ordinal)
$script:OvActions.Add('CleanUserTemp', @{ Scope = 'User'; Handler = 'Invoke-OvCleanUserTemp' })
$script:OvActions.Add('CleanUserDownloads', @{ Scope = 'User'; Handler = 'Invoke-OvCleanUserDownloads' })
$script:OvActions.Add('CleanTeamsCache', @{ Scope = 'User'; Handler = 'Invoke-OvCleanTeamsCache' })
$script:OvActions.Add('CleanOfficeCache', @{ Scope = 'User'; Handler = 'Invoke-OvCleanOfficeCache' })
$script:OvActions.Add('ClearSccmOrphans', @{ Scope = 'Machine'; Handler = 'Invoke-OvClearSccmOrphans' })
$script:OvActions.Add('DeleteExpiredCertificates', @{ Scope = 'Machine'; Handler = 'Invoke-OvDeleteExpiredCertificates' })
$script:OvActions.Add('FlushDns', @{ Scope = 'Machine'; Handler = 'Invoke-OvFlushDns' })
$script:OvActions.Add('GpUpdate', @{ Scope = 'Machine'; Handler = 'Invoke-OvGpUpdate' })

$script:OvItemLimit = 200000
$script:OvDetailLimit = 20

function New-OvOutcome {
    return [ordered]@{ output = $null; details = (New-Object 'System.Collections.Generic.List[string]'); itemCount = $null; warnings = 0; exitCode = 0; error = $null }
}

# Files below the roots, optionally only those unchanged for some days; links
# and junctions are not followed.
function Get-OvCleanupFiles {
    param([string[]]$Roots, [int]$OlderThanDays = 0, [int]$Seconds = 120)
    $files = New-Object 'System.Collections.Generic.List[System.IO.FileInfo]'
    $cutoff = (Get-Date).AddDays(-1 * $OlderThanDays)
    $clock = [System.Diagnostics.Stopwatch]::StartNew()
    foreach ($root in $Roots) {
        if ([string]::IsNullOrEmpty($root) -or -not [System.IO.Directory]::Exists($root)) { continue }
        $stack = New-Object 'System.Collections.Generic.Stack[System.IO.DirectoryInfo]'
        $stack.Push((New-Object System.IO.DirectoryInfo($root)))
        while ($stack.Count -gt 0) {
            if ($clock.Elapsed.TotalSeconds -gt $Seconds -or $files.Count -ge $script:OvItemLimit) { return $files }
            $directory = $stack.Pop()
            try {
                foreach ($item in $directory.EnumerateFileSystemInfos()) {
                    if ((([int]$item.Attributes) -band 0x400) -ne 0) { continue }
                    if ($item -is [System.IO.DirectoryInfo]) { $stack.Push($item); continue }
                    if ($OlderThanDays -gt 0 -and $item.LastWriteTime -gt $cutoff) { continue }
                    $files.Add($item)
                }
            } catch {
                continue
            }
        }
    }
    return $files
}

# The folders below the roots, without following links or junctions.
function Get-OvCleanupFolders {
    param([string[]]$Roots)
    $folders = New-Object 'System.Collections.Generic.List[System.IO.DirectoryInfo]'
    foreach ($root in $Roots) {
        if ([string]::IsNullOrEmpty($root) -or -not [System.IO.Directory]::Exists($root)) { continue }
        $stack = New-Object 'System.Collections.Generic.Stack[System.IO.DirectoryInfo]'
        $stack.Push((New-Object System.IO.DirectoryInfo($root)))
        while ($stack.Count -gt 0 -and $folders.Count -lt $script:OvItemLimit) {
            $directory = $stack.Pop()
            try {
                foreach ($item in $directory.EnumerateDirectories()) {
                    if ((([int]$item.Attributes) -band 0x400) -ne 0) { continue }
                    $folders.Add($item)
                    $stack.Push($item)
                }
            } catch {
                continue
            }
        }
    }
    return $folders
}

function Get-OvTotalBytes {
    param($Files)
    $total = [long]0
    foreach ($file in $Files) { $total += $file.Length }
    return $total
}

function Test-OvInside {
    param([string]$Path, [string[]]$Roots)
    $full = [System.IO.Path]::GetFullPath($Path)
    foreach ($root in $Roots) {
        if ([string]::IsNullOrEmpty($root)) { continue }
        $prefix = [System.IO.Path]::GetFullPath($root).TrimEnd('\') + '\'
        if ($full.StartsWith($prefix, [System.StringComparison]::OrdinalIgnoreCase)) { return $true }
    }
    return $false
}

function Add-OvLargest {
    param($Outcome, $Files)
    foreach ($file in @($Files | Sort-Object -Property Length -Descending | Select-Object -First $script:OvDetailLimit)) {
        $Outcome.details.Add($file.FullName + ' (' + (Format-OvSize $file.Length) + ')')
    }
}

# Preview or delete the files; a run where nothing could be deleted is a failure.
function Invoke-OvFileCleanup {
    param([string]$Mode, [string[]]$Roots, [int]$OlderThanDays, [string]$What)
    $outcome = New-OvOutcome
    $files = @(Get-OvCleanupFiles -Roots $Roots -OlderThanDays $OlderThanDays)
    $bytes = Get-OvTotalBytes $files
    $outcome.itemCount = [long]$files.Count
    if ($Mode -eq 'Preview') {
        if ($files.Count -eq 0) { $outcome.output = 'No ' + $What + ' would be deleted.' }
        else { $outcome.output = [string]$files.Count + ' ' + $What + ' (' + (Format-OvSize $bytes) + ') would be deleted from ' + (($Roots | Where-Object { $_ }) -join ', ') + '.' }
        if ($files.Count -ge $script:OvItemLimit) { $outcome.details.Add('Only the first ' + $script:OvItemLimit + ' files were counted.') }
        Add-OvLargest $outcome $files
        return $outcome
    }
    $deleted = 0
    $freed = [long]0
    $failed = 0
    $firstError = $null
    foreach ($file in $files) {
        try {
            # Only paths that are still below the approved roots are touched.
            if (-not (Test-OvInside $file.FullName $Roots)) { throw 'The file is no longer inside the folder.' }
            $file.Refresh()
            if (-not $file.Exists) { continue }
            if ((([int]$file.Attributes) -band 0x400) -ne 0) { throw 'The file became a link.' }
            if ($file.IsReadOnly) { $file.IsReadOnly = $false }
            $length = $file.Length
            $file.Delete()
            $deleted++
            $freed += $length
        } catch {
            $failed++
            if ($null -eq $firstError) { $firstError = $file.FullName + ': ' + (Get-OvErrorText $_) }
        }
    }
    # Empty folders left behind, deepest first; the roots themselves stay.
    foreach ($folder in @(Get-OvCleanupFolders $Roots | Sort-Object -Property @{ Expression = { $_.FullName.Length }; Descending = $true })) {
        try {
            if (-not (Test-OvInside $folder.FullName $Roots)) { continue }
            $folder.Refresh()
            if (-not $folder.Exists -or (([int]$folder.Attributes) -band 0x400) -ne 0) { continue }
            if (@($folder.EnumerateFileSystemInfos()).Count -eq 0) { $folder.Delete() }
        } catch {
            continue
        }
    }
    $outcome.output = 'Deleted ' + $deleted + ' ' + $What + ' (' + (Format-OvSize $freed) + ').'
    if ($failed -gt 0) {
        $outcome.warnings = $failed
        $outcome.output = $outcome.output + ' ' + $failed + ' could not be deleted (in use or denied).'
        $outcome.details.Add('First failure: ' + $firstError)
    }
    if ($deleted -eq 0 -and $failed -gt 0) {
        $outcome.exitCode = 1
        $outcome.error = 'None of the ' + $failed + ' ' + $What + ' could be deleted: ' + $firstError
    }
    return $outcome
}

function Get-OvUserFolder {
    param($Context, [string]$Relative)
    return [System.IO.Path]::Combine($Context.User.ProfilePath, $Relative)
}

# Names of running processes that hold files of a cache open.
function Get-OvRunning {
    param([string[]]$Names)
    $running = @(Get-Process -ErrorAction SilentlyContinue | Where-Object { $Names -contains $_.ProcessName } | ForEach-Object { $_.ProcessName } | Sort-Object -Unique)
    return $running
}

function Invoke-OvCleanUserTemp {
    param([string]$Mode, $Context)
    return (Invoke-OvFileCleanup -Mode $Mode -Roots @((Get-OvUserFolder $Context 'AppData\Local\Temp')) -OlderThanDays 1 -What 'temporary files')
}

function Invoke-OvCleanUserDownloads {
    param([string]$Mode, $Context)
    return (Invoke-OvFileCleanup -Mode $Mode -Roots @((Get-OvUserFolder $Context 'Downloads')) -OlderThanDays 30 -What 'downloaded files older than 30 days')
}

function Invoke-OvAppCacheCleanup {
    param([string]$Mode, [string[]]$Roots, [string[]]$Processes, [string]$Application)
    $running = @(Get-OvRunning $Processes)
    if ($running.Count -gt 0) {
        $outcome = New-OvOutcome
        $outcome.itemCount = [long]0
        if ($Mode -eq 'Preview') {
            $outcome.output = $Application + ' is running (' + ($running -join ', ') + '): close it, then preview again.'
        } else {
            $outcome.exitCode = 1
            $outcome.error = $Application + ' is running; close it and preview the action again.'
        }
        return $outcome
    }
    return (Invoke-OvFileCleanup -Mode $Mode -Roots $Roots -OlderThanDays 0 -What ($Application + ' cache files'))
}

function Invoke-OvCleanTeamsCache {
    param([string]$Mode, $Context)
    $classic = Get-OvUserFolder $Context 'AppData\Roaming\Microsoft\Teams'
    $roots = @('Cache', 'Code Cache', 'GPUCache', 'blob_storage', 'databases', 'IndexedDB', 'Local Storage', 'tmp', 'Service Worker\CacheStorage') | ForEach-Object { [System.IO.Path]::Combine($classic, $_) }
    $roots = @($roots) + @((Get-OvUserFolder $Context 'AppData\Local\Packages\MSTeams_8wekyb3d8bbwe\LocalCache\Microsoft\MSTeams'))
    return (Invoke-OvAppCacheCleanup -Mode $Mode -Roots $roots -Processes @('Teams', 'ms-teams', 'msteams') -Application 'Teams')
}

function Invoke-OvCleanOfficeCache {
    param([string]$Mode, $Context)
    $roots = @((Get-OvUserFolder $Context 'AppData\Local\Microsoft\Office\16.0\OfficeFileCache'))
    return (Invoke-OvAppCacheCleanup -Mode $Mode -Roots $roots -Processes @('WINWORD', 'EXCEL', 'POWERPNT', 'OUTLOOK', 'ONENOTE', 'MSACCESS', 'MSPUB', 'VISIO', 'WINPROJ', 'MSOSYNC', 'OfficeClickToRun') -Application 'Office')
}

function Invoke-OvClearSccmOrphans {
    param([string]$Mode, $Context)
    $outcome = New-OvOutcome
    $config = $null
    try { $config = @(Get-OvCim -Namespace 'root/ccm/SoftMgmtAgent' -ClassName 'CacheConfig')[0] } catch { $config = $null }
    if ($null -eq $config -or [string]::IsNullOrEmpty([string]$config.Location)) {
        $outcome.itemCount = [long]0
        $outcome.output = 'The configuration client is not installed on this PC.'
        return $outcome
    }
    $location = [string]$config.Location
    $tracked = @{}
    foreach ($entry in @(Get-OvCim -Namespace 'root/ccm/SoftMgmtAgent' -ClassName 'CacheInfoEx')) {
        if (-not [string]::IsNullOrEmpty([string]$entry.Location)) { $tracked[([string]$entry.Location).TrimEnd('\').ToLowerInvariant()] = $true }
    }
    $orphans = New-Object 'System.Collections.Generic.List[System.IO.DirectoryInfo]'
    if ([System.IO.Directory]::Exists($location)) {
        foreach ($folder in (New-Object System.IO.DirectoryInfo($location)).EnumerateDirectories()) {
            if ((([int]$folder.Attributes) -band 0x400) -ne 0) { continue }
            if (-not $tracked.ContainsKey($folder.FullName.TrimEnd('\').ToLowerInvariant())) { $orphans.Add($folder) }
        }
    }
    $outcome.itemCount = [long]$orphans.Count
    if ($Mode -eq 'Preview') {
        $outcome.output = [string]$orphans.Count + ' folder(s) of ' + $location + ' are not tracked by the client and would be deleted.'
        foreach ($folder in ($orphans | Select-Object -First $script:OvDetailLimit)) { $outcome.details.Add($folder.FullName) }
        return $outcome
    }
    $deleted = 0
    foreach ($folder in $orphans) {
        try {
            if (-not (Test-OvInside $folder.FullName @($location))) { throw 'The folder is no longer inside the cache.' }
            $folder.Refresh()
            if (-not $folder.Exists) { continue }
            if ((([int]$folder.Attributes) -band 0x400) -ne 0) { throw 'The folder became a link.' }
            $folder.Delete($true)
            $deleted++
        } catch {
            $outcome.warnings = $outcome.warnings + 1
            $outcome.details.Add($folder.FullName + ': ' + (Get-OvErrorText $_))
        }
    }
    $outcome.output = 'Deleted ' + $deleted + ' orphaned cache folder(s).'
    if ($deleted -eq 0 -and $outcome.warnings -gt 0) {
        $outcome.exitCode = 1
        $outcome.error = 'None of the orphaned cache folders could be deleted.'
    }
    return $outcome
}

function Get-OvExpiredCertificates {
    param($Store)
    $now = Get-Date
    return @($Store.Certificates | Where-Object { $_.NotAfter -lt $now })
}

function Invoke-OvDeleteExpiredCertificates {
    param([string]$Mode, $Context)
    $outcome = New-OvOutcome
    $flags = 'ReadOnly, OpenExistingOnly'
    if ($Mode -eq 'Execute') { $flags = 'ReadWrite, OpenExistingOnly' }
    $store = New-Object System.Security.Cryptography.X509Certificates.X509Store('My', [System.Security.Cryptography.X509Certificates.StoreLocation]::LocalMachine)
    try {
        $store.Open([System.Security.Cryptography.X509Certificates.OpenFlags]$flags)
        $expired = @(Get-OvExpiredCertificates $store)
        $outcome.itemCount = [long]$expired.Count
        if ($Mode -eq 'Preview') {
            $outcome.output = [string]$expired.Count + ' expired certificate(s) of LocalMachine\My would be removed.'
            foreach ($certificate in ($expired | Select-Object -First $script:OvDetailLimit)) {
                $outcome.details.Add($certificate.Subject + ', expired ' + (Format-OvDate $certificate.NotAfter) + ', ' + $certificate.Thumbprint)
            }
            return $outcome
        }
        $removed = 0
        foreach ($certificate in $expired) {
            try {
                $store.Remove($certificate)
                $removed++
                $outcome.details.Add('Removed ' + $certificate.Subject + ' (' + $certificate.Thumbprint + ')')
            } catch {
                $outcome.warnings = $outcome.warnings + 1
                $outcome.details.Add($certificate.Thumbprint + ': ' + (Get-OvErrorText $_))
            }
        }
        $outcome.output = 'Removed ' + $removed + ' expired certificate(s).'
        if ($removed -eq 0 -and $outcome.warnings -gt 0) {
            $outcome.exitCode = 1
            $outcome.error = 'None of the expired certificates could be removed.'
        }
        return $outcome
    } finally {
        $store.Close()
    }
}

function Invoke-OvFlushDns {
    param([string]$Mode, $Context)
    $outcome = New-OvOutcome
    $entries = @(Get-DnsClientCache -ErrorAction Stop)
    $outcome.itemCount = [long]$entries.Count
    if ($Mode -eq 'Preview') {
        $outcome.output = 'The DNS client cache holds ' + $entries.Count + ' entries; they would be cleared.'
        return $outcome
    }
    Clear-DnsClientCache -ErrorAction Stop
    $outcome.output = 'Cleared ' + $entries.Count + ' entries from the DNS client cache.'
    return $outcome
}

function Invoke-OvGpUpdate {
    param([string]$Mode, $Context)
    $outcome = New-OvOutcome
    $system = @(Get-OvCim -ClassName 'Win32_ComputerSystem')[0]
    if ($Mode -eq 'Preview') {
        if ($system.PartOfDomain) { $outcome.output = 'The computer policy of ' + [string]$system.Domain + ' would be applied again.' }
        else { $outcome.output = 'The PC is not joined to a domain: only local policy would be applied again.' }
        $outcome.details.Add('Command: gpupdate /target:computer /force')
        return $outcome
    }
    $program = [System.IO.Path]::Combine($env:SystemRoot, 'System32\gpupdate.exe')
    $run = Invoke-OvProgram $program '/target:computer /force /wait:600' 900
    foreach ($line in ($run.Output -split "`r?`n")) {
        $text = $line.Trim()
        if ($text.Length -gt 0 -and $outcome.details.Count -lt 40) { $outcome.details.Add($text) }
    }
    $outcome.exitCode = [long]$run.ExitCode
    if ($run.ExitCode -ne 0) {
        $outcome.error = 'Group Policy refresh ended with exit code ' + $run.ExitCode + '.'
        return $outcome
    }
    $outcome.output = 'Group Policy of the computer was applied again.'
    return $outcome
}

function Get-OvScope {
    param([string]$Kind, $User)
    if ($Kind -eq 'Machine') { return ('Computer ' + $env:COMPUTERNAME) }
    if ($null -eq $User -or [string]::IsNullOrEmpty($User.ProfilePath)) { return $null }
    return ('User ' + [string]$User.Name + ' (' + $User.Sid + ')')
}

# The result record of one run; every failure is reported through error.
function Invoke-OvRemediation {
    param([string]$Action, [string]$Mode, [string]$Identity, [string]$Scope)
    $current = [System.Security.Principal.WindowsIdentity]::GetCurrent()
    $principal = New-Object System.Security.Principal.WindowsPrincipal($current)
    $result = [ordered]@{
        action    = $Action
        mode      = $Mode
        identity  = $current.Name
        elevated  = $principal.IsInRole([System.Security.Principal.WindowsBuiltInRole]::Administrator)
        scope     = $null
        output    = $null
        details   = @()
        itemCount = $null
        warnings  = [long]0
        exitCode  = [long]0
    }
    try {
        if ($Mode -ne 'Preview' -and $Mode -ne 'Execute') { throw 'The remediation mode must be Preview or Execute.' }
        if (-not $script:OvActions.ContainsKey($Action)) { throw 'This PC''s remediation engine does not know the action.' }
        $entry = $script:OvActions[$Action]
        $user = $null
        if ($entry.Scope -eq 'User') { $user = Get-OvLoggedOnUser }
        $result.scope = Get-OvScope $entry.Scope $user
        if ($Mode -eq 'Execute') {
            if (-not $result.elevated) { throw 'Execution requires a Windows administrator account.' }
            if ($Identity -ne $result.identity) { throw 'The Windows account differs from the one of the approved preview.' }
            if ([string]$Scope -ne [string]$result.scope) { throw 'The scope changed since the preview: preview the action again.' }
        }
        if ($null -eq $result.scope) {
            $result.itemCount = [long]0
            $result.output = 'No user is signed in at the PC, so there is nothing to clean.'
            if ($Mode -eq 'Execute') { throw 'No user is signed in at the PC.' }
            return $result
        }
        $handler = [string]$entry.Handler
        $context = [pscustomobject]@{ User = $user }
        $outcome = & $handler -Mode $Mode -Context $context
        $result.output = $outcome.output
        $result.details = @($outcome.details)
        $result.itemCount = $outcome.itemCount
        $result.warnings = [long]$outcome.warnings
        $result.exitCode = [long]$outcome.exitCode
        if ($null -ne $outcome.error) { $result['error'] = [string]$outcome.error }
        elseif ($result.exitCode -ne 0) { $result['error'] = 'The action ended with exit code ' + $result.exitCode + '.' }
    } catch {
        $result['error'] = Get-OvErrorText $_
        if ($result.exitCode -eq 0) { $result.exitCode = [long]1 }
    }
    return $result
}

Export-ModuleMember -Function Invoke-OvRemediation
