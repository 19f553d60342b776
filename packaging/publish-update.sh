#!/usr/bin/env bash
# Puts an AppImage where orvane-server offers it to self-updating copies: copies it into the
# server's data folder, signs it with minisign and writes the platform's manifest.
#
#   packaging/publish-update.sh --package FILE --version V --key SECRET.key --data DATA_DIR \
#       [--notes TEXT] [--target linux] [--arch x86_64]
#
# Layout written (read by orvane-server's update routes):
#   DATA_DIR/updates/{target}/{arch}/{package name}           the package
#   DATA_DIR/updates/{target}/{arch}/{package name}.minisig   its signature
#   DATA_DIR/updates/{target}/{arch}/manifest.json            {version, notes, pub_date, platforms}
# The key is a minisign secret key (`minisign -G`); the programs that update from this server
# must be built with its public key (cmake -DORVANE_UPDATE_PUBKEY="$(base64 -w0 KEY.pub)").
set -euo pipefail

package="" version="" key="" data="" notes="" target="linux" arch="x86_64"
while [ $# -gt 0 ]; do
  case "$1" in
    --package) package="$2"; shift 2 ;;
    --version) version="$2"; shift 2 ;;
    --key) key="$2"; shift 2 ;;
    --data) data="$2"; shift 2 ;;
    --notes) notes="$2"; shift 2 ;;
    --target) target="$2"; shift 2 ;;
    --arch) arch="$2"; shift 2 ;;
    *) echo "publish-update: unknown argument $1" >&2; exit 2 ;;
  esac
done
for v in package version key data; do
  [ -n "${!v}" ] || { echo "publish-update: --$v is required" >&2; exit 2; }
done
[ -f "$package" ] || { echo "publish-update: no package at $package" >&2; exit 2; }
[[ "$version" =~ ^[0-9A-Za-z.+~-]{1,64}$ ]] || { echo "publish-update: unusable version $version" >&2; exit 2; }
[[ "$target" =~ ^[a-z0-9_]{1,32}$ && "$arch" =~ ^[a-z0-9_]{1,32}$ ]] || { echo "publish-update: unusable target or arch" >&2; exit 2; }
name="$(basename "$package")"
[[ "$name" =~ ^[A-Za-z0-9][A-Za-z0-9._+-]{0,199}$ ]] || { echo "publish-update: unusable file name $name" >&2; exit 2; }

dest="$data/updates/$target/$arch"
mkdir -p "$dest"
cp -f "$package" "$dest/$name.part"
mv -f "$dest/$name.part" "$dest/$name"
now="$(date -u +%s)"
minisign -S -s "$key" -m "$dest/$name" -x "$dest/$name.minisig" \
  -t "timestamp:$now file:$name version:$version" </dev/null >/dev/null
# The manifest is replaced in one step: a copy asking meanwhile sees the old one or the new one.
python3 - "$dest" "$name" "$version" "$notes" "$target-$arch" <<'PY'
import datetime, json, os, sys
dest, name, version, notes, platform = sys.argv[1:6]
with open(os.path.join(dest, name + ".minisig"), encoding="utf-8") as f:
    signature = f.read()
manifest = {
    "version": version,
    "notes": notes,
    "pub_date": datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ"),
    "platforms": {platform: {"url": name, "signature": signature}},
}
tmp = os.path.join(dest, "manifest.json.part")
with open(tmp, "w", encoding="utf-8") as f:
    json.dump(manifest, f, ensure_ascii=False, indent=2)
os.replace(tmp, os.path.join(dest, "manifest.json"))
PY
echo "published $name $version in $dest"
