#!/bin/sh
# Zelvora @VERSION@ installer for the current user (no root needed). scripts/package appends the
# program as a gzip-compressed tar after the marker line at the end.
#
#   sh Zelvora-Setup-@VERSION@.sh [/S] [/UPDATE] [/R]
#     /S       silent: prints nothing (errors still go to the error output)
#     /UPDATE  update over the running copy: waits until it has exited before replacing it
#     /R       starts the program again once it is installed, also when installing failed (the copy
#              that was there, left as it was), and also when the installer is killed: a small watcher
#              of its own session starts it once the installer and everything it started have ended
#
# With /UPDATE a failure leaves its reason for the program ($XDG_CACHE_HOME/zelvora-updater/install-failed:
# this installer's version, then the reason), which it shows at its next start.
#
# It writes: the program folder ~/.local/lib/zelvora (the program, its web process extension in
# web-process/, its icons and uninstall.sh; a link to a hidden folder beside it, .zelvora.XXXXXX, so
# that an update replaces it in one rename), the launcher ~/.local/bin/zelvora, the menu entry
# applications/zelvora.desktop, the icons in icons/hicolor and the file types
# mime/packages/zelvora.xml (.vpk and .zelvbak), these three in $XDG_DATA_HOME (~/.local/share). The
# user's data folder is never touched.
# It replaces a program folder or launcher only when it is an earlier installation of the program, and
# notes in the program folder (created-paths) the folders and generated database files it makes, so
# that uninstall.sh removes what the installation made and nothing else. Beside the program folder it
# removes only what installers made: copies with its stamp or this program's uninstall.sh in them.
#
# Installers, uninstall.sh and the update watchers take turns: each takes one lock before it looks at
# anything and holds it to its end, an exclusive flock on the home folder, or where flock is missing
# the folder ~/.zelvora-install.lock holding the holder's process id (taken over once that process has
# gone). The program reads either as an installer at work.
set -eu

silent=0 update=0 restart=0
for a in "$@"; do
  case "$a" in
    /S) silent=1 ;;
    /UPDATE) update=1 ;;
    /R) restart=1 ;;
    *)
      printf 'usage: sh %s [/S] [/UPDATE] [/R]\n' "$0" >&2
      exit 2
      ;;
  esac
done
say() { [ "$silent" = 1 ] || printf '%s\n' "$*"; }

# prefix, exe, lib: the program and the folder it lies in, once known. new: the copy being unpacked;
# link: the link to it that takes the program folder's place; old: an earlier installation's folder
# while it is moved aside. record: where an update that fails leaves its reason, set with /UPDATE; the
# program reads and removes it at its next start. reason: why the installer stops; kind: which sort
# of failure that is, for the program to tell in its user's language (damaged, refused, write,
# stopped; empty: only the reason says).
# watched: a watcher of this installer's own brings the program back (with /R).
prefix="" exe="" lib="" new="" link="" old="" record="" reason="" kind="" waited=0 watched=0

fail() {
  reason="$*"
  printf 'Zelvora installer: %s\n' "$*" >&2
  exit 1
}
fail_as() {
  kind=$1
  shift
  fail "$@"
}

# The copy of the program that runs now.
running() {
  for p in /proc/[0-9]*; do
    if [ "$p/exe" -ef "$exe" ]; then return 0; fi
  done
  return 1
}
# Updating over the running copy: it quits right after starting this installer. A copy still running
# after a minute is replaced all the same (its files stay readable to it).
wait_until_quit() {
  waited=1
  tries=0
  while running && [ "$tries" -lt 600 ]; do
    sleep 0.1
    tries=$((tries + 1))
  done
}

