/*
 * Finds titles for the disc in the drive, first in a folder of cached answers and then over HTTP,
 * and hands them to the engine. A disc change or a lookup request only sets a flag under the mutex
 * and wakes the one worker thread, which identifies the disc, reads its cache file and, where
 * wanted, makes the paced requests. Titles and the cover's path go to the engine, while a View is
 * kept for status queries. File and network work runs with the mutex released. On shutdown one
 * flag ends the waits and another ends a transfer in flight.
 */
#include "drive/service/titles.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

namespace kesp::drive {

namespace {

constexpr std::chrono::seconds kRequestSpacing{1};
constexpr long kRequestTimeoutMs = 5000;
// The largest answers taken: a disc's JSON is some kilobytes, a front cover
// at 500 pixels some hundred.
constexpr size_t kMaxAnswerBytes = 4 << 20;
constexpr size_t kMaxCoverBytes = 16 << 20;
constexpr size_t kMaxCacheFileBytes = 1 << 20;

struct Fetched {
  long status = 0;  // the HTTP status
  std::string body;
};

// What the two curl callbacks share with Fetch. It lives on Fetch's stack and points at the
// caller's abort flag, so it is valid only while that call runs.
struct Transfer {
  std::string* body;
  size_t limit;
  bool tooLarge = false;
  const std::atomic<bool>* abort;
};

// The limit is tested before the append, so the body never grows past it; a body of exactly
// `limit` bytes is still taken. `tooLarge` lets Fetch tell this stop from other write errors.
size_t Collect(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  if (t->body->size() + n > t->limit) {
    t->tooLarge = true;
    return 0;  // ends the transfer with a write error
  }
  t->body->append(data, n);
  return n;
}

// A non-zero return makes curl give up the transfer, which is how the destructor gets its thread
// back without waiting for the timeout.
int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Transfer*>(user)->abort->load() ? 1 : 0;
}

// One GET. The protocols allowed are those of the configured server only
// (https, or http for a server given as http), redirects included. Only the
// picture follows redirects (the Cover Art Archive sends its clients on to
// where the picture is stored); the web service's JSON never does. Fails
// with the transfer's failure when no answer came.
enum class Want { kJson, kPicture };
Result<Fetched> Fetch(const std::string& url, const TitleSettings& settings, size_t limit, Want want,
                      const std::atomic<bool>& abort) {
  const bool followRedirects = want == Want::kPicture;
  Fetched out;
  CURL* curl = curl_easy_init();
  if (!curl) return Failure{"cannot start a transfer"};
  Transfer t{&out.body, limit, false, &abort};
  // rfind with position 0 is a prefix test. A server given as http may redirect to https, but one
  // given as https can never lead down to http.
  const char* protocols = url.rfind("http://", 0) == 0 ? "http,https" : "https";
  curl_slist* headers =
      curl_slist_append(nullptr, want == Want::kJson ? "Accept: application/json" : "Accept: image/*");
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, protocols);
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, followRedirects ? 1L : 0L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, settings.userAgent.c_str());
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, kRequestTimeoutMs);
  // Keeps curl from using signals for its timeouts, which is needed in a program with several
  // threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // Curl keeps only the pointer to this list, so it is freed after the transfer has ended.
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, Progress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
  // Curl's progress reports are off by default; without this line Progress would not be called and
  // `abort` would go unseen.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  const CURLcode code = curl_easy_perform(curl);
  // An HTTP error such as 404 is still CURLE_OK here, so callers must look at `status` themselves.
  if (code == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &out.status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  if (code == CURLE_OK) return out;
  // Tested before the curl code, which would only report a failed write. The shift turns bytes
  // into MiB: 4 << 20 reads as 4.
  if (t.tooLarge) return Failure{"the answer is larger than " + std::to_string(limit >> 20) + " MiB"};
  // The text spells out kRequestTimeoutMs, so the two must change together.
  if (code == CURLE_OPERATION_TIMEDOUT) return Failure{"no answer within 5 s"};
  return Failure{curl_easy_strerror(code)};
}

