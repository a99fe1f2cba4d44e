// The property store over the settings file, its settings cipher, and the
// process-wide holder. Every operation goes straight to the profile layer
// (platform/profile.h), which makes each write visible to every process when
// it returns; the store keeps no values of its own.
#include "settings/properties.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "diagnostics/log.h"
#include "platform/crypto.h"
#include "platform/key_file.h"
#include "platform/profile.h"
#include "settings/font_color_internal.h"
#include "settings/settings_file_internal.h"
#include "settings/value_text_internal.h"

namespace {

namespace platform = vx::platform;

// Buffer sizes of the store's reads; they bound what one call returns.
constexpr std::size_t kValueBuffer = 1024;
constexpr std::size_t kSectionBuffer = 32767;
// What the section read answers when the section does not fit its buffer.
constexpr std::size_t kSectionTooLarge = kSectionBuffer - 2;
// The size of stored structure that SetIfMissing keeps.
constexpr ULONG kKeptStructSize = 64;
// The read buffer of an encrypted value, and so the longest value stored.
constexpr ULONG kEncryptedBuffer = 2000;

std::string File() { return vx::detail::SettingsFilePath(); }

// A failed write leaves the file as it was, which is all the caller learns;
// the reason goes to errorLog.
void ReportWriteFailure(const vxstring& name, const platform::Status& status) {
  vx::detail::ReportSettingsWriteFailure(name.c_str(), status);
}

std::atomic<CnBBTransient*> g_holder{nullptr};

}  // namespace

// --- construction ----------------------------------------------------------

CnPropertiesImpl::CnPropertiesImpl() {
  // The order is fixed: locate the file and register the defaults, then
  // prepare the cipher (which may store its own default).
  Initialize();
  InitializeCryptoClient();
}

CnPropertiesImpl::CnPropertiesImpl(const CnPropertiesImpl& other) : CnProperties(other) {}

CnPropertiesImpl& CnPropertiesImpl::operator=(const CnPropertiesImpl& other) {
  CnProperties::operator=(other);
  return *this;
}

CnPropertiesImpl::~CnPropertiesImpl() {}

void CnPropertiesImpl::ParseProp(const vxstring& name, vxstring& section, vxstring& key) const {
  vxstring::size_type underscore = name.find('_');
  if (underscore == vxstring::npos) {
    section.clear();
    key = name;
  } else {
    section = name.substr(0, underscore);
    key = name.substr(underscore + 1);
  }
}

// --- setters ---------------------------------------------------------------

void CnPropertiesImpl::SetPropertyValue(const vxstring& name, void* data, ULONG size,
                                        SetMode mode) {
  if (!data && size > 0) return;
  vxstring section, key;
  ParseProp(name, section, key);
  const std::string file = File();
  if (mode != SetAlways) {
    unsigned char probe[kKeptStructSize];
    if (platform::ReadProfileStruct(file, section.c_str(), key.c_str(), probe, sizeof probe))
      return;
  }
  platform::Status s = platform::WriteProfileStruct(file, section.c_str(), key.c_str(), data, size);
  if (!s) ReportWriteFailure(name, s);
}

void CnPropertiesImpl::SetPropertyValue(const vxstring& name, double value, SetMode mode) {
  SetPropertyValue(name, vxstring(vx::detail::FormatSettingDouble(value).c_str()), mode);
}

void CnPropertiesImpl::SetPropertyValue(const vxstring& name, const char* value, SetMode mode) {
  vxstring section, key;
  ParseProp(name, section, key);
  const std::string file = File();
  if (mode != SetAlways) {
    char buf[kValueBuffer];
    if (platform::ReadProfileString(file, section.c_str(), key.c_str(), "", buf, sizeof buf) > 0)
      return;
  }
  // A null value removes the key, as the platform's profile functions do.
  platform::Status s = platform::WriteProfileString(file, section.c_str(), key.c_str(), value);
  if (!s) ReportWriteFailure(name, s);
}

void CnPropertiesImpl::SetPropertyValue(const vxstring& name, const vxstring& value,
                                        SetMode mode) {
  SetPropertyValue(name, value.c_str(), mode);
}

void CnPropertiesImpl::SetPropertyValue(const vxstring& name, int value, SetMode mode) {
  SetPropertyValue(name, vxstring(std::to_string(value).c_str()), mode);
}

// --- getters ---------------------------------------------------------------

int CnPropertiesImpl::GetIntPropertyValue(const vxstring& name) const {
  vxstring text = GetStrPropertyValue(name);
  const char* p = text.c_str();
  std::int32_t value;
  if (!vx::detail::ScanSettingInt(&p, &value)) return -1;
  return value;
}

double CnPropertiesImpl::GetDoublePropertyValue(const vxstring& name) const {
  vxstring text = GetStrPropertyValue(name);
  double value;
  if (!vx::detail::ScanSettingDouble(text.c_str(), &value)) return -1.0;
  return value;
}

