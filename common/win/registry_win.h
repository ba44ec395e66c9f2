// The registry, one way for every caller: a scoped key that reads and writes
// strings and numbers, and the deletion of a whole tree. Wide names and data;
// cRegTools keeps its ANSI interface over the same scoped key.
#pragma once
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qav::win {

// One open key, closed when the object goes.
class RegKey {
 public:
  RegKey() = default;
  RegKey(RegKey&& o) noexcept : key_(o.key_) { o.key_ = nullptr; }
  RegKey& operator=(RegKey&& o) noexcept;
  RegKey(const RegKey&) = delete;
  RegKey& operator=(const RegKey&) = delete;
  ~RegKey() { close(); }

  // Opens an existing key with the rights asked for (ask for no more than the
  // caller needs: full access is refused to users without administrator
  // rights). The registry's status; on failure no key is held.
  LSTATUS open(HKEY root, const std::u16string& path, REGSAM access);
  // Opens the key, creating it and the keys on its way when missing;
  // *disposition tells which (REG_CREATED_NEW_KEY or REG_OPENED_EXISTING_KEY).
  LSTATUS create(HKEY root, const std::u16string& path, REGSAM access, DWORD* disposition = nullptr);
  // The same with names in the system's ANSI code page, for ANSI callers.
  LSTATUS openAnsi(HKEY root, const std::string& path, REGSAM access);
  LSTATUS createAnsi(HKEY root, const std::string& path, REGSAM access);
  void close();

  HKEY get() const { return key_; }
  explicit operator bool() const { return key_ != nullptr; }

  // A REG_SZ value without its terminating zeros; nothing when missing or of
  // another type. An empty name reads the key's default value.
  std::optional<std::u16string> readString(const std::u16string& name) const;
  // A REG_DWORD value.
  std::optional<uint32_t> readNumber(const std::u16string& name) const;
  // The raw data and its type, when it is at most maxBytes long.
  bool readRaw(const std::u16string& name, DWORD& type, std::vector<uint8_t>& data,
               size_t maxBytes) const;

  // REG_SZ with its terminating zero; an empty name writes the default value.
  LSTATUS writeString(const std::u16string& name, const std::u16string& value) const;
  // REG_DWORD.
  LSTATUS writeNumber(const std::u16string& name, uint32_t value) const;

 private:
  HKEY key_ = nullptr;
};

// Deletes root\path with all its sub-keys and values. ERROR_FILE_NOT_FOUND
// when it is not there; a path that names no sub-key at all ("" or "\") is
// refused with ERROR_INVALID_PARAMETER, so that a root is never emptied.
LSTATUS deleteTree(HKEY root, const std::u16string& path);

}  // namespace qav::win
