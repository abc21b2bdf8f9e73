# cmake --install into a temporary DESTDIR: the files a desktop and a package need, the validators'
# verdicts, and the installed launcher run from a home folder as a menu runs it: the pictures drawn,
# Launch showing the figures, the report where the manual page says.
source "$E2E_COMMON/x11.sh"
source "$E2E_COMMON/front_end.sh"
e2e_begin
root=$E2E_TMP/root
DESTDIR=$root cmake --install "$E2E_BUILD_DIR" >"$E2E_ARTEFACTS/install.log" 2>&1 ||
  e2e_fail "cmake --install failed: $(tail -n 5 "$E2E_ARTEFACTS/install.log")"
prefix=$root$KORVANIS_PREFIX
programs=$prefix/$KORVANIS_PROGRAMS_DIR
share=$prefix/share
id=$KORVANIS_APP_ID

# What the menu, the manual and the package's documents rely on.
for file in bin/korvanis-gui bin/korvanis bin/korvanis-collector "$KORVANIS_PROGRAMS_DIR/korvanis-gui" \
  "$KORVANIS_PROGRAMS_DIR/korvanis"; do
  [ -x "$prefix/$file" ] || e2e_fail "$file is not an installed program"
done
for file in "$KORVANIS_PICTURES_DIR/zentrilo_image1.png" "$KORVANIS_PICTURES_DIR/v3mem.jpeg" \
  "share/applications/$id.desktop" "share/metainfo/$id.metainfo.xml" \
  share/man/man1/korvanis-gui.1.gz share/man/man1/korvanis.1.gz share/man/man1/korvanis-collector.1.gz \
  share/doc/korvanis/LICENSE; do
  [ -f "$prefix/$file" ] || e2e_fail "$file is not installed"
done
e2e_expect_eq "korvanis on the PATH is the one beside the application" \
  "$(readlink -f "$programs/korvanis")" "$(readlink -f "$prefix/bin/korvanis")"
for size in 48 64 128; do
  e2e_expect_eq "the ${size} icon" "${size}x${size}" \
    "$(identify -format %wx%h "$share/icons/hicolor/${size}x${size}/apps/$id.png")"
done

desktop=$share/applications/$id.desktop
desktop-file-validate "$desktop" >"$E2E_ARTEFACTS/desktop-file-validate.log" 2>&1 ||
  e2e_fail "desktop-file-validate: $(cat "$E2E_ARTEFACTS/desktop-file-validate.log")"
[ ! -s "$E2E_ARTEFACTS/desktop-file-validate.log" ] || e2e_fail "desktop-file-validate: $(cat "$E2E_ARTEFACTS/desktop-file-validate.log")"
e2e_expect_eq "the entry starts the launcher" "Exec=korvanis-gui" "$(grep '^Exec=' "$desktop")"
e2e_expect_eq "the entry's icon" "Icon=$id" "$(grep '^Icon=' "$desktop")"
metainfo=$share/metainfo/$id.metainfo.xml
appstreamcli validate --no-net "$metainfo" >"$E2E_ARTEFACTS/appstreamcli.log" 2>&1 ||
  e2e_fail "appstreamcli validate: $(cat "$E2E_ARTEFACTS/appstreamcli.log")"
grep -qF "<url type=\"homepage\">$KORVANIS_HOMEPAGE</url>" "$metainfo" || e2e_fail "the homepage is not $KORVANIS_HOMEPAGE"
# Each screenshot is one the README shows.
shots=$(sed -n 's|.*<image>\(.*\)</image>.*|\1|p' "$metainfo")
[ -n "$shots" ] || e2e_fail "the metainfo names no screenshot"
for url in $shots; do
  [[ "$url" == "${KORVANIS_HOMEPAGE}docs/"*.png ]] || e2e_fail "screenshot $url is not under ${KORVANIS_HOMEPAGE}docs/"
  grep -qF "(docs/${url##*/})" "$KORVANIS_SOURCE_DIR/README.md" || e2e_fail "the README does not show ${url##*/}"
done
for page in korvanis-gui korvanis korvanis-collector; do
  warnings=$(MANWIDTH=80 man --warnings -l "$share/man/man1/$page.1.gz" 2>&1 >/dev/null)
  [ -z "$warnings" ] || e2e_fail "man $page warns: $warnings"
  MANWIDTH=80 man -l "$share/man/man1/$page.1.gz" 2>/dev/null | grep -q "^NAME" || e2e_fail "man $page shows nothing"
  MANWIDTH=80 man -l "$share/man/man1/$page.1.gz" 2>/dev/null | tail -n 1 | grep -qF "korvanis $KORVANIS_VERSION" ||
    e2e_fail "man $page does not name version $KORVANIS_VERSION"
