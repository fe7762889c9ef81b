#!/usr/bin/env bash
# Two private network namespaces joined by a veth pair, each with its own system bus and an
# mDNS daemon that only uses its end of the pair, so nothing reaches the machine's network.
#   mdns-lab.sh start DIR   builds it; DIR/a/bus and DIR/b/bus are the two buses
#   mdns-lab.sh stop DIR    removes everything that start made
set -u
command=$1
dir=$2

stop() {
    for pid in "$dir"/*/*.pid; do
        [ -f "$pid" ] && kill "$(cat "$pid")" 2>/dev/null
    done
    for pid in "$dir"/*/*.pid; do
        for _ in $(seq 20); do
            kill -0 "$(cat "$pid")" 2>/dev/null || break
            sleep 0.1
        done
    done
    if [ -f "$dir/name" ]; then
        name=$(cat "$dir/name")
        ip netns del "${name}a" 2>/dev/null
        ip netns del "${name}b" 2>/dev/null
    fi
    rm -rf "$dir/a" "$dir/b" "$dir/name"
}

start() {
    set -e
    name="qv$$"
    echo "$name" >"$dir/name"
    ip netns add "${name}a"
    ip netns add "${name}b"
    ip link add "${name}a" netns "${name}a" type veth peer name "${name}b" netns "${name}b"
    for side in a b; do
        ns="${name}${side}"
        number=$([ $side = a ] && echo 1 || echo 2)
        ip -n "$ns" link set lo up
        ip -n "$ns" addr add "192.0.2.$number/24" dev "$ns"
        ip -n "$ns" link set "$ns" up multicast on
        mkdir -p "$dir/$side"
        cat >"$dir/$side/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$dir/$side/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
CONF
        cat >"$dir/$side/avahi.conf" <<CONF
[server]
host-name=quorvane-lab-$side
use-ipv4=yes
use-ipv6=no
allow-interfaces=$ns
enable-dbus=yes
[wide-area]
enable-wide-area=no
[publish]
publish-hinfo=no
publish-workstation=no
CONF
        ip netns exec "$ns" dbus-daemon --config-file="$dir/$side/bus.conf" --fork \
            --nopidfile --print-pid >"$dir/$side/bus.pid"
        # /run is replaced inside the namespace's own mount table, so the daemon's pid file and
        # socket stay apart from anything of the machine.
        ip netns exec "$ns" sh -c "mount -t tmpfs lab /run && mkdir /run/avahi-daemon &&
            DBUS_SYSTEM_BUS_ADDRESS=unix:path=$dir/$side/bus exec avahi-daemon \
            -f $dir/$side/avahi.conf --no-drop-root --no-chroot --no-rlimits --no-proc-title" \
            >"$dir/$side/avahi.log" 2>&1 &
        echo $! >"$dir/$side/avahi.pid"
    done
    # Ready once both daemons have their names on their buses.
    for _ in $(seq 100); do
        ready=0
        for side in a b; do
            DBUS_SYSTEM_BUS_ADDRESS="unix:path=$dir/$side/bus" avahi-browse -at >/dev/null 2>&1 \
                && ready=$((ready + 1))
        done
        [ $ready = 2 ] && return 0
        sleep 0.1
    done
    return 1
}

case "$command" in
start) start || { stop; exit 1; } ;;
stop) stop ;;
*) exit 2 ;;
esac
