#!/bin/sh
# Runs NotifyFloodBench with its message log on a full 4 MiB tmpfs of its own (needs root
# for the mount). usage: notify_flood.sh <NotifyFloodBench> [seconds] [rate] [folder]
set -eu
bench=$1
seconds=${2:-300}
rate=${3:-2500}
folder=${4:-$(mktemp -d /tmp/notify-flood.XXXXXX)}
mkdir -p "$folder"
mount -t tmpfs -o size=4m tmpfs "$folder"
trap 'umount "$folder"; rmdir "$folder"' EXIT
# The log file exists with its header; then the disk fills.
printf '\001\000\000\000' > "$folder/messages.log"
dd if=/dev/zero of="$folder/filler" bs=64k 2>/dev/null || true
"$bench" "$folder" "$seconds" "$rate"
