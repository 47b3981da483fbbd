#!/usr/bin/env bash
# Checks the race server's systemd unit: its exposure score, that it starts
# the installed server with a home the unit provides, and that the built
# server still serves a rider inside the unit's sandbox.
#
# With systemd running the machine the sandbox is systemd's own: systemd-run
# with the unit's [Service] lines. Without it (containers, CI) the nearest we
# can build by hand: private network, mount and process namespaces, an
# unprivileged user with no passwd entry and no capabilities, read-only data,
# a fresh home as the only writable place, and a /proc that shows only the
# server's own processes. The system calls the server made there are then
# checked against the unit's filter, the socket families against its list
# and its mappings against MemoryDenyWriteExecute, with strace.
#
# What cannot run on this machine is named and skipped: the test then ends
# with status 77 unless something failed.
#   service_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail

skipped=()
fail() {
    echo "FAIL: $*"
    exit 1
}
skip() {
    echo "SKIP: $*"
    skipped+=("$*")
}
# The unit's [Service] settings, one "Key=value" a line, in order.
service_lines() { sed -n '/^\[Service\]/,/^\[/p' "$unit" | grep -E '^[A-Za-z]+=' || true; }
# Every value given for KEY.
values() { service_lines | sed -n "s/^$1=//p"; }
# What the server logged: waits up to SECONDS for a line matching PATTERN.
wait_for_line() {
    local file=$1 pattern=$2 seconds=$3
    for _ in $(seq $((seconds * 10))); do
        grep -qE "$pattern" "$file" 2>/dev/null && return 0
        sleep 0.1
    done
    return 1
}

