/*
 * Implements RegKey, a move-only owner of one HKEY, plus deleteTree. Every open or create first
 * closes the key held and leaves the object empty on failure, so a failed call never keeps an old
 * handle. When no key is held, the reads answer nothing or false and the writes answer
 * ERROR_INVALID_HANDLE.
 */
#include "registry_win.h"

#include "text_win.h"

namespace qav::win {

RegKey& RegKey::operator=(RegKey&& o) noexcept {
  // Without this check, a self-move would close the very key it is about to keep.
  if (this != &o) {
    close();
    key_ = o.key_;
    o.key_ = nullptr;
  }
  return *this;
}

void RegKey::close() {
  if (key_) RegCloseKey(key_);
  key_ = nullptr;
}

LSTATUS RegKey::open(HKEY root, const std::u16string& path, REGSAM access) {
  close();
  const LSTATUS rc = RegOpenKeyExW(root, W(path), 0, access, &key_);
  if (rc != ERROR_SUCCESS) key_ = nullptr;
  return rc;
}

LSTATUS RegKey::create(HKEY root, const std::u16string& path, REGSAM access, DWORD* disposition) {
  close();
  const LSTATUS rc =
      RegCreateKeyExW(root, W(path), 0, nullptr, 0, access, nullptr, &key_, disposition);
  if (rc != ERROR_SUCCESS) key_ = nullptr;
  return rc;
}

LSTATUS RegKey::openAnsi(HKEY root, const std::string& path, REGSAM access) {
  close();
  const LSTATUS rc = RegOpenKeyExA(root, path.c_str(), 0, access, &key_);
  if (rc != ERROR_SUCCESS) key_ = nullptr;
  return rc;
}

LSTATUS RegKey::createAnsi(HKEY root, const std::string& path, REGSAM access) {
  close();
  const LSTATUS rc =
      RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, access, nullptr, &key_, nullptr);
  if (rc != ERROR_SUCCESS) key_ = nullptr;
  return rc;
}

std::optional<std::u16string> RegKey::readString(const std::u16string& name) const {
  if (!key_) return std::nullopt;
  // The value can change size between the two calls: retry until it fits.
  for (int attempt = 0; attempt < 4; ++attempt) {
    DWORD bytes = 0;
    LSTATUS rc = RegGetValueW(key_, nullptr, W(name), RRF_RT_REG_SZ, nullptr,
                              nullptr, &bytes);
    if (rc != ERROR_SUCCESS) return std::nullopt;
    // One character more than the reported size: "abc" reports 8 bytes, so the buffer holds 5
    // characters, 10 bytes.
    std::u16string value(bytes / sizeof(char16_t) + 1, u'\0');
    bytes = static_cast<DWORD>(value.size() * sizeof(char16_t));
    rc = RegGetValueW(key_, nullptr, W(name), RRF_RT_REG_SZ, nullptr,
                      value.data(), &bytes);
    // The value grew since its size was asked, so the size is asked again, at most four times in
    // all before giving up.
    if (rc == ERROR_MORE_DATA) continue;
    if (rc != ERROR_SUCCESS) return std::nullopt;
    // RegGetValueW counts the terminating zero, which it always writes.
    value.resize(bytes / sizeof(char16_t));
    while (!value.empty() && value.back() == u'\0') value.pop_back();
    return value;
  }
  return std::nullopt;
}

std::optional<uint32_t> RegKey::readNumber(const std::u16string& name) const {
  if (!key_) return std::nullopt;
  DWORD value = 0, bytes = sizeof value;
  // RRF_RT_REG_DWORD makes a value of any other type fail, which returns nothing.
  if (RegGetValueW(key_, nullptr, W(name), RRF_RT_REG_DWORD, nullptr, &value, &bytes) !=
      ERROR_SUCCESS)
    return std::nullopt;
  return value;
}

bool RegKey::readRaw(const std::u16string& name, DWORD& type, std::vector<uint8_t>& data,
                     size_t maxBytes) const {
  // Cleared first, so any failure leaves data empty; a value longer than maxBytes fails the query.
  data.clear();
  if (!key_) return false;
  std::vector<uint8_t> buffer(maxBytes);
  DWORD size = static_cast<DWORD>(buffer.size());
  if (RegQueryValueExW(key_, W(name), nullptr, &type, buffer.empty() ? nullptr : buffer.data(),
                       &size) != ERROR_SUCCESS)
    return false;
  buffer.resize(size);
  data = std::move(buffer);
  return true;
}

LSTATUS RegKey::writeString(const std::u16string& name, const std::u16string& value) const {
  if (!key_) return ERROR_INVALID_HANDLE;
  // Counts the terminating zero, so "abc" is written as 8 bytes.
  const DWORD bytes = static_cast<DWORD>((value.size() + 1) * sizeof(char16_t));
  // An empty name becomes nullptr, which names the key's default value.
  return RegSetValueExW(key_, name.empty() ? nullptr : W(name), 0, REG_SZ,
                        reinterpret_cast<const BYTE*>(value.c_str()), bytes);
}

LSTATUS RegKey::writeNumber(const std::u16string& name, uint32_t value) const {
  if (!key_) return ERROR_INVALID_HANDLE;
  const DWORD v = value;
  return RegSetValueExW(key_, name.empty() ? nullptr : W(name), 0, REG_DWORD,
                        reinterpret_cast<const BYTE*>(&v), sizeof v);
}

LSTATUS deleteTree(HKEY root, const std::u16string& path) {
  // Empty or all-backslash paths such as "\\" are refused, because RegDeleteTreeW with no sub-key
  // would empty the root itself.
  if (path.find_first_not_of(u'\\') == std::u16string::npos) return ERROR_INVALID_PARAMETER;
  return RegDeleteTreeW(root, W(path));
}

}  // namespace qav::win