// Lets a server be given with or without a final slash, since the callers append a path that
// begins with one.
std::string WithoutTrailingSlash(std::string url) {
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

// Makes `path` and its parents as folders only this user may enter.
bool MakeFolders(const std::string& path) {
  // Starts at 1 to skip the leading slash. For /a/b it stops at index 2 and makes /a, then at the
  // end, 4, and makes /a/b.
  for (size_t at = 1; at <= path.size(); ++at) {
    if (at != path.size() && path[at] != '/') continue;
    const std::string part = path.substr(0, at);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  // EEXIST is also what mkdir reports when a plain file has the name, so the last part is checked
  // to be a folder.
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Writes `bytes` as `folder`/`name` so that a reader sees the old file or
// the whole new one, never a part: a temporary file beside it, synced, then
// renamed over it.
Result<void> WriteAtomically(const std::string& folder, const std::string& name, const std::string& bytes) {
  if (!MakeFolders(folder)) return Failure{"cannot make the cache folder " + folder};
  // The temporary file lies in the same folder because rename replaces a file in one step only
  // within one file system. mkostemp fills in the X's in place, so `temp` holds the real name
  // afterwards.
  std::string temp = folder + "/." + name + ".XXXXXX";
  const int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return Failure{"cannot write in the cache folder " + folder + ": " + std::strerror(errno)};
  size_t done = 0;
  while (done < bytes.size()) {
    // A write may take fewer bytes than asked, so the loop goes on from `done`. Stopping early
    // leaves `done` short, which the test below turns into a failure.
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  // The sync comes before the rename, so that the final name is not given to data that has yet to
  // reach the disk.
  const bool written = done == bytes.size() && fsync(fd) == 0;
  close(fd);
  if (!written || rename(temp.c_str(), (folder + "/" + name).c_str()) != 0) {
    unlink(temp.c_str());
    return Failure{"cannot write " + folder + "/" + name};
  }
  return {};
}

// Reads a file of at most `limit` bytes: its text, or none when there is no
// such file. Fails when it cannot be read or is too large (saying which).
Result<std::optional<std::string>> ReadSmallFile(const std::string& path, size_t limit) {
  // O_NOFOLLOW refuses a symbolic link as the last part of the path. O_NONBLOCK keeps the open
  // from hanging on a FIFO without a writer; the check for a regular file then turns it away.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT) return std::optional<std::string>();
    return Failure{std::strerror(errno)};
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > limit) {
    close(fd);
    return Failure{S_ISREG(st.st_mode) ? "it is larger than " + std::to_string(limit >> 10) + " KiB"
                                       : "it is not a file"};
  }
  std::string out;
  char buffer[8192];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof(buffer))) != 0) {
    if (n < 0 && errno == EINTR) continue;
    // The size is checked again while reading because the file may grow after fstat.
    if (n < 0 || out.size() + static_cast<size_t>(n) > limit) {
      close(fd);
      return Failure{"it cannot be read"};
    }
    out.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return std::optional<std::string>(std::move(out));
}

// Uses lstat, so a symbolic link does not count even when it points to a regular file.
bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

Result<void> CheckServerUrl(const std::string& url, bool explicitlyGiven) {
  const bool https = url.rfind("https://", 0) == 0 && url.size() > 8;
  const bool http = url.rfind("http://", 0) == 0 && url.size() > 7;
  if (https) return {};
  if (http && explicitlyGiven) return {};
  if (http) return Failure{"only https:// is used unless a server is given explicitly"};
  return Failure{"\"" + url + "\" is not an http:// or https:// URL"};
}

TitleService::TitleService(DriveEngine& engine, TitleSettings settings)
    : engine_(engine), settings_(std::move(settings)) {
  // The listener is set before the thread starts. `discChanged_` is true from the beginning, so
  // the thread's first pass takes the disc already in the drive without any call from the engine.
  engine_.SetDiscListener([this] {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      discChanged_ = true;
      // Shown at once: the next status must not tell of the disc before.
      view_ = View{};
    }
    wake_.notify_one();
  });
  thread_ = std::thread([this] { Loop(); });
  pthread_setname_np(thread_.native_handle(), "mscdex-titles");
}

TitleService::~TitleService() {
  // Taken off first, so that the engine is not left with a callback into an object that is going
  // away.
  engine_.SetDiscListener(nullptr);
  {
    // Set under the mutex so that the thread cannot test `quit_`, miss the notify and then sleep
    // on. `quit_` ends the waits; `abort_` ends a transfer, which does not look at `quit_`.
    std::lock_guard<std::mutex> hold(mutex_);
    quit_ = true;
  }
  abort_ = true;
  wake_.notify_one();
  thread_.join();
}

TitleService::View TitleService::Current() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return view_;
}

