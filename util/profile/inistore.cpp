#include "profile/inistore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/bosenv.h"
#include "platform/bosres.h"
#include "text/but.h"
#include "codepage/nxdbcs.h"
#include "text/nxstring.h"

namespace {

// Profile files are small; a larger file is not read (it reads as empty and is not rewritten).
constexpr std::uint32_t kMaxFileSize = 16u << 20;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

struct View {
  const char* p = "";
  std::uint32_t n = 0;
};

View trim(const char* p, std::uint32_t n) {
  while (n > 0 && isBlank(*p)) {
    ++p;
    --n;
  }
  while (n > 0 && isBlank(p[n - 1])) --n;
  return View{p, n};
}

View trimmed(const char* s) {
  if (s == nullptr) return View{};
  return trim(s, static_cast<std::uint32_t>(std::strlen(s)));
}

bool sameName(View a, View b) { return a.n == b.n && strEqualCi(a.p, a.n, b.p, b.n) != 0; }

// Offset of the first character `ch` in p[0..n), by characters; n when there is none.
std::uint32_t findChar(const char* p, std::uint32_t n, char ch) {
  for (std::uint32_t i = 0; i < n; i += strCharLength(p + i, p + n)) {
    if (p[i] == ch) return i;
  }
  return n;
}

bool hasLineBreak(const char* s) { return s != nullptr && std::strpbrk(s, "\r\n") != nullptr; }

enum LineKind : std::uint8_t { LINE_OTHER, LINE_SECTION, LINE_KEY };

struct Line {
  std::uint32_t start;  // first byte
  std::uint32_t end;    // behind the last byte before the line end (CR LF or LF)
  std::uint32_t next;   // first byte of the next line (behind the line feed)
  LineKind kind;
  View name;   // section or key name
  View value;  // a key's value, without enclosing quotes
};

// One INI file's text, split into lines.
class IniDoc {
 public:
  IniDoc() = default;
  IniDoc(const IniDoc&) = delete;
  IniDoc& operator=(const IniDoc&) = delete;
  ~IniDoc() {
    ramFree(data_);
    ramFree(lines_);
  }

  // Reads everything from fd (at offset 0) and splits it. false when the file is too large, a
  // read fails or memory runs out.
  bool load(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_size < 0 || st.st_size > kMaxFileSize) return false;
    const auto size = static_cast<std::uint32_t>(st.st_size);
    data_ = static_cast<char*>(ramAlloc(size + 1));
    if (data_ == nullptr) return false;
    while (size_ < size) {
      const ssize_t got = pread(fd, data_ + size_, size - size_, size_);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return false;
      if (got == 0) break;
      size_ += static_cast<std::uint32_t>(got);
    }
    data_[size_] = '\0';
    return split();
  }

  std::uint32_t count() const { return count_; }
  const Line& line(std::uint32_t i) const { return lines_[i]; }
  const char* data() const { return data_; }
  std::uint32_t size() const { return size_; }

  // Index of the first section of the name, or count() when there is none.
  std::uint32_t findSection(View name) const {
    for (std::uint32_t i = 0; i < count_; ++i) {
      if (lines_[i].kind == LINE_SECTION && sameName(lines_[i].name, name)) return i;
    }
    return count_;
  }
  // Index of the section line behind section line i, or count().
  std::uint32_t sectionEnd(std::uint32_t i) const {
    for (++i; i < count_; ++i) {
      if (lines_[i].kind == LINE_SECTION) break;
    }
    return i;
  }
  // Index of the first entry of the name in the section at line sec, or count().
  std::uint32_t findKey(std::uint32_t sec, View key) const {
    const std::uint32_t end = sectionEnd(sec);
    for (std::uint32_t i = sec + 1; i < end; ++i) {
      if (lines_[i].kind == LINE_KEY && sameName(lines_[i].name, key)) return i;
    }
    return count_;
  }

 private:
  bool split() {
    std::uint32_t lines = 1;
    for (std::uint32_t i = 0; i < size_; ++i) lines += data_[i] == '\n' ? 1 : 0;
    lines_ = static_cast<Line*>(ramAlloc(sizeof(Line) * lines));
    if (lines_ == nullptr) return false;
    std::uint32_t at = 0;
    while (at < size_) {
      const char* nl = static_cast<const char*>(std::memchr(data_ + at, '\n', size_ - at));
      const std::uint32_t next = nl != nullptr ? static_cast<std::uint32_t>(nl - data_) + 1 : size_;
      std::uint32_t end = nl != nullptr ? next - 1 : size_;
      if (end > at && data_[end - 1] == '\r') --end;
      lines_[count_++] = classify(at, end, next);
      at = next;
    }
    return true;
  }

