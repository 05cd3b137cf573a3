# Services, the certificates of the PC and of the signed-in user, and the
# environment of both.

$ErrorActionPreference = 'Stop'
$ProgressPreference = 'SilentlyContinue'

$script:OvMachineStores = @('My', 'Remote Desktop', 'WebHosting', 'TrustedPeople', 'TrustedPublisher', 'CA', 'Root')
$script:OvCertificateLimit = 600

function Get-OvServices {
    $rows = New-Object 'System.Collections.Generic.List[object]'
    foreach ($service in @(Get-OvCim -ClassName 'Win32_Service' | Sort-Object -Property DisplayName)) {
        $description = [string]$service.Description
        if ($description.Length -gt 240) { $description = $description.Substring(0, 240) + [char]0x2026 }
        $rows.Add([pscustomobject][ordered]@{
            DisplayName = [string]$service.DisplayName
            Name        = [string]$service.Name
            State       = [string]$service.State
            StartMode   = [string]$service.StartMode
            ProcessId   = $(if ([int]$service.ProcessId -gt 0) { [int]$service.ProcessId } else { $null })
            Account     = [string]$service.StartName
            Description = $description
        })
    }
    return $rows
}

function New-OvCertificateRow {
    param([string]$Store, [System.Security.Cryptography.X509Certificates.X509Certificate2]$Certificate)
    $days = [int][math]::Floor(($Certificate.NotAfter - (Get-Date)).TotalDays)
    $status = 'Valid'
    if ($days -lt 0) { $status = 'Expired' }
    elseif ($days -le 30) { $status = 'Expires soon' }
    elseif ($Certificate.NotBefore -gt (Get-Date)) { $status = 'Not yet valid' }
    return [pscustomobject][ordered]@{
        Store      = $Store
        Subject    = $Certificate.Subject
        Issuer     = $Certificate.Issuer
        Expires    = (Format-OvDate $Certificate.NotAfter)
        DaysLeft   = $days
        Status     = $status
        Thumbprint = $Certificate.Thumbprint
        PrivateKey = $Certificate.HasPrivateKey
    }
}

