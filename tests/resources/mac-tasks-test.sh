#!/bin/sh
# Runs the Mac task program as the console does (/bin/sh -c <text> orvane-tasks
# <operation> [hour minute], a bare environment) with a stub launchctl on PATH.
# Usage: mac-tasks-test.sh <MacScheduledTasks.sh>
# The helpers below are called through check.
# shellcheck disable=SC2317
set -u
script_text=$(cat "$1") || exit 1
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
stubs="$work/stubs"
state="$work/state"
mkdir -p "$stubs" "$state" "$work/home" "$work/empty"
label=dev.quenby.orvane.check-startup-disk
plist="$work/home/Library/LaunchAgents/$label.plist"
failed=0
tab=$(printf '\t')

# A launchd with 600 system jobs, three others, and the managed job once it is loaded.
cat >"$stubs/launchctl" <<EOF
#!/bin/sh
echo "\$*" >>"$state/calls"
case \$1 in
    list)
        if [ \$# -eq 2 ]; then
            [ "\$2" = "$label" ] && [ -f "$state/loaded" ] && { echo '{ "Label" = "$label"; };'; exit 0; }
            echo 'Could not find service' >&2
            exit 113
        fi
        printf 'PID\tStatus\tLabel\n'
        i=0
        while [ \$i -lt 600 ]; do printf -- '-\t0\tcom.apple.job%d\n' \$i; i=\$((i + 1)); done
        printf '412\t0\tcom.example.sync\n-\t-9\torg.example.helper\n-\t78\tcom.vendor.updater\n'
        [ -f "$state/loaded" ] && printf -- '-\t0\t$label\n'
        exit 0 ;;
    load) touch "$state/loaded" ;;
    unload) rm -f "$state/loaded" ;;
    start) [ -f "$state/loaded" ] || exit 3 ;;
    *) exit 64 ;;
esac
EOF
chmod +x "$stubs/launchctl"

run() {
    env -i PATH="$stubs:/usr/bin:/bin:/usr/sbin:/sbin" LANG=C LC_ALL=C HOME="$work/home" \
        /bin/sh -c "$script_text" orvane-tasks "$@" </dev/null 2>&1
}

check() {
    description=$1
    shift
    if ! "$@"; then
        echo "FAILED: $description"
        echo "$output" | head -20
        failed=1
    fi
}

has_line() { printf '%s\n' "$output" | grep -qxF -- "$1"; }
has_prefix() { printf '%s\n' "$output" | grep -q -- "^$1"; }
no_prefix() { ! printf '%s\n' "$output" | grep -q -- "^$1"; }
called() { grep -qxF -- "$1" "$state/calls"; }

# Linux, or any system without launchctl: one error line with a sentence.
output=$(env -i PATH="$work/empty:/usr/bin:/bin" LANG=C LC_ALL=C /bin/sh -c "$script_text" orvane-tasks list </dev/null 2>&1)
status=$?
check "no launchctl: one OV_ERROR line" test "$(printf '%s\n' "$output" | wc -l)" -eq 1
check "no launchctl: a sentence" has_line "OV_ERROR launchctl is not available: scheduled tasks can be managed on macOS only."
check "no launchctl: failure status" test "$status" -ne 0

output=$(run list)
check "list: header" has_line "PID${tab}Status${tab}Label"
check "list: other jobs kept" has_line "-${tab}-9${tab}org.example.helper"
check "list: system jobs filtered" no_prefix ".*com\.apple\."
check "list: well under the line cap" test "$(printf '%s\n' "$output" | wc -l)" -lt 50
check "list: no managed task yet" no_prefix "OV_TASK"
check "list: nothing reserved" no_prefix "OV_RESERVED"

output=$(run install 9 5)
check "install: managed line" has_line "OV_TASK${tab}$label${tab}9${tab}5${tab}Enabled${tab}0"
check "install: message" has_line 'OV_MESSAGE Installed "Orvane - Check Startup Disk Space" to run daily at 09:05.'
check "install: loaded through launchctl" called "load -w $plist"
check "install: definition written" test -f "$plist"
if command -v python3 >/dev/null 2>&1; then
    check "install: the definition is a valid property list with the time" python3 - "$plist" "$label" <<'EOF'
import plistlib, subprocess, sys
with open(sys.argv[1], 'rb') as f:
    job = plistlib.load(f)
assert job['Label'] == sys.argv[2], job
assert job['StartCalendarInterval'] == {'Hour': 9, 'Minute': 5}, job
program = job['ProgramArguments']
assert program[:2] == ['/bin/sh', '-c'] and len(program) == 3, program
subprocess.run(['/bin/sh', '-n', '-c', program[2]], check=True)
EOF
fi

output=$(run install 10 0)
check "install twice: refused" has_line "OV_ERROR The managed task is already installed; change its schedule instead."

output=$(run schedule 23 59)
check "schedule: new time" has_line "OV_TASK${tab}$label${tab}23${tab}59${tab}Enabled${tab}0"
check "schedule: reloaded" called "load -w $plist"

output=$(run disable)
check "disable: state" has_line "OV_TASK${tab}$label${tab}23${tab}59${tab}Disabled${tab}"
check "disable: unloaded" called "unload -w $plist"
output=$(run run)
check "run while disabled: refused" has_prefix "OV_ERROR "

# shellcheck disable=SC3044
output=$(run enable)
check "enable: state" has_line "OV_TASK${tab}$label${tab}23${tab}59${tab}Enabled${tab}0"
output=$(run run)
check "run: started" called "start $label"
check "run: message" has_line 'OV_MESSAGE Started "Orvane - Check Startup Disk Space".'
check "run: the managed job is listed once" test "$(printf '%s\n' "$output" | grep -c "$label")" -eq 2

output=$(run schedule 09 05)
check "leading zeros: read as decimal" has_line "OV_TASK${tab}$label${tab}9${tab}5${tab}Enabled${tab}0"

for arguments in "schedule 24 0" "schedule 7 60" "install 9" "schedule -1 5" "schedule 9 5x" "rm" ""; do
    # shellcheck disable=SC2086
    output=$(run $arguments)
    check "refused: '$arguments'" has_prefix "OV_ERROR [A-Za-z\"].*\.$"
done

# Without HOME the program finds the account's home folder itself.
output=$(env -i PATH="$stubs:/usr/bin:/bin" LANG=C LC_ALL=C /bin/sh -c "$script_text" orvane-tasks list </dev/null 2>&1)
check "no HOME: still lists" has_line "PID${tab}Status${tab}Label"

exit $failed
