#!/bin/sh
# Orvane scheduled tasks on a Mac: lists the account's launchd jobs and manages
# the one job of its own, "Orvane - Check Startup Disk Space", a daily check of
# the startup disk's free space.
#
# Run as: /bin/sh -c <this text> orvane-tasks <operation> [hour minute]
# operations: list, install, run, enable, disable, schedule.
# Output lines, read by the console:
#   OV_ERROR <sentence>                      the operation failed
#   OV_TASK<tab>id<tab>hour<tab>minute<tab>state<tab>last result
#   OV_RESERVED                              the managed job's place is taken
#   OV_MESSAGE <sentence>
#   then the job list as launchctl prints it (PID, Status, Label), without the
#   system's own com.apple. jobs, so the list stays well under the line cap.
# Only the managed job is ever changed.

label=dev.quenby.orvane.check-startup-disk
name='Orvane - Check Startup Disk Space'
row_limit=400

fail() {
    printf 'OV_ERROR %s\n' "$1"
    exit 1
}

operation=${1:-}
hour=${2:-}
minute=${3:-}

case $operation in
    list | run | enable | disable) ;;
    install | schedule)
        case $hour in '' | *[!0-9]*) fail "The $operation operation needs an hour from 0 to 23." ;; esac
        case $minute in '' | *[!0-9]*) fail "The $operation operation needs a minute from 0 to 59." ;; esac
        # Leading zeros are dropped so the numbers are never read as octal.
        hour=$(printf '%s' "$hour" | sed 's/^0*//')
        minute=$(printf '%s' "$minute" | sed 's/^0*//')
        hour=${hour:-0}
        minute=${minute:-0}
        if [ "${#hour}" -gt 2 ] || [ "$hour" -gt 23 ]; then fail "The $operation operation needs an hour from 0 to 23."; fi
        if [ "${#minute}" -gt 2 ] || [ "$minute" -gt 59 ]; then fail "The $operation operation needs a minute from 0 to 59."; fi
        ;;
    *) fail "The scheduled-task operation is not known." ;;
esac

launchctl=$(command -v launchctl 2>/dev/null) || launchctl=
if [ -z "$launchctl" ]; then
    fail "launchctl is not available: scheduled tasks can be managed on macOS only."
fi

# The console runs this program with a bare environment, without HOME.
home=${HOME:-}
if [ -z "$home" ]; then
    user=$(id -un 2>/dev/null) || user=
    case $user in
        '' | *[!A-Za-z0-9._-]*) fail "The home folder of this account could not be found." ;;
    esac
    home=$(eval "printf '%s' ~$user")
fi
case $home in
    /*) ;;
    *) fail "The home folder of this account could not be found." ;;
esac

agents="$home/Library/LaunchAgents"
plist="$agents/$label.plist"

# The job's own command: a line in the system log when the startup disk is 90 % full or more.
# It is expanded by the job's shell, not here.
# shellcheck disable=SC2016
check='used=$(/bin/df -P / | /usr/bin/awk '"'"'NR==2 {sub("%", "", $5); print $5}'"'"'); if [ "${used:-0}" -ge 90 ]; then /usr/bin/logger -t orvane "The startup disk is ${used}% full."; fi'

write_plist() {
    mkdir -p "$agents" || fail "The LaunchAgents folder could not be created."
    escaped=$(printf '%s' "$check" | sed -e 's/&/\&amp;/g' -e 's/</\&lt;/g' -e 's/>/\&gt;/g')
    temporary="$plist.$$"
    {
        printf '%s\n' '<?xml version="1.0" encoding="UTF-8"?>'
        printf '%s\n' '<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">'
        printf '%s\n' '<plist version="1.0">' '<dict>'
        printf '\t<key>Label</key>\n\t<string>%s</string>\n' "$label"
        printf '\t<key>ProgramArguments</key>\n\t<array>\n\t\t<string>/bin/sh</string>\n\t\t<string>-c</string>\n\t\t<string>%s</string>\n\t</array>\n' "$escaped"
        printf '\t<key>StartCalendarInterval</key>\n\t<dict>\n\t\t<key>Hour</key>\n\t\t<integer>%s</integer>\n\t\t<key>Minute</key>\n\t\t<integer>%s</integer>\n\t</dict>\n' "$1" "$2"
        printf '%s\n' '</dict>' '</plist>'
    } >"$temporary" || { rm -f "$temporary"; fail "The job definition could not be written."; }
    mv -f "$temporary" "$plist" || { rm -f "$temporary"; fail "The job definition could not be written."; }
}

# Hour or Minute of the job definition, as written by write_plist.
plist_time() {
    tr -d ' \t\n\r' <"$plist" 2>/dev/null | sed -n "s/.*<key>$1<\/key><integer>\([0-9][0-9]*\)<\/integer>.*/\1/p"
}