# On every way out: the unpacked copy goes unless it is in place, an earlier installation's folder
# moved aside goes once the new copy is in place and otherwise comes back; a failed update says why;
# with /R the installed program starts again, the new copy or, after a failure, the one that was there
# (once the copy that started the update has quit, or the new start would only hand over to it): by
# the watcher once this installer has ended, else here. The lock goes last.
finish() {
  status=$?
  set +e
  [ -z "$link" ] || rm -f "$link"
  if [ -n "$new" ] && ! [ "$new" -ef "$prefix" ]; then rm -rf "$new"; fi
  if [ -n "$old" ] && [ -d "$old" ]; then
    if [ -e "$prefix" ] || [ -L "$prefix" ]; then rm -rf "$old"; else mv -T "$old" "$prefix"; fi
  fi
  if [ "$status" != 0 ] && [ -n "$record" ]; then
    [ -n "$reason" ] || reason="the installer stopped at an error (exit status $status)"
    mkdir -p "${record%/*}" && printf '%s\n%s\n%s\n' "@VERSION@" "$reason" "$kind" >"$record.part" && mv -f "$record.part" "$record"
  fi
  if [ "$restart" = 1 ] && [ "$watched" = 0 ] && [ -n "$exe" ] && [ -x "$exe" ]; then
    [ "$update" = 0 ] || [ "$waited" = 1 ] || wait_until_quit
    setsid "$exe" </dev/null >/dev/null 2>&1 8<&- 9<&- &
  fi
  command -v unlock >/dev/null && unlock
  exit "$status"
}
trap finish EXIT
trap 'reason="the installer was stopped" kind=stopped; exit 1' HUP INT TERM

# The program is unpacked from this file: piped into a shell, the installer has no file to read.
case $(sed -n 2p "$0" 2>/dev/null) in
  "# Zelvora "*" installer "*) ;;
  *) fail "run the installer as a file, not through a pipe: save it, then run: sh Zelvora-Setup-@VERSION@.sh" ;;
esac

