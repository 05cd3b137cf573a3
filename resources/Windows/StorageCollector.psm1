# Disks, the well-known space consumers, cloud caches and the technician's own
# storage locations. Folder sizes are measured with a time budget and never
# follow links.

$ErrorActionPreference = 'Stop'
$ProgressPreference = 'SilentlyContinue'

$script:OvScopes = @('Interactive User', 'All Users', 'Machine')
$script:OvGigabyte = 1073741824

function New-OvBudget {
    param([int]$Seconds)
    return [pscustomobject]@{ Clock = [System.Diagnostics.Stopwatch]::StartNew(); Seconds = $Seconds }
}

# Seconds one measurement may take: its own cap, within what is left.
function Get-OvSlice {
    param($Budget, [int]$Cap)
    $left = [int]($Budget.Seconds - $Budget.Clock.Elapsed.TotalSeconds)
    if ($left -lt 1) { return 0 }
    if ($left -lt $Cap) { return $left }
    return $Cap
}

function Measure-OvBudgeted {
    param([string]$Path, $Budget, [int]$Cap)
    $seconds = Get-OvSlice $Budget $Cap
    if ($seconds -le 0) {
        return [pscustomobject][ordered]@{ Path = $Path; Exists = [System.IO.Directory]::Exists($Path); Bytes = [long]0; LocalBytes = [long]0; OnlineOnlyBytes = [long]0; Files = [long]0; Complete = $false; Denied = 0 }
    }
    try {
        return (Measure-OvFolder -Path $Path -Seconds $seconds)
    } catch {
        return [pscustomobject][ordered]@{ Path = $Path; Exists = $false; Bytes = [long]0; LocalBytes = [long]0; OnlineOnlyBytes = [long]0; Files = [long]0; Complete = $false; Denied = 1 }
    }
}

function Join-OvPath {
    param([string]$Base, [string]$Child)
    if ([string]::IsNullOrEmpty($Base)) { return $null }
    return [System.IO.Path]::Combine($Base, $Child)
}

# Sum of several measurements, for readouts made of more than one folder.
function Join-OvMeasures {
    param([object[]]$Measures)
    $total = [ordered]@{ Path = $null; Exists = $false; Bytes = [long]0; LocalBytes = [long]0; OnlineOnlyBytes = [long]0; Files = [long]0; Complete = $true; Denied = 0 }
    $paths = New-Object 'System.Collections.Generic.List[string]'
    foreach ($measure in $Measures) {
        if ($null -eq $measure -or -not $measure.Exists) { continue }
        $total.Exists = $true
        $total.Bytes += $measure.Bytes
        $total.LocalBytes += $measure.LocalBytes
        $total.OnlineOnlyBytes += $measure.OnlineOnlyBytes
        $total.Files += $measure.Files
        $total.Denied += $measure.Denied
        if (-not $measure.Complete) { $total.Complete = $false }
        $paths.Add([string]$measure.Path)
    }
    $total.Path = ($paths -join '; ')
    return [pscustomobject]$total
}

function Get-OvLocalDisks {
    $rows = New-Object 'System.Collections.Generic.List[object]'
    foreach ($disk in @(Get-OvCim -ClassName 'Win32_LogicalDisk' -Filter 'DriveType=3')) {
        $size = [double]$disk.Size
        $free = [double]$disk.FreeSpace
        $percent = $null
        if ($size -gt 0) { $percent = $free / $size * 100 }
        $rows.Add([pscustomobject][ordered]@{
            DeviceID     = [string]$disk.DeviceID
            VolumeName   = [string]$disk.VolumeName
            FileSystem   = [string]$disk.FileSystem
            TotalDisplay = (Format-OvSize $size)
            UsedDisplay  = (Format-OvSize ($size - $free))
            FreeDisplay  = (Format-OvSize $free)
            TotalGB      = (Format-OvNumber ($size / $script:OvGigabyte) 1)
            UsedGB       = (Format-OvNumber (($size - $free) / $script:OvGigabyte) 1)
            FreeGB       = (Format-OvNumber ($free / $script:OvGigabyte) 1)
            FreePercent  = (Format-OvNumber $percent 0)
            FreeValue    = $percent
        })
    }
    return $rows
}

function Get-OvSccmCache {
    try {
        $config = @(Get-OvCim -Namespace 'root/ccm/SoftMgmtAgent' -ClassName 'CacheConfig')
        if ($config.Count -gt 0 -and -not [string]::IsNullOrEmpty([string]$config[0].Location)) { return [string]$config[0].Location }
    } catch {
        $config = $null
    }
    return (Join-OvPath $env:SystemRoot 'ccmcache')
}

