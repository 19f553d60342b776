#!/usr/bin/env bash
# Builds Orvane's packages for Debian 12 from this tree: a release build of the program (no
# development settings), then
#   OUT/orvane_{version}_amd64.deb           for apt-get install ./orvane_*.deb
#   OUT/Orvane-{version}-x86_64.AppImage     the copy that updates itself
# and, with --key, the AppImage's minisign signature; with --publish also the update manifest and
# the package in an orvane-server data folder (packaging/publish-update.sh).
#
#   packaging/release.sh --out DIR [--key SECRET.key] [--publish SERVER_DATA_DIR] [--notes TEXT]
#                        [--build-dir DIR] [--service-url https://…/v1/] [--development]
#
# --development packages a development build instead (its web shell and ORVANE_* settings), for
# the tests that drive a real AppImage; never for users.
#
# The programs are built with the public key of --key, so that they accept the updates signed
# with it; without --key they offer no in-app updates.
#
# The AppImage: Debian 12 has no AppImage build tool, so it is put together from what Debian has.
# Its head is our own small runtime (packaging/appimage/runtime.c, linked statically, marked as
# an AppImage of type 2), followed by the squashfs image of the application folder made with
# mksquashfs. The runtime needs neither FUSE nor squashfs-tools: it unpacks the image with
# libsquashfuse's reader, linked in statically, into a private temporary folder and runs AppRun
# there. GTK, WebKitGTK and the other libraries
# come from the system (the .deb's Depends name them), as they do for the .deb.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

out="" key="" publish="" notes="" build="" service_url="" development=OFF
while [ $# -gt 0 ]; do
  case "$1" in
    --out) out="$2"; shift 2 ;;
    --key) key="$2"; shift 2 ;;
    --publish) publish="$2"; shift 2 ;;
    --notes) notes="$2"; shift 2 ;;
    --build-dir) build="$2"; shift 2 ;;
    --service-url) service_url="$2"; shift 2 ;;
    --development) development=ON; shift ;;
    *) echo "release: unknown argument $1" >&2; exit 2 ;;
  esac
done
[ -n "$out" ] || { echo "release: --out DIR is required" >&2; exit 2; }
if [ -z "$build" ]; then
  build="$ROOT/build-release"
  [ "$development" = OFF ] || build="$ROOT/build-release-dev"