case "${HOME:-}" in /*) ;; *) fail "HOME is not set to an absolute folder" ;; esac
lib="$HOME/.local/lib"
prefix="$lib/zelvora"
exe="$prefix/zelvora"
# Beside the updater's pending folder, where the program looks ($XDG_CACHE_HOME as the program reads it).
case "${XDG_CACHE_HOME:-}" in /*) updater_dir="$XDG_CACHE_HOME/zelvora-updater" ;; *) updater_dir="$HOME/.cache/zelvora-updater" ;; esac
[ "$update" = 0 ] || record="$updater_dir/install-failed"

# The rest is one block: the shell reads it whole before it runs any of it, so an installer cut short
# inside it does nothing but fail.
{
# What uninstall.sh needs too (it gets a copy).
common=$(
  cat <<'EOF'
# An XDG base folder: the variable when it holds an absolute path, else the default under HOME.
base() { case "$1" in /*) printf '%s' "$1" ;; *) printf '%s' "${HOME:-}/$2" ;; esac; }
# True when the path $1 is a data folder of the program or holds one (links followed): the data folder
# of these folders, of the current environment and ZELV_DATA_DIR. Such a path is never removed.
holds_data() {
  for held in "$data_home/Zelvora" "$(base "${XDG_DATA_HOME:-}" .local/share)/Zelvora" "${ZELV_DATA_DIR:-}"; do
    case "$held" in /*) ;; *) continue ;; esac
    while [ -n "$held" ]; do
      if [ "$held" = "$1" ] || [ "$held" -ef "$1" ]; then return 0; fi
      held=${held%/*}
    done
  done
  return 1
}
# A path as the program writes it as a desktop entry's Exec argument: in double quotes with ", `, $
# and \ escaped and % doubled, then escaped again for a string value (\\, \t, \r).
tab=$(printf '\t')
cr=$(printf '\r')
exec_word() {
  printf '"%s"' "$(printf '%s' "$1" | sed -e 's/[\\"`$]/\\&/g' -e 's/%/%%/g')" |
    sed -e 's/\\/\\\\/g' -e "s/$tab/\\\\t/g" -e "s/$cr/\\\\r/g"
}
# For the tests: stops at the step it names, when ZELV_INSTALLER_STOP names this step, once it has
# written its process id into the fifo ZELV_INSTALLER_FIFO, so that a test can go on or end it there.
step() {
  [ "${ZELV_INSTALLER_STOP:-}" = "$1" ] && [ -p "${ZELV_INSTALLER_FIFO:-}" ] || return 0
  printf '%s\n' "$$" >"$ZELV_INSTALLER_FIFO"
  kill -STOP $$
}
# The one lock of installers, uninstall.sh and the update watchers, taken before anything is looked at
# and held to the end: an exclusive flock on the home folder (fd 9, never handed to the program), or
# where flock is missing the folder $home/.zelvora-install.lock with the holder's process id in it. It
# comes into place whole, in one rename; one whose holder has gone is taken over.
locked_dir=""
lock() {
  if command -v flock >/dev/null 2>&1; then
    exec 9<"$home"
    flock -n 9 || { step lock-wait; flock 9; }
    return 0
  fi
  lock_dir="$home/.zelvora-install.lock" asked=0
  while :; do
    rm -rf "$lock_dir.$$" && mkdir "$lock_dir.$$" && printf '%s\n' "$$" >"$lock_dir.$$/pid" || return 1
    if mv -T "$lock_dir.$$" "$lock_dir" 2>/dev/null; then
      locked_dir=$lock_dir
      return 0
    fi
    rm -rf "$lock_dir.$$"
    holder=$(cat "$lock_dir/pid" 2>/dev/null) || holder=""
    if [ -n "$holder" ] && { kill -0 "$holder" 2>/dev/null || [ -d "/proc/$holder" ]; }; then
      [ "$asked" = 1 ] || step lock-wait
      asked=1
      sleep 0.1
    elif mv -T "$lock_dir" "$lock_dir.stale.$$" 2>/dev/null; then
      # Moved aside in one rename; had another holder taken it over meanwhile, it goes back.
      holder=$(cat "$lock_dir.stale.$$/pid" 2>/dev/null) || holder=""
      if [ -n "$holder" ] && { kill -0 "$holder" 2>/dev/null || [ -d "/proc/$holder" ]; }; then
        mv -T "$lock_dir.stale.$$" "$lock_dir" 2>/dev/null || true
      fi
      rm -rf "$lock_dir.stale.$$"
    fi
  done
}
unlock() {
  if [ -n "$locked_dir" ] && [ "$(cat "$locked_dir/pid" 2>/dev/null)" = "$$" ]; then rm -rf "$locked_dir"; fi
  locked_dir=""
  exec 9<&-
}
# What an installer made beside the program folder: a folder with this program's uninstall.sh (an
# installation, also one that an earlier installer left or moved aside), or a copy it unpacked, which
# holds its stamp from the start. Nothing else there is touched.
installation() {
  case $(sed -n 2p "$1/uninstall.sh" 2>/dev/null) in
    "# Removes Zelvora installed for this user"*) true ;;
    *) false ;;
  esac
}
stamp="Unpacked by the Zelvora installer"
unpacked() { [ "$(sed -n 1p "$1/.zelvora-installer" 2>/dev/null)" = "$stamp" ]; }
# A folder beside the program folder, not a link, that an installer made.
made_here() { ! [ -L "$1" ] && [ -d "$1" ] && { unpacked "$1" || installation "$1"; }; }
# A link an installer made: to a copy beside it (.zelvora.XXXXXX).
copy_link() {
  [ -L "$1" ] && case $(readlink "$1") in
    */*) false ;;
    .zelvora.*) true ;;
    *) false ;;
  esac
}
# An earlier installation's folder that an installer killed in the instant of its replacement left
# moved aside comes back, when there is no program folder.
put_back() {
  if ! [ -e "$prefix" ] && ! [ -L "$prefix" ]; then
    for aside in "${prefix%/*}"/.zelvora-old.*; do
      if ! [ -L "$aside" ] && installation "$aside" && mv -T "$aside" "$prefix"; then break; fi
    done
  fi
  return 0
}
# Removes what installers left beside the program folder: copies unpacked or replaced (.zelvora.*, and
# the .zelvora-new.* of earlier installers) but the one the program folder leads to, earlier
# installations' folders moved aside (.zelvora-old.*) and links not swapped in (.zelvora-link.*).
sweep() {
  for left in "${prefix%/*}"/.zelvora.* "${prefix%/*}"/.zelvora-new.*; do
    if made_here "$left" && ! [ "$left" -ef "$prefix" ] && ! holds_data "$left"; then
      rm -rf "$left"
    fi
  done
  for left in "${prefix%/*}"/.zelvora-old.*; do
    if ! [ -L "$left" ] && installation "$left" && ! holds_data "$left"; then rm -rf "$left"; fi
  done
  for left in "${prefix%/*}"/.zelvora-link.*; do
    if copy_link "$left"; then rm -f "$left"; fi
  done
  return 0
}
EOF
)
eval "$common"

