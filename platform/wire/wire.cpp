#include "platform/wire/wire.h"
#include "platform/little_endian.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace kesp::wire {

namespace {


constexpr size_t kCallFixed = 13;  // four registers, carry, two lengths

bool ValidType(uint8_t t) {
  return t >= static_cast<uint8_t>(FrameType::kCall) &&
         t <= static_cast<uint8_t>(FrameType::kPageAnswer);
}

}  // namespace

std::vector<uint8_t> EncodeFrame(FrameType type, std::span<const uint8_t> payload) {
  std::vector<uint8_t> out;
  out.reserve(kHeaderSize + payload.size());
  out.push_back(kMagic0);
  out.push_back(kMagic1);
  out.push_back(kVersion);
  out.push_back(static_cast<uint8_t>(type));
  const uint32_t n = static_cast<uint32_t>(payload.size());
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(n >> (8 * i)));
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

DecodeResult DecodeFrame(std::span<const uint8_t> buffer, Frame& out, size_t& consumed) {
  // Judge the magic as soon as its bytes are in, so garbage is refused even
  // when it is shorter than a header.
  if (!buffer.empty() && buffer[0] != kMagic0) return DecodeResult::kGarbage;
  if (buffer.size() >= 2 && buffer[1] != kMagic1) return DecodeResult::kGarbage;
  if (buffer.size() < kHeaderSize) return DecodeResult::kNeedMore;
  if (buffer[2] != kVersion) return DecodeResult::kBadVersion;
  if (!ValidType(buffer[3])) return DecodeResult::kBadType;
  const uint32_t n = LoadLe32(&buffer[4]);
  if (n > kMaxPayload) return DecodeResult::kTooLarge;
  if (buffer.size() - kHeaderSize < n) return DecodeResult::kNeedMore;
  out.type = static_cast<FrameType>(buffer[3]);
  out.payload.assign(buffer.begin() + kHeaderSize, buffer.begin() + kHeaderSize + n);
  consumed = kHeaderSize + n;
  return DecodeResult::kOk;
}

const char* DescribeDecodeResult(DecodeResult result) {
  switch (result) {
    case DecodeResult::kOk: return "ok";
    case DecodeResult::kNeedMore: return "incomplete frame";
    case DecodeResult::kGarbage: return "not a frame";
    case DecodeResult::kBadVersion: return "unknown protocol version";
    case DecodeResult::kBadType: return "unknown frame type";
    case DecodeResult::kTooLarge: return "frame too large";
  }
  return "?";
}

std::vector<uint8_t> EncodeCall(const CallMessage& call) {
  std::vector<uint8_t> out;
  out.reserve(kCallFixed + call.memory.size() + call.transfer.size());
  AppendLe16(out, call.ax);
  AppendLe16(out, call.bx);
  AppendLe16(out, call.cx);
  AppendLe16(out, call.dx);
  out.push_back(call.carry ? 1 : 0);
  AppendLe16(out, static_cast<uint16_t>(call.memory.size()));
  AppendLe16(out, static_cast<uint16_t>(call.transfer.size()));
  out.insert(out.end(), call.memory.begin(), call.memory.end());
  out.insert(out.end(), call.transfer.begin(), call.transfer.end());
  return out;
}

bool DecodeCall(std::span<const uint8_t> payload, CallMessage& out) {
  if (payload.size() < kCallFixed) return false;
  if (payload[8] > 1) return false;
  const size_t mem = LoadLe16(payload, 9);
  const size_t xfer = LoadLe16(payload, 11);
  if (mem > kMaxBlock || xfer > kMaxBlock) return false;
  if (payload.size() != kCallFixed + mem + xfer) return false;
  out.ax = LoadLe16(payload, 0);
  out.bx = LoadLe16(payload, 2);
  out.cx = LoadLe16(payload, 4);
  out.dx = LoadLe16(payload, 6);
  out.carry = payload[8] != 0;
  out.memory.assign(payload.begin() + kCallFixed, payload.begin() + kCallFixed + mem);
  out.transfer.assign(payload.begin() + kCallFixed + mem, payload.end());
  return true;
}

std::vector<uint8_t> EncodeControl(const ControlMessage& message) {
  std::vector<uint8_t> out;
  out.push_back(static_cast<uint8_t>(message.verb));
  out.insert(out.end(), message.argument.begin(), message.argument.end());
  return out;
}

bool DecodeControl(std::span<const uint8_t> payload, ControlMessage& out) {
  if (payload.empty()) return false;
  const uint8_t v = payload[0];
  if (v < static_cast<uint8_t>(Verb::kStatus) || v > static_cast<uint8_t>(Verb::kVolume)) return false;
  // The argument is a path or a word; a NUL inside it could make the service
  // open another file than the one the text shows.
  for (size_t i = 1; i < payload.size(); ++i)
    if (payload[i] == 0) return false;
  out.verb = static_cast<Verb>(v);
  out.argument.assign(payload.begin() + 1, payload.end());
  return true;
}

