# Third-party libraries from Debian's -dev packages (scripts/install-deps.sh
# installs them). Each is linked privately into the library; VX_DEP_TARGETS
# collects them.
set(VX_DEP_TARGETS)
