# Adapters, routes, TCP connections and the proxy settings of the PC and of the signed-in user.

$ErrorActionPreference = 'Stop'
$ProgressPreference = 'SilentlyContinue'

$script:OvTcpStates = @{
    1 = 'Closed'; 2 = 'Listen'; 3 = 'SynSent'; 4 = 'SynReceived'; 5 = 'Established'; 6 = 'FinWait1'
    7 = 'FinWait2'; 8 = 'CloseWait'; 9 = 'Closing'; 10 = 'LastAck'; 11 = 'TimeWait'; 12 = 'DeleteTCB'; 100 = 'Bound'
}
$script:OvConnectionLimit = 600

function Get-OvAdapters {
    $rows = New-Object 'System.Collections.Generic.List[object]'
    $adapters = @{}
    foreach ($adapter in @(Get-OvCim -ClassName 'Win32_NetworkAdapter' -Filter 'PhysicalAdapter=True OR NetConnectionStatus IS NOT NULL')) {
        $adapters[[int]$adapter.Index] = $adapter
    }
    $statusNames = @{ 0 = 'Disconnected'; 1 = 'Connecting'; 2 = 'Connected'; 3 = 'Disconnecting'; 4 = 'Hardware not present'; 5 = 'Hardware disabled'; 6 = 'Hardware malfunction'; 7 = 'Media disconnected'; 8 = 'Authenticating'; 9 = 'Authentication succeeded'; 10 = 'Authentication failed'; 11 = 'Invalid address'; 12 = 'Credentials required' }
    foreach ($config in @(Get-OvCim -ClassName 'Win32_NetworkAdapterConfiguration' -Filter 'IPEnabled=True')) {
        $adapter = $adapters[[int]$config.Index]
        $name = [string]$config.Description
        $status = 'Enabled'
        if ($null -ne $adapter) {
            if (-not [string]::IsNullOrEmpty([string]$adapter.NetConnectionID)) { $name = [string]$adapter.NetConnectionID + ' (' + [string]$config.Description + ')' }
            if ($null -ne $adapter.NetConnectionStatus -and $statusNames.ContainsKey([int]$adapter.NetConnectionStatus)) { $status = $statusNames[[int]$adapter.NetConnectionStatus] }
        }
        $rows.Add([pscustomobject][ordered]@{
            Adapter    = $name
            Status     = $status
            DHCP       = $(if ($config.DHCPEnabled) { 'Yes (' + [string]$config.DHCPServer + ')' } else { 'No' })
            IPAddress  = (@($config.IPAddress) -join ', ')
            Gateway    = (@($config.DefaultIPGateway) -join ', ')
            DNS        = (@($config.DNSServerSearchOrder) -join ', ')
            MACAddress = [string]$config.MACAddress
            DNSSuffix  = [string]$config.DNSDomain
        })
    }
    return $rows
}

function Get-OvRoutes {
    $rows = New-Object 'System.Collections.Generic.List[object]'
    $names = @{}
    try {
        foreach ($interface in @(Get-OvCim -Namespace 'root/StandardCimv2' -ClassName 'MSFT_NetIPInterface')) {
            $names[[int]$interface.InterfaceIndex] = [string]$interface.InterfaceAlias
        }
        foreach ($route in @(Get-OvCim -Namespace 'root/StandardCimv2' -ClassName 'MSFT_NetRoute')) {
            if ($rows.Count -ge 600) { break }
            $prefix = [string]$route.DestinationPrefix
            $destination = $prefix
            $mask = $null
            if ($prefix -match '^(.+)/(\d+)$') {
                $destination = $Matches[1]
                $mask = '/' + $Matches[2]
            }
            $interface = [string]$route.InterfaceIndex
            if ($names.ContainsKey([int]$route.InterfaceIndex)) { $interface = $names[[int]$route.InterfaceIndex] }
            $rows.Add([pscustomobject][ordered]@{
                Destination = $destination
                Mask        = $mask
                NextHop     = [string]$route.NextHop
                Metric      = $route.RouteMetric
                Interface   = $interface
            })
        }
        return $rows
    } catch {
        $rows.Clear()
    }
    # Older systems: the IPv4 table only.
    foreach ($route in @(Get-OvCim -ClassName 'Win32_IP4RouteTable')) {
        if ($rows.Count -ge 600) { break }
        $rows.Add([pscustomobject][ordered]@{
            Destination = [string]$route.Destination
            Mask        = [string]$route.Mask
            NextHop     = [string]$route.NextHop
            Metric      = $route.Metric1
            Interface   = [string]$route.InterfaceIndex
        })
    }
    return $rows
}

function Get-OvConnections {
    $rows = New-Object 'System.Collections.Generic.List[object]'
    $processes = @{}
    foreach ($process in @(Get-Process -ErrorAction SilentlyContinue)) { $processes[[int]$process.Id] = $process.ProcessName }
    $connections = @(Get-OvCim -Namespace 'root/StandardCimv2' -ClassName 'MSFT_NetTCPConnection')
    # Listeners and live connections first, so the cap drops the closing ones.
    $rank = @{ Expression = { $order = 2; if ([int]$_.State -eq 2) { $order = 0 } elseif ([int]$_.State -eq 5) { $order = 1 }; $order } }
    $ordered = @($connections | Sort-Object -Property @($rank, 'LocalPort'))
    foreach ($connection in $ordered) {
        if ($rows.Count -ge $script:OvConnectionLimit) { break }
        $state = [string]$connection.State
        if ($script:OvTcpStates.ContainsKey([int]$connection.State)) { $state = $script:OvTcpStates[[int]$connection.State] }
        $owner = [int]$connection.OwningProcess
        $rows.Add([pscustomobject][ordered]@{
            State         = $state
            LocalAddress  = [string]$connection.LocalAddress
            LocalPort     = $connection.LocalPort
            RemoteAddress = [string]$connection.RemoteAddress
            RemotePort    = $connection.RemotePort
            PID           = $owner
            Process       = $(if ($processes.ContainsKey($owner)) { $processes[$owner] } else { $null })
        })
    }
    return $rows
}