# The folders the sync client keeps for the signed-in user: its own folder per
# account and the libraries synchronised from team sites.
function Get-OvCloudFolders {
    param($User)
    $folders = New-Object 'System.Collections.Generic.List[object]'
    if ($null -eq $User) { return $folders }
    $accounts = Open-OvUserKey $User.Sid 'Software\Microsoft\OneDrive\Accounts'
    if ($null -ne $accounts) {
        try {
            foreach ($name in $accounts.GetSubKeyNames()) {
                $account = $accounts.OpenSubKey($name, $false)
                if ($null -eq $account) { continue }
                try {
                    $own = [string](Get-OvRegistryValue $account 'UserFolder')
                    if ($own.Length -gt 0) {
                        $type = 'OneDrive'
                        if ($name -like 'Business*') { $type = 'OneDrive for Business' }
                        $folders.Add([pscustomobject]@{ Type = $type; Readout = 'OneDrive Cache'; Path = $own })
                    }
                    $tenants = $account.OpenSubKey('Tenants', $false)
                    if ($null -ne $tenants) {
                        try {
                            foreach ($tenant in $tenants.GetSubKeyNames()) {
                                $tenantKey = $tenants.OpenSubKey($tenant, $false)
                                if ($null -eq $tenantKey) { continue }
                                try {
                                    foreach ($path in $tenantKey.GetValueNames()) {
                                        if ($path.Length -eq 0 -or $path -eq $own) { continue }
                                        $folders.Add([pscustomobject]@{ Type = 'SharePoint'; Readout = 'SharePoint Cache'; Path = $path })
                                    }
                                } finally {
                                    $tenantKey.Close()
                                }
                            }
                        } finally {
                            $tenants.Close()
                        }
                    }
                } finally {
                    $account.Close()
                }
            }
        } finally {
            $accounts.Close()
        }
    }
    $icloud = Join-OvPath $User.ProfilePath 'iCloudDrive'
    if ($null -ne $icloud -and [System.IO.Directory]::Exists($icloud)) {
        $folders.Add([pscustomobject]@{ Type = 'iCloud Drive'; Readout = 'iCloud Drive'; Path = $icloud })
    }
    return $folders
}

# Resolves one custom location for one profile; $null when it cannot be used.
function Resolve-OvCustomPath {
    param([string]$Path, [string]$ProfilePath)
    $text = $Path.Trim()
    if ($text.Length -eq 0 -or $text.Length -gt 512) { return $null }
    if ($text.IndexOfAny([System.IO.Path]::GetInvalidPathChars()) -ge 0 -or $text.IndexOfAny([char[]]'*?') -ge 0) { return $null }
    if ($null -ne $ProfilePath) {
        $text = $text -replace '(?i)%USERPROFILE%', $ProfilePath.Replace('$', '$$')
        $text = $text -replace '(?i)%LOCALAPPDATA%', ([System.IO.Path]::Combine($ProfilePath, 'AppData\Local')).Replace('$', '$$')
        $text = $text -replace '(?i)%APPDATA%', ([System.IO.Path]::Combine($ProfilePath, 'AppData\Roaming')).Replace('$', '$$')
        if (-not [System.IO.Path]::IsPathRooted($text)) { $text = [System.IO.Path]::Combine($ProfilePath, $text) }
    } else {
        $text = [Environment]::ExpandEnvironmentVariables($text)
    }
    if (-not [System.IO.Path]::IsPathRooted($text)) { return $null }
    try {
        return [System.IO.Path]::GetFullPath($text)
    } catch {
        return $null
    }
}

function Get-OvMeasureStatus {
    param($Measure, [bool]$CloudAware)
    if ($null -eq $Measure -or -not $Measure.Exists) { return 'Not found' }
    $parts = New-Object 'System.Collections.Generic.List[string]'
    if ($Measure.Complete) { $parts.Add('Measured') } else { $parts.Add('Partly measured (time limit)') }
    if ($Measure.Denied -gt 0) { $parts.Add([string]$Measure.Denied + ' folder(s) denied') }
    if ($CloudAware -and $Measure.OnlineOnlyBytes -gt 0) { $parts.Add((Format-OvSize $Measure.OnlineOnlyBytes) + ' online-only') }
    return ($parts -join ', ')
}

