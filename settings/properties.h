// The property store: typed settings over the one per-user settings file
// "Pelvo.ini", the interface CnProperties that engine modules receive, its
// implementation CnPropertiesImpl, and the process-wide holder CnBBTransient.
//
// A property name is split at its first underscore into the INI section and
// the key ("search_max" is key max in section search; a name without an
// underscore is a key of the section with the empty name). Every set is in
// the settings file when it returns and every get reads the file as it is
// now, also when another process changed it. The store reports no errors:
// a failed write leaves the file as it was, and missing values read as "",
// -1, -1.0, false or an untouched buffer.
#ifndef VXBASE_SETTINGS_PROPERTIES_H
#define VXBASE_SETTINGS_PROPERTIES_H

#include <utility>
#include <vector>

#include "foundation/vxstring.h"
#include "platform/export.h"
#include "platform/win_types.h"
#include "settings/font_color.h"

// The settings interface handed to engine modules. It has no data and no
// virtual destructor: a store is destroyed only by its holder
// (CnBBTransient), never through this interface. The virtual operations are
// listed in their table order, which is part of the binary interface.
class VX_EXPORT CnProperties {
 public:
  // How a setter treats a key that already holds a value. Any non-zero
  // value behaves as SetIfMissing.
  enum SetMode {
    SetAlways = 0,     // write, replacing what the key held
    SetIfMissing = 1,  // write only when the key holds no (or an empty) value
  };

  CnProperties() {}
  CnProperties(const CnProperties&) {}
  CnProperties& operator=(const CnProperties&) { return *this; }

  // 0: `size` bytes as a checksummed hexadecimal structure (two upper-case
  // digits per byte, then the two digits of the 8-bit byte sum). In
  // SetIfMissing mode the write is skipped only when the key holds a valid
  // structure of exactly 64 bytes.
  virtual void SetPropertyValue(const vxstring& name, void* data, ULONG size, SetMode mode) = 0;
  // 1: "%f" text (six decimals); calls slot 3.
  virtual void SetPropertyValue(const vxstring& name, double value, SetMode mode) = 0;
  // 2: the text writer every other text setter ends in. A value is stored up
  // to its first CR or LF; a null value removes the key.
  virtual void SetPropertyValue(const vxstring& name, const char* value, SetMode mode) = 0;
  // 3: calls slot 2 with the text's characters.
  virtual void SetPropertyValue(const vxstring& name, const vxstring& value, SetMode mode) = 0;
  // 4: "%d" text; calls slot 3.
  virtual void SetPropertyValue(const vxstring& name, int value, SetMode mode) = 0;
  // 5: the leading decimal number of slot 7's text; -1 when the text is
  // empty or does not start with a number.
  virtual int GetIntPropertyValue(const vxstring& name) const = 0;
  // 6: the leading number of slot 7's text; -1.0 when empty or not a number.
  virtual double GetDoublePropertyValue(const vxstring& name) const = 0;
  // 7: the value, at most its first 1,023 characters; "" when missing.
  virtual vxstring GetStrPropertyValue(const vxstring& name) const = 0;
  // 8: fills `data` only when the key holds a valid structure of exactly
  // `size` bytes; otherwise leaves it as it was.
  virtual void GetBinaryPropertyValue(const vxstring& name, void* data, ULONG size) const = 0;
  // 9: calls slot 10.
  virtual void SetEncryptedPropertyValue(const vxstring& name, const vxstring& value,
                                         SetMode mode) = 0;
  // 10: stores the text encrypted as a structure (slot 0) and its length as
  // name + "_len" (always), both in one replacement of the file. Texts longer
  // than 2,000 characters are not stored. See "Encrypted values" below.
  virtual void SetEncryptedPropertyValue(const vxstring& name, const char* value,
                                         SetMode mode) = 0;
  // 11: the text stored by slot 10, cut at a NUL; "" when the length
  // companion is missing or does not match the stored structure, and (with
  // an errorLog line) when an encrypted value cannot be decrypted.
  virtual vxstring GetEncryptedStrPropertyValue(const vxstring& name) const = 0;
  // 12: the (key, value) lines of the section `name`, in file order; lines
  // without '=' are skipped. False (and `items` empty) when the section is
  // missing or empty, or larger than 32,767 bytes.
  virtual bool GetPropertyValueArray(const vxstring& name,
                                     std::vector<std::pair<vxstring, vxstring>>& items) const = 0;
  // 13: as slot 12, the values only.
  virtual bool GetPropertyValueArray(const vxstring& name, std::vector<vxstring>& values) const = 0;
  // 14: removes the section `name`; false when the file could not be written.
  virtual bool DeletePropertyValueArray(const vxstring& name) = 0;
  // 15: fills `value` with the stock defaults (the variable-pitch system
  // font, black on white), then with the stored record; false when it is
  // missing or malformed (and `value` keeps the defaults).
  virtual bool GetFontColorProperty(const char* name, CnFONTCOLOR& value) const = 0;
  // 16: stores the record's text form with SetAlways.
  virtual void SetFontColorProperty(const char* name, const CnFONTCOLOR& value) = 0;
  // 17: rebuilds the settings file from the defaults, keeping the user's
  // identity and alert definitions.
  virtual void RestoreDefaults() = 0;

 protected:
  ~CnProperties() {}
};

