# Local user profiles: size, last sign-in and whether a profile may be removed.

$ErrorActionPreference = 'Stop'
$ProgressPreference = 'SilentlyContinue'

# Profiles unused this long, not loaded and not temporary, count as eligible for deletion.
$script:OvStaleDays = 90

function Get-OvProfileLoadTime {
    param([string]$Sid)
    $key = Open-OvMachineKey ('SOFTWARE\Microsoft\Windows NT\CurrentVersion\ProfileList\' + $Sid)
    if ($null -eq $key) { return $null }
    try {
        $high = Get-OvRegistryValue $key 'LocalProfileLoadTimeHigh'
        $low = Get-OvRegistryValue $key 'LocalProfileLoadTimeLow'
        if ($null -eq $high -or $null -eq $low) { return $null }
        # DWORDs arrive as signed numbers: keep their 32 bits.
        $ticks = ((([long]$high) -band 4294967295) -shl 32) -bor (([long]$low) -band 4294967295)
        if ($ticks -le 0) { return $null }
        return [datetime]::FromFileTime($ticks)
    } finally {
        $key.Close()
    }
}

function Get-OvUserProfileDiagnostic {
    param([int]$Hours = 24, $Parameters = $null)
    $notes = New-OvNotes
    $findings = New-Object 'System.Collections.Generic.List[object]'
    $clock = [System.Diagnostics.Stopwatch]::StartNew()
    $budget = 180
    $now = Get-Date
    $signedIn = Invoke-OvStep 'Logged-on user' $notes { Get-OvLoggedOnUser }
    $profiles = @(Invoke-OvStep 'Profiles' $notes { Get-OvUserProfiles } @())

    $rows = New-Object 'System.Collections.Generic.List[object]'
    $eligibleCount = 0
    $eligibleBytes = [long]0
    $partial = $false
    foreach ($userProfile in ($profiles | Sort-Object -Property ProfilePath)) {
        try {
            $name = ConvertTo-OvAccountName $userProfile.Sid
            if ($null -eq $name) { $name = 'Unknown account' }
            $folder = New-Object System.IO.DirectoryInfo($userProfile.ProfilePath)
            $created = $null
            if ($folder.Exists) { $created = $folder.CreationTime }
            $activity = $null
            $hive = [System.IO.Path]::Combine($userProfile.ProfilePath, 'NTUSER.DAT')
            if ([System.IO.File]::Exists($hive)) { $activity = (New-Object System.IO.FileInfo($hive)).LastWriteTime }

            $lastSignIn = Get-OvProfileLoadTime $userProfile.Sid
            $signInType = 'Profile load time'
            if ($null -eq $lastSignIn -and $null -ne $userProfile.LastUseTime) {
                $lastSignIn = $userProfile.LastUseTime
                $signInType = 'Last use reported by Windows'
            }
            if ($null -eq $lastSignIn) { $signInType = 'Unknown' }
            $days = $null
            if ($null -ne $lastSignIn) { $days = [int][math]::Floor(($now - $lastSignIn).TotalDays) }

            $left = [int]($budget - $clock.Elapsed.TotalSeconds)
            $measure = $null
            if ($left -gt 0) {
                $seconds = 30
                if ($left -lt $seconds) { $seconds = $left }
                $measure = Measure-OvFolder -Path $userProfile.ProfilePath -Seconds $seconds
                if (-not $measure.Complete) { $partial = $true }
            } else {
                $partial = $true
            }

            $flags = [int]$userProfile.Status
            $states = New-Object 'System.Collections.Generic.List[string]'
            $isSignedIn = $null -ne $signedIn -and $signedIn.Sid -eq $userProfile.Sid
            if ($isSignedIn) { $states.Add('Signed in') }
            elseif ($userProfile.Loaded) { $states.Add('Loaded') }
            if ($flags -band 1) { $states.Add('Temporary') }
            if ($flags -band 2) { $states.Add('Roaming') }
            if ($flags -band 4) { $states.Add('Mandatory') }
            if ($flags -band 8) { $states.Add('Corrupted') }
            if (-not $folder.Exists) { $states.Add('Folder missing') }
            $eligible = (-not $userProfile.Loaded) -and ($flags -band 5) -eq 0 -and $null -ne $days -and $days -ge $script:OvStaleDays -and $folder.Exists -and $userProfile.Sid -notmatch '-500$'
            if ($eligible) {
                $states.Add('Eligible for deletion')
                $eligibleCount++
                if ($null -ne $measure) { $eligibleBytes += $measure.Bytes }
            }
            if ($states.Count -eq 0) { $states.Add('Active') }
            if ($flags -band 8) { $findings.Add((New-OvFinding 'Warning' 'Profiles' 'A profile is marked corrupted.' ($name + ' ' + $userProfile.ProfilePath))) }
            if ($flags -band 1 -and $isSignedIn) { $findings.Add((New-OvFinding 'Critical' 'Profiles' 'The signed-in user has a temporary profile: changes are lost at sign-out.' $name)) }

            $size = 'Not measured (time limit)'
            if ($null -ne $measure) { $size = Format-OvMeasuredSize $measure 'Bytes' }
            $rows.Add([pscustomobject][ordered]@{
                User                 = $name
                ProfilePath          = $userProfile.ProfilePath
                Size                 = $size
                Created              = (Format-OvDate $created)
                LastSignIn           = (Format-OvDate $lastSignIn)
                LastSignInType       = $signInType
                DaysSinceLastSignIn  = $days
                ProfileLastActivity  = (Format-OvDate $activity)
                Status               = ($states -join ', ')
                SID                  = $userProfile.Sid
            })
        } catch {
            $notes.Add('Profile ' + $userProfile.ProfilePath + ': ' + (Get-OvErrorText $_))
        }
    }
    if ($partial) { $notes.Add('Sizes: the time budget ran out; some sizes are lower bounds or not measured.') }
    if ($eligibleCount -gt 0) {
        $findings.Add((New-OvFinding 'Info' 'Profiles' ('Profiles unused for ' + $script:OvStaleDays + ' days or more can be removed.') ([string]$eligibleCount + ' profile(s), ' + (Format-OvSize $eligibleBytes))))
    }

    $data = [ordered]@{
        TotalProfiles    = $rows.Count
        EligibleProfiles = $eligibleCount
        EligibleSize     = (Format-OvSize $eligibleBytes)
        Profiles         = @($rows)
        StaleAfterDays   = $script:OvStaleDays
        CollectionStatus = (Get-OvCollectionStatus $notes)
        Note             = (Join-OvNotes $notes)
        Findings         = @($findings)
    }
    return (New-OvResult $data)
}

Export-ModuleMember -Function Get-OvUserProfileDiagnostic