data_home=$(base "${XDG_DATA_HOME:-}" .local/share)
config_home=$(base "${XDG_CONFIG_HOME:-}" .config)
cache_home=$(base "${XDG_CACHE_HOME:-}" .cache)
launcher="$HOME/.local/bin/zelvora"
nl='
'
case "$prefix$data_home$config_home$cache_home" in *"$nl"*) fail_as refused "a folder name holds a line break" ;; esac

# With /R the program comes back however this installer ends, even killed: a watcher in a session of
# its own waits for the end of a pipe that this installer and everything it starts hold (fd 8), then
# for the copy that started the update to quit, puts back a program folder left moved aside (under the
# lock) and starts the program once.
if [ "$restart" = 1 ] && command -v setsid >/dev/null 2>&1; then
  quitting=""
  if [ "$update" = 1 ]; then
    for p in /proc/[0-9]*; do
      if [ "$p/exe" -ef "$exe" ]; then quitting="$quitting ${p#/proc/}"; fi
    done
  fi
  pipe=$(mktemp -d)
  mkfifo "$pipe/w"
  # Opened for reading and writing, so that neither side waits for the other to open it.
  exec 8<>"$pipe/w"
  watcher=$(
    cat <<'EOF'
rm -rf "$1"
home=$2 prefix=$3
shift 3
unset ZELV_INSTALLER_STOP
cat >/dev/null
exec </dev/null
# A copy still running after a minute is not waited for (the installer replaced it all the same).
tries=0
for p in "$@"; do
  while [ -e "/proc/$p/exe" ] && [ "$tries" -lt 600 ]; do
    sleep 0.1
    tries=$((tries + 1))
  done
done
lock
put_back
unlock
if [ -x "$prefix/zelvora" ]; then exec "$prefix/zelvora"; fi
EOF
  )
  # The process ids of the copies to wait for, one word each.
  setsid sh -c "$common$nl$watcher" zelvora-installer-watcher "$pipe" "$HOME" "$prefix" $quitting \
    <"$pipe/w" >/dev/null 2>&1 8>&- &
  watched=1
fi

home=$HOME
mkdir -p "$home"
lock
put_back

# Only an earlier installation is replaced: a program folder with the uninstall.sh of this program (or
# the link to a copy that is gone, which this installation repairs), a launcher that is the link to the
# program in it.
earlier=0
if installation "$prefix" || { copy_link "$prefix" && ! [ -e "$prefix" ]; }; then
  earlier=1
elif [ -e "$prefix" ] || [ -L "$prefix" ]; then
  fail_as refused "$prefix is not an installation of Zelvora (it has no uninstall.sh of Zelvora). Nothing was changed. Move it away, then run the installer again."
fi
if [ -e "$launcher" ] || [ -L "$launcher" ]; then
  if ! [ -L "$launcher" ] || { [ "$(readlink "$launcher")" != "$exe" ] && ! [ "$launcher" -ef "$exe" ]; }; then
    fail_as refused "$launcher is not the launcher of Zelvora (a link to $exe). Nothing was changed. Move it away, then run the installer again."
  fi
fi
if holds_data "$prefix"; then fail_as refused "the data folder lies in $prefix, which the installer replaces. Nothing was changed."; fi