fi
[ -z "$publish" ] || [ -n "$key" ] || { echo "release: --publish needs --key" >&2; exit 2; }
for tool in cmake mksquashfs dpkg-deb dpkg-shlibdeps cc; do
  command -v "$tool" >/dev/null || { echo "release: $tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done
mkdir -p "$out"
out="$(cd "$out" && pwd)"
version="$(sed -n 's/^project(orvane VERSION \([0-9.]*\).*/\1/p' "$ROOT/CMakeLists.txt")"
work="$(mktemp -d "${TMPDIR:-/tmp}/orvane-release-XXXXXX")"
trap 'rm -rf "$work"' EXIT

# 1. The program, a release build with the update key.
pubkey=""
if [ -n "$key" ]; then
  minisign -R -s "$key" -p "$work/update.pub" >/dev/null </dev/null
  pubkey="$(base64 -w0 "$work/update.pub")"
else
  echo "release: no --key: the packages will offer no in-app updates" >&2
fi
cmake_args=(-S "$ROOT" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr
  "-DORVANE_DEVELOPMENT=$development" -DORVANE_BUILD_SERVER=OFF -DORVANE_BUILD_BENCH=OFF "-DORVANE_UPDATE_PUBKEY=$pubkey")
[ -z "$service_url" ] || cmake_args+=("-DORVANE_SERVICE_URL=$service_url")
cmake "${cmake_args[@]}" >/dev/null
cmake --build "$build" --target orvane -j "${ORVANE_JOBS:-4}"
stage="$work/stage"
DESTDIR="$stage" cmake --install "$build" >/dev/null
strip --strip-unneeded "$stage/usr/bin/orvane"
install -Dm644 "$ROOT/packaging/copyright" "$stage/usr/share/doc/orvane/copyright"
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$stage/usr/share/metainfo/com.orvane.desktop.metainfo.xml"
fi
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$stage/usr/share/applications/com.orvane.desktop.desktop"
fi

# 2. The .deb. Depends: the libraries the program links to, as dpkg-shlibdeps names their
# Debian packages, and the programs it runs.
mkdir -p "$work/shlibs/debian" "$stage/DEBIAN"
printf 'Source: orvane\n\nPackage: orvane\nArchitecture: amd64\n' > "$work/shlibs/debian/control"
shlibs="$(cd "$work/shlibs" && dpkg-shlibdeps -O -e"$stage/usr/bin/orvane" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')"
[ -n "$shlibs" ] || { echo "release: dpkg-shlibdeps found no dependencies" >&2; exit 1; }
size="$(du -sk --exclude=DEBIAN "$stage" | cut -f1)"
cat > "$stage/DEBIAN/control" <<CONTROL
Package: orvane
Version: $version
Architecture: amd64
Maintainer: Orvane <destek@orvane.example>
Installed-Size: $size
Depends: $shlibs
Recommends: gnome-keyring, xdg-utils
Section: mail
Priority: optional
Homepage: https://orvane.example/
Description: desktop email client for the Orvane mail service
 Orvane reads and sends the mail of Orvane mailboxes and keeps their calendar,
 address book, tasks and notes. It handles mailto: links and .eml files,
 lives in the notification area and shows desktop notifications.
CONTROL
deb="$out/orvane_${version}_amd64.deb"
dpkg-deb --root-owner-group -Zxz --build "$stage" "$deb" >/dev/null
rm -rf "$stage/DEBIAN"

# 3. The AppImage: the application folder, its squashfs image, the runtime in front.
appdir="$work/Orvane.AppDir"
mkdir -p "$appdir"
cp -a "$stage/usr" "$appdir/usr"
install -m755 "$ROOT/packaging/appimage/AppRun" "$appdir/AppRun"
sed 's|^Exec=.*|Exec=orvane %U|' "$stage/usr/share/applications/com.orvane.desktop.desktop" > "$appdir/com.orvane.desktop.desktop"
cp "$ROOT/icons/orvane-256.png" "$appdir/com.orvane.desktop.png"
ln -s com.orvane.desktop.png "$appdir/.DirIcon"
# Linked statically with libsquashfuse's reader and every decompressor it may call.
cc -O2 -static -Wall -Wextra -o "$work/runtime" "$ROOT/packaging/appimage/runtime.c" \
  -lsquashfuse -lz -llzma -llz4 -lzstd -llzo2
strip "$work/runtime"
# The AppImage type 2 mark: "AI" and 2 at offset 8 of the ELF header (its padding bytes).
printf 'AI\002' | dd of="$work/runtime" bs=1 seek=8 conv=notrunc status=none
mksquashfs "$appdir" "$work/image.squashfs" -root-owned -noappend -comp gzip -quiet >/dev/null
appimage="$out/Orvane-${version}-x86_64.AppImage"
cat "$work/runtime" "$work/image.squashfs" > "$appimage.part"
chmod 755 "$appimage.part"
mv -f "$appimage.part" "$appimage"

# 4. The signature and, when asked, the release in the server's data folder.
if [ -n "$key" ]; then
  minisign -S -s "$key" -m "$appimage" -x "$appimage.minisig" -t "file:$(basename "$appimage") version:$version" \
    </dev/null >/dev/null
fi
if [ -n "$publish" ]; then
  bash "$ROOT/packaging/publish-update.sh" --package "$appimage" --version "$version" --key "$key" \
    --data "$publish" --notes "$notes"
fi
echo "release: $deb"
echo "release: $appimage"