std::string TitleService::RequestLookup(bool refresh, bool& ok) {
  std::lock_guard<std::mutex> hold(mutex_);
  ok = false;
  // Tested first because the listener has blanked `view_`, and the next test would take that for
  // an empty drive.
  if (discChanged_) return "mscdex: the disc is still being identified; ask again in a moment";
  if (view_.state == State::kNoDisc) return "mscdex: no disc in the drive";
  if (view_.ids.musicBrainz.empty()) return "mscdex: the disc has no audio tracks to look up";
  if (view_.state == State::kLookingUp || lookupWanted_) return "mscdex: already looking up disc " + view_.ids.musicBrainz;
  // A failed lookup, or a disc not yet looked up, passes without `refresh`; only a settled answer
  // needs it.
  if ((view_.state == State::kFound || view_.state == State::kNotFound) && !refresh)
    return "mscdex: disc " + view_.ids.musicBrainz + " was looked up already (" + Describe(view_) +
           "); mscdex lookup --refresh asks again";
  ok = true;
  lookupWanted_ = true;
  // Changed under the same lock as the request, so a second call right after this one is told that
  // a lookup is under way.
  view_.state = State::kLookingUp;
  wake_.notify_one();
  return "mscdex: looking up disc " + view_.ids.musicBrainz;
}

std::string TitleService::Describe(const View& v) {
  if (v.ids.musicBrainz.empty()) return "";  // nothing to look up
  switch (v.state) {
    case State::kNoDisc: return "";
    case State::kNotLookedUp: return "titles not looked up (mscdex lookup asks MusicBrainz)";
    case State::kLookingUp: return "looking up the titles";
    case State::kFound: return v.fromCache ? "titles from MusicBrainz (cached)" : "titles from MusicBrainz";
    case State::kNotFound: return v.fromCache ? "not in MusicBrainz (cached)" : "not in MusicBrainz";
    case State::kFailed: return "lookup failed: " + v.problem;
  }
  return "";
}

void TitleService::SetView(uint64_t serial, const View& view) {
  std::lock_guard<std::mutex> hold(mutex_);
  // `serial_` moves only when Loop takes a change, so a swap during a running lookup shows first
  // in `discChanged_`. Either sign drops the result.
  if (serial == serial_ && !discChanged_) view_ = view;
}

void TitleService::Apply(const std::shared_ptr<const DiscSource>& disc, const FoundTitles& titles,
                         const std::string& coverFile) {
  // A disc that was not found gets an empty text, whatever `titles` carries.
  DiscText text = titles.found ? titles.text : DiscText{};
  const std::string cover =
      coverFile.empty() || settings_.cacheFolder.empty() ? "" : settings_.cacheFolder + "/" + coverFile;
  // The picture may have gone from the cache since its name was recorded, so the path is passed on
  // only while the file is there.
  engine_.SetFoundTitles(disc.get(), std::move(text), IsRegularFile(cover) ? cover : "");
}

void TitleService::Loop() {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  std::unique_lock<std::mutex> hold(mutex_);
  for (;;) {
    // The condition is tested before sleeping, so a flag set while the mutex was released is acted
    // on at once, even if its notify found nobody waiting.
    wake_.wait(hold, [this] { return quit_ || discChanged_ || lookupWanted_; });
    if (quit_) break;
    if (discChanged_) {
      discChanged_ = false;
      // A lookup still wanted was meant for the disc before, so it is dropped; TakeDisc decides
      // afresh for the new one.
      lookupWanted_ = false;
      const uint64_t serial = ++serial_;
      // TakeDisc and LookUp lock the mutex themselves, so holding it here would deadlock.
      // Releasing it also keeps status queries from waiting on files or the network.
      hold.unlock();
      TakeDisc(engine_.Disc(), serial);
      hold.lock();
      continue;
    }
    lookupWanted_ = false;
    const uint64_t serial = serial_;
    const DiscIds ids = view_.ids;
    hold.unlock();
    LookUp(engine_.Disc(), ids, serial);
    hold.lock();
  }
  hold.unlock();
  curl_global_cleanup();
}

void TitleService::TakeDisc(const std::shared_ptr<const DiscSource>& disc, uint64_t serial) {
  View view;
  if (!disc) {
    SetView(serial, view);
    return;
  }
  view.ids = IdentifyDisc(disc->GetToc());
  view.state = State::kNotLookedUp;
  bool cached = false;
  if (!view.ids.musicBrainz.empty() && !settings_.cacheFolder.empty()) {
    const std::string name = view.ids.musicBrainz + ".json";
    const std::string path = settings_.cacheFolder + "/" + name;
    const Result<std::optional<std::string>> read = ReadSmallFile(path, kMaxCacheFileBytes);
    // An unreadable or invalid cache file only leaves a note; the disc is then handled as if
    // nothing were cached.
    if (!read) {
      view.cacheNote = "ignored the cache file " + path + ": " + read.error();
    } else if (read->has_value()) {
      const Result<CachedTitles> entry = ReadCacheText(**read, view.ids.musicBrainz);
      if (!entry) {
        view.cacheNote = "ignored the cache file " + path + ": " + entry.error();
      } else {
        // A cached "not found" counts as an answer too, so such a disc is not asked for again by
        // itself.
        cached = true;
        view.fromCache = true;
        view.state = entry->titles.found ? State::kFound : State::kNotFound;
        view.others = entry->titles.others;
        Apply(disc, entry->titles, entry->coverFile);
      }
    }
  }
  if (!cached && settings_.lookup && !view.ids.musicBrainz.empty()) {
    view.state = State::kLookingUp;
    SetView(serial, view);
    // The lookup is left to Loop rather than run here, so that a newer disc change goes first. The
    // disc is checked again because the mutex was free after SetView.
    std::lock_guard<std::mutex> hold(mutex_);
    if (serial == serial_ && !discChanged_) lookupWanted_ = true;
    return;
  }
  SetView(serial, view);
}

