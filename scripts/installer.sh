#!/bin/sh
# Zelvora @VERSION@ installer for the current user (no root needed). scripts/package appends the
# program as a gzip-compressed tar after the marker line at the end.
#
#   Zelvora-Setup-@VERSION@.sh [/S] [/UPDATE] [/R]
#     /S       silent: prints nothing (errors still go to the error output)
#     /UPDATE  update over the running copy: waits until it has exited before replacing it
#     /R       starts the program again once it is installed
#
# It writes: the program folder ~/.local/lib/zelvora (the program, its web process extension in
# web-process/, its icons and uninstall.sh), the launcher ~/.local/bin/zelvora, the menu entry
# applications/zelvora.desktop, the icons in icons/hicolor and the file types
# mime/packages/zelvora.xml (.vpk and .zelvbak), these three in $XDG_DATA_HOME (~/.local/share). The
# user's data folder is never touched.
set -eu

silent=0 update=0 restart=0
for a in "$@"; do
  case "$a" in
    /S) silent=1 ;;
    /UPDATE) update=1 ;;
    /R) restart=1 ;;
    *) echo "usage: $0 [/S] [/UPDATE] [/R]" >&2; exit 2 ;;
  esac
done
say() { [ "$silent" = 1 ] || printf '%s\n' "$*"; }
fail() { echo "Zelvora installer: $*" >&2; exit 1; }

