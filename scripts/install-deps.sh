#!/usr/bin/env bash
# Installs the Debian 12 packages Velmor needs to build, run and test.
# Idempotent: packages already present are not fetched again. Extra package
# names given as arguments are installed too (the benchmarks' peers).
set -euo pipefail
PACKAGES=("$@"
  cmake ninja-build g++ pkg-config
  libsqlcipher-dev sqlcipher zlib1g-dev libssl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  desktop-file-utils xdg-utils python3 tzdata ccache
  qt6-base-dev qt6-multimedia-dev libgl-dev fonts-liberation fonts-dejavu-core xvfb xauth
  libgumbo-dev libdeflate-dev
  dovecot-core dovecot-pop3d postfix openssl
)
missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  # Postfix runs only as a private test instance: no system configuration.
  echo "postfix postfix/main_mailer_type select No configuration" | $SUDO debconf-set-selections
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
