#!/usr/bin/env bash
# make fresh-check: the set-up proved on a fresh Debian 12 root rather than on a machine where packages were installed
# by hand. Builds a minimal bookworm root with debootstrap, clones the repository's committed HEAD into it, and inside
# it (chroot, with /dev, /dev/pts, /proc and /sys bound in) runs the README's set-up line, then the set-up
# (scripts/deps.sh), the build and `make test` -- or, with CI_FULL=1, the whole of .ci/run. Prints each stage's time.
#
#   scripts/fresh-check.sh          (as root)
#
# Settings (environment): FRESH_DIR (default /var/tmp/vorn-fresh), CI_FULL=1, JOBS (default 2).
# What is kept between runs: only downloaded .deb files (FRESH_DIR/debs, used by debootstrap and by apt inside the
# root), which saves downloads and can hide nothing: the root itself is made anew by debootstrap every run, and every
# package of the project's is installed inside it by the set-up.
# The root stays in FRESH_DIR/root after the run (for a look inside); the next run replaces it.
# Exits 0 when every stage passed, 1 when one failed (named), 2 when it cannot start (not root, a stale mount).
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
dir=${FRESH_DIR:-/var/tmp/vorn-fresh}
root=$dir/root
debs=$dir/debs
jobs=${JOBS:-2}
full=${CI_FULL:-0}
mirror=http://deb.debian.org/debian

if [ "$(id -u)" -ne 0 ]; then
  echo "fresh-check: needs root (debootstrap, chroot, mount)" >&2
  exit 2
fi
"$repo"/scripts/deps.sh --fresh

# The README's one line for a fresh machine: the line in its set-up that starts with apt-get.
readme_line=$(grep -m1 -E '^apt-get .*install' "$repo/README.md" || true)
if [ -z "$readme_line" ]; then
  echo "fresh-check: README.md has no set-up line (a line starting with apt-get ... install)" >&2
  exit 2
fi
commit=$(git -C "$repo" rev-parse HEAD)
if [ -n "$(git -C "$repo" status --porcelain --untracked-files=no)" ]; then
  echo "fresh-check: note: uncommitted changes in $repo are not part of the check (it clones HEAD)"
fi

mounts_under() { awk -v r="$1" '$2 == r || index($2, r "/") == 1 { print $2 }' /proc/mounts; }

mounted=()
cleanup() {
  local status=$?
  # Whatever still runs inside the root (a server a test started, an interrupted build) holds its mounts: end it.
  local p
  for p in /proc/[0-9]*; do
    if [ "$(readlink "$p/root" 2>/dev/null)" = "$root" ]; then kill -9 "${p#/proc/}" 2>/dev/null || true; fi
  done
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount "${mounted[i]}" 2>/dev/null || umount -l "${mounted[i]}" || echo "fresh-check: cannot unmount ${mounted[i]}" >&2
  done
  mounted=()
  exit $status
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

# Never remove a root that still has something mounted in it: that would reach into the host's /dev or /proc.
if [ -n "$(mounts_under "$root")" ]; then
  echo "fresh-check: mounts are left under $root from an earlier run; unmount them first:" >&2
  mounts_under "$root" >&2
  exit 2
fi
rm -rf --one-file-system "$root"
mkdir -p "$root" "$debs/partial"

times=()
stage_start=0
begin() { stage_start=$SECONDS; echo; echo "==== fresh-check: $1"; }
end() {
  local line
  line=$(printf '%-34s %5d s' "$1" $((SECONDS - stage_start)))
  times+=("$line")
  echo "==== fresh-check: $1 took $((SECONDS - stage_start)) s"
}
failed() {
  echo "==== fresh-check: FAILED at: $1" >&2
  printf '  %s\n' "${times[@]}" >&2
  exit 1
}

begin "debootstrap (minbase bookworm)"
debootstrap --variant=minbase --cache-dir="$debs" bookworm "$root" "$mirror" > "$dir/debootstrap.log" 2>&1 ||
  { tail -20 "$dir/debootstrap.log" >&2; failed "debootstrap (log: $dir/debootstrap.log)"; }
end "debootstrap"

# What a Debian 12 installation has beside the base: its updates and security suites, name resolution. Services that
# packages would start are kept from starting inside the root (policy-rc.d), as in any chroot.
cat > "$root/etc/apt/sources.list" <<SOURCES
deb $mirror bookworm main
deb $mirror bookworm-updates main
deb http://deb.debian.org/debian-security bookworm-security main
SOURCES
cp -L /etc/resolv.conf "$root/etc/resolv.conf"
printf '#!/bin/sh\nexit 101\n' > "$root/usr/sbin/policy-rc.d"
chmod 755 "$root/usr/sbin/policy-rc.d"

begin "clone $commit"
git clone -q --no-hardlinks "$repo" "$root/root/vorn"
git -C "$root/root/vorn" checkout -q "$commit"
end "clone"

for m in /dev /dev/pts /proc /sys; do
  mount --bind "$m" "$root$m"
  mounted+=("$root$m")
done
mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
mounted+=("$root/dev/shm")
mount --bind "$debs" "$root/var/cache/apt/archives"
mounted+=("$root/var/cache/apt/archives")

inside() {  # runs a command line in the root's clone, with a clean environment as on a fresh machine's console
  chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM="${TERM:-dumb}" \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive \
    JOBS="$jobs" /bin/bash -c "cd /root/vorn && $1"
}

begin "the README's line: $readme_line"
inside "$readme_line" || failed "the README's set-up line"
end "README set-up line"

if [ "$full" = 1 ]; then
  begin "the whole of .ci/run"
  inside "CI=true bash .ci/run" || failed ".ci/run"
  end ".ci/run"
else
  begin "set-up (scripts/deps.sh)"
  inside "scripts/deps.sh" || failed "the set-up"
  end "set-up"
  begin "build (make build)"
  inside "make build JOBS=$jobs" || failed "the build"
  end "build"
  begin "tests (make test)"
  inside "make test JOBS=$jobs" || failed "the tests"
  end "tests"
fi

echo
echo "fresh-check: passed on a fresh bookworm root ($commit)"
printf '  %s\n' "${times[@]}"