# The folders and database files this installation makes, one "kind path" a line: "dir" a folder
# (removed when empty), "mimedb" a file of the file-type database, "menucache" the menu's type cache
# (removed when no other entry needs them).
created=""
note_dirs() {
  missing=$1
  while [ -n "$missing" ] && ! [ -e "$missing" ] && ! [ -L "$missing" ]; do
    created="${created}dir $missing$nl"
    missing=${missing%/*}
  done
}
note_file() { [ -e "$2" ] || [ -L "$2" ] || created="${created}$1 $2$nl"; }

# The new copy is unpacked beside the program folder (same file system, so it replaces it in one
# rename), once what installers that died left there is gone.
note_dirs "$lib"
mkdir -p "$lib"
sweep
new=$(mktemp -d "$lib/.zelvora.XXXXXX")
printf '%s\n' "$stamp" >"$new/.zelvora-installer"
chmod 755 "$new"
line=$(awk '/^__ZELVORA_PAYLOAD__$/ { print NR + 1; exit }' "$0")
[ -n "$line" ] || fail_as damaged "the installer holds no program (the file is incomplete)"
# tar is not given the folder (-C): it would read backslashes in its name as escapes.
tail -n "+$line" "$0" | {
  step unpacking
  cd "$new" && tar -xzf - --no-same-owner
} || fail_as damaged "the installer is damaged (unpacking failed)"
[ -x "$new/zelvora" ] || fail_as damaged "the installer is damaged (no program inside)"
ls "$new"/web-process/*.so >/dev/null 2>&1 || fail_as damaged "the installer is damaged (no web process extension inside)"

note_dirs "$HOME/.local/bin"
for png in "$new"/icons/*.png; do
  size=$(basename "$png" .png)
  note_dirs "$data_home/icons/hicolor/${size}x${size}/apps"
done
note_dirs "$data_home/mime/packages"
note_dirs "$data_home/mime/application"
for f in XMLnamespaces aliases generic-icons globs globs2 icons magic mime.cache subclasses treemagic types version \
  application/x-vpk.xml application/x-zelvbak.xml; do
  note_file mimedb "$data_home/mime/$f"
done
note_dirs "$data_home/applications"
note_file menucache "$data_home/applications/mimeinfo.cache"
# The program's autostart entry and caches go here; their folders go with them when they are empty.
note_dirs "$config_home/autostart"
note_dirs "$cache_home"
{
  printf '%s' "$created"
  [ "$earlier" = 0 ] || cat "$prefix/created-paths" 2>/dev/null || true
} | LC_ALL=C sort -u >"$new/created-paths"

# A text as a single-quoted shell word.
shq() { printf "'%s'" "$(printf '%s' "$1" | sed "s/'/'\\\\''/g")"; }

# uninstall.sh: beside the executable (it also marks the copy as installed), with the folders of this
# installation written in, so it removes what was installed even when the environment has changed.
{
  printf '%s\n' '#!/bin/sh'
  printf '%s\n' '# Removes Zelvora installed for this user: the program folder, the launcher, the menu entry,'
  printf '%s\n' '# the icons, the file types, the autostart entry and the caches, and the folders the'
  printf '%s\n' '# installation made when they are empty. The data folder stays.'
  printf '%s\n' 'set -u'
  printf '%s\n' "home=$(shq "$HOME")"
  printf '%s\n' "prefix=$(shq "$prefix")"
  printf '%s\n' "launcher=$(shq "$launcher")"
  printf '%s\n' "data_home=$(shq "$data_home")"
  printf '%s\n' "config_home=$(shq "$config_home")"
  printf '%s\n' "cache_home=$(shq "$cache_home")"
  printf '%s\n' "$common"
  cat <<'EOF'
silent=0
[ "${1:-}" = /S ] && silent=1
# Not while an installer or an update is at work: it would remove the copy one is putting in place.
trap unlock EXIT
lock
created=$(cat "$prefix/created-paths" 2>/dev/null)
made() { printf '%s\n' "$created" | grep -qxF -e "$1 $2"; }

if [ -L "$launcher" ] && { [ "$(readlink "$launcher")" = "$prefix/zelvora" ] || [ "$launcher" -ef "$prefix/zelvora" ]; }; then
  rm -f "$launcher"
fi
rm -f "$data_home/applications/zelvora.desktop" "$data_home/mime/packages/zelvora.xml"
for png in "$prefix"/icons/*.png; do
  size=$(basename "$png" .png)
  rm -f "$data_home/icons/hicolor/${size}x${size}/apps/zelvora.png"
done
# The generated databases: made by the installation and needed by no other entry, they go; otherwise
# they are built again without the program's entries.
mime="$data_home/mime"
if [ -z "$(ls -A "$mime/packages" 2>/dev/null)" ] && made mimedb "$mime/mime.cache"; then
  printf '%s\n' "$created" | sed -n 's/^mimedb //p' | while IFS= read -r f; do rm -f "$f"; done
elif [ -d "$mime" ] && command -v update-mime-database >/dev/null; then
  update-mime-database "$mime" >/dev/null 2>&1
fi
menu="$data_home/applications"
if ! ls "$menu"/*.desktop >/dev/null 2>&1 && made menucache "$menu/mimeinfo.cache"; then
  rm -f "$menu/mimeinfo.cache"
elif [ -d "$menu" ] && command -v update-desktop-database >/dev/null; then
  update-desktop-database "$menu" >/dev/null 2>&1
fi
# The program's autostart entry, when it starts this copy (named by its path or by the path with
# links resolved, as the program sees itself).
entry="$config_home/autostart/zelvora.desktop"
if [ -f "$entry" ]; then
  for p in "$prefix" "$(cd "$prefix" 2>/dev/null && pwd -P)"; do
    if [ -n "$p" ] && grep -qxF -e "Exec=$(exec_word "$p/zelvora") --hidden" "$entry"; then
      rm -f "$entry"
      break
    fi
  done
fi
for gone in "$cache_home/zelvora-updater" "$cache_home/Zelvora"; do
  holds_data "$gone" || rm -rf "$gone"
done
# The program folder: the link to the copy in use, or an earlier installer's folder.
if copy_link "$prefix"; then
  rm -f "$prefix"
elif installation "$prefix" && ! holds_data "$prefix"; then
  rm -rf "$prefix"
fi
# The copy the program folder led to, and what installers that died left beside it.
sweep
printf '%s\n' "$created" | sed -n 's/^dir //p' | LC_ALL=C sort -r | while IFS= read -r dir; do
  holds_data "$dir" || rmdir "$dir" 2>/dev/null
done
[ "$silent" = 1 ] || printf 'Zelvora is removed. Your data stays in %s/Zelvora.\n' "$data_home"
exit 0
EOF
} >"$new/uninstall.sh"
chmod 755 "$new/uninstall.sh"

# The running copy is replaced once it has gone, so it never runs half old, half new, and a restarted
# copy is not handed to the old one.
[ "$update" = 0 ] || wait_until_quit

# The program folder is a link to the copy in use; a link to the new copy takes its place in one
# rename, so there is always a whole program there. An earlier installation's real folder is first
# moved aside: only in that instant there is none, and an installer that dies there leaves it for the
# next installer (and the updater's watcher) to put back.
link=$(mktemp -u "$lib/.zelvora-link.XXXXXX")
ln -s "${new##*/}" "$link"
step replacing
# Only a whole copy goes in.
[ -x "$new/zelvora" ] && ls "$new"/web-process/*.so >/dev/null 2>&1 && installation "$new" && [ -f "$new/created-paths" ] ||
  fail_as write "the unpacked copy in $new is no longer whole"
if [ -d "$prefix" ] && ! [ -L "$prefix" ]; then
  old=$(mktemp -u "$lib/.zelvora-old.XXXXXX")
  mv -T "$prefix" "$old" || fail_as write "cannot write $prefix"
  step moved-aside
fi
mv -T "$link" "$prefix" || fail_as write "cannot write $prefix"
link=""
step replaced
sweep
old=""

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

mkdir -p "$data_home/applications"
{
  printf '%s\n' '[Desktop Entry]' 'Type=Application' 'Name=Zelvora' 'GenericName=Mod manager' 'Comment=Mods for Dota 2'
  printf '%s\n' 'Comment[ru]=Моды для Dota 2' "Exec=$(exec_word "$exe") %F" 'Icon=zelvora' 'Terminal=false' 'Categories=Game;'
  printf '%s\n' 'MimeType=application/x-vpk;application/x-zelvbak;'
} >"$data_home/applications/zelvora.desktop"

if command -v update-mime-database >/dev/null; then update-mime-database "$data_home/mime" >/dev/null 2>&1 || true; fi
if command -v update-desktop-database >/dev/null; then update-desktop-database "$data_home/applications" >/dev/null 2>&1 || true; fi

say "Zelvora @VERSION@ is installed in $prefix."
say "Start it from the applications menu or with: $launcher"
case ":${PATH:-}:" in *":$HOME/.local/bin:"*) ;; *) say "($HOME/.local/bin is on PATH after the next sign-in.)" ;; esac
say "To remove it: $prefix/uninstall.sh"
exit 0
}
