# A task runner that acts on the task it is told.
$ProgressPreference = 'SilentlyContinue'
$request = ConvertFrom-Json ([Text.Encoding]::UTF8.GetString([Convert]::FromBase64String($requestBase64)))
Start-ScheduledTask -TaskName $request.name
$entry = New-OvTaskEntry $request $true
[Console]::Out.WriteLine('OV_TASKS ' + $entry)
