# The signed-in user and the device as the directory and the join state see them.

$ErrorActionPreference = 'Stop'
$ProgressPreference = 'SilentlyContinue'

$script:OvUserAttributes = @('displayName', 'userPrincipalName', 'mail', 'department', 'title', 'distinguishedName', 'whenCreated', 'pwdLastSet', 'lastLogonTimestamp', 'userAccountControl', 'lockoutTime', 'memberOf')
$script:OvComputerAttributes = @('distinguishedName', 'operatingSystem', 'operatingSystemVersion', 'whenCreated', 'lastLogonTimestamp', 'pwdLastSet', 'memberOf')

# LDAP filter text for a binary SID: every byte escaped, so nothing of it is syntax.
function ConvertTo-OvSidFilter {
    param([string]$Sid)
    $identifier = New-Object System.Security.Principal.SecurityIdentifier($Sid)
    $bytes = New-Object byte[] ($identifier.BinaryLength)
    $identifier.GetBinaryForm($bytes, 0)
    $builder = New-Object System.Text.StringBuilder
    foreach ($byte in $bytes) { [void]$builder.Append('\').Append($byte.ToString('x2')) }
    return ('(objectSid=' + $builder.ToString() + ')')
}

function Find-OvDirectoryObject {
    param([string]$Filter, [string[]]$Attributes)
    $searcher = New-Object System.DirectoryServices.DirectorySearcher
    $searcher.Filter = $Filter
    $searcher.ClientTimeout = [timespan]::FromSeconds(20)
    $searcher.ServerTimeLimit = [timespan]::FromSeconds(20)
    foreach ($attribute in $Attributes) { [void]$searcher.PropertiesToLoad.Add($attribute) }
    try {
        return $searcher.FindOne()
    } finally {
        $searcher.Dispose()
    }
}

function ConvertFrom-OvFileTime {
    param($Value)
    if ($null -eq $Value) { return $null }
    $ticks = [long]$Value
    if ($ticks -le 0 -or $ticks -eq [long]::MaxValue) { return $null }
    return [datetime]::FromFileTime($ticks)
}

function Get-OvDirectoryRows {
    param($Result, [string[]]$Attributes)
    $rows = New-Object 'System.Collections.Generic.List[object]'
    foreach ($attribute in $Attributes) {
        if ($attribute -eq 'memberOf') { continue }
        $values = $Result.Properties[$attribute]
        if ($null -eq $values -or $values.Count -eq 0) { continue }
        $value = $values[0]
        if ($attribute -in @('pwdLastSet', 'lastLogonTimestamp', 'lockoutTime')) { $value = Format-OvDate (ConvertFrom-OvFileTime $value) }
        elseif ($attribute -eq 'userAccountControl') {
            $flags = [int]$value
            $states = New-Object 'System.Collections.Generic.List[string]'
            if ($flags -band 2) { $states.Add('disabled') } else { $states.Add('enabled') }
            if ($flags -band 0x10000) { $states.Add('password never expires') }
            if ($flags -band 0x800000) { $states.Add('password expired') }
            $value = $states -join ', '
        }
        if ($null -eq $value) { continue }
        $rows.Add((New-OvPropertyRow $attribute $value))
    }
    return $rows
}

function Get-OvGroupRows {
    param($Result)
    $rows = New-Object 'System.Collections.Generic.List[object]'
    if ($null -eq $Result) { return $rows }
    foreach ($dn in @($Result.Properties['memberOf'])) {
        $text = [string]$dn
        $name = $text
        if ($text -match '^CN=((?:[^,\\]|\\.)+)') { $name = $Matches[1] -replace '\\(.)', '$1' }
        $rows.Add([pscustomobject][ordered]@{ Group = $name; DistinguishedName = $text })
    }
    return $rows
}

# Groups of this PC that hold the user, when the directory cannot be asked.
function Get-OvLocalGroupRows {
    param($User)
    $rows = New-Object 'System.Collections.Generic.List[object]'
    foreach ($group in @(Get-LocalGroup -ErrorAction Stop)) {
        $members = @()
        try { $members = @(Get-LocalGroupMember -Group $group -ErrorAction Stop) } catch { continue }
        foreach ($member in $members) {
            if ($null -ne $member.SID -and $member.SID.Value -eq $User.Sid) {
                $rows.Add([pscustomobject][ordered]@{ Group = [string]$group.Name; DistinguishedName = ('Local group of ' + $env:COMPUTERNAME) })
                break
            }
        }
    }
    return $rows
}

# "Name : Value" lines of the device registration status.
function Get-OvJoinState {
    $program = [System.IO.Path]::Combine($env:SystemRoot, 'System32\dsregcmd.exe')
    $state = [ordered]@{}
    if (-not [System.IO.File]::Exists($program)) { return $state }
    $result = Invoke-OvProgram $program '/status' 30
    foreach ($line in ($result.Output -split "`r?`n")) {
        if ($line -match '^\s*(AzureAdJoined|EnterpriseJoined|DomainJoined|DomainName|TenantName|TenantId|DeviceId|WorkplaceJoined|AzureAdPrt)\s*:\s*(.*?)\s*$') {
            $state[$Matches[1]] = $Matches[2]
        }
    }
    return $state
}

function Get-OvIdentityDiagnostic {
    param([int]$Hours = 24, $Parameters = $null)
    $notes = New-OvNotes
    $findings = New-Object 'System.Collections.Generic.List[object]'
    $user = Invoke-OvStep 'Logged-on user' $notes { Get-OvLoggedOnUser }
    $system = Invoke-OvStep 'Computer system' $notes { (Get-OvCim -ClassName 'Win32_ComputerSystem')[0] }
    $join = Invoke-OvStep 'Join state' $notes { Get-OvJoinState } ([ordered]@{})

    $userRows = New-Object 'System.Collections.Generic.List[object]'
    $userGroups = @()
    $userNote = $null
    if ($null -eq $user) {
        $userNote = 'No user is signed in at the PC.'
    } else {
        $userRows.Add((New-OvPropertyRow 'Account' $user.Name))
        $userRows.Add((New-OvPropertyRow 'SID' $user.Sid))
        $userRows.Add((New-OvPropertyRow 'Profile path' $user.ProfilePath))
        $directory = Invoke-OvStep 'Directory user' $notes { Find-OvDirectoryObject (ConvertTo-OvSidFilter $user.Sid) $script:OvUserAttributes }
        if ($null -ne $directory) {
            foreach ($row in (Get-OvDirectoryRows $directory $script:OvUserAttributes)) { $userRows.Add($row) }
            $userGroups = @(Get-OvGroupRows $directory)
            $control = $directory.Properties['userAccountControl']
            if ($null -ne $control -and $control.Count -gt 0 -and ([int]$control[0] -band 0x800000)) {
                $findings.Add((New-OvFinding 'Warning' 'Account' 'The password of the signed-in user has expired.' $user.Name))
            }
        } else {
            $userNote = 'The directory did not answer from the remote session; local group membership is shown.'
            $userGroups = @(Invoke-OvStep 'Local groups' $notes { Get-OvLocalGroupRows $user } @())
        }
    }

    $computerRows = New-Object 'System.Collections.Generic.List[object]'
    $computerRows.Add((New-OvPropertyRow 'Name' $env:COMPUTERNAME))
    if ($null -ne $system) {
        $computerRows.Add((New-OvPropertyRow 'Domain or workgroup' $system.Domain))
        $computerRows.Add((New-OvPropertyRow 'Part of a domain' $system.PartOfDomain))
        $roles = @('Standalone workstation', 'Member workstation', 'Standalone server', 'Member server', 'Backup domain controller', 'Primary domain controller')
        if ($null -ne $system.DomainRole -and [int]$system.DomainRole -lt $roles.Count) { $computerRows.Add((New-OvPropertyRow 'Domain role' $roles[[int]$system.DomainRole])) }
    }
    foreach ($key in $join.Keys) { $computerRows.Add((New-OvPropertyRow $key $join[$key])) }
    $computerGroups = @()
    if ($null -ne $system -and $system.PartOfDomain) {
        $computer = $null
        # A NetBIOS name holds no LDAP filter syntax; anything else is not asked for.
        if ($env:COMPUTERNAME -match '^[A-Za-z0-9-]{1,15}$') {
            $computer = Invoke-OvStep 'Directory device' $notes {
                Find-OvDirectoryObject ('(&(objectCategory=computer)(sAMAccountName=' + $env:COMPUTERNAME + '$))') $script:OvComputerAttributes
            }
        }
        if ($null -ne $computer) {
            foreach ($row in (Get-OvDirectoryRows $computer $script:OvComputerAttributes)) { $computerRows.Add($row) }
            $computerGroups = @(Get-OvGroupRows $computer)
        }
        $channel = Invoke-OvStep 'Secure channel' $notes { Test-ComputerSecureChannel -ErrorAction Stop }
        if ($null -ne $channel) {
            $computerRows.Add((New-OvPropertyRow 'Secure channel to the domain' $(if ($channel) { 'OK' } else { 'Broken' })))
            if (-not $channel) { $findings.Add((New-OvFinding 'Critical' 'Domain' 'The trust relationship between the PC and its domain is broken.' $system.Domain)) }
        }
    } elseif ($join.Contains('AzureAdJoined') -and $join['AzureAdJoined'] -ne 'YES') {
        $findings.Add((New-OvFinding 'Info' 'Join' 'The PC is joined neither to a domain nor to a cloud directory.' ('Workgroup ' + [string]$system.Workgroup)))
    }

    $data = [ordered]@{
        User             = @($userRows)
        Computer         = @($computerRows)
        UserGroups       = $userGroups
        ComputerGroups   = $computerGroups
        UserNote         = $userNote
        CollectionStatus = (Get-OvCollectionStatus $notes)
        Note             = (Join-OvNotes $notes)
        Findings         = @($findings)
    }
    return (New-OvResult $data)
}

Export-ModuleMember -Function Get-OvIdentityDiagnostic