bool TitleService::WaitForTurn() {
  std::unique_lock<std::mutex> hold(mutex_);
  if (requested_) {
    // The second runs from start to start. After a request begun at 10.0 s that took 0.3 s, the
    // next waits until 11.0 s; after one that took 3 s it goes at once. Only `quit_` cuts the wait
    // short, not a disc change.
    const auto due = lastRequest_ + kRequestSpacing;
    if (wake_.wait_until(hold, due, [this] { return quit_; })) return false;
  }
  requested_ = true;
  lastRequest_ = std::chrono::steady_clock::now();
  // The first request skips the wait, so `quit_` is tested here for it as well.
  return !quit_;
}

void TitleService::LookUp(const std::shared_ptr<const DiscSource>& disc, const DiscIds& ids, uint64_t serial) {
  if (!disc || ids.musicBrainz.empty()) return;
  View view = Current();
  // A failure changes the view alone: titles handed to the engine earlier and the cache file stay
  // as they were.
  const auto fail = [&](const std::string& problem) {
    view.state = State::kFailed;
    view.problem = problem;
    SetView(serial, view);
  };
  if (!WaitForTurn()) return;
  const std::string url = WithoutTrailingSlash(settings_.musicBrainz) + "/ws/2/discid/" + ids.musicBrainz +
                          "?inc=artists+recordings&fmt=json";
  const Result<Fetched> fetched = Fetch(url, settings_, kMaxAnswerBytes, Want::kJson, abort_);
  // A transfer ended by shutdown also comes back as a failure, so this test goes first.
  if (abort_) return;
  if (!fetched) return fail(fetched.error());
  const Fetched& answer = *fetched;
  FoundTitles titles;
  // 404 is a real answer and is cached below like any other; the other error codes return before
  // the cache is written.
  if (answer.status == 404) {
    titles.found = false;
  } else if (answer.status == 503) {
    return fail("MusicBrainz is busy or refused the request (HTTP 503); mscdex lookup asks again");
  } else if (answer.status != 200) {
    return fail("MusicBrainz answered HTTP " + std::to_string(answer.status));
  } else {
    Result<FoundTitles> parsed = ParseDiscIdAnswer(answer.body, ids.musicBrainz, disc->GetToc());
    if (!parsed) return fail("MusicBrainz's answer cannot be read (" + parsed.error() + ")");
    titles = std::move(parsed).value();
  }

  // The cover picture, under a name of our own making in the cache folder.
  std::string coverFile, note;
  // The release comes out of the answer and becomes part of a URL, so it must pass IsMbid first.
  // The picture takes its own turn under the same one-second spacing.
  if (titles.found && titles.frontCover && IsMbid(titles.release) && !settings_.cacheFolder.empty() &&
      WaitForTurn()) {
    const std::string coverUrl =
        WithoutTrailingSlash(settings_.coverArt) + "/release/" + titles.release + "/front-500";
    const Result<Fetched> picture = Fetch(coverUrl, settings_, kMaxCoverBytes, Want::kPicture, abort_);
    if (abort_) return;
    // A missing or unusable picture does not fail the lookup; the titles are kept without a cover.
    if (picture && picture->status == 200) {
      coverFile = CoverFileName(ids.musicBrainz, picture->body.substr(0, 16));
      if (coverFile.empty() || !WriteAtomically(settings_.cacheFolder, coverFile, picture->body)) coverFile.clear();
    }
  }
  // Written after the picture, so the entry never names a cover that failed to be stored. If this
  // write fails, the titles are still used and the view carries a note.
  if (!settings_.cacheFolder.empty()) {
    if (const Result<void> written = WriteAtomically(settings_.cacheFolder, ids.musicBrainz + ".json",
                                                     CacheText(ids.musicBrainz, titles, coverFile));
        !written)
      view.cacheNote = written.error();
  }
  Apply(disc, titles, coverFile);
  view.state = titles.found ? State::kFound : State::kNotFound;
  view.fromCache = false;
  view.problem.clear();
  view.others = titles.others;
  SetView(serial, view);
}

}  // namespace kesp::drive
