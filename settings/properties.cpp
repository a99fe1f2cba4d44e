// The property store over the settings file, its settings cipher, and the
// process-wide holder. Every operation goes straight to the profile layer
// (platform/profile.h), which makes each write visible to every process when
// it returns; the store keeps no values of its own.
#include "settings/properties.h"

#include <atomic>
#include <cstring>
#include <new>
#include <string>

#include "platform/crypto.h"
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

// The setting that holds the settings cipher's password, and its default.
constexpr char kCipherPasswordName[] = "system_cipher_password";
constexpr char kDefaultCipherPassword[] = "Kq4#t7Rw";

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

void CnPropertiesImpl::SetEncryptedPropertyValue(const vxstring& name, const vxstring& value,
                                                 SetMode mode) {
  SetEncryptedPropertyValue(name, value.c_str(), mode);
}

void CnPropertiesImpl::SetEncryptedPropertyValue(const vxstring& name, const char* value,
                                                 SetMode mode) {
  vxstring text(value ? value : "");
  const ULONG n = text.length();
  // Longer values could not be read back through the read buffer: they are
  // not stored at all, and the stored value stays as it was.
  if (n > kEncryptedBuffer) return;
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
  unsigned char cipher[kEncryptedBuffer + 1];
  ULONG size = 0;
  EncryptString(text, cipher, &size);
  // Never store the value in the clear: without the cipher nothing is written.
  if (size != n) return;
  SetPropertyValue(name, static_cast<void*>(cipher), n, mode);
  SetPropertyValue(name + "_len", static_cast<int>(n), SetAlways);
}

vxstring CnPropertiesImpl::GetEncryptedStrPropertyValue(const vxstring& name) const {
  const int len = GetIntPropertyValue(name + "_len");
  if (len < 0 || len > static_cast<int>(kEncryptedBuffer)) return vxstring();
  if (len == 0) return vxstring();
  // The binary read reports nothing; it either fills the buffer or leaves it
  // alone. Two reads into differently filled buffers tell which happened.
  unsigned char a[kEncryptedBuffer], b[kEncryptedBuffer];
  std::memset(a, 0x00, sizeof a);
  std::memset(b, 0xFF, sizeof b);
  GetBinaryPropertyValue(name, a, static_cast<ULONG>(len));
  GetBinaryPropertyValue(name, b, static_cast<ULONG>(len));
  if (std::memcmp(a, b, static_cast<std::size_t>(len)) != 0) return vxstring();
  return const_cast<CnPropertiesImpl*>(this)->DecryptString(a, static_cast<ULONG>(len));
}

namespace {

// The RC4 key of the settings cipher: the full 128-bit MD5 hash of the
// password (what the Windows default provider derives).
void CipherKey(const CnProperties& store, std::uint8_t key[platform::kMd5DigestSize]) {
  vxstring password = store.GetStrPropertyValue(kCipherPasswordName);
  if (password.empty()) password = kDefaultCipherPassword;
  platform::Md5(password.data(), password.length(), key);
}

}  // namespace

bool CnPropertiesImpl::InitializeCryptoClient() {
  // The cipher's only key material is its password setting: make sure it is
  // in the settings file, then that the cipher round-trips.
  SetPropertyValue(vxstring(kCipherPasswordName), kDefaultCipherPassword, SetIfMissing);
  vxstring probe("probe");
  unsigned char buf[8];
  ULONG size = 0;
  EncryptString(probe, buf, &size);
  return size == probe.length() && DecryptString(buf, size) == probe;
}

void CnPropertiesImpl::EncryptString(vxstring& text, void* out, ULONG* outSize) {
  if (!out || !outSize) return;
  std::uint8_t key[platform::kMd5DigestSize];
  CipherKey(*this, key);
  const ULONG n = text.length();
  std::string work(text.data(), n);
  if (!platform::Rc4Transform(key, sizeof key, work.data(), n)) return;
  if (n > 0) std::memcpy(out, work.data(), n);
  *outSize = n;
}

vxstring CnPropertiesImpl::DecryptString(void* data, ULONG size) {
  if (!data && size > 0) return vxstring();
  std::uint8_t key[platform::kMd5DigestSize];
  CipherKey(*this, key);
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