# The machine proxy of the HTTP service stack, kept as a binary record:
# size, counter, flags, then length-prefixed proxy and bypass texts.
function Get-OvWinHttpProxy {
    $key = Open-OvMachineKey 'SOFTWARE\Microsoft\Windows\CurrentVersion\Internet Settings\Connections'
    if ($null -eq $key) { return 'Direct access (no proxy)' }
    try {
        $bytes = Get-OvRegistryValue $key 'WinHttpSettings'
    } finally {
        $key.Close()
    }
    if ($null -eq $bytes -or $bytes -isnot [byte[]] -or $bytes.Length -lt 16) { return 'Direct access (no proxy)' }
    $flags = [System.BitConverter]::ToInt32($bytes, 8)
    $length = [System.BitConverter]::ToInt32($bytes, 12)
    if (($flags -band 2) -eq 0 -or $length -le 0 -or 16 + $length -gt $bytes.Length) { return 'Direct access (no proxy)' }
    $proxy = [System.Text.Encoding]::ASCII.GetString($bytes, 16, $length)
    $bypass = ''
    $offset = 16 + $length
    if ($offset + 4 -le $bytes.Length) {
        $bypassLength = [System.BitConverter]::ToInt32($bytes, $offset)
        if ($bypassLength -gt 0 -and $offset + 4 + $bypassLength -le $bytes.Length) { $bypass = [System.Text.Encoding]::ASCII.GetString($bytes, $offset + 4, $bypassLength) }
    }
    if ($bypass.Length -gt 0) { return ('Proxy ' + $proxy + '; bypass ' + $bypass) }
    return ('Proxy ' + $proxy)
}

function Get-OvUserProxy {
    param($User)
    if ($null -eq $User) { return $null }
    $key = Open-OvUserKey $User.Sid 'Software\Microsoft\Windows\CurrentVersion\Internet Settings'
    if ($null -eq $key) { return $null }
    try {
        $parts = New-Object 'System.Collections.Generic.List[string]'
        $enabled = Get-OvRegistryValue $key 'ProxyEnable'
        $server = [string](Get-OvRegistryValue $key 'ProxyServer')
        $autoConfig = [string](Get-OvRegistryValue $key 'AutoConfigURL')
        if ($enabled -eq 1 -and $server.Length -gt 0) { $parts.Add('Proxy ' + $server) }
        if ($autoConfig.Length -gt 0) { $parts.Add('Configuration script ' + $autoConfig) }
        if ($parts.Count -eq 0) { return ('Direct access for ' + [string]$User.Name) }
        return (([string]$User.Name) + ': ' + ($parts -join '; '))
    } finally {
        $key.Close()
    }
}

function Get-OvNetworkDiagnostic {
    param([int]$Hours = 24, $Parameters = $null)
    $notes = New-OvNotes
    $findings = New-Object 'System.Collections.Generic.List[object]'
    $user = Invoke-OvStep 'Logged-on user' $notes { Get-OvLoggedOnUser }

    $adapters = @(Invoke-OvStep 'Adapters' $notes { Get-OvAdapters } @())
    $routes = @(Invoke-OvStep 'Routes' $notes { Get-OvRoutes } @())
    $connections = @(Invoke-OvStep 'Connections' $notes { Get-OvConnections } @())
    $winHttp = Invoke-OvStep 'Machine proxy' $notes { Get-OvWinHttpProxy }
    $userProxy = Invoke-OvStep 'User proxy' $notes { Get-OvUserProxy $user }

    $gateways = 0
    foreach ($adapter in $adapters) {
        if ($adapter.Gateway.Length -gt 0) { $gateways++ }
        if ($adapter.IPAddress -match '(^|, )169\.254\.') { $findings.Add((New-OvFinding 'Warning' 'Addressing' 'An adapter uses a self-assigned address: DHCP did not answer.' ($adapter.Adapter + ' ' + $adapter.IPAddress))) }
        if ($adapter.DNS.Length -eq 0) { $findings.Add((New-OvFinding 'Warning' 'DNS' 'An adapter has no DNS server.' $adapter.Adapter)) }
    }
    if ($adapters.Count -gt 0 -and $gateways -eq 0) { $findings.Add((New-OvFinding 'Warning' 'Routing' 'No adapter has a default gateway.' ([string]$adapters.Count + ' adapter(s)'))) }
    if ($connections.Count -ge $script:OvConnectionLimit) { $notes.Add('Connections: only the first ' + $script:OvConnectionLimit + ' are listed.') }

    $data = [ordered]@{
        Adapters         = $adapters
        Routes           = $routes
        Connections      = $connections
        WinHttpProxy     = $winHttp
        UserProxy        = $userProxy
        CollectionStatus = (Get-OvCollectionStatus $notes)
        Note             = (Join-OvNotes $notes)
        Findings         = @($findings)
    }
    return (New-OvResult $data)
}

Export-ModuleMember -Function Get-OvNetworkDiagnostic
