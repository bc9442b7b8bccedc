#!/usr/bin/env bash
# Runs address_tests under Wine in network namespaces that imitate common PCs,
# one namespace per suite (see address_test.cpp for what each holds).
#
#   address_namespaces.sh ADDRESS_TESTS_EXE HOTKEY_RELAY_LITE_EXE HOTKEY_RELAY_EXE
#
# Each PC is a namespace whose adapters are veth ends (their far ends up in a
# second namespace, the "LAN", so that the links are up) and a tun device that
# a small process holds open, as a VPN client does. The LAN namespace has no
# way out, and the tests only read adapter and route tables: nothing leaves
# the machine.
#
# Wine reads the adapter tables in the namespace of its server's processes, so
# every suite starts with no server of this prefix running and ends it again.
# The test is therefore RUN_SERIAL. Needs root, iproute2 and /dev/net/tun;
# without them it is skipped (exit code 77).
set -euo pipefail
tests_exe=$1 lite_exe=$2 full_exe=$3

skip() {
    echo "skipped: $*"
    exit 77
}
[ "$(id -u)" -eq 0 ] || skip "network namespaces need root"
command -v ip >/dev/null || skip "no ip command (iproute2)"
[ -c /dev/net/tun ] || skip "no /dev/net/tun"

source "$(cd "$(dirname "$0")/../.." && pwd)/scripts/wine-env.sh"
ensure_wine_prefix

pc="relay-pc-$$"
lan="relay-lan-$$"
scratch=$(mktemp -d)
tun_holder=

end_wine_server() {
    "$WINESERVER" -k 2>/dev/null || true
    "$WINESERVER" -w 2>/dev/null || true
}

remove_namespaces() {
    if [ -n "$tun_holder" ]; then kill "$tun_holder" 2>/dev/null || true; wait "$tun_holder" 2>/dev/null || true; fi
    tun_holder=
    ip netns del "$pc" 2>/dev/null || true
    ip netns del "$lan" 2>/dev/null || true
    rm -rf "/etc/netns/$pc"
}

cleanup() {
    end_wine_server
    remove_namespaces
    rm -rf "$scratch"
    stop_private_display
}
trap cleanup EXIT

make_namespaces() {
    ip netns add "$pc"
    ip netns add "$lan"
    ip -n "$pc" link set lo up
    ip -n "$lan" link set lo up
}

# An adapter of the PC, NAME with ADDRESS/PREFIX, whose cable ends in the LAN
# namespace at FAR_ADDRESS/PREFIX.
add_adapter() {
    local name=$1 address=$2 far_address=$3
    ip link add "$name" netns "$pc" type veth peer name "far-$name" netns "$lan"
    ip -n "$lan" addr add "$far_address" dev "far-$name"
    ip -n "$lan" link set "far-$name" up
    ip -n "$pc" addr add "$address" dev "$name"
    ip -n "$pc" link set "$name" up
}

# A tun device NAME in the PC, held open as a VPN client holds its own (a
# tun nobody holds has no carrier). Packets sent into it wait there unread.
add_tun() {
    local name=$1
    ip netns exec "$pc" perl -e '
        open(my $tun, "+<", "/dev/net/tun") or die "cannot open /dev/net/tun: $!\n";
        # TUNSETIFF with IFF_TUN | IFF_NO_PI
        ioctl($tun, 0x400454ca, pack("a16 s x22", $ARGV[0], 0x1001)) or die "TUNSETIFF: $!\n";
        sleep;' "$name" &
    tun_holder=$!
    for _ in $(seq 100); do ip -n "$pc" link show "$name" >/dev/null 2>&1 && return 0; sleep 0.05; done
    echo "the tun device $name did not appear" >&2
    return 1
}

# A veth end reports up only a moment after both ends are: wait for that, so
# that the programs never see an adapter still coming up.
wait_until_adapters_are_up() {
    for _ in $(seq 100); do
        ip -n "$pc" -brief link | awk '$1 != "lo" && $2 == "DOWN" { down = 1 } END { exit down }' && return 0
        sleep 0.05
    done
    echo "the adapters did not come up:" >&2
    ip -n "$pc" -brief link >&2
    return 1
}

