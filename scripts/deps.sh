# Installs, with apt-get, whatever Debian packages of the given groups this machine lacks.
# Sourced by run.sh and test.sh; "build" is what the program and its package need (help2man makes
# the manual pages), "test" what its tests and the packaging check need (unzip reads spreadsheets
# back and xmllint checks their XML; lintian, hardening-check from devscripts, man, bash-completion,
# and adduser, which the package's installation uses), "icons" what scripts/icons.sh needs.

kestran_packages() {
    local pkgs=(build-essential cmake pkg-config qt6-base-dev qt6-base-dev-tools libgl-dev
                libsqlite3-dev libpq-dev libsodium-dev libcli11-dev libcsv-dev libinih-dev libminizip-dev zlib1g-dev help2man
                fonts-urw-base35 fonts-liberation2 fonts-dejavu-core fonts-linuxlibertine)
    for group in "$@"; do
        case $group in
            test) pkgs+=(googletest libgtest-dev libgmock-dev xvfb x11-utils xdotool bc sqlite3 clang-format clang-tidy
                        file desktop-file-utils appstream poppler-utils unzip libxml2-utils postgresql
                        lintian devscripts man-db bash-completion adduser) ;;
            bench) pkgs+=(libbenchmark-dev libqt6sql6-sqlite sqlite3 xvfb x11-utils xdotool bc) ;;
            icons) pkgs+=(librsvg2-bin) ;;
        esac
    done
    echo "${pkgs[@]}"
}

install_deps() {
    local missing=()
    for pkg in $(kestran_packages "$@"); do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
    # New fonts are found by the first program that starts only once their cache is built.
    fc-cache -f >/dev/null 2>&1 || true
}