  Line classify(std::uint32_t start, std::uint32_t end, std::uint32_t next) const {
    Line l{start, end, next, LINE_OTHER, View{}, View{}};
    const View text = trim(data_ + start, end - start);
    if (text.n == 0 || text.p[0] == ';' || text.p[0] == '#') return l;
    if (text.p[0] == '[') {
      const std::uint32_t close = findChar(text.p + 1, text.n - 1, ']');
      if (close < text.n - 1) {
        l.kind = LINE_SECTION;
        l.name = trim(text.p + 1, close);
      }
      return l;
    }
    const std::uint32_t eq = findChar(text.p, text.n, '=');
    if (eq == text.n) return l;
    l.name = trim(text.p, eq);
    if (l.name.n == 0) return l;
    l.kind = LINE_KEY;
    View value = trim(text.p + eq + 1, text.n - eq - 1);
    if (value.n >= 2 && (value.p[0] == '"' || value.p[0] == '\'') &&
        value.p[value.n - 1] == value.p[0]) {
      value = View{value.p + 1, value.n - 2};
    }
    l.value = value;
    return l;
  }

  char* data_ = nullptr;
  std::uint32_t size_ = 0;
  Line* lines_ = nullptr;
  std::uint32_t count_ = 0;
};

// Copies text into out[outLen] cut to outLen - 1 bytes; returns the bytes copied.
std::int32_t deliverText(const char* text, std::uint32_t n, char* out, std::int32_t outLen) {
  if (outLen <= 0) return 0;
  if (n > static_cast<std::uint32_t>(outLen - 1)) n = static_cast<std::uint32_t>(outLen - 1);
  std::memcpy(out, text, n);
  out[n] = '\0';
  return static_cast<std::int32_t>(n);
}

// Delivers a list of NUL-terminated names (listLen bytes with their NULs) with a second NUL.
std::int32_t deliverList(const char* list, std::uint32_t listLen, char* out, std::int32_t outLen) {
  if (outLen <= 0) return 0;
  if (outLen == 1) {
    out[0] = '\0';
    return 0;
  }
  if (static_cast<std::uint64_t>(listLen) + 1 <= static_cast<std::uint64_t>(outLen)) {
    std::memcpy(out, list, listLen);
    out[listLen] = '\0';
    return static_cast<std::int32_t>(listLen);
  }
  const auto keep = static_cast<std::uint32_t>(outLen - 2);
  std::memcpy(out, list, keep);
  out[keep] = '\0';
  out[keep + 1] = '\0';
  return outLen - 2;
}

// Appends a name to a list unless the list holds it already.
bool addToList(NxString& list, View name) {
  std::uint32_t at = 0;
  while (at < list.length()) {
    const char* item = list.text() + at;
    const auto len = static_cast<std::uint32_t>(std::strlen(item));
    if (sameName(View{item, len}, name)) return true;
    at += len + 1;
  }
  return list.concat(name.p, name.n) == NxSuccess && list.concat('\0') == NxSuccess;
}

// The part of a section name before its first "\" (by characters).
View topLevel(View name) { return View{name.p, findChar(name.p, name.n, '\\')}; }

