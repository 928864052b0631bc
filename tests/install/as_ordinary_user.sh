#!/usr/bin/env bash
# Runs a command as a user who is not root, as the installation checks need.
# Permissions do not bind the superuser, so as root the command runs as the
# unprivileged user "nobody"; any other user runs it as themself. The
# command replaces this script, so a caller that starts it in the background
# signals the command itself.
#   as_ordinary_user.sh <home> [VARIABLE=value...] <command...>
# gives <home> and all in it to that user and runs the command with
# HOME=<home> and the variables given.
set -euo pipefail
home=$1
shift
mkdir -p "$home"
if [ "$(id -u)" -eq 0 ]; then
  chown -R 65534 "$home"
  exec setpriv --reuid=65534 --regid=65534 --clear-groups env HOME="$home" "$@"
fi
exec env HOME="$home" "$@"