# --- Inside the hand-made sandbox (the script calls itself under unshare) ---
# Runs as root in fresh namespaces; the server itself runs as $SANDBOX_UID.
sandbox_inside() {
    ip link set lo up
    # ProtectProc=invisible and ProcSubset=pid (kernels before 5.8 lack them).
    mount -t proc -o hidepid=invisible,subset=pid proc /proc 2>/dev/null || mount -t proc proc /proc
    # The data and the server binary are read-only, as under ProtectSystem=strict,
    # and seen at a path the service's user can reach (a build under /root is
    # not): a fresh tmpfs over /mnt, in this namespace only.
    mount -t tmpfs -o mode=0755 tmpfs /mnt
    mkdir /mnt/build
    mount --bind "$build" /mnt/build
    mount -o remount,bind,ro /mnt/build
    build=/mnt/build

    local uid=$SANDBOX_UID tracer=()
    chown "$uid:$uid" "$home" "$trace_dir"
    chmod 0700 "$home" "$trace_dir"
    local as_service=(setpriv --reuid="$uid" --regid="$uid" --clear-groups --inh-caps=-all --bounding-set=-all
        --no-new-privs -- env -i PATH=/usr/bin:/bin "${environment[@]}")
    if [ "$SANDBOX_STRACE" = yes ]; then
        tracer=(strace -f -qq -o "$trace_dir/calls" --)
    fi

    umask "$umask"
    cd "$home"
    "${as_service[@]}" "${tracer[@]}" "$build/trialto-server" "${server_args[@]}" >"$tmp/server.log" 2>&1 &
    local top=$!
    wait_for_line "$tmp/server.log" "Listening on UDP port" 10 || {
        cat "$tmp/server.log"
        fail "the sandboxed server did not start (status above)"
    }
    "$build/trialto-bot" --connect 127.0.0.1 --riders 1 --seconds 3 --home "$tmp/bot" >"$tmp/bot.log" 2>&1 || true
    wait_for_line "$tmp/server.log" "Client [0-9]+ is " 5 || {
        cat "$tmp/server.log" "$tmp/bot.log"
        fail "no rider joined the sandboxed server"
    }
    # Under strace the server is the tracer's child; SIGTERM goes to it, so
    # that it stops the way systemctl stop stops it.
    local server_pid=$top
    if [ ${#tracer[@]} -gt 0 ]; then
        server_pid=$(cat "/proc/$top/task/$top/children")
    fi
    kill -TERM "$server_pid"
    local status=0
    wait "$top" || status=$?
    cat "$tmp/server.log"
    [ "$status" = 0 ] || fail "the sandboxed server ended with status $status"
    grep -q "Stopping" "$tmp/server.log" || fail "the sandboxed server did not stop cleanly"
    ! grep -q "(skipped)" "$tmp/server.log" || fail "the unit's fallback settings have lines the server skips"

    # The example settings, as a host would copy them (to a place the service
    # can read): every line is taken.
    install -m 0644 "$src/server/trialto-server.conf" "$tmp/credentials/example.conf"
    "${as_service[@]}" "$build/trialto-server" --config "$tmp/credentials/example.conf" --home "$home" \
        >"$tmp/example.log" 2>&1 &
    top=$!
    wait_for_line "$tmp/example.log" "Listening on UDP port" 10 || true
    kill -TERM "$top" 2>/dev/null || true
    wait "$top" || true
    grep -q "Listening on UDP port" "$tmp/example.log" || {
        cat "$tmp/example.log"
        fail "the server does not start with the example settings"
    }
    ! grep -q "(skipped)" "$tmp/example.log" || {
        cat "$tmp/example.log"
        fail "the example settings have lines the server skips"
    }
    echo "the server served a rider in the sandbox and stopped cleanly"
}

src=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
unit="$src/server/trialto-server.service"
if [ "${3:-}" = --sandbox ]; then
    tmp=$4 home=$4/home trace_dir=$4/trace umask=$SANDBOX_UMASK
    mapfile -t environment <"$tmp/environment"
    mapfile -t server_args <"$tmp/arguments"
    sandbox_inside
    exit 0
fi

# --- (a) the exposure score ---
if ! command -v systemd-analyze >/dev/null; then
    skip "exposure score: no systemd-analyze here (Debian package systemd)"
elif ! systemd-analyze security --help 2>&1 | grep -q -- --offline; then
    skip "exposure score: this systemd-analyze cannot judge a unit file offline"
else
    report=$(systemd-analyze security --offline=yes --no-pager "$unit" 2>&1) || true
    score=$(sed -n 's/.*Overall exposure level for [^:]*: \([0-9.]*\).*/\1/p' <<<"$report")
    [ -n "$score" ] || fail "systemd-analyze gave no score: $report"
    echo "exposure $score"
    awk -v s="$score" 'BEGIN { exit !(s <= 2.0) }' || {
        grep "✗" <<<"$report" || true
        fail "the unit's exposure is $score, above 2.0"
    }
fi

# --- (b) what the unit starts ---
[ "$(values ExecStart | wc -l)" = 1 ] || fail "the unit needs exactly one ExecStart"
read -r -a exec_start <<<"$(values ExecStart)"
[ "${exec_start[0]}" = /usr/games/trialto-server ] ||
    fail "ExecStart runs ${exec_start[0]}, not the installed /usr/games/trialto-server"
state_name=$(values StateDirectory)
state="/var/lib/$state_name"
# The server's home, the settings it reads and the credential systemd makes
# of the settings file must name the same things.
home_arg='' config_arg=''
for ((i = 1; i + 1 < ${#exec_start[@]}; i++)); do
    case "${exec_start[i]}" in
    --home) home_arg=${exec_start[i + 1]} ;;
    --config) config_arg=${exec_start[i + 1]} ;;
    esac
done
if [ -z "$state_name" ] || [ "$home_arg" != "$state" ]; then
    fail "the server's --home '$home_arg' is not the unit's state directory '$state'"
fi
credential=${config_arg#%d/}
[ "$credential" != "$config_arg" ] || fail "the server reads '$config_arg', not the settings credential"
values LoadCredential | grep -qx "$credential:/etc/trialto-server.conf" ||
    fail "no LoadCredential=$credential:/etc/trialto-server.conf for the settings file"
fallback=$(values SetCredential | sed -n "s/^$credential://p")
[ -n "$fallback" ] || fail "no SetCredential=$credential: for a host without a settings file"
echo "ExecStart: ${exec_start[*]}"

# --- (c) the built server inside the sandbox ---
for f in trialto-server trialto-bot zzzz.saf; do
    [ -e "$build/$f" ] || fail "$build/$f is not built"
done
tmp=$(mktemp -d)
chmod 0755 "$tmp"
service_pid='' state_test=''
cleanup() {
    if [ -n "$service_pid" ]; then
        systemctl stop "trialto-service-test-$$.service" 2>/dev/null || true
        wait "$service_pid" 2>/dev/null || true
    fi
    [ -n "$state_test" ] && rm -rf "/var/lib/private/$state_test" "/var/lib/$state_test"
    rm -rf "$tmp"
}
trap cleanup EXIT

if [ -d /run/systemd/system ] && command -v systemd-run >/dev/null && [ "$(id -u)" = 0 ]; then
    # systemd's own sandbox, on a state directory of the test's own and with
    # no settings file, so that the unit's stand-in settings are the ones used.
    state_test="$state_name-test-$$"
    port=$((20000 + RANDOM % 20000))
    props=()
    while IFS= read -r line; do
        case "$line" in
        ExecStart=* | Restart=* | RestartSec=* | RestartPreventExitStatus=*) ;;
        LoadCredential=*) props+=(-p "LoadCredential=$credential:$tmp/absent.conf") ;;
        ProtectHome=*) case "$build" in
            /home/* | /root/* | /run/user/*) props+=(-p ProtectHome=tmpfs) ;;
            *) props+=(-p "$line") ;;
            esac ;;
        *) props+=(-p "${line//$state/\/var\/lib\/$state_test}") ;;
        esac
    done < <(service_lines | sed "s|^StateDirectory=$state_name\$|StateDirectory=$state_test|")
    props+=(-p "BindReadOnlyPaths=$build")
    # %d is a unit file's specifier; a transient unit gets the directory from
    # the environment instead.
    command="exec $(printf '%q ' "$build/trialto-server")"
    for a in "${exec_start[@]:1}"; do
        a=${a//$state//var/lib/$state_test}
        command+=" ${a//%d/\"\$CREDENTIALS_DIRECTORY\"}"
    done
    command+=" --port $port"
    systemd-run --quiet --wait --pipe --collect --unit="trialto-service-test-$$" "${props[@]}" \
        /bin/sh -c "$command" >"$tmp/server.log" 2>&1 </dev/null &
    service_pid=$!
    wait_for_line "$tmp/server.log" "Listening on UDP port" 10 || {
        cat "$tmp/server.log"
        fail "the server did not start under the unit's settings"
    }
    "$build/trialto-bot" --connect "127.0.0.1:$port" --riders 1 --seconds 3 --home "$tmp/bot" >"$tmp/bot.log" 2>&1 ||
        true
    wait_for_line "$tmp/server.log" "Client [0-9]+ is " 5 || {
        cat "$tmp/server.log" "$tmp/bot.log"
        fail "no rider joined the server under the unit's settings"
    }
    systemctl stop "trialto-service-test-$$.service"
    wait "$service_pid" || true
    service_pid=
    cat "$tmp/server.log"
    grep -q "Stopping" "$tmp/server.log" || fail "the server did not stop cleanly under the unit's settings"
    ! grep -q "(skipped)" "$tmp/server.log" || fail "the unit's fallback settings have lines the server skips"
    echo "the server served a rider under systemd with the unit's settings"
elif [ "$(id -u)" != 0 ]; then
    skip "sandboxed run: systemd is not running this machine, and making a sandbox by hand needs root"
elif ! command -v unshare >/dev/null || ! command -v setpriv >/dev/null || ! command -v ip >/dev/null; then
    skip "sandboxed run: systemd is not running this machine, and unshare, setpriv or ip is missing"
elif ! unshare --net --mount --pid --fork true 2>/dev/null; then
    skip "sandboxed run: systemd is not running this machine, and namespaces cannot be made here"
else
    echo "systemd is not running this machine: a sandbox made by hand stands in for the unit's"
    mkdir -p "$tmp/home" "$tmp/trace" "$tmp/credentials"
    printf '%b\n' "$fallback" >"$tmp/credentials/$credential"
    chmod -R a+rX "$tmp/credentials"
    for a in "${exec_start[@]:1}"; do
        a=${a//$state/$tmp/home}
        printf '%s\n' "${a//%d/$tmp/credentials}"
    done >"$tmp/arguments"
    values Environment | sed "s|$state|$tmp/home|g" >"$tmp/environment"
    strace_use=no
    if ! command -v strace >/dev/null; then
        skip "system call check: no strace here (Debian package strace)"
    elif ! command -v systemd-analyze >/dev/null; then
        skip "system call check: no systemd-analyze here to name the filter's calls"
    else
        strace_use=yes
    fi
    SANDBOX_UID=61875 SANDBOX_STRACE=$strace_use SANDBOX_UMASK=$(values UMask) \
        unshare --net --mount --ipc --uts --pid --fork --kill-child "$0" "$src" "$build" --sandbox "$tmp"

    if [ "$strace_use" = yes ]; then
        calls=$(sed -nE 's/^[0-9]+ +([a-z0-9_]+)\(.*/\1/p; s/^[0-9]+ +<\.\.\. ([a-z0-9_]+) resumed>.*/\1/p' \
            "$tmp/trace/calls" | sort -u)
        # The calls in a filter's groups, groups within groups expanded.
        expand() {
            local item members
            for item in "$@"; do
                if [[ "$item" == @* ]]; then
                    mapfile -t members < <(systemd-analyze syscall-filter --no-pager "$item" | sed -n 's/^    \([^#]\)/\1/p')
                    expand "${members[@]}"
                else
                    echo "$item"
                fi
            done
        }
        read -r -a allow_list <<<"$(values SystemCallFilter | grep -v '^~' | tr '\n' ' ')"
        read -r -a deny_list <<<"$(values SystemCallFilter | sed -n 's/^~//p' | tr '\n' ' ')"
        allowed=$(expand "${allow_list[@]}" | sort -u)
        denied=$(expand "${deny_list[@]}" | sort -u)
        refused=$(comm -23 <(echo "$calls") <(comm -23 <(echo "$allowed") <(echo "$denied")))
        [ -z "$refused" ] || fail "the server made system calls the unit's filter refuses: ${refused//$'\n'/ }"
        families=$(grep -oE 'socket\(AF_[A-Z0-9]+' "$tmp/trace/calls" | sed 's/socket(//' | sort -u)
        for f in $families; do
            [[ " $(values RestrictAddressFamilies) " == *" $f "* ]] ||
                fail "the server opened a socket of family $f, which the unit refuses"
        done
        ! grep -E 'mmap\(.*PROT_WRITE\|PROT_EXEC|mprotect\(.*PROT_EXEC' "$tmp/trace/calls" ||
            fail "the server maps memory executable, which MemoryDenyWriteExecute refuses"
        echo "the server's $(echo "$calls" | wc -l) kinds of system call and its sockets (${families//$'\n'/ }) pass the unit's filters"
    fi
fi

if [ ${#skipped[@]} -gt 0 ]; then
    printf 'skipped: %s\n' "${skipped[@]}"
    exit 77
fi
echo "the unit passes"