loaded() {
    "$launchctl" list "$label" >/dev/null 2>&1
}

jobs_list() {
    "$launchctl" list 2>/dev/null
}

message=
case $operation in
    install)
        if [ -f "$plist" ] || loaded; then
            fail "The managed task is already installed; change its schedule instead."
        fi
        write_plist "$hour" "$minute"
        "$launchctl" load -w "$plist" >/dev/null 2>&1 || fail "launchd did not accept the managed task."
        message=$(printf 'Installed "%s" to run daily at %02d:%02d.' "$name" "$hour" "$minute")
        ;;
    run | enable | disable | schedule)
        [ -f "$plist" ] || fail "\"$name\" is not installed for this account."
        case $operation in
            run)
                loaded || fail "\"$name\" is disabled; enable it before running it."
                "$launchctl" start "$label" >/dev/null 2>&1 || fail "launchd could not start the managed task."
                message="Started \"$name\"."
                ;;
            enable)
                "$launchctl" load -w "$plist" >/dev/null 2>&1 || fail "launchd could not enable the managed task."
                message="Enabled \"$name\"."
                ;;
            disable)
                "$launchctl" unload -w "$plist" >/dev/null 2>&1 || fail "launchd could not disable the managed task."
                message="Disabled \"$name\"."
                ;;
            schedule)
                was_loaded=no
                if loaded; then was_loaded=yes; fi
                [ "$was_loaded" = no ] || "$launchctl" unload "$plist" >/dev/null 2>&1
                write_plist "$hour" "$minute"
                if [ "$was_loaded" = yes ]; then
                    "$launchctl" load -w "$plist" >/dev/null 2>&1 || fail "launchd did not accept the new schedule."
                fi
                message=$(printf '"%s" now runs daily at %02d:%02d.' "$name" "$hour" "$minute")
                ;;
        esac
        ;;
esac

listing=$(jobs_list) || fail "launchctl could not list the launchd jobs."

if [ -f "$plist" ]; then
    task_hour=$(plist_time Hour)
    task_minute=$(plist_time Minute)
    if [ -n "$task_hour" ] && [ -n "$task_minute" ]; then
        if loaded; then state=Enabled; else state=Disabled; fi
        result=$(printf '%s\n' "$listing" | awk -F '\t' -v label="$label" '$3 == label { print $2; exit }')
        printf 'OV_TASK\t%s\t%s\t%s\t%s\t%s\n' "$label" "$task_hour" "$task_minute" "$state" "$result"
    else
        printf 'OV_RESERVED\n'
    fi
elif loaded; then
    printf 'OV_RESERVED\n'
fi
[ -z "$message" ] || printf 'OV_MESSAGE %s\n' "$message"
printf '%s\n' "$listing" | awk -F '\t' -v limit="$row_limit" '
    NR == 1 && $1 == "PID" { print; next }
    index($3, "com.apple.") == 1 { next }
    NF == 3 && shown < limit { print; shown++ }
'
exit 0
