#!/bin/sh
# The checks must refuse the faulty programs of faulty/, each for its own reason.
# Usage: check-refusals.sh <node tool dir> <source root>
tools=$1
root=$2
here=$(dirname "$0")
failed=0

expect() {
    check=$1
    shift
    if output=$(node "$here/powershell-checks.mjs" "$tools" "$root" "$check" "$here/faulty" 2>&1); then
        echo "$check passed the faulty programs"
        failed=1
        return
    fi
    for message in "$@"; do
        case $output in
            *"$message"*) ;;
            *) echo "$check did not report: $message"; echo "$output"; failed=1 ;;
        esac
    done
}

expect syntax 'uses a pipeline chain'
expect safety 'runs Invoke-Expression' 'runs Write-Error' 'must not change the PC: Remove-Item' 'DirectDiagnostics.ps1: does not silence progress records'
# shellcheck disable=SC2016
expect runners 'does not read $requestBase64' 'names its marker 2 times'
expect contract 'emits no OSBuild' 'emits no Findings' 'has no collector for the section Network'
expect remediation 'entry 1 has no text reboot' 'lacks GpUpdate' 'has no action CleanUserTemp of the catalog' 'runs FormatDisk, which the catalog does not offer' 'names the missing handler Invoke-OvFormatDisk' 'never reports error'
expect tasks 'does not name the managed task' 'does not validate the six operations' 'Start-ScheduledTask acts on another task' 'approves a task other than the managed one'
exit $failed