// The one implementation. Construction locates the settings file, registers
// the defaults (Initialize) and prepares the settings cipher; it reads and
// writes the settings file. The store holds no values of its own: every
// object in the process reads and writes the same file.
class VX_EXPORT CnPropertiesImpl : public CnProperties {
 public:
  CnPropertiesImpl();
  // Copies nothing (there is nothing to copy) and runs no start-up.
  CnPropertiesImpl(const CnPropertiesImpl& other);
  CnPropertiesImpl& operator=(const CnPropertiesImpl& other);
  // Not virtual (the table has no destructor slot); writes nothing.
  ~CnPropertiesImpl();

  operator CnProperties*() { return this; }

  void SetPropertyValue(const vxstring& name, void* data, ULONG size, SetMode mode) override;
  void SetPropertyValue(const vxstring& name, double value, SetMode mode) override;
  void SetPropertyValue(const vxstring& name, const char* value, SetMode mode) override;
  void SetPropertyValue(const vxstring& name, const vxstring& value, SetMode mode) override;
  void SetPropertyValue(const vxstring& name, int value, SetMode mode) override;
  int GetIntPropertyValue(const vxstring& name) const override;
  double GetDoublePropertyValue(const vxstring& name) const override;
  vxstring GetStrPropertyValue(const vxstring& name) const override;
  void GetBinaryPropertyValue(const vxstring& name, void* data, ULONG size) const override;
  void SetEncryptedPropertyValue(const vxstring& name, const vxstring& value,
                                 SetMode mode) override;
  void SetEncryptedPropertyValue(const vxstring& name, const char* value, SetMode mode) override;
  vxstring GetEncryptedStrPropertyValue(const vxstring& name) const override;
  bool GetPropertyValueArray(const vxstring& name,
                             std::vector<std::pair<vxstring, vxstring>>& items) const override;
  bool GetPropertyValueArray(const vxstring& name, std::vector<vxstring>& values) const override;
  bool DeletePropertyValueArray(const vxstring& name) override;
  bool GetFontColorProperty(const char* name, CnFONTCOLOR& value) const override;
  void SetFontColorProperty(const char* name, const CnFONTCOLOR& value) override;
  void RestoreDefaults() override;

  // Locates the settings file and registers every default; run by the
  // constructor and by RestoreDefaults.
  void Initialize();

 protected:
  // Splits `name` at its first underscore into section and key; a name
  // without one is key `name` of the section with the empty name.
  void ParseProp(const vxstring& name, vxstring& section, vxstring& key) const;

  // Encrypted values (slots 9 to 11). Value N is the structure of the
  // encrypted bytes, as long as the text, and N + "_len" holds their number,
  // a blank and the mark "vx1:" followed by the hex digits of a random
  // 12-byte nonce and a 16-byte tag:
  //   [user] password=<11 bytes hex + sum>  password_len=11 vx1:<56 hex digits>
  // The cipher is ChaCha20-Poly1305 (RFC 8439) under the user's key; the tag
  // also covers the mark and the property name (without case), so a wrong
  // or missing key, a damaged value or a value moved to another name reads
  // as "" with an errorLog line, never as other bytes. A fresh nonce per
  // value means that no two values share a keystream. Readers of the older
  // form see a consistent pair (the companion still starts with the length).
  // A companion without the mark is the older form, the text's own bytes,
  // and reads as such; the next set encrypts it.
  //
  // The user's key: 32 random bytes in "Pelvo.key" beside the settings file,
  // made on the first encrypted set (mode 0600; never followed through a
  // link; refused unless it is the user's own and closed to others). A
  // settings file copied without it discloses no encrypted value; a settings
  // file moved without it loses them. Where the key cannot be made (a folder
  // the user cannot write) encrypted values are not stored, with an errorLog
  // line.
  //
  // Removes the setting "system_cipher_password" that an earlier form kept
  // in the file; true when the cipher works and the user's key, if there is
  // one yet, can be read.
  bool InitializeCryptoClient();
  // EncryptString and DecryptString keep the length-preserving form of the
  // Windows cipher for derived classes: RC4 keyed with the 128-bit MD5 hash
  // of the user's key (made on first use), no padding, the same keystream
  // for every call. That is obfuscation, not encryption: equal texts give
  // equal output and one known text reveals the keystream of the others;
  // the store's own values use the form above.
  // Encrypts the text's characters (without NUL) into `out`, which holds at
  // least text.length() bytes, and stores that length in *outSize. On a
  // failure `out` and *outSize are left unchanged.
  void EncryptString(vxstring& text, void* out, ULONG* outSize);
  // Decrypts `size` bytes of `data` in place and returns them as text, cut at
  // the first NUL; "" on a failure.
  vxstring DecryptString(void* data, ULONG size);

  // Start-up steps of Initialize that depend on the host system.
  void FixAcrobat();
  void GetDefaultUserProfile(vxstring& name, vxstring& company, vxstring& cookies);
};

// The process-wide holder of the one store.
class VX_EXPORT CnBBTransient {
 public:
  CnBBTransient();
  // Both objects then refer to the same store; only one may be destroyed.
  CnBBTransient(const CnBBTransient& other);
  CnBBTransient& operator=(const CnBBTransient& other);
  // Deletes the store and, for the process-wide holder, clears the
  // process-wide pointer so that GetBBTransient() creates a fresh holder.
  virtual ~CnBBTransient();

  // Constructs the store (which reads and writes the settings file). Call it
  // once per holder. Returns true, also when the store could not be
  // allocated (GetProperties() is then null).
  bool InitializeObject();
  CnProperties* GetProperties() const;
  // Deletes the holder.
  void Release();

  CnProperties* properties;  // owned; null until InitializeObject
};

// The process-wide holder, created (without a store) on the first call.
VX_EXPORT CnBBTransient* GetBBTransient();

#endif