done
# Each program names the project's version, without a display and without making a working folder.
for program in korvanis-gui korvanis korvanis-collector; do
  version=$(cd / && env -u DISPLAY -u WAYLAND_DISPLAY HOME="$E2E_TMP/version-home" "$prefix/bin/$program" --version) ||
    e2e_fail "$program --version failed"
  e2e_expect_eq "$program --version" "$program $KORVANIS_VERSION" "$version"
done
[ ! -e "$E2E_TMP/version-home" ] || e2e_fail "korvanis-gui --version made a working folder"
e2e_log "ok: the tree, the validators and the manual pages"

# Where the launcher works, whatever XDG_DATA_HOME says: without a display the application ends at
# once, after the launcher has made the folder. Columns: home, XDG_DATA_HOME ("-" unset, "/..." under
# the test's folder), the working folder expected, under the test's folder.
no_display() {
  (cd / && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$@" "$prefix/bin/korvanis-gui") \
    >/dev/null 2>>"$E2E_ARTEFACTS/no-display.err"
}
while read -r home xdg work; do
  case $xdg in -) xdg= ;; /*) xdg=$E2E_TMP$xdg ;; esac
  status=0
  no_display HOME="$E2E_TMP/$home" XDG_DATA_HOME="$xdg" || status=$?
  e2e_expect_eq "without a display, XDG_DATA_HOME='$xdg'" 1 "$status"
  e2e_expect_eq "the pictures linked into $work" "$(readlink -f "$prefix/$KORVANIS_PICTURES_DIR")" \
    "$(readlink -f "$E2E_TMP/$work/icones")"
done <<'CASES'
home-a - home-a/.local/share/korvanis
home-b /data data/korvanis
home-c relative home-c/.local/share/korvanis
CASES
# A folder the user put in the link's place is kept.
mkdir -p "$E2E_TMP/own/korvanis/icones"
no_display HOME="$E2E_TMP/home-d" XDG_DATA_HOME="$E2E_TMP/own" || true
[ -d "$E2E_TMP/own/korvanis/icones" ] && [ ! -L "$E2E_TMP/own/korvanis/icones" ] ||
  e2e_fail "the user's own icones folder was replaced"

# As a menu starts it: in the home folder, with nothing of the application's there.
home=$E2E_TMP/home
work=$home/.local/share/korvanis
mkdir -p "$home" "$E2E_TMP/tmp"
cd "$home"
HOME=$home TMPDIR=$E2E_TMP/tmp e2e_launch app "$prefix/bin/korvanis-gui"
app_pid=$E2E_PID
main=$(e2e_wait_window "KorVanis Front-end")

e2e_check_about_window "$main"

e2e_click "$main" "${EDIT1_AT[@]}"
e2e_key "$main" ctrl+a
e2e_type "$main" "0.05"
e2e_click "$main" "${RADIOBUTTON3_AT[@]}"
e2e_click "$main" "${LAUNCH_AT[@]}"
shown=
deadline=$((SECONDS + E2E_TIMEOUT))
until grep -qE '^AVERAGE: +[0-9]+\.[0-9]+ Mb/s$' <<<"$shown"; do
  [ "$SECONDS" -lt "$deadline" ] || e2e_fail "Launch shows no figures: '$shown'"
  shown=$(e2e_copy_text "$main" "${MEMO1_AT[@]}")
done
e2e_log "ok: Launch shows the benchmark's figures"

e2e_click "$main" "${COMPLETE_AT[@]}"
graph=$(e2e_wait_window "Graph compare" 240)
[ -f "$work/result.txt" ] || e2e_fail "no report at $work/result.txt"
e2e_expect_eq "report lines" 24 "$(wc -l <"$work/result.txt")"
e2e_click "$graph" "${GRAPH_OK_AT[@]}"
e2e_wait_no_window "Graph compare"
for name in result.txt text.txt text1.txt icones; do
  [ ! -e "$home/$name" ] || e2e_fail "$name is in the home folder"
done
e2e_expect_eq "the working folder" "icones result.txt" "$(ls -A "$work" | tr '\n' ' ' | sed 's/ $//')"

e2e_click "$main" "${QUIT_AT[@]}"
e2e_wait_exit "$app_pid"
e2e_expect_eq "exit status" 0 "$E2E_STATUS"