function Get-OvMachineCertificates {
    param([System.Collections.Generic.List[string]]$Notes)
    $rows = New-Object 'System.Collections.Generic.List[object]'
    foreach ($name in $script:OvMachineStores) {
        $store = New-Object System.Security.Cryptography.X509Certificates.X509Store($name, [System.Security.Cryptography.X509Certificates.StoreLocation]::LocalMachine)
        try {
            $store.Open([System.Security.Cryptography.X509Certificates.OpenFlags]'ReadOnly, OpenExistingOnly')
            foreach ($certificate in $store.Certificates) { $rows.Add((New-OvCertificateRow ('LocalMachine\' + $name) $certificate)) }
        } catch {
            if ($name -eq 'My') { $Notes.Add('Machine store ' + $name + ': ' + (Get-OvErrorText $_)) }
        } finally {
            $store.Close()
        }
    }
    return @($rows | Sort-Object -Property DaysLeft | Select-Object -First $script:OvCertificateLimit)
}

# A stored certificate element is a list of (property id, flags, length, data);
# property 32 holds the encoded certificate.
function ConvertFrom-OvCertificateBlob {
    param([byte[]]$Blob)
    $offset = 0
    while ($offset + 12 -le $Blob.Length) {
        $id = [System.BitConverter]::ToInt32($Blob, $offset)
        $length = [System.BitConverter]::ToInt32($Blob, $offset + 8)
        $offset += 12
        if ($length -lt 0 -or $offset + $length -gt $Blob.Length) { return $null }
        if ($id -eq 32) {
            $der = New-Object byte[] $length
            [System.Array]::Copy($Blob, $offset, $der, 0, $length)
            return [System.Security.Cryptography.X509Certificates.X509Certificate2]::new($der)
        }
        $offset += $length
    }
    return $null
}

# The personal certificates of the signed-in user, read from the user's hive
# and roaming profile: the certificate store of this session is another account's.
function Get-OvUserCertificates {
    param($User)
    $rows = New-Object 'System.Collections.Generic.List[object]'
    $seen = @{}
    $current = [System.Security.Principal.WindowsIdentity]::GetCurrent().User.Value
    if ($current -eq $User.Sid) {
        $store = New-Object System.Security.Cryptography.X509Certificates.X509Store('My', [System.Security.Cryptography.X509Certificates.StoreLocation]::CurrentUser)
        try {
            $store.Open([System.Security.Cryptography.X509Certificates.OpenFlags]'ReadOnly, OpenExistingOnly')
            foreach ($certificate in $store.Certificates) { $rows.Add((New-OvCertificateRow 'CurrentUser\My' $certificate)) }
        } finally {
            $store.Close()
        }
        return $rows
    }
    $key = Open-OvUserKey $User.Sid 'Software\Microsoft\SystemCertificates\My\Certificates'
    if ($null -ne $key) {
        try {
            foreach ($name in $key.GetSubKeyNames()) {
                $entry = $key.OpenSubKey($name, $false)
                if ($null -eq $entry) { continue }
                try {
                    $blob = Get-OvRegistryValue $entry 'Blob'
                    if ($blob -is [byte[]]) {
                        $certificate = ConvertFrom-OvCertificateBlob $blob
                        if ($null -ne $certificate -and -not $seen.ContainsKey($certificate.Thumbprint)) {
                            $seen[$certificate.Thumbprint] = $true
                            $rows.Add((New-OvCertificateRow 'CurrentUser\My' $certificate))
                        }
                    }
                } catch {
                    continue
                } finally {
                    $entry.Close()
                }
            }
        } finally {
            $key.Close()
        }
    }
    if ($null -ne $User.ProfilePath) {
        $folder = [System.IO.Path]::Combine($User.ProfilePath, 'AppData\Roaming\Microsoft\SystemCertificates\My\Certificates')
        if ([System.IO.Directory]::Exists($folder)) {
            foreach ($file in [System.IO.Directory]::GetFiles($folder)) {
                try {
                    $certificate = ConvertFrom-OvCertificateBlob ([System.IO.File]::ReadAllBytes($file))
                    if ($null -ne $certificate -and -not $seen.ContainsKey($certificate.Thumbprint)) {
                        $seen[$certificate.Thumbprint] = $true
                        $rows.Add((New-OvCertificateRow 'CurrentUser\My' $certificate))
                    }
                } catch {
                    continue
                }
            }
        }
    }
    return @($rows | Sort-Object -Property DaysLeft)
}

function Get-OvEnvironmentRows {
    param($Key, [string]$Source)
    $rows = New-Object 'System.Collections.Generic.List[object]'
    if ($null -eq $Key) { return $rows }
    try {
        foreach ($name in ($Key.GetValueNames() | Sort-Object)) {
            if ($name.Length -eq 0) { continue }
            $value = Get-OvRegistryValue $Key $name
            if ($value -is [array]) { $value = ($value | ForEach-Object { [string]$_ }) -join '; ' }
            $rows.Add([pscustomobject][ordered]@{ Name = $name; Value = [string]$value; Source = $Source })
        }
    } finally {
        $Key.Close()
    }
    return $rows
}

function Get-OvCertificateDiagnostic {
    param([int]$Hours = 24, $Parameters = $null)
    $notes = New-OvNotes
    $findings = New-Object 'System.Collections.Generic.List[object]'
    $user = Invoke-OvStep 'Logged-on user' $notes { Get-OvLoggedOnUser }

    $services = @(Invoke-OvStep 'Services' $notes { Get-OvServices } @())
    $machine = @(Invoke-OvStep 'Machine certificates' $notes { Get-OvMachineCertificates $notes } @())
    $userCertificates = @()
    $userNote = $null
    $userEnvironment = @()
    $environmentNote = $null
    if ($null -eq $user) {
        $userNote = 'No user is signed in at the PC; user certificates and environment are not collected.'
    } else {
        if (-not $user.HiveLoaded) { $userNote = 'The registry of ' + [string]$user.Name + ' is not loaded; only the roaming certificate files are read.' }
        $userCertificates = @(Invoke-OvStep 'User certificates' $notes { Get-OvUserCertificates $user } @())
        if ($user.HiveLoaded) {
            $userEnvironment = @(Invoke-OvStep 'User environment' $notes {
                $rows = New-Object 'System.Collections.Generic.List[object]'
                foreach ($row in (Get-OvEnvironmentRows (Open-OvUserKey $user.Sid 'Environment') 'User')) { $rows.Add($row) }
                foreach ($row in (Get-OvEnvironmentRows (Open-OvUserKey $user.Sid 'Volatile Environment') 'Session')) { $rows.Add($row) }
                $rows
            } @())
        } else {
            $environmentNote = 'The environment of the signed-in user cannot be read while the user registry is not loaded.'
        }
    }
    $machineEnvironment = @(Invoke-OvStep 'Machine environment' $notes {
        Get-OvEnvironmentRows (Open-OvMachineKey 'SYSTEM\CurrentControlSet\Control\Session Manager\Environment') 'Machine'
    } @())

    foreach ($row in @($machine) + @($userCertificates)) {
        if ($row.Store -notmatch '\\(My|Remote Desktop|WebHosting)$') { continue }
        if ($row.Status -eq 'Expired') { $findings.Add((New-OvFinding 'Warning' 'Certificates' 'A personal certificate has expired.' ($row.Store + ': ' + $row.Subject + ', ' + $row.Expires))) }
        elseif ($row.Status -eq 'Expires soon') { $findings.Add((New-OvFinding 'Info' 'Certificates' 'A personal certificate expires within 30 days.' ($row.Store + ': ' + $row.Subject + ', ' + $row.Expires))) }
    }

    $data = [ordered]@{
        CurrentServices    = $services
        Machine            = $machine
        User               = $userCertificates
        MachineEnvironment = $machineEnvironment
        UserEnvironment    = $userEnvironment
        UserNote           = $userNote
        EnvironmentNote    = $environmentNote
        CollectionStatus   = (Get-OvCollectionStatus $notes)
        Note               = (Join-OvNotes $notes)
        Findings           = @($findings)
    }
    return (New-OvResult $data)
}

Export-ModuleMember -Function Get-OvCertificateDiagnostic