std::string FitText(const std::string& text, size_t limit) {
  if (text.size() <= limit) return text;
  static constexpr char kGap[] = " ... ";
  const size_t keep = limit - (sizeof(kGap) - 1);
  // A quarter for the beginning (who speaks, about what), the rest for the
  // end, where the reason stands.
  size_t head = keep / 4;
  size_t tail = text.size() - (keep - head);
  const auto continuation = [&](size_t at) {
    return at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
  };
  while (head > 0 && continuation(head)) --head;
  while (continuation(tail)) ++tail;
  return text.substr(0, head) + kGap + text.substr(tail);
}

std::vector<uint8_t> EncodeControlAnswer(const ControlAnswer& answer) {
  const std::string text = FitText(answer.text, kMaxPayload - 1);
  std::vector<uint8_t> out;
  out.push_back(answer.ok ? 1 : 0);
  out.insert(out.end(), text.begin(), text.end());
  return out;
}

bool DecodeControlAnswer(std::span<const uint8_t> payload, ControlAnswer& out) {
  if (payload.empty() || payload[0] > 1) return false;
  out.ok = payload[0] == 1;
  out.text.assign(payload.begin() + 1, payload.end());
  return true;
}

namespace {

// "user NAME (uid N)", or "user N" when the account has no name.
std::string DescribeUser(uid_t uid) {
  const std::string number = std::to_string(static_cast<unsigned long>(uid));
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
    return "user " + std::string(found->pw_name) + " (uid " + number + ")";
  return "user " + number;
}

}  // namespace

std::string SocketPath() {
  if (const char* p = std::getenv("KESP_MSCDEX_SOCKET"); p && *p) return p;
  if (const char* x = std::getenv("XDG_RUNTIME_DIR"); x && x[0] == '/')
    return std::string(x) + "/kesp/mscdex.sock";
  return "/tmp/kesp-" + std::to_string(static_cast<unsigned long>(geteuid())) + "/mscdex.sock";
}

std::string PanelSocketPath() { return SocketPath() + ".panel"; }

std::string HowToChooseSocket() {
  // XDG_RUNTIME_DIR is the session's own; only on the /tmp fallback is
  // setting it the better way out.
  const char* chosen = std::getenv("KESP_MSCDEX_SOCKET");
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if ((chosen && *chosen) || (runtime && runtime[0] == '/'))
    return "set KESP_MSCDEX_SOCKET to another socket path";
  return "set XDG_RUNTIME_DIR to a runtime directory of your own, or KESP_MSCDEX_SOCKET to "
         "another socket path";
}

namespace {

// The folders that lead to `dir`: each must be in the hands of root or of
// this user alone, since whoever may write to one of them may swap what lies
// below it. A folder others may write to is fit only when it is sticky (as
// /tmp is): there no one but its owner and the owner of an entry may rename
// or remove that entry. Symbolic links on the way are followed, and the
// folders they lead to are the ones judged.
std::string CheckParents(const std::string& dir) {
  const size_t slash = dir.rfind('/');
  std::string parent = slash == std::string::npos ? "." : (slash == 0 ? "/" : dir.substr(0, slash));
  char resolved[PATH_MAX];
  if (realpath(parent.c_str(), resolved) == nullptr) return parent + ": " + std::strerror(errno);
  std::string path = resolved;
  for (;;) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return path + ": " + std::strerror(errno);
    if (st.st_uid != 0 && st.st_uid != geteuid())
      return path + " (a folder on the way) belongs to " + DescribeUser(st.st_uid);
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (st.st_mode & S_ISVTX) == 0)
      return path + " (a folder on the way) is writable by other users";
    if (path == "/") return "";
    const size_t cut = path.rfind('/');
    path = cut == 0 ? "/" : path.substr(0, cut);
  }
}

}  // namespace

std::string CheckSocketDirectory(const std::string& socketPath, bool create) {
  const size_t slash = socketPath.rfind('/');
  const std::string dir =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : socketPath.substr(0, slash));
  if (std::string problem = CheckParents(dir); !problem.empty()) return problem;
  struct stat st {};
  if (lstat(dir.c_str(), &st) != 0) {
    if (errno != ENOENT || !create) return dir + ": " + std::strerror(errno);
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
      return "cannot create " + dir + ": " + std::strerror(errno);
    if (lstat(dir.c_str(), &st) != 0) return dir + ": " + std::strerror(errno);
  }
  if (!S_ISDIR(st.st_mode))
    return dir + " is not a directory" +
           (st.st_uid != geteuid() ? " (it belongs to " + DescribeUser(st.st_uid) + ")" : "");
  if (st.st_uid != geteuid()) return dir + " belongs to " + DescribeUser(st.st_uid);
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return dir + " is writable by other users";
  return "";
}

}  // namespace kesp::wire