vxstring CnPropertiesImpl::GetStrPropertyValue(const vxstring& name) const {
  vxstring section, key;
  ParseProp(name, section, key);
  char buf[kValueBuffer];
  std::size_t n = platform::ReadProfileString(File(), section.c_str(), key.c_str(), "", buf, sizeof buf);
  return vxstring(buf, static_cast<vxstring::size_type>(n));
}

void CnPropertiesImpl::GetBinaryPropertyValue(const vxstring& name, void* data, ULONG size) const {
  if (!data && size > 0) return;
  vxstring section, key;
  ParseProp(name, section, key);
  platform::ReadProfileStruct(File(), section.c_str(), key.c_str(), data, size);
}

// --- encrypted values ------------------------------------------------------

namespace {

// The mark of the encrypted form in the length companion, after the number.
constexpr char kSealedMark[] = "vx1:";
constexpr std::size_t kSealedMarkLength = sizeof kSealedMark - 1;
// The settings that held the password of an earlier form of the cipher.
constexpr char kOldCipherPasswordSection[] = "system";
constexpr char kOldCipherPasswordKey[] = "cipher_password";

std::string KeyFile() {
  std::string file = File();
  std::size_t slash = file.rfind('/');
  std::string folder = slash == std::string::npos ? "." : file.substr(0, slash);
  return folder + "/" + vx::detail::kSettingsKeyFileName;
}

platform::Status UserKey(platform::KeyFileCreation creation,
                         std::uint8_t key[platform::kAeadKeySize]) {
  if (File().empty()) return platform::Status::Error("open", ENOENT);
  return platform::ReadKeyFile(KeyFile(), key, platform::kAeadKeySize, creation);
}

// What the tag also covers: the value's section and key (as the file
// compares them, without case), so that a value moved to another name does
// not read there.
std::string AssociatedData(const vxstring& name) {
  std::string ad(kSealedMark);
  for (char c : std::string(name.c_str())) ad.push_back(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return ad;
}

void LogEncrypted(const char* what, const vxstring& name, const std::string& why) {
  errorLog.LogError("Settings: %s %s: %s", what, name.c_str(), why.c_str());
}

std::string Hex(const std::uint8_t* data, std::size_t size) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < size; ++i) {
    out.push_back(kDigits[data[i] >> 4]);
    out.push_back(kDigits[data[i] & 15]);
  }
  return out;
}

bool Unhex(const char* text, std::uint8_t* out, std::size_t size) {
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < size; ++i) {
    int hi = digit(text[2 * i]);
    if (hi < 0) return false;
    int lo = digit(text[2 * i + 1]);
    if (lo < 0) return false;
    out[i] = static_cast<std::uint8_t>(hi * 16 + lo);
  }
  return true;
}

}  // namespace

void CnPropertiesImpl::SetEncryptedPropertyValue(const vxstring& name, const vxstring& value,
                                                 SetMode mode) {
  SetEncryptedPropertyValue(name, value.c_str(), mode);
}

void CnPropertiesImpl::SetEncryptedPropertyValue(const vxstring& name, const char* value,
                                                 SetMode mode) {
  const std::string text(value ? value : "");
  const ULONG n = static_cast<ULONG>(text.size());
  // Longer values could not be read back through the read buffer: they are
  // not stored at all, and the stored value stays as it was.
  if (text.size() > kEncryptedBuffer) {
    LogEncrypted("cannot store the encrypted value", name, "longer than 2000 characters");
    return;
  }
  if (mode != SetAlways) {
    // The value is kept when it is a stored structure of the size that the
    // binary setter keeps; its length companion must then stay too, or the
    // pair would no longer read back.
    vxstring section, key;
    ParseProp(name, section, key);
    unsigned char probe[kKeptStructSize];
    if (platform::ReadProfileStruct(File(), section.c_str(), key.c_str(), probe, sizeof probe))
      return;
  }
  std::uint8_t key[platform::kAeadKeySize];
  std::uint8_t sealed[platform::kAeadNonceSize + platform::kAeadTagSize];
  std::uint8_t* nonce = sealed;
  std::uint8_t* tag = sealed + platform::kAeadNonceSize;
  platform::Status s = UserKey(platform::KeyFileCreation::kCreateIfMissing, key);
  if (s) s = platform::RandomBytes(nonce, platform::kAeadNonceSize);
  if (!s) {
    // Never store the value in the clear: without the cipher nothing is written.
    LogEncrypted("cannot store the encrypted value", name, s.ToString());
    return;
  }
  std::string cipher = text;
  const std::string ad = AssociatedData(name);
  platform::AeadSeal(key, nonce, ad.data(), ad.size(), cipher.data(), cipher.size(), tag);
  const std::string companion =
      std::to_string(n) + " " + kSealedMark + Hex(sealed, sizeof sealed);
  // Both keys change in one replacement of the file: no reader sees the new
  // value with the old companion.
  platform::ProfileBatch batch(File());
  SetPropertyValue(name, static_cast<void*>(cipher.data()), n, mode);
  SetPropertyValue(name + "_len", vxstring(companion.c_str()), SetAlways);
  s = batch.Commit();
  if (!s) ReportWriteFailure(name, s);
}