function Get-OvCustomLocations {
    param($Parameters, $User, $Budget, [System.Collections.Generic.List[string]]$Notes)
    $rows = New-Object 'System.Collections.Generic.List[object]'
    $entries = @(Get-OvParameter $Parameters 'CustomLocations')
    $count = 0
    foreach ($entry in $entries) {
        if ($null -eq $entry) { continue }
        $count++
        if ($count -gt 16) { break }
        $label = [string](Get-OvParameter $entry 'Label')
        $path = [string](Get-OvParameter $entry 'Path')
        $scope = [string](Get-OvParameter $entry 'UserScope')
        $cloud = (Get-OvParameter $entry 'CloudAware') -eq $true
        if ($label.Length -gt 512) { $label = $label.Substring(0, 512) }
        if ($script:OvScopes -notcontains $scope) {
            $rows.Add([pscustomobject][ordered]@{ Label = $label; User = $null; SizeDisplay = $null; Files = $null; Status = 'Unknown user scope'; Path = $path })
            continue
        }
        $targets = New-Object 'System.Collections.Generic.List[object]'
        if ($scope -eq 'Machine') {
            $targets.Add([pscustomobject]@{ User = 'Machine'; ProfilePath = $null })
        } elseif ($scope -eq 'Interactive User') {
            if ($null -ne $User -and $null -ne $User.ProfilePath) { $targets.Add([pscustomobject]@{ User = $User.Name; ProfilePath = $User.ProfilePath }) }
        } else {
            foreach ($userProfile in @(Get-OvUserProfiles)) {
                $name = ConvertTo-OvAccountName $userProfile.Sid
                if ($null -eq $name) { $name = $userProfile.Sid }
                $targets.Add([pscustomobject]@{ User = $name; ProfilePath = $userProfile.ProfilePath })
            }
        }
        if ($targets.Count -eq 0) {
            $rows.Add([pscustomobject][ordered]@{ Label = $label; User = $null; SizeDisplay = $null; Files = $null; Status = 'No signed-in user'; Path = $path })
            continue
        }
        foreach ($target in $targets) {
            $resolved = Resolve-OvCustomPath $path $target.ProfilePath
            if ($null -eq $resolved) {
                $rows.Add([pscustomobject][ordered]@{ Label = $label; User = $target.User; SizeDisplay = $null; Files = $null; Status = 'Not a usable local path'; Path = $path })
                continue
            }
            $measure = Measure-OvBudgeted $resolved $Budget 20
            $member = 'Bytes'
            if ($cloud) { $member = 'LocalBytes' }
            $size = $null
            if ($measure.Exists) { $size = Format-OvMeasuredSize $measure $member }
            $rows.Add([pscustomobject][ordered]@{
                Label       = $label
                User        = $target.User
                SizeDisplay = $size
                Files       = $measure.Files
                Status      = (Get-OvMeasureStatus $measure $cloud)
                Path        = $resolved
            })
        }
    }
    return $rows
}

function New-OvConsumer {
    param([string]$Consumer, [string]$Category, [string]$Reclaimable, $Measure)
    return [pscustomobject][ordered]@{
        Consumer           = $Consumer
        Category           = $Category
        SizeDisplay        = (Format-OvMeasuredSize $Measure 'LocalBytes')
        LogicalSizeDisplay = (Format-OvMeasuredSize $Measure 'Bytes')
        Reclaimable        = $Reclaimable
        Path               = $Measure.Path
        LocalBytes         = $Measure.LocalBytes
    }
}

function New-OvTile {
    param([string]$Label, $Measure, [string]$Scope, [string]$Member = 'LocalBytes')
    $value = 'Not collected'
    if ($null -ne $Measure) { $value = Format-OvMeasuredSize $Measure $Member }
    return [pscustomobject][ordered]@{ Label = $Label; Value = $value; Scope = $Scope }
}

