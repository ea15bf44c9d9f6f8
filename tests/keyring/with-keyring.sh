#!/bin/sh
# Runs a command beside a keyring of its own: gnome-keyring-daemon on the
# private D-Bus session dbus-run-session gives, in a home folder of its own,
# its login keyring made and unlocked at once so that nothing asks.
set -e
HOME="$(mktemp -d)"
export HOME
trap 'rm -rf "$HOME"' EXIT
printf 'recibo-test' | gnome-keyring-daemon --unlock --components=secrets >/dev/null
RECIBO_TEST_KEYRING=1 "$@"