vxstring CnPropertiesImpl::GetEncryptedStrPropertyValue(const vxstring& name) const {
  const vxstring companion = GetStrPropertyValue(name + "_len");
  const char* p = companion.c_str();
  std::int32_t len;
  if (!vx::detail::ScanSettingInt(&p, &len)) return vxstring();
  if (len <= 0 || len > static_cast<int>(kEncryptedBuffer)) return vxstring();
  // The binary read reports nothing; it either fills the buffer or leaves it
  // alone. Two reads into differently filled buffers tell which happened.
  unsigned char a[kEncryptedBuffer], b[kEncryptedBuffer];
  std::memset(a, 0x00, sizeof a);
  std::memset(b, 0xFF, sizeof b);
  GetBinaryPropertyValue(name, a, static_cast<ULONG>(len));
  GetBinaryPropertyValue(name, b, static_cast<ULONG>(len));
  if (std::memcmp(a, b, static_cast<std::size_t>(len)) != 0) return vxstring();
  while (*p == ' ') ++p;
  if (*p != '\0') {
    std::uint8_t sealed[platform::kAeadNonceSize + platform::kAeadTagSize];
    if (std::strncmp(p, kSealedMark, kSealedMarkLength) != 0 ||
        std::strlen(p + kSealedMarkLength) != 2 * sizeof sealed ||
        !Unhex(p + kSealedMarkLength, sealed, sizeof sealed)) {
      LogEncrypted("cannot read the encrypted value", name, "unknown form");
      return vxstring();
    }
    std::uint8_t key[platform::kAeadKeySize];
    platform::Status s = UserKey(platform::KeyFileCreation::kOpenExisting, key);
    if (!s) {
      LogEncrypted("cannot read the encrypted value", name, "no key: " + s.ToString());
      return vxstring();
    }
    const std::string ad = AssociatedData(name);
    if (!platform::AeadOpen(key, sealed, ad.data(), ad.size(), a, static_cast<std::size_t>(len),
                            sealed + platform::kAeadNonceSize)) {
      LogEncrypted("cannot read the encrypted value", name, "wrong key or damaged value");
      return vxstring();
    }
  }
  // An unmarked value is stored as its own bytes (the form every older
  // settings file holds); it is encrypted at its next set.
  const char* text = reinterpret_cast<const char*>(a);
  return vxstring(text, static_cast<vxstring::size_type>(strnlen(text, static_cast<std::size_t>(len))));
}

namespace {

// The RC4 key of EncryptString and DecryptString: the 128-bit MD5 hash of
// the user's key (what the Windows default provider derives from a hashed
// secret).
platform::Status Rc4Key(platform::KeyFileCreation creation,
                        std::uint8_t rc4_key[platform::kMd5DigestSize]) {
  std::uint8_t key[platform::kAeadKeySize];
  platform::Status s = UserKey(creation, key);
  if (s) platform::Md5(key, sizeof key, rc4_key);
  return s;
}

}  // namespace

bool CnPropertiesImpl::InitializeCryptoClient() {
  // An earlier form of the cipher kept its password in the settings file,
  // where it protected nothing: it goes.
  std::string old_password;
  if (platform::ReadProfileValue(File(), kOldCipherPasswordSection, kOldCipherPasswordKey,
                                 &old_password)) {
    platform::Status s =
        platform::DeleteProfileKey(File(), kOldCipherPasswordSection, kOldCipherPasswordKey);
    if (!s) ReportWriteFailure("system_cipher_password", s);
  }
  // The cipher works, and the user's key, if there is one yet, can be read.
  std::uint8_t key[platform::kAeadKeySize] = {}, nonce[platform::kAeadNonceSize] = {};
  std::uint8_t tag[platform::kAeadTagSize];
  char probe[] = "probe";
  platform::AeadSeal(key, nonce, nullptr, 0, probe, 5, tag);
  if (!platform::AeadOpen(key, nonce, nullptr, 0, probe, 5, tag) || std::memcmp(probe, "probe", 5) != 0)
    return false;
  platform::Status s = UserKey(platform::KeyFileCreation::kOpenExisting, key);
  return s.ok() || s.error() == ENOENT;
}