case "${HOME:-}" in /*) ;; *) fail "HOME is not set to an absolute folder" ;; esac
# An XDG base folder: the variable when it holds an absolute path, else the default under HOME.
base() { case "$1" in /*) printf '%s' "$1" ;; *) printf '%s' "$HOME/$2" ;; esac; }
data_home=$(base "${XDG_DATA_HOME:-}" .local/share)
config_home=$(base "${XDG_CONFIG_HOME:-}" .config)
cache_home=$(base "${XDG_CACHE_HOME:-}" .cache)
prefix="$HOME/.local/lib/zelvora"
exe="$prefix/zelvora"
launcher="$HOME/.local/bin/zelvora"
case "$prefix$data_home$config_home$cache_home" in *'
'*) fail "a folder name holds a line break" ;; esac

# The new copy is unpacked beside the program folder (same file system, so it replaces it in one rename).
mkdir -p "$HOME/.local/lib"
new=$(mktemp -d "$HOME/.local/lib/.zelvora-new.XXXXXX")
chmod 755 "$new"
old=""
trap 'rm -rf "$new" ${old:+"$old"}' EXIT
line=$(awk '/^__ZELVORA_PAYLOAD__$/ { print NR + 1; exit }' "$0")
[ -n "$line" ] || fail "the installer holds no program (the file is incomplete)"
tail -n "+$line" "$0" | tar -xzf - --no-same-owner -C "$new" || fail "the installer is damaged (unpacking failed)"
[ -x "$new/zelvora" ] || fail "the installer is damaged (no program inside)"
ls "$new"/web-process/*.so >/dev/null 2>&1 || fail "the installer is damaged (no web process extension inside)"

# A text as a single-quoted shell word.
shq() { printf "'%s'" "$(printf '%s' "$1" | sed "s/'/'\\\\''/g")"; }

# uninstall.sh: beside the executable (it also marks the copy as installed), with the folders of this
# installation written in, so it removes what was installed even when the environment has changed.
{
  echo '#!/bin/sh'
  echo '# Removes Zelvora installed for this user: the program folder, the launcher, the menu entry,'
  echo '# the icons, the file types, the autostart entry and the caches. The data folder stays.'
  echo 'set -u'
  echo "prefix=$(shq "$prefix")"
  echo "launcher=$(shq "$launcher")"
  echo "data_home=$(shq "$data_home")"
  echo "config_home=$(shq "$config_home")"
  echo "cache_home=$(shq "$cache_home")"
  cat <<'EOF'
silent=0
[ "${1:-}" = /S ] && silent=1
if [ -L "$launcher" ] && [ "$(readlink "$launcher")" = "$prefix/zelvora" ]; then rm -f "$launcher"; fi
rm -f "$data_home/applications/zelvora.desktop" "$data_home/mime/packages/zelvora.xml"
for png in "$prefix"/icons/*.png; do
  size=$(basename "$png" .png)
  rm -f "$data_home/icons/hicolor/${size}x${size}/apps/zelvora.png"
  rmdir "$data_home/icons/hicolor/${size}x${size}/apps" "$data_home/icons/hicolor/${size}x${size}" 2>/dev/null
done
rmdir "$data_home/icons/hicolor" "$data_home/icons" 2>/dev/null
# The generated databases are refreshed; with no other entries left they go too.
if [ -z "$(ls -A "$data_home/mime/packages" 2>/dev/null)" ]; then
  rm -rf "$data_home/mime"
elif command -v update-mime-database >/dev/null; then
  update-mime-database "$data_home/mime" >/dev/null 2>&1
fi
if ! ls "$data_home/applications"/*.desktop >/dev/null 2>&1; then
  rm -f "$data_home/applications/mimeinfo.cache"
  rmdir "$data_home/applications" 2>/dev/null
elif command -v update-desktop-database >/dev/null; then
  update-desktop-database "$data_home/applications" >/dev/null 2>&1
fi
# The program's own autostart entry (it writes one for this copy while the switch is on).
entry="$config_home/autostart/zelvora.desktop"
if [ -f "$entry" ] && grep -qF "$prefix/zelvora" "$entry"; then rm -f "$entry"; fi
rm -rf "$cache_home/zelvora-updater" "$cache_home/Zelvora"
rm -rf "$prefix"
[ "$silent" = 1 ] || echo "Zelvora is removed. Your data stays in $data_home/Zelvora."
exit 0
EOF
} >"$new/uninstall.sh"
chmod 755 "$new/uninstall.sh"

# Updating over the running copy: it quits right after starting this installer; it is replaced once it
# has gone, so it never runs half old, half new, and a restarted copy is not handed to the old one.
# A copy still running after a minute is replaced all the same (its files stay readable to it).
running() {
  for p in /proc/[0-9]*; do
    if [ "$p/exe" -ef "$exe" ]; then return 0; fi
  done
  return 1
}
if [ "$update" = 1 ]; then
  tries=0
  while running && [ "$tries" -lt 600 ]; do sleep 0.1; tries=$((tries + 1)); done
fi

if [ -e "$prefix" ] || [ -L "$prefix" ]; then
  old=$(mktemp -u "$HOME/.local/lib/.zelvora-old.XXXXXX")
  mv -T "$prefix" "$old"
fi
mv -T "$new" "$prefix" || { [ -z "$old" ] || mv -T "$old" "$prefix"; fail "cannot write $prefix"; }
rm -rf "$old"

mkdir -p "$HOME/.local/bin"
ln -sfn "$exe" "$launcher"

for png in "$prefix"/icons/*.png; do
  size=$(basename "$png" .png)
  mkdir -p "$data_home/icons/hicolor/${size}x${size}/apps"
  cp -f "$png" "$data_home/icons/hicolor/${size}x${size}/apps/zelvora.png"
done
touch "$data_home/icons/hicolor"

mkdir -p "$data_home/mime/packages"
cat >"$data_home/mime/packages/zelvora.xml" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<mime-info xmlns="http://www.freedesktop.org/standards/shared-mime-info">
  <mime-type type="application/x-vpk">
    <comment>Valve pak file</comment>
    <comment xml:lang="ru">Пак-файл Valve</comment>
    <magic priority="50">
      <match type="little32" value="0x55aa1234" offset="0"/>
    </magic>
    <glob pattern="*.vpk"/>
  </mime-type>
  <mime-type type="application/x-zelvbak">
    <comment>Zelvora backup</comment>
    <comment xml:lang="ru">Резервная копия Zelvora</comment>
    <sub-class-of type="application/zip"/>
    <glob pattern="*.zelvbak"/>
  </mime-type>
</mime-info>
EOF

# Exec: the path in double quotes (", `, $ and \ escaped, % doubled), then backslashes escaped once
# more for the string value.
exec_path=$(printf '%s' "$exe" | sed -e 's/[\\"`$]/\\&/g' -e 's/%/%%/g' -e 's/\\/\\\\/g')
mkdir -p "$data_home/applications"
cat >"$data_home/applications/zelvora.desktop" <<EOF
[Desktop Entry]
Type=Application
Name=Zelvora
GenericName=Mod manager
Comment=Mods for Dota 2
Comment[ru]=Моды для Dota 2
Exec="$exec_path" %F
Icon=zelvora
Terminal=false
Categories=Game;
MimeType=application/x-vpk;application/x-zelvbak;
EOF

if command -v update-mime-database >/dev/null; then update-mime-database "$data_home/mime" >/dev/null 2>&1 || true; fi
if command -v update-desktop-database >/dev/null; then update-desktop-database "$data_home/applications" >/dev/null 2>&1 || true; fi

say "Zelvora @VERSION@ is installed in $prefix."
say "Start it from the applications menu or with: $launcher"
case ":${PATH:-}:" in *":$HOME/.local/bin:"*) ;; *) say "($HOME/.local/bin is on PATH after the next sign-in.)" ;; esac
say "To remove it: $prefix/uninstall.sh"

if [ "$restart" = 1 ]; then
  setsid "$exe" </dev/null >/dev/null 2>&1 &
fi
exit 0
