// Start-up of the store: what CnPropertiesImpl::Initialize does at every
// construction, and the reset of the settings file.
//
// The steps run in a fixed order. Locating the settings file comes first;
// everything after it (upgrade of older settings files, backup offer,
// registration of the schema's defaults, journal files, user values, catalog
// seeding) goes into the marked place below, in that order. The settings
// cipher is prepared after Initialize returns (see the constructor).
#include "settings/properties.h"
#include "settings/settings_file_internal.h"

void CnPropertiesImpl::Initialize() {
  // 1. Locate the settings file; every store in the process uses this path.
  vx::detail::SetSettingsFilePath(vx::detail::LocateSettingsFile());

  // 2. START-UP STEPS AND DEFAULTS: the version check and upgrade, FixAcrobat,
  //    the registration of the schema's defaults and the other start-up
  //    steps go here, after the file is located.
}

void CnPropertiesImpl::RestoreDefaults() {
  // The reset (keeping the user's identity and alerts, then rebuilding the
  // file from the defaults) belongs with the start-up steps above. Until it
  // is there, registering the defaults again is the part that loses nothing.
  Initialize();
}

// No host settings to adjust on this platform.
void CnPropertiesImpl::FixAcrobat() {}

// This platform keeps no registered owner, organisation or cookie folder.
void CnPropertiesImpl::GetDefaultUserProfile(vxstring& name, vxstring& company, vxstring& cookies) {
  // Nothing to read: the two names are cleared and the cookie folder is
  // left as the caller had it.
  (void)cookies;
  name.clear();
  company.clear();
}
