#!/usr/bin/env bash
# Runs a test program's cases on a private D-Bus session bus.
#   UnderSessionBus.sh <test program> <gtest filter>
# Exit 77 (skipped) when dbus-run-session is missing.
set -u
if ! command -v dbus-run-session >/dev/null 2>&1; then
  echo "SKIPPED: dbus-run-session is not installed (scripts/install-deps.sh installs it)" >&2
  exit 77
fi
exec dbus-run-session -- "$1" --gtest_filter="$2"
