#!/bin/sh
# Installs the peer programs the benchmarks compare against (never needed to build or test). Idempotent:
# when every one is present it does nothing and never calls apt-get.
set -eu

packages="lua5.4 ripgrep paps enscript poppler-utils openssl telnet"

missing=""
for p in $packages; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    case "$status" in
        *"install ok installed"*) ;;
        *) missing="$missing $p" ;;
    esac
done
[ -z "$missing" ] && exit 0

echo "install-peers: installing$missing"
if [ "$(id -u)" -ne 0 ]; then
    sudo=sudo
else
    sudo=
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
# shellcheck disable=SC2086
$sudo apt-get install -y -q --no-install-recommends $missing
