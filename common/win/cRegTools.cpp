/*
 * Wraps the registry's ANSI functions behind the cRegTools methods. Every key path and value name
 * goes from UTF-16 to the code page through ansi before a call, and string data read back returns
 * through wide. Writers build the raw value bytes: strings end in a zero from ansiWithZero, and
 * numbers become four little-endian bytes through LongToByteArray. They then pass those bytes to
 * writeAt, which creates or opens root\path with RegKey for that single write. Readers call the
 * query function twice, first for type and size, then for the data.
 */
#include "cRegTools.h"

#include "codepage.h"
#include "registry_win.h"
#include "version.h"

namespace qav::win {
namespace {

// A name in the code page; a character it cannot hold makes a name no key
// has, so the call fails instead of reaching a look-alike key.
std::string ansi(const std::u16string& text) {
  std::string out;
  if (!toCodePage(text, out)) return std::string("\x01?", 2);
  return out;
}

std::u16string wide(const std::string& bytes) {
  std::u16string out;
  fromCodePage(bytes, out);
  return out;
}

// High nibble first: 0xA5 gives u"A5".
std::u16string hex2(uint8_t b) {
  static const char16_t digits[] = u"0123456789ABCDEF";
  return {digits[b >> 4], digits[b & 15]};
}

// True for "" and for a path made only of backslashes, both of which would name the root itself.
bool emptyPath(const std::u16string& path) {
  return path.find_first_not_of(u'\\') == std::u16string::npos;
}

bool isStringType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// Opens for reading and writing and creates the key when it is missing; both the writers and 刪除資料
// go through it.
LONG createKey(HKEY root, const std::u16string& path, RegKey& key) {
  return key.createAnsi(root, ansi(path), KEY_READ | KEY_WRITE);
}

// A failed create returns its own status before any write; the data size is passed as given, so
// string callers must already include the terminating zero.
LONG writeAt(HKEY root, const std::u16string& path, const std::u16string& name, DWORD type,
             const std::string& data) {
  RegKey key;
  const LONG rc = createKey(root, path, key);
  if (rc != ERROR_SUCCESS) return rc;
  return RegSetValueExA(key.get(), ansi(name).c_str(), 0, type,
                        reinterpret_cast<const BYTE*>(data.data()),
                        static_cast<DWORD>(data.size()));
}

// Both tree deletions: the path as the ANSI interface would name it (a name
// the code page cannot hold names no key, and nothing is deleted).
LONG deleteTreeAnsi(HKEY root, const std::u16string& path) {
  if (emptyPath(path)) return ERROR_INVALID_PARAMETER;
  std::string bytes;
  // Reported as not found, which 刪除整個路徑 turns into success.
  if (!toCodePage(path, bytes)) return ERROR_FILE_NOT_FOUND;
  // The path goes to the code page and back, so deleteTree sees the same name an ANSI call would
  // have used.
  return deleteTree(root, wide(bytes));
}

// REG_SZ data carries its terminator: "ab" becomes 3 bytes.
std::string ansiWithZero(const std::u16string& text) {
  std::string s = ansi(text);
  s.push_back('\0');
  return s;
}


}  // namespace

std::u16string cRegTools::查詢登錄值(HKEY key, const std::u16string& name) {
  const std::string n = ansi(name);
  DWORD type = 0, size = 0;
  // The first call has no buffer and asks only for the type and the byte count.
  if (RegQueryValueExA(key, n.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return {};
  std::string data(size, '\0');
  // A value of size 0 skips the second call; data stays empty, so a string value gives "".
  if (size > 0 && RegQueryValueExA(key, n.c_str(), nullptr, &type,
                                   reinterpret_cast<BYTE*>(data.data()), &size) != ERROR_SUCCESS)
    return {};
  // The second call may report fewer bytes than the first did.
  data.resize(size);
  switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
    case REG_MULTI_SZ: {
      // Cut at the first zero, which drops the terminator and, for a multi-string, every string
      // after the first.
      size_t zero = data.find('\0');
      return wide(zero == std::string::npos ? data : data.substr(0, zero));
    }
    case REG_BINARY: {
      std::u16string text;
      // Each byte is followed by a blank: bytes 0A FF give "0A FF ".
      for (char c : data) text += hex2(static_cast<uint8_t>(c)) + u" ";
      return text;
    }
    case REG_DWORD:
    case REG_DWORD_BIG_ENDIAN: {
      // Fewer than four bytes cannot form a number and give "".
      if (data.size() < 4) return {};
      Bytes b(data.begin(), data.end());
      int32_t v;
      // Reads the first four bytes little-endian: 01 00 00 00 gives 1, FF FF FF FF gives -1.
      ByteArrayToLong(b, v);
      return decimal(v);
    }
    default:
      return {};
  }
}

std::u16string cRegTools::查詢(HKEY root, const std::u16string& path, const std::u16string& name) {
  RegKey key;
  if (key.openAnsi(root, ansi(path), KEY_READ) != ERROR_SUCCESS) return {};
  return 查詢登錄值(key.get(), name);
}

LONG cRegTools::設定_SZ(HKEY root, const std::u16string& path, const std::u16string& name,
                       const std::u16string& text) {
  return writeAt(root, path, name, REG_SZ, ansiWithZero(text));
}

LONG cRegTools::設定_Exp_SZ(HKEY root, const std::u16string& path, const std::u16string& name,
                           const std::u16string& text) {
  return writeAt(root, path, name, REG_EXPAND_SZ, ansiWithZero(text));
}

LONG cRegTools::設定_Binary(HKEY root, const std::u16string& path, const std::u16string& name,
                           const std::u16string& text) {
  return writeAt(root, path, name, REG_BINARY, ansi(text));
}

LONG cRegTools::設定_Dword(HKEY root, const std::u16string& path, const std::u16string& name,
                          int32_t number) {
  Bytes b(4);
  LongToByteArray(number, b);
  return writeAt(root, path, name, REG_DWORD, std::string(b.begin(), b.end()));
}

LONG cRegTools::刪除資料(HKEY root, const std::u16string& path, const std::u16string& name) {
  RegKey key;
  const LONG rc = createKey(root, path, key);
  if (rc != ERROR_SUCCESS) return rc;
  return RegDeleteValueA(key.get(), ansi(name).c_str());
}

LONG cRegTools::刪除整個路徑(HKEY root, const std::u16string& path) {
  const LONG rc = deleteTreeAnsi(root, path);
  return rc == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : rc;  // nothing to delete
}

bool cRegTools::GetDefaultValue(HKEY key, const std::u16string& path, std::u16string& text) {
  const std::string p = ansi(path);
  LONG size = 0;
  // With no buffer, size receives the byte count including the terminator; 0 or a negative count
  // gives false.
  LONG rc = RegQueryValueA(key, p.c_str(), nullptr, &size);
  if ((rc != ERROR_SUCCESS && rc != ERROR_MORE_DATA) || size <= 0) return false;
  std::string data(static_cast<size_t>(size), '\0');
  if (RegQueryValueA(key, p.c_str(), data.data(), &size) != ERROR_SUCCESS) return false;
  // Drops the terminator the count included: "abc" reported as 4 bytes keeps 3.
  data.resize(size > 0 ? static_cast<size_t>(size) - 1 : 0);  // the terminating zero
  size_t zero = data.find('\0');
  if (zero != std::string::npos) data.resize(zero);
  text = wide(data);
  return true;
}

bool cRegTools::GetValue(HKEY key, const std::u16string& name, Bytes& bytes, DWORD& type) {
  const std::string n = ansi(name);
  DWORD size = 0;
  LONG rc = RegQueryValueExA(key, n.c_str(), nullptr, &type, nullptr, &size);
  if (rc != ERROR_SUCCESS && rc != ERROR_MORE_DATA) return false;
  bytes.assign(size, 0);
  if (RegQueryValueExA(key, n.c_str(), nullptr, &type, size ? bytes.data() : nullptr, &size) !=
      ERROR_SUCCESS)
    return false;
  bytes.resize(size);
  // Only string types lose one trailing zero: REG_SZ bytes 61 62 00 come back as 61 62.
  if (isStringType(type) && !bytes.empty() && bytes.back() == 0) bytes.pop_back();
  return true;
}

bool cRegTools::GetValueByIndex(HKEY key, DWORD index, std::u16string& name, Bytes& bytes,
                                DWORD& type) {
  // Names of 256 characters or more do not fit, and that index then gives false.
  char nameBuf[256];
  DWORD nameSize = sizeof nameBuf, size = 0;
  LONG rc = RegEnumValueA(key, index, nameBuf, &nameSize, nullptr, &type, nullptr, &size);
  if (rc != ERROR_SUCCESS && rc != ERROR_MORE_DATA) return false;
  bytes.assign(size, 0);
  // The first call replaced nameSize with the name's length, so it is reset to the buffer's
  // capacity.
  nameSize = sizeof nameBuf;
  // If the value grew between the two calls, this call fails and false is returned.
  if (RegEnumValueA(key, index, nameBuf, &nameSize, nullptr, &type, size ? bytes.data() : nullptr,
                    &size) != ERROR_SUCCESS)
    return false;
  bytes.resize(size);
  // After success nameSize excludes the terminator, so the name has no trailing zero.
  name = wide(std::string(nameBuf, nameSize));
  return true;
}

bool cRegTools::GetSubkeyByIndex(HKEY key, DWORD index, std::u16string& name) {
  char buf[256] = {};
  // Fails once index passes the last sub-key, so callers count up from 0 until false.
  if (RegEnumKeyA(key, index, buf, sizeof buf) != ERROR_SUCCESS) return false;
  name = wide(buf);
  return true;
}

bool cRegTools::SetDefaultValue(HKEY key, const std::u16string& path, const std::u16string& text) {
  const std::string data = ansi(text);
  // The size counts the zero that c_str supplies.
  return RegSetValueA(key, ansi(path).c_str(), REG_SZ, data.c_str(),
                      static_cast<DWORD>(data.size() + 1)) == ERROR_SUCCESS;
}

bool cRegTools::SetValue(HKEY key, const std::u16string& name, DWORD type, const RegVariant& value,
                         uint16_t length) {
  std::string data;
  switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
    case REG_MULTI_SZ:
      if (value.kind == RegVariant::Kind::Array) return false;
      // A number is written as its decimal text.
      data = ansiWithZero(value.kind == RegVariant::Kind::Number ? decimal(value.number) : value.text);
      break;
    case REG_BINARY: {
      // Writes the first length elements, each of which must lie within 0..255: {1, 256} with
      // length 2 fails, and length 0 writes an empty value.
      if (value.kind != RegVariant::Kind::Array || value.array.size() < length) return false;
      for (uint16_t i = 0; i < length; ++i) {
        if (value.array[i] < 0 || value.array[i] > 255) return false;
        data.push_back(static_cast<char>(value.array[i]));
      }
      break;
    }
    case REG_DWORD:
    case REG_DWORD_BIG_ENDIAN: {
      // A Number is taken as it is; a Text is parsed below.
      int64_t n = value.number;
      if (value.kind == RegVariant::Kind::Array) return false;
      if (value.kind == RegVariant::Kind::Text) {
        const std::u16string& t = value.text;
        // An optional leading minus; "" and "-" alone are refused.
        size_t i = t.size() > 0 && t[0] == u'-' ? 1 : 0;
        if (i == t.size()) return false;
        n = 0;
        for (; i < t.size(); ++i) {
          // Stops once n passes 2^31, so int64 cannot overflow; "-2147483648" still gives
          // INT32_MIN, while "2147483648" is caught by the range check below.
          if (t[i] < u'0' || t[i] > u'9' || n > 0x80000000ll) return false;
          n = n * 10 + (t[i] - u'0');
        }
        if (t[0] == u'-') n = -n;
      }
      if (n < INT32_MIN || n > INT32_MAX) return false;
      Bytes b(4);
      LongToByteArray(static_cast<int32_t>(n), b);
      data.assign(b.begin(), b.end());
      break;
    }
    default:
      return true;  // REG_LINK and unknown types: nothing to write
  }
  return RegSetValueExA(key, ansi(name).c_str(), 0, type, reinterpret_cast<const BYTE*>(data.data()),
                        static_cast<DWORD>(data.size())) == ERROR_SUCCESS;
}

bool cRegTools::SetBinaryValue(HKEY key, const std::u16string& name, DWORD type, const Bytes& bytes,
                               size_t length) {
  // A length of 0 writes an empty value with no data pointer.
  if (length > bytes.size()) return false;
  return RegSetValueExA(key, ansi(name).c_str(), 0, type, length ? bytes.data() : nullptr,
                        static_cast<DWORD>(length)) == ERROR_SUCCESS;
}

bool cRegTools::DeleteSubkeyTree(HKEY key, const std::u16string& path) {
  // Unlike 刪除整個路徑, a missing path counts as failure here.
  return deleteTreeAnsi(key, path) == ERROR_SUCCESS;
}

void cRegTools::ByteArrayToString(const Bytes& bytes, std::u16string& text) {
  // Every byte is converted, zeros included.
  text = wide(std::string(bytes.begin(), bytes.end()));
}

void cRegTools::StringToByteArray(const std::u16string& text, Bytes& bytes) {
  const std::string s = ansiWithZero(text);
  bytes.assign(s.begin(), s.end());
}

void cRegTools::ByteArrayToMultiString(const Bytes& bytes, std::vector<std::u16string>& texts) {
  texts.clear();
  std::vector<std::string> pieces;
  std::string piece;
  // Bytes after the last zero belong to no text and are dropped.
  for (uint8_t b : bytes) {
    if (b == 0) {
      pieces.push_back(piece);
      piece.clear();
    } else {
      piece.push_back(static_cast<char>(b));
    }
  }
  // n zeros give n - 1 texts: the final zero ends the list.
  for (size_t i = 0; i + 1 < pieces.size(); ++i) texts.push_back(wide(pieces[i]));
}

void cRegTools::MultiStringToByteArray(const std::vector<std::u16string>& texts, Bytes& bytes) {
  bytes.clear();
  for (const std::u16string& t : texts) {
    const std::string s = ansiWithZero(t);
    bytes.insert(bytes.end(), s.begin(), s.end());
  }
  // The extra zero ends the list: {"a","b"} gives 61 00 62 00 00, and an empty list gives 00.
  bytes.push_back(0);
}

void cRegTools::ByteArrayToLong(const Bytes& bytes, int32_t& number) {
  uint32_t v = 0;
  // Little-endian; bytes past the fourth are ignored, and missing bytes count as zero: {FF} gives
  // 255.
  for (size_t i = 0; i < 4 && i < bytes.size(); ++i) v |= static_cast<uint32_t>(bytes[i]) << (8 * i);
  number = static_cast<int32_t>(v);
}

void cRegTools::LongToByteArray(int32_t number, Bytes& bytes) {
  // Only grows the vector; bytes past the fourth in a longer one stay as they were.
  if (bytes.size() < 4) bytes.resize(4);
  const uint32_t v = static_cast<uint32_t>(number);
  // 0x12345678 gives 78 56 34 12.
  for (size_t i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace qav::win