void CnPropertiesImpl::EncryptString(vxstring& text, void* out, ULONG* outSize) {
  if (!out || !outSize) return;
  std::uint8_t key[platform::kMd5DigestSize];
  if (!Rc4Key(platform::KeyFileCreation::kCreateIfMissing, key)) return;
  const ULONG n = text.length();
  std::string work(text.data(), n);
  if (!platform::Rc4Transform(key, sizeof key, work.data(), n)) return;
  if (n > 0) std::memcpy(out, work.data(), n);
  *outSize = n;
}

vxstring CnPropertiesImpl::DecryptString(void* data, ULONG size) {
  if (!data && size > 0) return vxstring();
  std::uint8_t key[platform::kMd5DigestSize];
  if (!Rc4Key(platform::KeyFileCreation::kOpenExisting, key)) return vxstring();
  if (!platform::Rc4Transform(key, sizeof key, data, size)) return vxstring();
  const char* p = static_cast<const char*>(data);
  return vxstring(p, static_cast<vxstring::size_type>(strnlen(p, size)));
}

// --- arrays ----------------------------------------------------------------

namespace {

// Reads the section `name` as the store's arrays do: false when the platform
// returns nothing or the section does not fit the buffer. Calls
// `line(key, value)` for each line with '='.
template <typename Line>
bool ReadArray(const vxstring& name, Line&& line) {
  std::string buf(kSectionBuffer, '\0');
  std::size_t n = platform::ReadProfileSection(File(), name.c_str(), &buf[0], kSectionBuffer);
  if (n == 0 || n == kSectionTooLarge) return false;
  for (std::size_t pos = 0; pos < n && buf[pos] != '\0';) {
    const char* text = &buf[pos];
    std::size_t len = std::strlen(text);
    if (const char* eq = static_cast<const char*>(std::memchr(text, '=', len)))
      line(vxstring(text, static_cast<vxstring::size_type>(eq - text)),
           vxstring(eq + 1, static_cast<vxstring::size_type>(text + len - eq - 1)));
    pos += len + 1;
  }
  return true;
}

}  // namespace

bool CnPropertiesImpl::GetPropertyValueArray(
    const vxstring& name, std::vector<std::pair<vxstring, vxstring>>& items) const {
  items.clear();
  bool found = ReadArray(name, [&](vxstring key, vxstring value) {
    items.emplace_back(std::move(key), std::move(value));
  });
  if (!found) items.clear();
  return found;
}

bool CnPropertiesImpl::GetPropertyValueArray(const vxstring& name,
                                             std::vector<vxstring>& values) const {
  values.clear();
  bool found = ReadArray(name, [&](const vxstring&, vxstring value) {
    values.push_back(std::move(value));
  });
  if (!found) values.clear();
  return found;
}

bool CnPropertiesImpl::DeletePropertyValueArray(const vxstring& name) {
  platform::Status s = platform::DeleteProfileSection(File(), name.c_str());
  if (!s) ReportWriteFailure(name, s);
  return s.ok();
}

// --- font and colour values -----------------------------------------------

bool CnPropertiesImpl::GetFontColorProperty(const char* name, CnFONTCOLOR& value) const {
  vx::detail::StockFontColor(&value);
  if (!name) return false;
  vxstring text = GetStrPropertyValue(name);
  if (text.empty()) return false;
  return vx::detail::ParseFontColor(text.c_str(), &value);
}

void CnPropertiesImpl::SetFontColorProperty(const char* name, const CnFONTCOLOR& value) {
  if (!name) return;
  SetPropertyValue(vxstring(name), vxstring(vx::detail::FormatFontColor(value).c_str()),
                   SetAlways);
}

// --- the holder --------------------------------------------------------------

CnBBTransient::CnBBTransient() : properties(nullptr) {}

CnBBTransient::CnBBTransient(const CnBBTransient& other) : properties(other.properties) {}

CnBBTransient& CnBBTransient::operator=(const CnBBTransient& other) {
  properties = other.properties;
  return *this;
}

CnBBTransient::~CnBBTransient() {
  // The interface has no virtual destructor: the store is deleted as what it
  // is, which only the holder knows.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdelete-non-virtual-dtor"
  delete static_cast<CnPropertiesImpl*>(properties);
#pragma GCC diagnostic pop
  properties = nullptr;
  CnBBTransient* self = this;
  g_holder.compare_exchange_strong(self, nullptr);
}

bool CnBBTransient::InitializeObject() {
  properties = new (std::nothrow) CnPropertiesImpl();
  return true;
}

CnProperties* CnBBTransient::GetProperties() const { return properties; }

void CnBBTransient::Release() { delete this; }

CnBBTransient* GetBBTransient() {
  CnBBTransient* holder = g_holder.load();
  if (holder) return holder;
  CnBBTransient* fresh = new CnBBTransient();
  if (g_holder.compare_exchange_strong(holder, fresh)) return fresh;
  delete fresh;  // another thread was first
  return holder;
}
