# Printers, mapped drives, SMB connections and the shares the PC exposes.
# The storage page uses the mapped drives as well.

$ErrorActionPreference = 'Stop'
$ProgressPreference = 'SilentlyContinue'

# Drives of the signed-in user come from the user's hive: this remote session
# has drive mappings of its own, usually none.
function Get-OvMappedDrives {
    param($User)
    $rows = New-Object 'System.Collections.Generic.List[object]'
    $session = @{}
    foreach ($disk in @(Get-OvCim -ClassName 'Win32_LogicalDisk' -Filter 'DriveType=4')) {
        $session[([string]$disk.DeviceID).TrimEnd(':').ToUpperInvariant()] = $disk
    }
    $seen = @{}
    $userName = $null
    if ($null -ne $User) { $userName = $User.Name }
    $network = $null
    if ($null -ne $User) { $network = Open-OvUserKey $User.Sid 'Network' }
    if ($null -ne $network) {
        try {
            foreach ($letter in $network.GetSubKeyNames()) {
                $key = $network.OpenSubKey($letter, $false)
                if ($null -eq $key) { continue }
                try {
                    $drive = $letter.ToUpperInvariant()
                    $seen[$drive] = $true
                    $rows.Add((New-OvMappedDriveRow $drive ([string](Get-OvRegistryValue $key 'RemotePath')) 'Persistent mapping of the signed-in user' $session[$drive] $userName))
                } finally {
                    $key.Close()
                }
            }
        } finally {
            $network.Close()
        }
    }
    foreach ($drive in $session.Keys) {
        if ($seen.ContainsKey($drive)) { continue }
        $disk = $session[$drive]
        $rows.Add((New-OvMappedDriveRow $drive ([string]$disk.ProviderName) 'Connected in the remote session' $disk $env:USERNAME))
    }
    return $rows
}

function New-OvMappedDriveRow {
    param([string]$Drive, [string]$RemotePath, [string]$State, $Disk, [string]$UserName)
    $total = $null
    $used = $null
    $free = $null
    $freePercent = $null
    $capacity = 'Not measurable from the remote session'
    if ($null -ne $Disk -and $null -ne $Disk.Size -and [double]$Disk.Size -gt 0) {
        $size = [double]$Disk.Size
        $freeBytes = [double]$Disk.FreeSpace
        $total = Format-OvSize $size
        $used = Format-OvSize ($size - $freeBytes)
        $free = Format-OvSize $freeBytes
        $percent = $freeBytes / $size * 100
        $freePercent = Format-OvNumber $percent 0
        if ($percent -lt 10) { $capacity = 'Low free space' } else { $capacity = 'OK' }
    }
    return [pscustomobject][ordered]@{
        Drive          = ($Drive + ':')
        RemotePath     = $RemotePath
        State          = $State
        TotalDisplay   = $total
        UsedDisplay    = $used
        FreeDisplay    = $free
        FreePercent    = $freePercent
        CapacityStatus = $capacity
        UserName       = $UserName
    }
}

function Get-OvPrinters {
    param($User)
    $rows = New-Object 'System.Collections.Generic.List[object]'
    foreach ($printer in @(Get-OvCim -ClassName 'Win32_Printer')) {
        $rows.Add([pscustomobject][ordered]@{
            Name    = [string]$printer.Name
            Server  = [string]$printer.ServerName
            Port    = [string]$printer.PortName
            Driver  = [string]$printer.DriverName
            Offline = [bool]$printer.WorkOffline
            Default = [bool]$printer.Default
        })
    }
    if ($null -ne $User) {
        $connections = Open-OvUserKey $User.Sid 'Printers\Connections'
        if ($null -ne $connections) {
            try {
                foreach ($name in $connections.GetSubKeyNames()) {
                    # Stored as ",,server,printer".
                    $parts = $name.Split(',')
                    if ($parts.Count -lt 4) { continue }
                    $rows.Add([pscustomobject][ordered]@{
                        Name    = ('\\' + $parts[2] + '\' + $parts[3])
                        Server  = $parts[2]
                        Port    = 'Connection of the signed-in user'
                        Driver  = $null
                        Offline = $false
                        Default = $false
                    })
                }
            } finally {
                $connections.Close()
            }
        }
    }
    return $rows
}

function Get-OvSmbConnections {
    $rows = New-Object 'System.Collections.Generic.List[object]'
    foreach ($connection in @(Get-OvCim -Namespace 'root/Microsoft/Windows/SMB' -ClassName 'MSFT_SmbConnection')) {
        $rows.Add([pscustomobject][ordered]@{
            Server   = [string]$connection.ServerName
            Share    = [string]$connection.ShareName
            User     = [string]$connection.UserName
            Dialect  = [string]$connection.Dialect
            NumOpens = $connection.NumOpens
        })
    }
    return $rows
}

function Get-OvShares {
    $rows = New-Object 'System.Collections.Generic.List[object]'
    foreach ($share in @(Get-OvCim -ClassName 'Win32_Share')) {
        $rows.Add([pscustomobject][ordered]@{
            Name        = [string]$share.Name
            Path        = [string]$share.Path
            Description = [string]$share.Description
        })
    }
    return $rows
}

function Get-OvNetworkResourceDiagnostic {
    param([int]$Hours = 24, $Parameters = $null)
    $notes = New-OvNotes
    $findings = New-Object 'System.Collections.Generic.List[object]'
    $user = Invoke-OvStep 'Logged-on user' $notes { Get-OvLoggedOnUser }
    $userNote = $null
    if ($null -eq $user) { $userNote = 'No signed-in user was found; only the drives and printers of the remote session are shown.' }
    elseif (-not $user.HiveLoaded) { $userNote = 'The registry of the signed-in user is not loaded; user mappings are not shown.' }

    $printers = @(Invoke-OvStep 'Printers' $notes { Get-OvPrinters $user } @())
    $drives = @(Invoke-OvStep 'Mapped drives' $notes { Get-OvMappedDrives $user } @())
    $connections = @(Invoke-OvStep 'SMB connections' $notes { Get-OvSmbConnections } @())
    $shares = @(Invoke-OvStep 'Shares' $notes { Get-OvShares } @())

    foreach ($printer in $printers) {
        if ($printer.Offline) { $findings.Add((New-OvFinding 'Warning' 'Printers' 'A printer is set to work offline.' $printer.Name)) }
    }
    foreach ($drive in $drives) {
        if ($drive.CapacityStatus -eq 'Low free space') { $findings.Add((New-OvFinding 'Warning' 'Mapped drives' 'A mapped drive has less than 10 % free space.' ($drive.Drive + ' ' + $drive.RemotePath))) }
    }
    foreach ($share in $shares) {
        if (-not $share.Name.EndsWith('$')) { $findings.Add((New-OvFinding 'Info' 'Shares' 'The PC exposes a share.' ($share.Name + ' = ' + $share.Path))) }
    }

    $data = [ordered]@{
        Printers         = $printers
        MappedDrives     = $drives
        SmbConnections   = $connections
        Shares           = $shares
        UserNote         = $userNote
        CollectionStatus = (Get-OvCollectionStatus $notes)
        Note             = (Join-OvNotes $notes)
        Findings         = @($findings)
    }
    return (New-OvResult $data)
}

Export-ModuleMember -Function @('Get-OvNetworkResourceDiagnostic', 'Get-OvMappedDrives')
