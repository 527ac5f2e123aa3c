#!/usr/bin/env bash
# Installs the Debian packages that one command needs and that are missing.
#   tools/deps.sh run|test|sanitize|fuzz|bench|screenshot ...
# Several profiles may be named at once.  Uses apt-get as root, or through
# sudo; waits for another apt or dpkg to finish rather than failing.
set -euo pipefail

build=(cmake ninja-build g++ pkg-config qt6-base-dev libgl-dev)
# The window's fonts and Qt's own dialogs in Russian.
window=(fonts-dejavu-core fonts-liberation2 qt6-translations-l10n)

want=()
for profile in "${@:-run}"; do
    case "$profile" in
        run) want+=("${build[@]}" "${window[@]}") ;;
        # Xvfb for the tests that need a real display, with a session bus
        # and the accessibility bus for the screen-reader test (pyatspi); acl and attr for the
        # file tests; the Russian dictionary and manual pages the detector's
        # model is regenerated from, and the quotations it is checked on;
        # groff to render the program's own manual page.
        test) want+=("${build[@]}" "${window[@]}" python3 xvfb xauth x11-utils dbus-daemon at-spi2-core python3-pyatspi acl attr hunspell-ru manpages-ru fortunes-ru groff-base)
              # desktop-file-validate for the desktop entry; gio launch runs it
              # as a file manager does.
              want+=(desktop-file-utils libglib2.0-bin)
              want+=(manpages-fr manpages-de manpages-es)  # European text the detector must not take for Russian
              want+=(libxml2-utils gettext)  # xmllint, msgfmt and msgconv read re-encoded declarations back
              # appstreamcli validates the AppStream metainfo.
              want+=(appstream) ;;
        sanitize|fuzz) want+=(manpages-fr manpages-de manpages-es libxml2-utils gettext)  # as for test
                       want+=("${build[@]}" "${window[@]}" python3 clang libclang-rt-14-dev acl attr hunspell-ru manpages-ru fortunes-ru) ;;
        # The peers the benchmarks measure against.
        bench) want+=(manpages-fr manpages-de manpages-es)  # the same, for detect_foreign.bench.sh
               want+=("${build[@]}" "${window[@]}" libbenchmark-dev enca uchardet libuchardet-dev python3-chardet recode hunspell-ru manpages-ru fortunes-ru debian-faq-ru) ;;
        screenshot) want+=("${build[@]}" "${window[@]}" xvfb xauth) ;;
        *) echo "usage: $0 run|test|sanitize|fuzz|bench|screenshot ..." >&2; exit 2 ;;
    esac
    # unzip: the file-name tests unpack a ZIP with CP866 names as a user would.
    if [ "$profile" = test ]; then want+=(unzip); fi
done

missing=()
for package in "${want[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0
mapfile -t missing < <(printf '%s\n' "${missing[@]}" | sort -u)

if [ "$(id -u)" -eq 0 ]; then
    as_root=(env)
elif command -v sudo >/dev/null; then
    as_root=(sudo env)
else
    echo "missing packages: ${missing[*]}; run this script as root or install them" >&2
    exit 1
fi
echo "installing: ${missing[*]}"
apt=(apt-get -qq -o Dpkg::Use-Pty=0 -o DPkg::Lock::Timeout=600)
"${as_root[@]}" DEBIAN_FRONTEND=noninteractive "${apt[@]}" update
"${as_root[@]}" DEBIAN_FRONTEND=noninteractive "${apt[@]}" install -y --no-install-recommends "${missing[@]}" >/dev/null