function Get-OvStorageDiagnostic {
    param([int]$Hours = 24, $Parameters = $null)
    $notes = New-OvNotes
    $findings = New-Object 'System.Collections.Generic.List[object]'
    $budget = New-OvBudget 210
    $windows = $env:SystemRoot

    $user = Invoke-OvStep 'Logged-on user' $notes { Get-OvLoggedOnUser }
    $userNote = $null
    $userScope = 'No signed-in user'
    $profilePath = $null
    if ($null -ne $user) {
        $userScope = 'User ' + [string]$user.Name
        $profilePath = $user.ProfilePath
    } else {
        $userNote = 'No signed-in user was found; user readouts are not collected.'
    }

    $disks = @(Invoke-OvStep 'Local disks' $notes { Get-OvLocalDisks } @())
    foreach ($disk in $disks) {
        if ($null -eq $disk.FreeValue) { continue }
        if ($disk.FreeValue -lt 10) { $findings.Add((New-OvFinding 'Critical' 'Disk space' 'A local disk has less than 10 % free space.' ($disk.DeviceID + ' ' + $disk.FreeDisplay + ' free'))) }
        elseif ($disk.FreeValue -lt 20) { $findings.Add((New-OvFinding 'Warning' 'Disk space' 'A local disk has less than 20 % free space.' ($disk.DeviceID + ' ' + $disk.FreeDisplay + ' free'))) }
    }
    $network = @(Invoke-OvStep 'Network storage' $notes { Get-OvMappedDrives $user } @())

    # Small, well-known folders first; the whole profiles last, with what time is left.
    $userTemp = $null; $downloads = $null; $outlook = $null; $teams = $null; $office = $null
    if ($null -ne $profilePath) {
        $userTemp = Measure-OvBudgeted (Join-OvPath $profilePath 'AppData\Local\Temp') $budget 20
        $downloads = Measure-OvBudgeted (Join-OvPath $profilePath 'Downloads') $budget 20
        $outlook = Measure-OvBudgeted (Join-OvPath $profilePath 'AppData\Local\Microsoft\Outlook') $budget 10
        $teams = Join-OvMeasures @(
            (Measure-OvBudgeted (Join-OvPath $profilePath 'AppData\Roaming\Microsoft\Teams') $budget 15),
            (Measure-OvBudgeted (Join-OvPath $profilePath 'AppData\Local\Packages\MSTeams_8wekyb3d8bbwe\LocalCache') $budget 15)
        )
        $office = Measure-OvBudgeted (Join-OvPath $profilePath 'AppData\Local\Microsoft\Office\16.0\OfficeFileCache') $budget 10
    }
    $sccm = Measure-OvBudgeted (Get-OvSccmCache) $budget 15
    $windowsTemp = Measure-OvBudgeted (Join-OvPath $windows 'Temp') $budget 15
    $updates = Measure-OvBudgeted (Join-OvPath $windows 'SoftwareDistribution\Download') $budget 15
    $delivery = Measure-OvBudgeted (Join-OvPath $windows 'ServiceProfiles\NetworkService\AppData\Local\Microsoft\Windows\DeliveryOptimization\Cache') $budget 10
    $dumps = Join-OvMeasures @(
        (Measure-OvBudgeted (Join-OvPath $windows 'MEMORY.DMP') $budget 5),
        (Measure-OvBudgeted (Join-OvPath $windows 'Minidump') $budget 5)
    )
    $recycle = Measure-OvBudgeted ($env:SystemDrive + '\$Recycle.Bin') $budget 15
    $old = Measure-OvBudgeted ($env:SystemDrive + '\Windows.old') $budget 15

    $cloudFolders = @(Invoke-OvStep 'Cloud folders' $notes { Get-OvCloudFolders $user } @())
    $cloudRows = New-Object 'System.Collections.Generic.List[object]'
    $cloudMeasures = @{ 'OneDrive Cache' = (New-Object 'System.Collections.Generic.List[object]'); 'SharePoint Cache' = (New-Object 'System.Collections.Generic.List[object]'); 'iCloud Drive' = (New-Object 'System.Collections.Generic.List[object]') }
    foreach ($folder in $cloudFolders) {
        $measure = Measure-OvBudgeted $folder.Path $budget 25
        $cloudMeasures[$folder.Readout].Add($measure)
        $cloudRows.Add([pscustomobject][ordered]@{
            Type              = $folder.Type
            User              = $(if ($null -ne $user) { $user.Name } else { $null })
            LocalDisplay      = (Format-OvMeasuredSize $measure 'LocalBytes')
            LogicalDisplay    = (Format-OvMeasuredSize $measure 'Bytes')
            OnlineOnlyDisplay = (Format-OvMeasuredSize $measure 'OnlineOnlyBytes')
            Path              = $folder.Path
        })
    }

    $custom = @(Invoke-OvStep 'Custom locations' $notes { Get-OvCustomLocations $Parameters $user $budget $notes } @())

    $profileMeasure = $null
    if ($null -ne $profilePath) { $profileMeasure = Measure-OvBudgeted $profilePath $budget 40 }
    $allProfiles = Measure-OvBudgeted ($env:SystemDrive + '\Users') $budget 60

    $outlookFiles = $null
    if ($null -ne $outlook -and $outlook.Exists) {
        $ost = @(Get-ChildItem -LiteralPath $outlook.Path -Filter '*.ost' -File -Force -ErrorAction SilentlyContinue)
        $bytes = [long]0
        foreach ($file in $ost) { $bytes += $file.Length }
        $outlookFiles = [pscustomobject]@{ Path = $outlook.Path; Exists = ($ost.Count -gt 0); Bytes = $bytes; LocalBytes = $bytes; OnlineOnlyBytes = [long]0; Files = $ost.Count; Complete = $true; Denied = 0 }
    }

    $tiles = @(
        (New-OvTile 'User Profile' $profileMeasure $userScope),
        (New-OvTile 'All User Profiles' $allProfiles 'All users'),
        (New-OvTile 'User Temp' $userTemp $userScope),
        (New-OvTile 'Outlook OST' $outlookFiles $userScope),
        (New-OvTile 'Downloads' $downloads $userScope),
        (New-OvTile 'Teams Cache' $teams $userScope),
        (New-OvTile 'SCCM Cache' $sccm 'Machine'),
        (New-OvTile 'Windows Temp' $windowsTemp 'Machine'),
        (New-OvTile 'OneDrive Cache' (Join-OvMeasures @($cloudMeasures['OneDrive Cache'])) $userScope),
        (New-OvTile 'SharePoint Cache' (Join-OvMeasures @($cloudMeasures['SharePoint Cache'])) $userScope),
        (New-OvTile 'iCloud Drive' (Join-OvMeasures @($cloudMeasures['iCloud Drive'])) $userScope)
    )

    $consumers = New-Object 'System.Collections.Generic.List[object]'
    $known = @(
        @('Windows Temp', 'System', 'Safe to clean', $windowsTemp),
        @('Windows Update downloads', 'Updates', 'Safe to clean once updates are installed', $updates),
        @('Delivery Optimization cache', 'Updates', 'Safe to clean', $delivery),
        @('SCCM Cache', 'Applications', 'Clean through the configuration client', $sccm),
        @('Memory dumps', 'System', 'Safe to clean after analysis', $dumps),
        @('Recycle Bin', 'System', 'Review before emptying', $recycle),
        @('Previous Windows installation', 'System', 'Review: needed to roll back', $old),
        @('User Temp', 'User', 'Safe to clean', $userTemp),
        @('Downloads', 'User', 'Review with the user', $downloads),
        @('Outlook OST', 'User', 'Rebuilt by the mail client', $outlookFiles),
        @('Teams Cache', 'User', 'Safe to clean', $teams),
        @('Office cache', 'User', 'Safe to clean', $office)
    )
    $reclaimable = [long]0
    foreach ($item in $known) {
        $measure = $item[3]
        if ($null -eq $measure -or -not $measure.Exists) { continue }
        $consumers.Add((New-OvConsumer $item[0] $item[1] $item[2] $measure))
        if ($item[2] -like 'Safe*') { $reclaimable += $measure.LocalBytes }
    }
    if ($reclaimable -gt 5 * $script:OvGigabyte) {
        $findings.Add((New-OvFinding 'Info' 'Cleanup' 'More than 5 GB can be reclaimed from caches and temporary files.' (Format-OvSize $reclaimable)))
    }
    if ($budget.Clock.Elapsed.TotalSeconds -ge $budget.Seconds) {
        $notes.Add('Sizes: the time budget ran out; some sizes are lower bounds.')
    }

    $profileName = Get-OvParameter $Parameters 'CustomProfileName'
    $data = [ordered]@{
        SummaryTiles      = $tiles
        LocalDisks        = $disks
        NetworkStorage    = $network
        CloudStorage      = @($cloudRows)
        Consumers         = @($consumers)
        CustomLocations   = $custom
        CustomProfileName = $(if ($null -ne $profileName) { ([string]$profileName).Substring(0, [math]::Min(([string]$profileName).Length, 256)) } else { $null })
        UserNote          = $userNote
        CollectionStatus  = (Get-OvCollectionStatus $notes)
        Note              = (Join-OvNotes $notes)
        Findings          = @($findings)
    }
    return (New-OvResult $data)
}

Export-ModuleMember -Function Get-OvStorageDiagnostic
