// cRegTools: a small stateless class over the registry functions. Reads,
// writes and deletes values and keys, and converts between registry data and
// texts, numbers and byte arrays. Names and string data cross the registry in
// the system's ANSI code page, as the programs' other stored texts do.
//
// Two result conventions: the Chinese-named writers return the registry
// function's status (0 = success); the English-named operations return true
// for success.
//
// The programs call only 刪除整個路徑 (Start's /uninstall). The rest stays: it
// is the class's designed surface, which callers outside these programs may
// rely on, and its tests keep it working. Keys are opened through
// RegKey and whole trees deleted by deleteTree (registry_win.h), so the class
// holds no handle code of its own.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qav::win {

// The value argument of SetValue: a text, a number or an array, as a caller
// has it at hand; SetValue converts it to the type it writes.
struct RegVariant {
  enum class Kind { Text, Number, Array };
  Kind kind = Kind::Text;
  std::u16string text;
  int64_t number = 0;
  std::vector<int64_t> array;

  static RegVariant Text(std::u16string t) { RegVariant v; v.text = std::move(t); return v; }
  static RegVariant Number(int64_t n) { RegVariant v; v.kind = Kind::Number; v.number = n; return v; }
  static RegVariant Array(std::vector<int64_t> a) {
    RegVariant v; v.kind = Kind::Array; v.array = std::move(a); return v;
  }
};

class cRegTools {
 public:
  using Bytes = std::vector<uint8_t>;

  // The value as text: strings up to their first zero (of a multi-string the
  // first one, an expandable one unexpanded), binary data as "0A FF " (each
  // byte two digits and a blank), numbers as signed decimal; "" when missing,
  // unreadable or of another type.
  std::u16string 查詢登錄值(HKEY key, const std::u16string& name);
  std::u16string 查詢(HKEY root, const std::u16string& path, const std::u16string& name);

  // Create (or open) root\path, write, close; the write's status.
  LONG 設定_SZ(HKEY root, const std::u16string& path, const std::u16string& name,
              const std::u16string& text);
  LONG 設定_Exp_SZ(HKEY root, const std::u16string& path, const std::u16string& name,
                  const std::u16string& text);
  LONG 設定_Binary(HKEY root, const std::u16string& path, const std::u16string& name,
                  const std::u16string& text);
  LONG 設定_Dword(HKEY root, const std::u16string& path, const std::u16string& name,
                 int32_t number);
  // Creates root\path when missing, then deletes the value.
  LONG 刪除資料(HKEY root, const std::u16string& path, const std::u16string& name);
  // Deletes root\path with all its sub-keys; 0 also when it does not exist.
  // An empty path is refused (ERROR_INVALID_PARAMETER): a root is never
  // emptied as a whole.
  LONG 刪除整個路徑(HKEY root, const std::u16string& path);

  bool GetDefaultValue(HKEY key, const std::u16string& path, std::u16string& text);
  bool GetValue(HKEY key, const std::u16string& name, Bytes& bytes, DWORD& type);
  bool GetValueByIndex(HKEY key, DWORD index, std::u16string& name, Bytes& bytes, DWORD& type);
  bool GetSubkeyByIndex(HKEY key, DWORD index, std::u16string& name);
  bool SetDefaultValue(HKEY key, const std::u16string& path, const std::u16string& text);
  // Types 1-7 by their numbers; REG_LINK and unknown types write nothing and
  // succeed. A value that cannot be converted gives false.
  bool SetValue(HKEY key, const std::u16string& name, DWORD type, const RegVariant& value,
                uint16_t length);
  bool SetBinaryValue(HKEY key, const std::u16string& name, DWORD type, const Bytes& bytes,
                      size_t length);
  bool DeleteSubkeyTree(HKEY key, const std::u16string& path);

  static void ByteArrayToString(const Bytes& bytes, std::u16string& text);
  static void StringToByteArray(const std::u16string& text, Bytes& bytes);
  static void ByteArrayToMultiString(const Bytes& bytes, std::vector<std::u16string>& texts);
  static void MultiStringToByteArray(const std::vector<std::u16string>& texts, Bytes& bytes);
  static void ByteArrayToLong(const Bytes& bytes, int32_t& number);
  static void LongToByteArray(int32_t number, Bytes& bytes);
};

}  // namespace qav::win
