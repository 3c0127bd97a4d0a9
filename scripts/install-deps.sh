#!/bin/sh
# Installs what zuka needs to build, test and run on Debian 12. Idempotent: when every package is
# already present it does nothing and never calls apt-get.
set -eu

packages="g++ cmake ninja-build ccache lld make pkg-config
qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins qt6-translations-l10n libgl-dev libxkbcommon-dev libfontconfig-dev
libsqlite3-dev sqlite3 openssl libsodium-dev libgtest-dev libgmock-dev googletest libbenchmark-dev
fonts-noto-cjk vim libc-bin diffutils universal-ctags xxd xdg-utils shared-mime-info
poppler-utils
xvfb openbox xdotool x11-utils x11-apps x11-xkb-utils xclip
ibus ibus-mozc dbus-x11 libxcb1-dev"

missing=""
for p in $packages; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    case "$status" in
        *"install ok installed"*) ;;
        *) missing="$missing $p" ;;
    esac
done
# The generators need a python3; any on the PATH will do.
command -v python3 >/dev/null 2>&1 || missing="$missing python3"

[ -z "$missing" ] && exit 0

echo "install-deps: installing$missing"
if [ "$(id -u)" -ne 0 ]; then
    sudo=sudo
else
    sudo=
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
# shellcheck disable=SC2086
$sudo apt-get install -y -q --no-install-recommends $missing