wifi() {
    add_adapter wlan0 192.168.1.23/24 192.168.1.1/24
    ip -n "$pc" route add default via 192.168.1.1 dev wlan0 metric 600
}

# The resolver's search domain, which Wine gives each adapter as its DNS
# suffix: ip netns exec mounts /etc/netns/NAME/resolv.conf over the PC's own.
dns_suffix() {
    mkdir -p "/etc/netns/$pc"
    printf 'nameserver 127.0.0.1\nsearch %s\n' "$1" >"/etc/netns/$pc/resolv.conf"
}

# The PC's primary DNS suffix, which Wine takes from the fully qualified form
# of the host's name: the namespace's hosts file gives that form.
primary_dns_suffix() {
    mkdir -p "/etc/netns/$pc"
    printf '127.0.0.1 localhost\n127.0.0.1 %s.%s %s\n' "$(hostname)" "$1" "$(hostname)" >"/etc/netns/$pc/hosts"
}

set_up_WiFiBesideTunVpn() {
    dns_suffix home.test
    primary_dns_suffix corp.test
    wifi
    add_tun tun0
    ip -n "$pc" addr add 10.8.0.6/24 dev tun0
    ip -n "$pc" link set tun0 up
    ip -n "$pc" route add default dev tun0 metric 50
}

set_up_HostOnlyBeforeWiFi() {
    add_adapter vboxnet0 192.168.56.1/24 192.168.56.2/24
    wifi
}

set_up_JoiningAWiFi() {
    add_adapter vboxnet0 192.168.56.1/24 192.168.56.2/24
}
change_JoiningAWiFi() {
    wifi
    wait_until_adapters_are_up
}

set_up_NoNetwork() { :; }
change_NoNetwork() { change_JoiningAWiFi; }

set_up_UnreportedJoin() { set_up_JoiningAWiFi; }
change_UnreportedJoin() { change_JoiningAWiFi; }

# The Wi-Fi hands out another address (a new lease), and then none at all (the
# PC leaves it): the program sees only what its own looks at the tables show.
set_up_AddressChanges() { wifi; }
change_AddressChanges() {
    ip -n "$pc" addr del 192.168.1.23/24 dev wlan0
    ip -n "$pc" addr add 192.168.1.77/24 dev wlan0
    ip -n "$pc" route replace default via 192.168.1.1 dev wlan0 metric 600
}
set_up_NetworkLeaves() { wifi; }
change_NetworkLeaves() { ip -n "$pc" addr del 192.168.1.23/24 dev wlan0; }

# Answers the test's one request for a change of the network, if it makes one.
serve_change_request() {
    local suite=$1 request=$2 answer=$3
    while [ ! -e "$request" ]; do sleep 0.1; done
    "change_$suite"
    touch "$answer"
}

failed=()
for suite in WiFiBesideTunVpn HostOnlyBeforeWiFi JoiningAWiFi NoNetwork UnreportedJoin AddressChanges NetworkLeaves; do
    echo "== $suite"
    end_wine_server
    make_namespaces
    "set_up_$suite"
    wait_until_adapters_are_up
    ip -n "$pc" -brief address
    ip -n "$pc" route
    request="$scratch/$suite.change-request"
    answer="$scratch/$suite.change-done"
    server=
    if declare -F "change_$suite" >/dev/null; then
        serve_change_request "$suite" "$request" "$answer" &
        server=$!
    fi
    status=0
    ip netns exec "$pc" env RELAY_LITE_EXE="$lite_exe" RELAY_FULL_EXE="$full_exe" \
        NETWORK_CHANGE_REQUEST="$request" NETWORK_CHANGE_DONE="$answer" LC_ALL=C.UTF-8 \
        "$WINE" "$tests_exe" --gtest_filter="$suite.*" || status=$?
    [ -n "$server" ] && { kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; }
    ((status == 0)) || failed+=("$suite")
    end_wine_server
    remove_namespaces
done

if ((${#failed[@]})); then
    echo "failed: ${failed[*]}"
    exit 1
fi
