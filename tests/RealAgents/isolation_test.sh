#!/usr/bin/env bash
# scripts/real-agents starts an agent only in a network namespace with nothing but loopback:
# it refuses wherever another interface is seen, and its entry puts each agent in a namespace of
# its own. No agent is installed here, so a run that gets past the check stops at once.
#
#   isolation_test.sh <scripts/real-agents>
set -uo pipefail

script=$1
skip=77
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QUORVANE_AGENTS=$work/agents QUORVANE_BUILD=$work/build
mkdir -p "$QUORVANE_AGENTS" "$QUORVANE_BUILD"
# Never started: the run ends before the model server is, as no agent is installed.
printf '#!/bin/sh\nexit 1\n' >"$QUORVANE_BUILD/fake_model"
chmod +x "$QUORVANE_BUILD/fake_model"

if [ "$(id -u)" = 0 ]; then
    in_namespace=(unshare -n)
else
    in_namespace=(unshare -rn)
fi
"${in_namespace[@]}" true 2>/dev/null || {
    echo "no network namespaces here"
    exit $skip
}

refused="refusing to start claude: this network namespace has more than loopback"
admitted="claude is not installed"
failures=0

# expect <what> <text the run must print> <command...>
expect() {
    local what=$1 text=$2 output status
    shift 2
    output=$("$@" 2>&1)
    status=$?
    if [ $status -eq 0 ] || [[ $output != *"$text"* ]]; then
        echo "FAIL: $what: exit $status, printed:"
        printf '%s\n' "$output" | sed 's/^/    /'
        failures=$((failures + 1))
    else
        echo "ok: $what"
    fi
}

interfaces() { tail -n +3 /proc/net/dev | cut -d: -f1 | tr -d ' ' | sort | tr '\n' ' '; }

if [ "$(interfaces)" != "lo " ]; then
    expect "this test's own namespace ($(interfaces)) is refused" "$refused" \
        "$script" __inside screens claude
else
    echo "skipped: this test's own namespace has only loopback"
fi

if "${in_namespace[@]}" ip link add qv0 type veth peer name qv1 2>/dev/null; then
    expect "a namespace with a veth pair is refused" "$refused" "${in_namespace[@]}" bash -c \
        'ip link add qv0 type veth peer name qv1 && exec "$0" __inside screens claude' "$script"
else
    echo "skipped: no veth pair can be made here"
fi

expect "a namespace with only loopback is admitted" "$admitted" \
    "${in_namespace[@]}" "$script" __inside screens claude

expect "the entry runs the agent in a namespace of its own" "$admitted" \
    "$script" screens claude

exit $((failures > 0))