int openRetry(const char* path, int flags, unsigned mode) {
  int fd;
  do {
    fd = ::open(path, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

bool lockFile(int fd, int how) {
  while (flock(fd, how) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

// Makes the missing directories above the file at `path`.
bool makeParents(const char* path, unsigned mode) {
  char dir[BOS_MAX_PATH];
  const std::size_t n = std::strlen(path);
  if (n >= sizeof dir) return false;
  std::memcpy(dir, path, n + 1);
  for (std::size_t i = 1; i < n; ++i) {
    if (dir[i] != '/') continue;
    dir[i] = '\0';
    if (mkdir(dir, mode) != 0 && errno != EEXIST) return false;
    dir[i] = '/';
  }
  return true;
}

bool writeAll(int fd, const char* data, std::uint32_t n) {
  std::uint32_t done = 0;
  while (done < n) {
    const ssize_t put = pwrite(fd, data + done, n - done, done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += static_cast<std::uint32_t>(put);
  }
  return true;
}

#if DRV_TEST_HOOKS
IniRenameHook renameHook = nullptr;
#endif

// Flushes the directory that holds `path`, so that a rename in it survives a crash. A failure
// is not reported: the file's own data is on disk already.
void syncDirectory(const char* path) {
  char dir[BOS_MAX_PATH];
  const char* slash = std::strrchr(path, '/');
  if (slash == nullptr || static_cast<std::size_t>(slash - path) >= sizeof dir) return;
  const std::size_t n = slash == path ? 1 : static_cast<std::size_t>(slash - path);
  std::memcpy(dir, path, n);
  dir[n] = '\0';
  const int fd = openRetry(dir, O_RDONLY | O_DIRECTORY, 0);
  if (fd < 0) return;
  fsync(fd);
  ::close(fd);
}

// Replaces the file `fd` (open on `path`, locked alone) by `data`: the text goes into a new file
// beside the real file (behind any symbolic link), which takes the old file's permission bits
// (and owner and group, where that is allowed), is flushed to disk and renamed over it. Readers
// and a crash at any moment see the old file whole or the new one; a crash before the rename
// leaves the new text in a stray "<name>.XXXXXX" beside it.
bool replaceFile(const char* path, int fd, const char* data, std::uint32_t n) {
  struct stat old;
  char real[PATH_MAX];
  char temp[BOS_MAX_PATH];
  if (fstat(fd, &old) != 0 || realpath(path, real) == nullptr) return false;
  const std::size_t length = std::strlen(real);
  static constexpr char SUFFIX[] = ".XXXXXX";
  if (length + sizeof SUFFIX > sizeof temp) return false;
  std::memcpy(temp, real, length);
  std::memcpy(temp + length, SUFFIX, sizeof SUFFIX);
  const int out = mkostemp(temp, O_CLOEXEC);
  if (out < 0) return false;
  if ((old.st_uid != geteuid() || old.st_gid != getegid()) &&
      fchown(out, old.st_uid, old.st_gid) != 0) {
    // Not allowed to give the file away: it stays ours, with the old permission bits.
  }
  bool ok = fchmod(out, old.st_mode & 0777) == 0 && writeAll(out, data, n) && fsync(out) == 0;
  ok = ::close(out) == 0 && ok;
#if DRV_TEST_HOOKS
  if (ok && renameHook != nullptr) renameHook(temp, real);
#endif
  ok = ok && rename(temp, real) == 0;
  if (!ok) {
    unlink(temp);
    return false;
  }
  syncDirectory(real);
  return true;
}

// Opens the file at `path` and locks it alone. A writer that waited for the lock may find the
// name taken by the file another writer renamed over it meanwhile: then it starts over with the
// file the name has now. -1 when the file cannot be opened or locked (errno tells why).
int openLocked(const char* path, int flags, unsigned mode) {
  for (;;) {
    const int fd = openRetry(path, flags, mode);
    if (fd < 0) return -1;
    if (!lockFile(fd, LOCK_EX)) {
      ::close(fd);
      return -1;
    }
    struct stat held;
    struct stat named;
    if (fstat(fd, &held) == 0 && stat(path, &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino) {
      return fd;
    }
    ::close(fd);
  }
}

// What an edit did to the text.
enum EditOutcome { EDIT_UNCHANGED, EDIT_CHANGED, EDIT_FAILED };

// Locks the file alone, loads it, lets `edit` build the new text, and replaces the file when
// the text changed. With create null a missing file is left missing (the result is then
// EDIT_UNCHANGED and *missing is set).
template <typename Edit>
EditOutcome editFile(const char* path, const IniCreate* create, bool* missing, Edit edit) {
  *missing = false;
  const int flags = O_RDWR | (create != nullptr ? O_CREAT : 0);
  const unsigned mode = create != nullptr ? create->fileMode : 0;
  int fd = openLocked(path, flags, mode);
  if (fd < 0 && errno == ENOENT && create != nullptr && create->makeDirectories) {
    if (makeParents(path, create->dirMode)) fd = openLocked(path, flags, mode);
  }
  if (fd < 0) {
    if (errno == ENOENT && create == nullptr) {
      *missing = true;
      return EDIT_UNCHANGED;
    }
    return EDIT_FAILED;
  }
  EditOutcome outcome = EDIT_FAILED;
  IniDoc doc;
  NxString text;
  if (doc.load(fd) && text.initialize(doc.size() + 256, 0) == NxSuccess) {
    outcome = edit(doc, text);
    if (outcome == EDIT_CHANGED && !replaceFile(path, fd, text.text(), text.length())) {
      outcome = EDIT_FAILED;
    }
  }
  ::close(fd);  // also releases the lock
  return outcome;
}

// Appends the text of lines [from, to) of the document.
bool copyLines(const IniDoc& doc, NxString& out, std::uint32_t from, std::uint32_t to) {
  if (from >= to) return true;
  const std::uint32_t begin = doc.line(from).start;
  const std::uint32_t end = doc.line(to - 1).next;
  if (out.concat(doc.data() + begin, end - begin) != NxSuccess) return false;
  // A last line without its line feed gets one when more text follows.
  if (end == doc.size() && end > begin && doc.data()[end - 1] != '\n')
    return out.concat('\n') == NxSuccess;
  return true;
}

// Whether a value must be enclosed in quotes to read back exactly.
bool needsQuotes(View v) {
  if (v.n == 0) return false;
  if (isBlank(v.p[0]) || isBlank(v.p[v.n - 1])) return true;
  return v.n >= 2 && (v.p[0] == '"' || v.p[0] == '\'') && v.p[v.n - 1] == v.p[0];
}

bool appendEntry(NxString& out, View key, const char* value) {
  const View v{value, static_cast<std::uint32_t>(std::strlen(value))};
  const bool quote = needsQuotes(v);
  return out.concat(key.p, key.n) == NxSuccess && out.concat('=') == NxSuccess &&
         (!quote || out.concat('"') == NxSuccess) && out.concat(v.p, v.n) == NxSuccess &&
         (!quote || out.concat('"') == NxSuccess) && out.concat('\n') == NxSuccess;
}

bool validSection(View s) {
  return s.n > 0 && findChar(s.p, s.n, ']') == s.n && findChar(s.p, s.n, '\r') == s.n &&
         findChar(s.p, s.n, '\n') == s.n;
}

bool validKey(View k) {
  return k.n > 0 && k.p[0] != '[' && k.p[0] != ';' && k.p[0] != '#' &&
         findChar(k.p, k.n, '=') == k.n && findChar(k.p, k.n, '\r') == k.n &&
         findChar(k.p, k.n, '\n') == k.n;
}

// Copies `value` with an ASCII-lower-cased component into out at *n; false when it is "." or
// "..", holds "/", or does not fit.
bool appendComponent(char* out, std::size_t outSize, std::size_t* n, const char* p,
                     std::size_t len) {
  if ((len == 1 && p[0] == '.') || (len == 2 && p[0] == '.' && p[1] == '.')) return false;
  if (std::memchr(p, '/', len) != nullptr) return false;
  if (*n + 1 + len >= outSize) return false;
  out[(*n)++] = '/';
  for (std::size_t i = 0; i < len; ++i) {
    const char c = p[i];
    out[(*n)++] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  out[*n] = '\0';
  return true;
}

bool appendText(char* out, std::size_t outSize, std::size_t* n, const char* text) {
  const std::size_t len = std::strlen(text);
  if (*n + len >= outSize) return false;
  std::memcpy(out + *n, text, len + 1);
  *n += len;
  return true;
}

// The value of an environment variable of ours when it is an absolute path.
const char* absoluteSetting(const char* name) {
  const char* value = secure_getenv(name);
  return value != nullptr && value[0] == '/' ? value : nullptr;
}

}  // namespace

bool iniCanHold(const char* section, const char* key, const char* value) {
  if (!validSection(trimmed(section))) return false;
  if (key != nullptr && key[0] != '\0' && !validKey(trimmed(key))) return false;
  return !hasLineBreak(value);
}

std::int32_t iniCopyCut(const char* text, char* out, std::int32_t outLen) {
  const char* t = text != nullptr ? text : "";
  return deliverText(t, static_cast<std::uint32_t>(std::strlen(t)), out, outLen);
}

NxStatus iniRootDirectory(IniRoot root, char* out, std::size_t outSize) {
  std::size_t n = 0;
  if (outSize == 0) return NxFailure;
  out[0] = '\0';
  if (root == INI_ROOT_MACHINE) {
    const char* dir = absoluteSetting("DRV_SYSTEM_CONFIG_DIR");
    return appendText(out, outSize, &n, dir != nullptr ? dir : "/etc/pelmor") ? NxSuccess
                                                                              : NxFailure;
  }
  if (const char* dir = absoluteSetting("DRV_USER_CONFIG_DIR")) {
    return appendText(out, outSize, &n, dir) ? NxSuccess : NxFailure;
  }
  if (const char* xdg = absoluteSetting("XDG_CONFIG_HOME")) {
    return appendText(out, outSize, &n, xdg) && appendText(out, outSize, &n, "/pelmor") ? NxSuccess
                                                                                        : NxFailure;
  }
  char home[BOS_MAX_PATH];
  const char* env = absoluteSetting("HOME");
  if (env != nullptr) {
    if (!appendText(home, sizeof home, &n, env)) return NxFailure;
  } else if (bosUserHomeDirectory(home, sizeof home) != NxSuccess) {
    return NxFailure;
  }
  n = 0;
  return appendText(out, outSize, &n, home) && appendText(out, outSize, &n, "/.config/pelmor")
             ? NxSuccess
             : NxFailure;
}

NxStatus iniKeyFile(IniRoot root, const char* keyPath, char* out, std::size_t outSize) {
  if (keyPath == nullptr || iniRootDirectory(root, out, outSize) != NxSuccess) return NxFailure;
  std::size_t n = std::strlen(out);
  if (!appendText(out, outSize, &n, "/registry")) return NxFailure;
  const auto len = static_cast<std::uint32_t>(std::strlen(keyPath));
  std::uint32_t at = 0;
  while (at < len) {
    const std::uint32_t part = findChar(keyPath + at, len - at, '\\');
    if (part > 0 && !appendComponent(out, outSize, &n, keyPath + at, part)) return NxFailure;
    at += part + 1;
  }
  return appendText(out, outSize, &n, "/subkeys.ini") ? NxSuccess : NxFailure;
}

NxStatus iniPlainFile(const char* name, char* out, std::size_t outSize) {
  std::size_t n = 0;
  if (name[0] == '/') return appendText(out, outSize, &n, name) ? NxSuccess : NxFailure;
  if (iniRootDirectory(INI_ROOT_USER, out, outSize) != NxSuccess) return NxFailure;
  n = std::strlen(out);
  return appendText(out, outSize, &n, "/") && appendText(out, outSize, &n, name) ? NxSuccess
                                                                                 : NxFailure;
}

std::int32_t iniGetString(const char* path, const char* section, const char* key,
                          const char* defaultValue, char* out, std::int32_t outLen,
                          bool topLevelSections) {
  const char* fallback = defaultValue != nullptr ? defaultValue : "";
  const auto fallbackLen = static_cast<std::uint32_t>(std::strlen(fallback));
  IniDoc doc;
  bool loaded = false;
  const int fd = openRetry(path, O_RDONLY, 0);
  if (fd >= 0) {
    loaded = lockFile(fd, LOCK_SH) && doc.load(fd);
    ::close(fd);
  }
  if (!loaded) return deliverText(fallback, fallbackLen, out, outLen);

  const View sec = trimmed(section);
  const View k = trimmed(key);
  if (sec.n > 0 && k.n > 0) {
    const std::uint32_t s = doc.findSection(sec);
    const std::uint32_t i = s < doc.count() ? doc.findKey(s, k) : doc.count();
    if (i == doc.count()) return deliverText(fallback, fallbackLen, out, outLen);
    return deliverText(doc.line(i).value.p, doc.line(i).value.n, out, outLen);
  }
  NxString list;
  bool ok = list.initialize(256, 0) == NxSuccess;
  if (sec.n > 0) {
    const std::uint32_t s = doc.findSection(sec);
    const std::uint32_t end = s < doc.count() ? doc.sectionEnd(s) : s;
    for (std::uint32_t i = s + 1; ok && i < end; ++i) {
      if (doc.line(i).kind == LINE_KEY) ok = addToList(list, doc.line(i).name);
    }
  } else {
    for (std::uint32_t i = 0; ok && i < doc.count(); ++i) {
      if (doc.line(i).kind != LINE_SECTION) continue;
      const View name = topLevelSections ? topLevel(doc.line(i).name) : doc.line(i).name;
      if (name.n > 0) ok = addToList(list, name);
    }
  }
  if (!ok || list.length() == 0) return deliverText(fallback, fallbackLen, out, outLen);
  return deliverList(list.text(), list.length(), out, outLen);
}

NxStatus iniSetValue(const char* path, const char* section, const char* key, const char* value,
                     const IniCreate& create) {
  const View sec = trimmed(section);
  const View k = trimmed(key);
  if (!validSection(sec) || !validKey(k) || value == nullptr || hasLineBreak(value)) {
    return NxFailure;
  }
  bool missing = false;
  const EditOutcome outcome =
      editFile(path, &create, &missing, [&](const IniDoc& doc, NxString& out) {
        const std::uint32_t s = doc.findSection(sec);
        bool ok;
        if (s == doc.count()) {
          ok = copyLines(doc, out, 0, doc.count()) &&
               (out.length() == 0 || out.concat('\n') == NxSuccess) &&
               out.concat('[') == NxSuccess && out.concat(sec.p, sec.n) == NxSuccess &&
               out.concat("]\n") == NxSuccess && appendEntry(out, k, value);
        } else {
          const std::uint32_t i = doc.findKey(s, k);
          if (i < doc.count()) {
            ok = copyLines(doc, out, 0, i) && appendEntry(out, k, value) &&
                 copyLines(doc, out, i + 1, doc.count());
          } else {
            // Behind the section's last line that is not blank.
            std::uint32_t last = s;
            const std::uint32_t end = doc.sectionEnd(s);
            for (std::uint32_t j = s + 1; j < end; ++j) {
              const Line& l = doc.line(j);
              if (trim(doc.data() + l.start, l.end - l.start).n > 0) last = j;
            }
            ok = copyLines(doc, out, 0, last + 1) && appendEntry(out, k, value) &&
                 copyLines(doc, out, last + 1, doc.count());
          }
        }
        return ok ? EDIT_CHANGED : EDIT_FAILED;
      });
  return outcome == EDIT_FAILED ? NxFailure : NxSuccess;
}

IniDeleteResult iniDeleteValue(const char* path, const char* section, const char* key) {
  const View sec = trimmed(section);
  const View k = trimmed(key);
  IniDeleteResult result = INI_NO_SECTION;
  bool missing = false;
  const EditOutcome outcome =
      editFile(path, nullptr, &missing, [&](const IniDoc& doc, NxString& out) {
        const std::uint32_t s = doc.findSection(sec);
        if (s == doc.count()) return EDIT_UNCHANGED;
        const std::uint32_t i = doc.findKey(s, k);
        if (i == doc.count()) {
          result = INI_NO_VALUE;
          return EDIT_UNCHANGED;
        }
        result = INI_DELETED;
        return copyLines(doc, out, 0, i) && copyLines(doc, out, i + 1, doc.count()) ? EDIT_CHANGED
                                                                                    : EDIT_FAILED;
      });
  return outcome == EDIT_FAILED ? INI_WRITE_FAILED : result;
}

#if DRV_TEST_HOOKS
void iniTestSetRenameHook(IniRenameHook hook) { renameHook = hook; }
#endif

NxStatus iniDeleteSection(const char* path, const char* section, bool withSubsections) {
  const View sec = trimmed(section);
  bool missing = false;
  const EditOutcome outcome =
      editFile(path, nullptr, &missing, [&](const IniDoc& doc, NxString& out) {
        bool changed = false;
        std::uint32_t i = 0;
        while (i < doc.count()) {
          const Line& l = doc.line(i);
          bool drop = false;
          if (l.kind == LINE_SECTION) {
            drop = sameName(l.name, sec);
            if (!drop && withSubsections && l.name.n > sec.n && l.name.p[sec.n] == '\\') {
              drop = sameName(View{l.name.p, sec.n}, sec);
            }
          }
          const std::uint32_t end = l.kind == LINE_SECTION ? doc.sectionEnd(i) : i + 1;
          if (drop) {
            changed = true;
          } else if (!copyLines(doc, out, i, end)) {
            return EDIT_FAILED;
          }
          i = end;
        }
        return changed ? EDIT_CHANGED : EDIT_UNCHANGED;
      });
  return outcome == EDIT_FAILED ? NxFailure : NxSuccess;
}
